#pragma once
// Temporary files written beside the file they will replace, then renamed over it once whole.
// Where the folder's filesystem can make a file without a name, one is made so and given a name
// only once whole, just before the rename: a process killed meanwhile leaves nothing behind. Else
// it is made under its name at once. Each name is fresh and made exclusively, so no existing path
// (a user's file, a link planted in a shared folder) is ever opened, truncated or removed through
// it. While a named one exists its name is where a quit signal's handler can remove it before the
// process ends.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// Temporaries that can be in being at once; the offline modes store one file at a time.
constexpr int max_temp_files = 8;

// How a temporary comes by its name: made with it, or made without one and linked in at commit,
// through /proc/self/fd or straight from its descriptor (which the kernel may permit root only).
enum class TempNaming : uint8_t { at_create, through_proc, through_descriptor };

struct TempFile {
  int dir_fd = -1;              // the folder's, borrowed from the caller: open until commit or discard
  int fd = -1;                  // owned; open for writing until commit or discard
  int slot = -1;                // the handler's record of it while it has a name, else -1
  TempNaming naming = TempNaming::at_create;
  char name[NAME_MAX + 1] = {};  // in dir_fd, once it has one
};

// Creates a temporary beside target_name (a name in dir_fd, no slash) with mode as a new file
// gets it (less the umask, or under the folder's default ACL), never through a link and never
// over an existing name; without a name where the folder allows it and may_be_unnamed. 0, or the
// errno that stopped it (EAGAIN when max_temp_files are in being, EINTR once a quit signal is
// removing them).
int createTempFile(int dir_fd, const char* target_name, mode_t mode, TempFile& temp, bool may_be_unnamed = true);
// Names the file if it has no name yet, closes it and renames it over target_name; on any
// failure it is removed instead. 0, or the errno of the link, the close or the rename.
int commitTempFile(TempFile& temp, const char* target_name);
// Closes the file and removes it.
void discardTempFile(TempFile& temp);

// Whether name has the form of createTempFile's temporaries; if so the name of the file it was to
// replace, as much of it as the temporary's name kept, goes into target (NAME_MAX + 1 bytes).
bool tempFileTarget(const char* name, char* target);

// Installs a handler on each of signals that is not ignored: it removes every temporary in being,
// then hands the signal on to the action it had (signal_handoff.h), so the process ends as it
// would have without the handler. For runs that have no handler of their own on these signals.
void removeTempFilesOnSignals(const int* signals, size_t count);

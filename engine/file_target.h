#pragma once
// Where a file's bytes are to be stored, made ready before any work goes into them, so that a save
// that cannot happen is found out first.
// - A regular file, or a name with nothing there: the bytes go to a new file made at once beside
//   it (temp_files.h: without a name where the folder allows, else under a hidden one), renamed
//   over it only once every byte is written, so a failure leaves it as it was. A file that
//   replaces another is made open to its owner only, then given the old one's group, access ACL
//   and permission bits (never setuid or setgid), in that order, and its owner when run as root;
//   a new name gets what any new file gets (0666 less the umask, or the folder's default ACL). A
//   file the user may not write is refused, as opening it for writing would be, and so is one a
//   rename could not replace (another user's in a sticky folder, a mount point).
// - A descriptor the process was started with (/dev/stdout, /dev/fd/N): written through it, so a
//   pipe takes the bytes and a file opened for appending is appended to.
// - Anything else (a device, a pipe by name): opened now, as a shell's redirection would open it
//   (a pipe waits for its reader), and written in place when stored, never replaced.
// A terminal, by name or as a started descriptor, is refused: a picture's bytes would reach it as
// control sequences. Links at the end of the path are followed under the rule for shared folders
// (link_guard.h).
#include <cstddef>
#include <cstdint>

#include "engine/link_guard.h"
#include "engine/temp_files.h"

enum class FileTargetKind : uint8_t { none, file, descriptor, in_place };

// What a target could not do, said before the errno's text; none when the errno says it all.
enum class TargetStep : uint8_t { none, create, keep_owner, keep_group, keep_acl, keep_mode, terminal };

// The step in words ("cannot keep its group"); a terminal's refusal ("it is a terminal") is the
// whole reason, with no errno after it.
const char* targetStepText(TargetStep step);

struct FileTarget {
  FileTargetKind kind = FileTargetKind::none;
  LinkEnd end;     // where the path leads
  TempFile temp;   // kind file: the new file, open, with the old one's attributes
  int fd = -1;     // kind in_place: owned; the device or pipe, open for writing until stored
  TargetStep failed_step = TargetStep::none;  // once opening failed: the step that did
  // For tests, set before openFileTarget: may_be_unnamed false makes the new file under its
  // hidden name at once; watch sees the new file as it is made and after each attribute it gets.
  bool may_be_unnamed = true;
  void (*watch)(int fd) = nullptr;
  FileTarget() = default;
  FileTarget(const FileTarget&) = delete;
  FileTarget& operator=(const FileTarget&) = delete;
  ~FileTarget();  // a new file never stored is removed
};

// Makes target ready for path: 0, or the errno that keeps the bytes from being stored there.
int openFileTarget(const char* path, FileTarget& target);

// Makes target ready for name in the open folder dir_fd, whatever becomes of the folder's path. The
// name is the caller's own: whatever is there, a file, a link, a pipe, a socket or a device, is
// replaced by a new file (0666 less the umask) without being opened or followed, and nothing of
// it is kept. A folder there is EISDIR. dir_fd is the caller's and stays open; target has a copy.
int openFileTargetIn(int dir_fd, const char* name, FileTarget& target);

// Stores size bytes of data in an opened target, which is used up either way: 0, or the errno.
int storeFileBytes(FileTarget& target, const uint8_t* data, size_t size);

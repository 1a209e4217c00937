#pragma once
// Where a file's bytes are to be stored, made ready before any work goes into them, so that a save
// that cannot happen is found out first.
// - A regular file, or a name with nothing there: the bytes go to a temporary made at once beside
//   it under a fresh name (temp_files.h), renamed over it only once every byte is written, so a
//   failure leaves it as it was. The new file gets the old one's permission bits (never setuid or
//   setgid), group and access ACL, and its owner when run as root; a new name gets 0666 less the
//   umask. A file the user may not write is refused, as opening it for writing would be, and so
//   is one a rename could not replace (another user's in a sticky folder, a mount point).
// - A descriptor the process was started with (/dev/stdout, /dev/fd/N): written through it, so a
//   pipe takes the bytes and a file opened for appending is appended to.
// - Anything else (a device, a pipe by name): written in place when stored, never replaced.
// Links at the end of the path are followed under the rule for shared folders (link_guard.h).
#include <cstddef>
#include <cstdint>

#include "engine/link_guard.h"
#include "engine/temp_files.h"

enum class FileTargetKind : uint8_t { none, file, descriptor, in_place };

struct FileTarget {
  FileTargetKind kind = FileTargetKind::none;
  LinkEnd end;    // where the path leads
  TempFile temp;  // kind file: the new file, open, with the old one's attributes
  FileTarget() = default;
  FileTarget(const FileTarget&) = delete;
  FileTarget& operator=(const FileTarget&) = delete;
  ~FileTarget();  // a temporary never stored is removed
};

// Makes target ready for path: 0, or the errno that keeps the bytes from being stored there. With
// follow_links false a link at the end is replaced like a file, never followed.
int openFileTarget(const char* path, FileTarget& target, bool follow_links = true);

// Makes target ready for name in the open folder dir_fd, whatever becomes of the folder's path. The
// name is the caller's own: whatever is there, a file, a link, a pipe, a socket or a device, is
// replaced by a new file (0666 less the umask) without being opened or followed, and nothing of
// it is kept. A folder there is EISDIR. dir_fd is the caller's and stays open; target has a copy.
int openFileTargetIn(int dir_fd, const char* name, FileTarget& target);

// Stores size bytes of data in an opened target, which is used up either way: 0, or the errno.
int storeFileBytes(FileTarget& target, const uint8_t* data, size_t size);

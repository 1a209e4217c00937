#include "engine/file_target.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/fd_write.h"
#include "engine/kept_attributes.h"
#include "engine/started_descriptors.h"

namespace {

// Writes all of data to fd: 0, or the errno of the write that failed.
int writeBytes(int fd, const uint8_t* data, size_t size) {
  errno = 0;
  if (writeAll(fd, data, size)) return 0;
  // A write that stored nothing leaves no errno of its own.
  return errno != 0 && errno != EINTR ? errno : EIO;
}

// Whether a rename could replace name: not a mount point (a bind-mounted file), and in a sticky
// folder only a file of this user's or in a folder of this user's (root may replace any).
int replaceable(int dir_fd, const char* name, const struct stat& st) {
  struct statx sx {};
  if (statx(dir_fd, name, AT_SYMLINK_NOFOLLOW, STATX_TYPE, &sx) == 0 &&
      (sx.stx_attributes_mask & sx.stx_attributes & STATX_ATTR_MOUNT_ROOT))
    return EBUSY;
  struct stat folder {};
  if (fstat(dir_fd, &folder) != 0) return errno;
  const uid_t me = geteuid();
  if ((folder.st_mode & S_ISVTX) && me != 0 && st.st_uid != me && folder.st_uid != me) return EPERM;
  return 0;
}

// Reads what the replaced file keeps, through a descriptor opened for writing: a file the user may
// not write is refused the way a plain open would refuse it.
int readOldFile(int dir_fd, const char* name, KeptAttributes& old) {
  const int fd = openat(dir_fd, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = readKeptAttributes(fd, old);
  if (err == 0 && !S_ISREG(old.st.st_mode)) err = EAGAIN;  // changed under us; the caller looks again
  if (err == 0) err = replaceable(dir_fd, name, old.st);
  close(fd);
  return err;
}

// A regular file (old) or a new name (old null): the file that will replace it, made now. One
// that replaces a file is made open to nobody else until it has that file's attributes; one for a
// new name is made as any new file there is, and stays so: it never opens wider later.
int prepareReplacement(FileTarget& target, const KeptAttributes* old) {
  const mode_t mode = old ? 0600 : 0666;
  if (int err = createTempFile(target.end.dir_fd, target.end.name, mode, target.temp, target.may_be_unnamed)) {
    // For a new name the system's reason is the one a plain create would give.
    if (old) target.failed_step = TargetStep::create;
    return err;
  }
  if (target.watch) target.watch(target.temp.fd);
  if (old) {
    if (int err = keepAttributes(target.temp.fd, *old, target.watch, target.failed_step)) {
      discardTempFile(target.temp);
      return err;
    }
  }
  target.kind = FileTargetKind::file;
  return 0;
}

// A terminal would take a picture's bytes as control sequences, which can change its state.
int refuseTerminal(FileTarget& target, int fd) {
  if (!isatty(fd)) return 0;
  target.failed_step = TargetStep::terminal;
  return EPERM;
}

// A descriptor named by path must be one the process was started with, open for writing.
int prepareDescriptor(FileTarget& target) {
  const int fd = target.end.descriptor;
  const int flags = startedWithDescriptor(fd) ? fcntl(fd, F_GETFL) : -1;
  if (flags < 0 || (flags & O_PATH) || (flags & O_ACCMODE) == O_RDONLY) return EBADF;
  if (int err = refuseTerminal(target, fd)) return err;
  target.kind = FileTargetKind::descriptor;
  return 0;
}

// A device or a pipe takes the bytes as they come: renaming a file over it would replace the node.
// Opened now, as a shell's redirection would be, so that one that cannot be written (a socket,
// a device the user may not open) is found out first; a pipe waits here for its reader.
int prepareInPlace(FileTarget& target) {
  const int fd = openat(target.end.dir_fd, target.end.name, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
  if (fd < 0) return errno;
  struct stat st {};
  int err = fstat(fd, &st) == 0 ? 0 : errno;
  if (err == 0 && S_ISREG(st.st_mode)) err = EAGAIN;  // changed under us; the caller looks again
  if (err == 0) err = refuseTerminal(target, fd);
  if (err != 0) {
    close(fd);
    return err;
  }
  target.fd = fd;
  target.kind = FileTargetKind::in_place;
  return 0;
}

int writeInPlace(FileTarget& target, const uint8_t* data, size_t size) {
  int err = writeBytes(target.fd, data, size);
  if (close(target.fd) != 0 && err == 0) err = errno;
  target.fd = -1;
  return err;
}

}  // namespace

const char* targetStepText(TargetStep step) {
  switch (step) {
    case TargetStep::none: break;
    case TargetStep::create: return "cannot create a file in its folder";
    case TargetStep::keep_owner: return "cannot keep its owner";
    case TargetStep::keep_group: return "cannot keep its group";
    case TargetStep::keep_acl: return "cannot keep its access ACL";
    case TargetStep::keep_mode: return "cannot keep its permission bits";
    case TargetStep::terminal: return "it is a terminal";
  }
  return "";
}

FileTarget::~FileTarget() {
  if (kind == FileTargetKind::file) discardTempFile(temp);
  if (kind == FileTargetKind::in_place) close(fd);
}

int openFileTarget(const char* path, FileTarget& target) {
  if (int err = followLastLinks(path, target.end)) return err;
  if (target.end.descriptor >= 0) return prepareDescriptor(target);
  if (target.end.folder) return EISDIR;  // "name/" with nothing there yet: no file goes there
  // Looked at again should the file change between the look and the open.
  for (int looks = 0; looks < 3; ++looks) {
    struct stat st {};
    if (fstatat(target.end.dir_fd, target.end.name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return errno;
      return prepareReplacement(target, nullptr);
    }
    if (S_ISDIR(st.st_mode)) return EISDIR;
    // A link put there since the links were followed is replaced, never followed, with nothing to keep.
    if (S_ISLNK(st.st_mode)) return prepareReplacement(target, nullptr);
    if (!S_ISREG(st.st_mode)) {
      const int err = prepareInPlace(target);
      if (err == EAGAIN || err == ENOENT) continue;
      return err;
    }
    KeptAttributes old;
    const int err = readOldFile(target.end.dir_fd, target.end.name, old);
    if (err == EAGAIN || err == ENOENT) continue;
    if (err != 0) return err;
    return prepareReplacement(target, &old);
  }
  return EAGAIN;
}

int openFileTargetIn(int dir_fd, const char* name, FileTarget& target) {
  if (*name == 0 || std::strchr(name, '/')) return EINVAL;
  if (std::strlen(name) > NAME_MAX) return ENAMETOOLONG;
  struct stat st {};
  if (fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
  } else if (errno != ENOENT) {
    return errno;
  }
  target.end.dir_fd = fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
  if (target.end.dir_fd < 0) return errno;
  std::strcpy(target.end.name, name);
  return prepareReplacement(target, nullptr);
}

int storeFileBytes(FileTarget& target, const uint8_t* data, size_t size) {
  const FileTargetKind kind = target.kind;
  target.kind = FileTargetKind::none;
  switch (kind) {
    case FileTargetKind::file: {
      if (int err = writeBytes(target.temp.fd, data, size)) {
        discardTempFile(target.temp);
        return err;
      }
      return commitTempFile(target.temp, target.end.name);
    }
    case FileTargetKind::descriptor: return writeBytes(target.end.descriptor, data, size);
    case FileTargetKind::in_place: return writeInPlace(target, data, size);
    case FileTargetKind::none: break;
  }
  return EBADF;
}

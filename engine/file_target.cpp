#include "engine/file_target.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "engine/fd_write.h"
#include "engine/started_descriptors.h"

namespace {

constexpr char acl_attribute[] = "system.posix_acl_access";
// 4 bytes of header and 8 an entry: room for a thousand entries.
constexpr size_t acl_room = 8192;

struct Acl {
  ssize_t size = 0;  // 0: none
  char bytes[acl_room];
};

// The file's access ACL into acl (size 0 for none, or where the filesystem has none): 0 or errno.
int readAcl(int fd, Acl& acl) {
  acl.size = fgetxattr(fd, acl_attribute, acl.bytes, sizeof acl.bytes);
  if (acl.size >= 0) return 0;
  acl.size = 0;
  return errno == ENODATA || errno == EOPNOTSUPP ? 0 : errno;
}

// Writes all of data to fd: 0, or the errno of the write that failed.
int writeBytes(int fd, const uint8_t* data, size_t size) {
  errno = 0;
  if (writeAll(fd, data, size)) return 0;
  // A write that stored nothing leaves no errno of its own.
  return errno != 0 && errno != EINTR ? errno : EIO;
}

// The replaced file as it is found: what the new one must keep.
struct OldFile {
  struct stat st {};
  Acl acl;
};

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
int readOldFile(int dir_fd, const char* name, OldFile& old) {
  const int fd = openat(dir_fd, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = fstat(fd, &old.st) == 0 ? 0 : errno;
  if (err == 0 && !S_ISREG(old.st.st_mode)) err = EAGAIN;  // changed under us; the caller looks again
  if (err == 0) err = replaceable(dir_fd, name, old.st);
  if (err == 0) err = readAcl(fd, old.acl);
  close(fd);
  return err;
}

// Gives the new file what the old one had, setting only what differs: owner (root only) and
// group, then the permission bits, then the access ACL, which also holds the group bits. A
// filesystem without ownership or ACLs has none to keep.
int keepAttributes(int fd, const OldFile& old) {
  struct stat made {};
  if (fstat(fd, &made) != 0) return errno;
  const uid_t uid = geteuid() == 0 && made.st_uid != old.st.st_uid ? old.st.st_uid : uid_t(-1);
  const gid_t gid = made.st_gid != old.st.st_gid ? old.st.st_gid : gid_t(-1);
  if ((uid != uid_t(-1) || gid != gid_t(-1)) && fchown(fd, uid, gid) != 0 && errno != EOPNOTSUPP) return errno;
  const mode_t want = old.st.st_mode & 0777;
  if ((made.st_mode & 07777) != want && fchmod(fd, want) != 0) return errno;
  Acl inherited;
  if (int err = readAcl(fd, inherited)) return err;
  if (inherited.size == old.acl.size && std::memcmp(inherited.bytes, old.acl.bytes, size_t(old.acl.size)) == 0)
    return 0;
  // A folder's default ACL may have given the new file one the old did not have: never wider.
  if (old.acl.size == 0) return fremovexattr(fd, acl_attribute) == 0 ? 0 : errno;
  return fsetxattr(fd, acl_attribute, old.acl.bytes, size_t(old.acl.size), 0) == 0 ? 0 : errno;
}

// A regular file (old) or a new name (old null): the temporary that will replace it, made now.
int prepareReplacement(FileTarget& target, const OldFile* old) {
  const mode_t mode = old ? old->st.st_mode & 0777 : 0666;
  if (int err = createTempFile(target.end.dir_fd, target.end.name, mode, target.temp)) return err;
  if (old) {
    if (int err = keepAttributes(target.temp.fd, *old)) {
      discardTempFile(target.temp);
      return err;
    }
  }
  target.kind = FileTargetKind::file;
  return 0;
}

// A descriptor named by path must be one the process was started with, open for writing.
int prepareDescriptor(FileTarget& target) {
  const int fd = target.end.descriptor;
  const int flags = startedWithDescriptor(fd) ? fcntl(fd, F_GETFL) : -1;
  if (flags < 0 || (flags & O_PATH) || (flags & O_ACCMODE) == O_RDONLY) return EBADF;
  target.kind = FileTargetKind::descriptor;
  return 0;
}

// A device or a pipe takes the bytes as they come: renaming a file over it would replace the node.
int writeInto(int dir_fd, const char* name, const uint8_t* data, size_t size) {
  const int fd = openat(dir_fd, name, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
  if (fd < 0) return errno;
  int err = writeBytes(fd, data, size);
  if (close(fd) != 0 && err == 0) err = errno;
  return err;
}

}  // namespace

FileTarget::~FileTarget() {
  if (kind == FileTargetKind::file) discardTempFile(temp);
}

int openFileTarget(const char* path, FileTarget& target, bool follow_links) {
  if (int err = followLastLinks(path, target.end, follow_links)) return err;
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
    // Only a link not to be followed is left at the end: it is replaced, with nothing to keep.
    if (S_ISLNK(st.st_mode)) return prepareReplacement(target, nullptr);
    if (!S_ISREG(st.st_mode)) {
      target.kind = FileTargetKind::in_place;
      return 0;
    }
    OldFile old;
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
    case FileTargetKind::in_place: return writeInto(target.end.dir_fd, target.end.name, data, size);
    case FileTargetKind::none: break;
  }
  return EBADF;
}

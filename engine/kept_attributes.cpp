#include "engine/kept_attributes.h"

#include <cerrno>
#include <cstring>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr char acl_attribute[] = "system.posix_acl_access";

// The file's access ACL into acl (size 0 for none, or where the filesystem has none): 0 or errno.
int readAcl(int fd, Acl& acl) {
  acl.size = fgetxattr(fd, acl_attribute, acl.bytes, sizeof acl.bytes);
  if (acl.size >= 0) return 0;
  acl.size = 0;
  return errno == ENODATA || errno == EOPNOTSUPP ? 0 : errno;
}

// Each sets only what differs from what the new file was made with; a filesystem without
// ownership has none to keep.
int keepOwner(int fd, const struct stat& made, const KeptAttributes& old) {
  if (geteuid() != 0 || made.st_uid == old.st.st_uid) return 0;
  return fchown(fd, old.st.st_uid, gid_t(-1)) == 0 || errno == EOPNOTSUPP ? 0 : errno;
}

int keepGroup(int fd, const struct stat& made, const KeptAttributes& old) {
  if (made.st_gid == old.st.st_gid) return 0;
  return fchown(fd, uid_t(-1), old.st.st_gid) == 0 || errno == EOPNOTSUPP ? 0 : errno;
}

int keepAcl(int fd, const struct stat&, const KeptAttributes& old) {
  Acl inherited;
  if (int err = readAcl(fd, inherited)) return err;
  if (inherited.size == old.acl.size && std::memcmp(inherited.bytes, old.acl.bytes, size_t(old.acl.size)) == 0)
    return 0;
  // A folder's default ACL may have given the new file one the old did not have: never wider.
  if (old.acl.size == 0) return fremovexattr(fd, acl_attribute) == 0 ? 0 : errno;
  return fsetxattr(fd, acl_attribute, old.acl.bytes, size_t(old.acl.size), 0) == 0 ? 0 : errno;
}

int keepMode(int fd, const struct stat&, const KeptAttributes& old) {
  struct stat now {};  // as the ACL left them: it holds the group bits
  if (fstat(fd, &now) != 0) return errno;
  const mode_t want = old.st.st_mode & 0777;
  return (now.st_mode & 07777) == want || fchmod(fd, want) == 0 ? 0 : errno;
}

// In this order: the bits come last, so that none is given while the group or an ACL the folder
// gave the file could still let in someone the old file did not.
constexpr struct {
  TargetStep step;
  int (*keep)(int fd, const struct stat& made, const KeptAttributes& old);
} keep_steps[] = {
    {TargetStep::keep_owner, keepOwner},
    {TargetStep::keep_group, keepGroup},
    {TargetStep::keep_acl, keepAcl},
    {TargetStep::keep_mode, keepMode},
};

}  // namespace

int readKeptAttributes(int fd, KeptAttributes& old) {
  if (fstat(fd, &old.st) != 0) return errno;
  return readAcl(fd, old.acl);
}

int keepAttributes(int fd, const KeptAttributes& old, void (*watch)(int fd), TargetStep& failed) {
  struct stat made {};
  if (fstat(fd, &made) != 0) return errno;
  for (const auto& k : keep_steps) {
    if (int err = k.keep(fd, made, old)) {
      failed = k.step;
      return err;
    }
    if (watch) watch(fd);
  }
  return 0;
}

#include "engine/link_guard.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Room for any path the kernel accepts.
constexpr size_t path_room = 4096;
// As many as the kernel follows in one path.
constexpr int max_links = 40;

// Whether folder is this process's descriptor table, which /dev/fd and /proc/self/fd name. Its
// entries are not links to follow by name (a pipe's reads "pipe:[N]"): they are descriptors.
bool isOwnDescriptorTable(int dir_fd) {
  struct stat folder {}, table {};
  return fstat(dir_fd, &folder) == 0 && stat("/proc/self/fd", &table) == 0 && folder.st_dev == table.st_dev &&
         folder.st_ino == table.st_ino;
}

// A descriptor's number in plain decimal, or -1.
int descriptorNumber(const char* name) {
  long n = 0;
  if (*name == 0) return -1;
  for (const char* p = name; *p; ++p) {
    if (*p < '0' || *p > '9' || n > 1000000000) return -1;
    n = n * 10 + (*p - '0');
  }
  return int(n);
}

// The rule the kernel keeps for links in sticky, world-writable folders (protected_symlinks).
bool mayFollow(const struct stat& link, const struct stat& folder) {
  const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
  return !shared || link.st_uid == geteuid() || link.st_uid == folder.st_uid;
}

}  // namespace

LinkEnd::~LinkEnd() {
  if (dir_fd >= 0) close(dir_fd);
}

int followLastLinks(const char* path, LinkEnd& end) {
  char current[path_room];
  const size_t len = std::strlen(path);
  if (len == 0) return ENOENT;
  if (len >= path_room) return ENAMETOOLONG;
  std::memcpy(current, path, len + 1);
  int base = AT_FDCWD;  // owned once a link was followed: the folder its target is read from
  for (int links = 0;; ++links) {
    // "name/", in the path or a link's target, is the folder name itself (the root keeps its slash).
    for (size_t n = std::strlen(current); n > 1 && current[n - 1] == '/'; --n) {
      current[n - 1] = 0;
      end.folder = true;
    }
    char* slash = std::strrchr(current, '/');
    const char* name = current;
    const char* dir = ".";
    if (slash) {
      name = slash + 1;
      *slash = 0;
      dir = slash == current ? "/" : current;  // the root folder keeps its slash
    }
    const int dir_fd = openat(base, dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int open_error = errno;
    if (base != AT_FDCWD) close(base);
    if (dir_fd < 0) return open_error;
    int err = 0;
    if (*name == 0) err = EISDIR;  // the root folder
    else if (std::strlen(name) > NAME_MAX) err = ENAMETOOLONG;
    if (err == 0 && isOwnDescriptorTable(dir_fd)) {
      close(dir_fd);
      if (end.folder) return ENOTDIR;
      end.descriptor = descriptorNumber(name);
      return end.descriptor < 0 ? ENOENT : 0;
    }
    struct stat link {}, folder {};
    const int link_fd = err ? -1 : openat(dir_fd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (err == 0 && link_fd < 0 && errno != ENOENT) err = errno;
    if (err == 0 && link_fd >= 0 && fstat(link_fd, &link) != 0) err = errno;
    if (err == 0 && (link_fd < 0 || !S_ISLNK(link.st_mode))) {
      // The end: a file, a folder, a device, or a name with nothing there yet.
      if (link_fd >= 0) close(link_fd);
      if (link_fd >= 0 && end.folder && !S_ISDIR(link.st_mode)) {
        close(dir_fd);
        return ENOTDIR;
      }
      end.dir_fd = dir_fd;
      std::memcpy(end.name, name, std::strlen(name) + 1);
      return 0;
    }
    if (err == 0 && links == max_links) err = ELOOP;
    if (err == 0 && fstat(dir_fd, &folder) != 0) err = errno;
    if (err == 0 && !mayFollow(link, folder)) err = EACCES;
    // The target of the very link whose owner was checked, even if the name changed since.
    const ssize_t n = err ? -1 : readlinkat(link_fd, "", current, sizeof current);
    if (err == 0 && n < 0) err = errno;
    if (err == 0 && size_t(n) >= sizeof current) err = ENAMETOOLONG;
    if (link_fd >= 0) close(link_fd);
    if (err != 0) {
      close(dir_fd);
      return err;
    }
    current[n] = 0;
    base = dir_fd;  // a relative target is read from the link's own folder
  }
}

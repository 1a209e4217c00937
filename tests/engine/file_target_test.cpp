#include "engine/file_target.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "tests/support/run_as.h"

namespace {

namespace fs = std::filesystem;

const std::string picture = "new picture";

// A folder of the test's own, open to everyone so that the users it plays can reach their parts.
class FileTargetTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("file_target_test_" + std::to_string(getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    chmod(dir_.c_str(), 0755);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A folder of owner's with mode.
  fs::path folder(const std::string& name, uid_t owner, mode_t mode, gid_t group = gid_t(-1)) {
    const fs::path p = dir_ / name;
    fs::create_directories(p);
    EXPECT_EQ(chown(p.c_str(), owner, group == gid_t(-1) ? owner : group), 0);
    EXPECT_EQ(chmod(p.c_str(), mode), 0);
    return p;
  }
  // A file of owner's holding text, with mode.
  fs::path file(const fs::path& p, const std::string& text, uid_t owner, mode_t mode, gid_t group = gid_t(-1)) {
    std::ofstream(p) << text;
    EXPECT_EQ(chown(p.c_str(), owner, group == gid_t(-1) ? owner : group), 0);
    EXPECT_EQ(chmod(p.c_str(), mode), 0);
    return p;
  }
  fs::path dir_;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What storing the picture at path gave: 0 or the errno that stopped it.
int store(const fs::path& path, bool follow = true) {
  FileTarget target;
  if (int err = openFileTarget(path.c_str(), target, follow)) return err;
  return storeFileBytes(target, reinterpret_cast<const uint8_t*>(picture.data()), picture.size());
}

// What opening a target at path gave, and nothing stored: the step that runs before rendering.
int openOnly(const fs::path& path) {
  FileTarget target;
  return openFileTarget(path.c_str(), target);
}

bool anyTemporary(const fs::path& dir) {
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.path().extension() == ".part") return true;
  return false;
}

// An access ACL in the kernel's form: version 2, then (tag, permissions, id) entries in order.
std::vector<uint8_t> acl(std::initializer_list<std::array<uint32_t, 3>> entries) {
  std::vector<uint8_t> bytes = {2, 0, 0, 0};
  for (const auto& [tag, perm, id] : entries) {
    const uint16_t t = uint16_t(tag), p = uint16_t(perm);
    bytes.insert(bytes.end(), {uint8_t(t), uint8_t(t >> 8), uint8_t(p), uint8_t(p >> 8), uint8_t(id),
                               uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24)});
  }
  return bytes;
}
constexpr uint32_t acl_owner = 0x01, acl_user = 0x02, acl_group = 0x04, acl_mask = 0x10, acl_other = 0x20;
constexpr uint32_t no_id = 0xffffffff;

std::vector<uint8_t> readAcl(const fs::path& p, const char* name = "system.posix_acl_access") {
  std::vector<uint8_t> bytes(4096);
  const ssize_t n = getxattr(p.c_str(), name, bytes.data(), bytes.size());
  bytes.resize(n > 0 ? size_t(n) : 0);
  return bytes;
}

// A link at the end of the path is followed where the kernel would follow it: in a sticky,
// world-writable folder only when it is the user's own or the folder owner's.
TEST_F(FileTargetTest, LinksInSharedFoldersAreFollowedOnlyWhereTheKernelWould) {
  if (geteuid() != 0) GTEST_SKIP() << "planting another user's link needs root";
  struct Case {
    const char* what;
    uid_t runner, link_owner, folder_owner;
    mode_t folder_mode;
    bool chained;  // the runner's own link in its own folder leads to the planted one
    int want;
  } cases[] = {
      {"root, another user's link", 0, other_user, 0, 01777, false, EACCES},
      {"a user, another user's link", second_user, other_user, 0, 01777, false, EACCES},
      {"a user's own link", second_user, second_user, 0, 01777, false, 0},
      {"the folder owner's link", second_user, other_user, other_user, 01777, false, 0},
      {"no sticky bit: the kernel's rule does not apply", second_user, other_user, 0, 0777, false, 0},
      {"own link, then a planted one", second_user, other_user, 0, 01777, true, EACCES},
  };
  int n = 0;
  for (const Case& k : cases) {
    const std::string tag = std::to_string(n++);
    const fs::path home = folder("home" + tag, k.runner, 0755);
    const fs::path notes = file(home / "notes.txt", "my notes", k.runner, 0644);
    const fs::path shared = folder("shared" + tag, k.folder_owner, k.folder_mode);
    const fs::path planted = shared / "shot.png";
    ASSERT_EQ(runAs(k.link_owner, [&] { return symlink(notes.c_str(), planted.c_str()) == 0 ? 0 : errno; }), 0);
    fs::path path = planted;
    if (k.chained) {
      path = home / "mine.png";
      ASSERT_EQ(runAs(k.runner, [&] { return symlink(planted.c_str(), path.c_str()) == 0 ? 0 : errno; }), 0);
    }
    EXPECT_EQ(runAs(k.runner, [&] { return store(path); }), k.want) << k.what;
    EXPECT_EQ(readFile(notes), k.want == 0 ? picture : "my notes") << k.what;
    EXPECT_TRUE(fs::is_symlink(planted)) << k.what;
    EXPECT_FALSE(anyTemporary(dir_)) << k.what;
  }
}

// Refused at the step that runs before rendering, with what the rename or the open would have
// said later, and nothing touched.
TEST_F(FileTargetTest, WhatCannotBeReplacedIsFoundBeforeAnythingIsWritten) {
  if (geteuid() != 0) GTEST_SKIP() << "playing other users needs root";
  const fs::path mine = folder("mine", second_user, 0755);
  const fs::path roots = folder("roots", 0, 0755);
  const fs::path shared = folder("shared", 0, 01777);
  struct Case {
    const char* what;
    fs::path path;
    uid_t owner;
    mode_t mode;
    gid_t group;
    int want;
  } cases[] = {
      {"the user's own read-only picture", mine / "ro.png", second_user, 0444, second_user, EACCES},
      {"another user's file in the user's folder", mine / "theirs.png", other_user, 0644, other_user, EACCES},
      {"another user's file in a sticky folder", shared / "theirs.png", other_user, 0666, other_user, EPERM},
      {"a group the user is not in", mine / "group.png", second_user, 0664, foreign_group, EPERM},
      {"a folder the user cannot write", roots / "mine.png", second_user, 0644, second_user, EACCES},
  };
  for (const Case& k : cases) {
    file(k.path, "old", k.owner, k.mode, k.group);
    EXPECT_EQ(runAs(second_user, [&] { return openOnly(k.path); }), k.want) << k.what;
    EXPECT_EQ(readFile(k.path), "old") << k.what;
  }
  EXPECT_EQ(openOnly(mine / "ro.png"), 0) << "root may replace what it cannot write";
  EXPECT_NE(openOnly("/proc/x.png"), 0) << "a folder where no file can be made";
  const fs::path mounted = file(mine / "mounted.png", "old", second_user, 0644);
  const fs::path source = file(dir_ / "source.png", "other", 0, 0644);
  if (mount(source.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) == 0) {
    EXPECT_EQ(openOnly(mounted), EBUSY) << "a mount point";
    umount2(mounted.c_str(), MNT_DETACH);
  }
  EXPECT_FALSE(anyTemporary(dir_));
}

// The new file is the old one's in everything a user may rely on: owner (root's save), group,
// permission bits without setuid and setgid, and access ACL, and gains no ACL it did not have.
TEST_F(FileTargetTest, AReplacedFileKeepsItsOwnerGroupModeAndAcl) {
  if (geteuid() != 0) GTEST_SKIP() << "files of other users and groups need root";
  const fs::path setgid_folder = folder("setgid", 0, 02775, 5555);
  const fs::path p = file(setgid_folder / "x.png", "old", second_user, 06770, foreign_group);
  ASSERT_EQ(store(p), 0);
  struct stat st {};
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, second_user);
  EXPECT_EQ(st.st_gid, foreign_group);
  EXPECT_EQ(st.st_mode & 07777, 0770u);
  EXPECT_EQ(readFile(p), picture);

  // The ACL a user set: group::--- and rw- for one other user.
  const fs::path with_acl = file(dir_ / "acl.png", "old", 0, 0640);
  const std::vector<uint8_t> set = acl({{acl_owner, 6, no_id}, {acl_user, 6, other_user}, {acl_group, 0, no_id},
                                        {acl_mask, 6, no_id}, {acl_other, 0, no_id}});
  if (setxattr(with_acl.c_str(), "system.posix_acl_access", set.data(), set.size(), 0) != 0) {
    EXPECT_EQ(errno, EOPNOTSUPP);
    GTEST_SKIP() << "this filesystem has no ACLs";
  }
  ASSERT_EQ(store(with_acl), 0);
  EXPECT_EQ(readAcl(with_acl), set);
  ASSERT_EQ(stat(with_acl.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u) << "the group bits are the ACL's mask";

  // A folder's default ACL would give the new file an entry the old one did not have.
  const fs::path defaults = folder("defaults", 0, 0755);
  const std::vector<uint8_t> def = acl({{acl_owner, 7, no_id}, {acl_user, 7, other_user}, {acl_group, 5, no_id},
                                        {acl_mask, 7, no_id}, {acl_other, 5, no_id}});
  ASSERT_EQ(setxattr(defaults.c_str(), "system.posix_acl_default", def.data(), def.size(), 0), 0);
  const fs::path plain = dir_ / "plain.png";
  file(plain, "old", 0, 0600);
  fs::rename(plain, defaults / "plain.png");
  ASSERT_EQ(store(defaults / "plain.png"), 0);
  EXPECT_TRUE(readAcl(defaults / "plain.png").empty());
  ASSERT_EQ(stat((defaults / "plain.png").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Not following is for names that must never lead elsewhere: the link itself is replaced.
TEST_F(FileTargetTest, ALinkNotFollowedIsReplaced) {
  const fs::path victim = file(dir_ / "victim", "precious", geteuid(), 0644);
  fs::create_symlink(victim, dir_ / "frame.png");
  ASSERT_EQ(store(dir_ / "frame.png", false), 0);
  EXPECT_FALSE(fs::is_symlink(dir_ / "frame.png"));
  EXPECT_EQ(readFile(dir_ / "frame.png"), picture);
  EXPECT_EQ(readFile(victim), "precious");
}

// What storing the picture under name in the open folder dir_fd gave: 0 or the errno.
int storeIn(int dir_fd, const char* name) {
  FileTarget target;
  if (int err = openFileTargetIn(dir_fd, name, target)) return err;
  return storeFileBytes(target, reinterpret_cast<const uint8_t*>(picture.data()), picture.size());
}

// A name of the caller's own in an open folder: whatever another user put there is replaced by the
// new file, never opened (a pipe with no reader would hang the save) nor followed. Only a folder
// there stops it.
TEST_F(FileTargetTest, AnOwnNameIsReplacedWhateverIsThere) {
  const fs::path victim = file(dir_ / "victim", "precious", geteuid(), 0644);
  const int dir_fd = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir_fd, 0);
  int pipe_reader = -1;  // keeps a write into the pipe from blocking, so that one would be seen
  int socket_fd = -1;
  const struct Case {
    const char* what;
    std::function<bool(const fs::path&)> make;
    int want;
  } cases[] = {
      {"nothing", [](const fs::path&) { return true; }, 0},
      {"a file", [&](const fs::path& p) { return !file(p, "old", geteuid(), 0600).empty(); }, 0},
      {"a link", [&](const fs::path& p) { return symlink(victim.c_str(), p.c_str()) == 0; }, 0},
      {"a pipe",
       [&](const fs::path& p) {
         return mkfifo(p.c_str(), 0666) == 0 && (pipe_reader = open(p.c_str(), O_RDONLY | O_NONBLOCK)) >= 0;
       },
       0},
      {"a socket",
       [&](const fs::path& p) {
         sockaddr_un at{};
         at.sun_family = AF_UNIX;
         std::strncpy(at.sun_path, p.c_str(), sizeof at.sun_path - 1);
         socket_fd = socket(AF_UNIX, SOCK_STREAM, 0);
         return bind(socket_fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
       },
       0},
      {"a device", [](const fs::path& p) { return mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }, 0},
      {"a folder", [](const fs::path& p) { return mkdir(p.c_str(), 0755) == 0; }, EISDIR},
  };
  int n = 0;
  bool device = true;
  for (const Case& k : cases) {
    const std::string name = std::to_string(n++) + ".png";
    if (!k.make(dir_ / name)) {
      ASSERT_STREQ(k.what, "a device") << std::strerror(errno);
      device = false;  // making one needs root
      continue;
    }
    EXPECT_EQ(storeIn(dir_fd, name.c_str()), k.want) << k.what;
    if (k.want == 0) {
      // Only a file is read back: opening a pipe left there for reading would wait for a writer.
      const bool replaced = fs::is_regular_file(fs::symlink_status(dir_ / name));
      EXPECT_TRUE(replaced) << k.what;
      if (replaced) {
        EXPECT_EQ(readFile(dir_ / name), picture) << k.what;
      }
    } else {
      EXPECT_TRUE(fs::is_directory(fs::symlink_status(dir_ / name))) << k.what;
    }
  }
  char got = 0;
  EXPECT_EQ(read(pipe_reader, &got, 1), 0) << "nothing was written into the pipe";
  close(pipe_reader);
  close(socket_fd);
  close(dir_fd);
  EXPECT_EQ(readFile(victim), "precious");
  EXPECT_FALSE(anyTemporary(dir_));
  if (!device) GTEST_SKIP() << "a device node needs root; the other cases ran";
}

// The name is stored in the folder that was opened even when the folder's path was taken over
// between opening the target and storing it: the folder moved away, another made in its place.
TEST_F(FileTargetTest, AnOwnNameGoesIntoTheOpenFolderWhereverItMoved) {
  fs::create_directories(dir_ / "export");
  const int dir_fd = open((dir_ / "export").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir_fd, 0);
  {
    FileTarget target;
    ASSERT_EQ(openFileTargetIn(dir_fd, "frame.png", target), 0);
    fs::rename(dir_ / "export", dir_ / "moved");
    folder("export", geteuid(), 0777);
    ASSERT_EQ(storeFileBytes(target, reinterpret_cast<const uint8_t*>(picture.data()), picture.size()), 0);
  }
  EXPECT_EQ(storeIn(dir_fd, "next.png"), 0);
  close(dir_fd);
  EXPECT_EQ(readFile(dir_ / "moved" / "frame.png"), picture);
  EXPECT_EQ(readFile(dir_ / "moved" / "next.png"), picture);
  EXPECT_TRUE(fs::is_empty(dir_ / "export"));
}

}  // namespace

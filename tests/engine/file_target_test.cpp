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
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <sched.h>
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
int store(const fs::path& path) {
  FileTarget target;
  if (int err = openFileTarget(path.c_str(), target)) return err;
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

std::vector<std::string> names(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(dir)) found.push_back(e.path().filename());
  std::sort(found.begin(), found.end());
  return found;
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
  // The step a refusal names when the errno alone would mislead: the file itself may be written.
  struct Case {
    const char* what;
    fs::path path;
    uid_t owner;
    mode_t mode;
    gid_t group;
    int want;
    TargetStep step;
  } cases[] = {
      {"the user's own read-only picture", mine / "ro.png", second_user, 0444, second_user, EACCES, TargetStep::none},
      {"another user's file in the user's folder", mine / "theirs.png", other_user, 0644, other_user, EACCES,
       TargetStep::none},
      {"another user's file in a sticky folder", shared / "theirs.png", other_user, 0666, other_user, EPERM,
       TargetStep::none},
      {"a group the user is not in", mine / "group.png", second_user, 0664, foreign_group, EPERM,
       TargetStep::keep_group},
      {"a folder the user cannot write", roots / "mine.png", second_user, 0644, second_user, EACCES,
       TargetStep::create},
  };
  for (const Case& k : cases) {
    file(k.path, "old", k.owner, k.mode, k.group);
    EXPECT_EQ(runAs(second_user, [&] {
                FileTarget target;
                const int err = openFileTarget(k.path.c_str(), target);
                return err == 0 ? 0 : target.failed_step == k.step ? err : 254;
              }),
              k.want)
        << k.what << " (254: another step)";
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

// The new file as the target's watch saw it: as it was made, then after each attribute it got.
struct SeenState {
  mode_t mode;
  gid_t group;
  std::vector<uint8_t> acl;
};
std::vector<SeenState> seen;

void watchNewFile(int fd) {
  struct stat st {};
  fstat(fd, &st);
  std::vector<uint8_t> acl(4096);
  const ssize_t n = fgetxattr(fd, "system.posix_acl_access", acl.data(), acl.size());
  acl.resize(n > 0 ? size_t(n) : 0);
  seen.push_back({st.st_mode & 07777, st.st_gid, acl});
}

// Stores the picture at path, watching the new file: 0 when no state of it let in anyone the old
// file (group, no ACL) did not, that is no bits for group or others until its group and ACL are
// the old one's; else the number of the first state that did (1: as it was made). 99 when none
// was seen, 100 + the errno when the store failed.
int storeWatched(const fs::path& path, bool unnamed, gid_t group) {
  seen.clear();
  FileTarget target;
  target.may_be_unnamed = unnamed;
  target.watch = watchNewFile;
  int err = openFileTarget(path.c_str(), target);
  if (err == 0) err = storeFileBytes(target, reinterpret_cast<const uint8_t*>(picture.data()), picture.size());
  if (err != 0) return 100 + err;
  if (seen.empty()) return 99;
  for (size_t i = 0; i < seen.size(); ++i)
    if ((seen[i].mode & 077) != 0 && (seen[i].group != group || !seen[i].acl.empty())) return int(i) + 1;
  return 0;
}

// A folder's default ACL names another user, or its setgid bit gives new files a group the old
// file did not have: the new file must not let them in while it is being made, by either way of
// making it, whoever saves. It ends as the old file was.
TEST_F(FileTargetTest, AReplacingFileIsOpenToNobodyElseUntilItIsLikeTheOldOne) {
  if (geteuid() != 0) GTEST_SKIP() << "folders of other users and groups need root";
  const fs::path setgid_folder = folder("setgid", second_user, 02775, foreign_group);
  const fs::path acl_folder = folder("defaults", second_user, 0755);
  const std::vector<uint8_t> def = acl({{acl_owner, 7, no_id}, {acl_user, 7, other_user}, {acl_group, 5, no_id},
                                        {acl_mask, 7, no_id}, {acl_other, 5, no_id}});
  const bool acls = setxattr(acl_folder.c_str(), "system.posix_acl_default", def.data(), def.size(), 0) == 0;
  if (!acls) {
    EXPECT_EQ(errno, EOPNOTSUPP);
  }
  struct Case {
    const char* what;
    fs::path folder;
    uid_t runner;
  } cases[] = {
      {"a setgid folder, as the owner", setgid_folder, second_user},
      {"a setgid folder, as root", setgid_folder, 0},
      {"a default ACL, as the owner", acl_folder, second_user},
      {"a default ACL, as root", acl_folder, 0},
  };
  for (const Case& k : cases) {
    if (k.folder == acl_folder && !acls) continue;
    for (const bool unnamed : {true, false}) {
      const std::string what = std::string(k.what) + (unnamed ? ", made without a name" : ", made with its name");
      const fs::path p = file(k.folder / "x.png", "old", second_user, 0640, second_user);
      removexattr(p.c_str(), "system.posix_acl_access");  // the folder's, which the old file never had
      EXPECT_EQ(runAs(k.runner, [&] { return storeWatched(p, unnamed, second_user); }), 0) << what;
      struct stat st {};
      ASSERT_EQ(stat(p.c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, second_user) << what;
      EXPECT_EQ(st.st_gid, second_user) << what;
      EXPECT_EQ(st.st_mode & 07777, 0640u) << what;
      EXPECT_TRUE(readAcl(p).empty()) << what;
      EXPECT_EQ(readFile(p), picture) << what;
      EXPECT_EQ(names(k.folder), std::vector<std::string>{"x.png"}) << what;
    }
  }
  if (!acls) GTEST_SKIP() << "this filesystem has no ACLs: only the setgid folder was tried";
}

// A new name ends as any new file made there does (0666 less the umask, or under the folder's
// default ACL), by either way of making it.
TEST_F(FileTargetTest, ANewNameGetsWhatAnyNewFileThereGets) {
  const fs::path plain = folder("plain", geteuid(), 0755), defaults = folder("defaults", geteuid(), 0755);
  const std::vector<uint8_t> def = acl({{acl_owner, 7, no_id}, {acl_user, 7, other_user}, {acl_group, 5, no_id},
                                        {acl_mask, 7, no_id}, {acl_other, 5, no_id}});
  const bool acls = setxattr(defaults.c_str(), "system.posix_acl_default", def.data(), def.size(), 0) == 0;
  for (const fs::path& dir : {plain, defaults}) {
    const int made = open((dir / "made").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    ASSERT_GE(made, 0);
    close(made);
    struct stat want {}, got {};
    ASSERT_EQ(stat((dir / "made").c_str(), &want), 0);
    for (const bool unnamed : {true, false}) {
      const fs::path p = dir / (unnamed ? "unnamed.png" : "named.png");
      FileTarget target;
      target.may_be_unnamed = unnamed;
      ASSERT_EQ(openFileTarget(p.c_str(), target), 0);
      ASSERT_EQ(storeFileBytes(target, reinterpret_cast<const uint8_t*>(picture.data()), picture.size()), 0);
      ASSERT_EQ(stat(p.c_str(), &got), 0);
      EXPECT_EQ(got.st_mode & 07777, want.st_mode & 07777) << p;
      EXPECT_EQ(readAcl(p), readAcl(dir / "made")) << p;
    }
  }
  if (!acls) GTEST_SKIP() << "this filesystem has no ACLs: only the umask was tried";
}

// Made without a name, the new file is not in the folder until it is whole, so a save killed
// before then (while rendering) leaves nothing; made with its name, a hidden temporary is there
// from the start.
TEST_F(FileTargetTest, ANewFileHasNoNameUntilItIsWhole) {
  const uid_t runners[] = {geteuid(), second_user};
  int n = 0;
  for (const uid_t runner : runners) {
    if (runner != geteuid() && geteuid() != 0) continue;
    for (const bool unnamed : {true, false}) {
      const std::string what = std::string(runner == 0 ? "root" : "a user") + (unnamed ? ", unnamed" : ", named");
      const fs::path dir = folder(std::to_string(n++), runner, 0755);
      const fs::path p = file(dir / "x.png", "old", runner, 0644);
      const size_t while_open = unnamed ? 1 : 2;
      EXPECT_EQ(runAs(runner, [&] {
                  FileTarget target;
                  target.may_be_unnamed = unnamed;
                  if (openFileTarget(p.c_str(), target) != 0) return 1;
                  if (names(dir).size() != while_open) return 2;
                  return storeFileBytes(target, reinterpret_cast<const uint8_t*>(picture.data()), picture.size()) == 0
                             ? 0
                             : 3;
                }),
                0)
          << what << " (2: the names while open)";
      EXPECT_EQ(readFile(p), picture) << what;
      EXPECT_EQ(names(dir), std::vector<std::string>{"x.png"}) << what;
      // Killed while rendering: between making the target ready and storing.
      EXPECT_EQ(runAs(runner, [&] {
                  FileTarget target;
                  target.may_be_unnamed = unnamed;
                  if (openFileTarget(p.c_str(), target) == 0) raise(SIGKILL);
                  return 1;
                }),
                -1)
          << what;
      EXPECT_EQ(names(dir).size(), while_open) << what;
      EXPECT_EQ(readFile(p), picture) << what;
    }
  }
}

// How the new file for path was made and named, as runner saw it once it was stored: a
// TempNaming, or 100 + the errno of a failure.
int namingAs(uid_t runner, const fs::path& path) {
  return runAs(runner, [&] {
    FileTarget target;
    if (int err = openFileTarget(path.c_str(), target)) return 100 + err;
    const int naming = int(target.temp.naming);
    const int err = storeFileBytes(target, reinterpret_cast<const uint8_t*>(picture.data()), picture.size());
    return err == 0 ? naming : 100 + err;
  });
}

// A file without a name is given one through /proc where it is mounted, else from its
// descriptor where the kernel permits that (root; a newer kernel permits the file's opener too),
// else it is made with its name.
TEST_F(FileTargetTest, AFileWithoutANameIsNamedThroughProcOrItsDescriptor) {
  if (geteuid() != 0) GTEST_SKIP() << "hiding /proc and playing a user need root";
  const fs::path roots = file(dir_ / "root.png", "old", 0, 0644);
  const fs::path mine = file(folder("mine", second_user, 0755) / "mine.png", "old", second_user, 0644);
  constexpr int proc = int(TempNaming::through_proc), descriptor = int(TempNaming::through_descriptor),
                named = int(TempNaming::at_create);
  EXPECT_EQ(namingAs(0, roots), proc);
  EXPECT_EQ(namingAs(second_user, mine), proc);
  // An empty tmpfs over /proc, in a mount namespace of a child's own.
  constexpr int cannot_hide = 200;
  const int hidden = runAs(0, [&] {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("none", "/proc", "tmpfs", 0, "size=16k") != 0)
      return cannot_hide;
    if (namingAs(0, roots) != descriptor) return 1;
    const int user = namingAs(second_user, mine);
    return user == descriptor || user == named ? 0 : 2;
  });
  if (hidden == cannot_hide) GTEST_SKIP() << "cannot hide /proc in a mount namespace here";
  EXPECT_EQ(hidden, 0) << "1: root, 2: the user";
  EXPECT_EQ(readFile(roots), picture);
  EXPECT_EQ(readFile(mine), picture);
  EXPECT_FALSE(anyTemporary(dir_));
}

// A socket, a device or a named pipe is opened as the target is made ready, so one that cannot be
// written is found before anything is made for it, and a terminal is refused.
TEST_F(FileTargetTest, NodesAreOpenedBeforeAnythingIsStored) {
  const fs::path socket_path = dir_ / "socket";
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  int terminal = -1, terminal_side = -1;
  ASSERT_EQ(openpty(&terminal, &terminal_side, nullptr, nullptr, nullptr), 0);
  struct Case {
    const char* what;
    std::string path;
    int want;
    TargetStep step;
  } cases[] = {
      {"a socket", socket_path, ENXIO, TargetStep::none},
      {"a terminal", ttyname(terminal_side), EPERM, TargetStep::terminal},
  };
  for (const Case& k : cases) {
    FileTarget target;
    EXPECT_EQ(openFileTarget(k.path.c_str(), target), k.want) << k.what;
    EXPECT_EQ(target.failed_step, k.step) << k.what;
  }
  close(listener);
  close(terminal_side);
  close(terminal);

  // The pipe's reader sees a writer from then on, not the end of a pipe nobody opened.
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  FileTarget target;
  ASSERT_EQ(openFileTarget(fifo.c_str(), target), 0);
  char got[64] = {};
  EXPECT_EQ(read(reader, got, sizeof got), -1);
  EXPECT_EQ(errno, EAGAIN);
  ASSERT_EQ(storeFileBytes(target, reinterpret_cast<const uint8_t*>(picture.data()), picture.size()), 0);
  EXPECT_EQ(read(reader, got, sizeof got), ssize_t(picture.size()));
  EXPECT_EQ(std::string(got, picture.size()), picture);
  close(reader);
  EXPECT_EQ(names(dir_), (std::vector<std::string>{"fifo", "socket"}));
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

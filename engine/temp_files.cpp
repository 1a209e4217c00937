#include "engine/temp_files.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/signal_handoff.h"

namespace {

constexpr char temp_suffix[] = ".part";
constexpr size_t random_chars = 6;
constexpr char name_alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
// Names already taken are passed over; this many in a row means something else is wrong.
constexpr int name_attempts = 100;

// A slot's life: free, busy (the name is being made), held (it exists), busy again (being renamed
// or removed), free. The quit handler turns a free slot into gone, and a held one into removing
// and then gone once the file is removed; both are for good.
enum SlotState : int { slot_free, slot_busy, slot_held, slot_removing, slot_gone };

struct Slot {
  std::atomic<int> state{slot_free};
  int dir_fd = -1;               // written while busy; the handler reads it once held
  char name[NAME_MAX + 1] = {};  // likewise
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slot states");

Slot slots[max_temp_files];
std::atomic<uint64_t> names_made{0};
// Set before any thread that stores files is started, read-only after.
sigset_t handled_signals;
bool any_handled = false;
// Every signal number has its slot: the action each handled one had before, to hand it on to.
constexpr int signal_slots = _NSIG;
struct sigaction previous_actions[signal_slots];

// Holds the handled signals back on this thread while it moves a slot through busy: the handler
// waits for busy slots to settle, which it could not do on the thread that holds one.
class SignalsHeld {
 public:
  SignalsHeld() : active_(any_handled) {
    if (active_) pthread_sigmask(SIG_BLOCK, &handled_signals, &previous_);
  }
  ~SignalsHeld() {
    if (active_) pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  bool active_;
  sigset_t previous_;
};

uint64_t randomBits() {
  uint64_t x = 0;
  if (getrandom(&x, sizeof x, GRND_NONBLOCK) != ssize_t(sizeof x)) {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    x = uint64_t(ts.tv_nsec) ^ (uint64_t(ts.tv_sec) << 30) ^ (uint64_t(getpid()) << 40);
  }
  // Two threads that got the same bits still get different names.
  return x + names_made.fetch_add(1) * 0x9E3779B97F4A7C15ull;
}

// "." + as much of the target's name as fits + "." + random characters + ".part": hidden, beside
// the target, recognisable, and within NAME_MAX however long the target's name is.
void makeTempName(const char* target_name, char* out) {
  constexpr size_t fixed = 2 + random_chars + sizeof(temp_suffix) - 1;
  static_assert(fixed < NAME_MAX);
  const size_t keep = strnlen(target_name, NAME_MAX - fixed);
  char* p = out;
  *p++ = '.';
  std::memcpy(p, target_name, keep);
  p += keep;
  *p++ = '.';
  uint64_t bits = randomBits();
  for (size_t i = 0; i < random_chars; ++i, bits /= sizeof(name_alphabet) - 1)
    *p++ = name_alphabet[bits % (sizeof(name_alphabet) - 1)];
  std::memcpy(p, temp_suffix, sizeof temp_suffix);
}

// Takes a held slot back for its rename or removal; false once the handler has removed the file.
// The handler reads the folder's descriptor until then, so the caller must not close it sooner.
bool takeBack(Slot& s) {
  int expected = slot_held;
  if (s.state.compare_exchange_strong(expected, slot_busy, std::memory_order_acq_rel)) return true;
  while (s.state.load(std::memory_order_acquire) == slot_removing) {
  }
  return false;
}

// A free slot, now busy, for a name about to be made: its index, or minus the errno.
int claimSlot() {
  for (int i = 0; i < max_temp_files; ++i) {
    int expected = slot_free;
    if (slots[i].state.compare_exchange_strong(expected, slot_busy, std::memory_order_acq_rel)) return i;
    if (expected == slot_gone || expected == slot_removing) return -EINTR;
  }
  return -EAGAIN;
}

// Makes a fresh name beside target_name with make(name), true once the name is there (else errno
// says why), and holds it in a slot for the quit handler. 0, or the errno that stopped it.
template <class Make>
int makeFreshName(int dir_fd, const char* target_name, TempFile& temp, Make make) {
  SignalsHeld held;
  const int slot = claimSlot();
  if (slot < 0) return -slot;
  Slot& s = slots[slot];
  bool made = false;
  for (int attempt = 0; attempt < name_attempts && !made; ++attempt) {
    makeTempName(target_name, s.name);
    made = make(s.name);
    if (!made && errno != EEXIST) break;
  }
  if (!made) {
    const int err = errno;
    s.state.store(slot_free, std::memory_order_release);
    return err;
  }
  s.dir_fd = dir_fd;
  s.state.store(slot_held, std::memory_order_release);
  temp.slot = slot;
  std::memcpy(temp.name, s.name, sizeof temp.name);
  return 0;
}

// The name /proc gives a descriptor of this process's.
struct ProcPath {
  char text[32];
  explicit ProcPath(int fd) { std::snprintf(text, sizeof text, "/proc/self/fd/%d", fd); }
};

// How a file made without a name can be given one: through /proc where it shows the file, else
// straight from its descriptor where the kernel permits that. Asked without making a name: "." is
// always there, so a permitted link to it fails with EEXIST, and a refused one with ENOENT first.
TempNaming namingFor(int fd, int dir_fd) {
  struct stat via {}, own {};
  if (stat(ProcPath(fd).text, &via) == 0 && fstat(fd, &own) == 0 && via.st_dev == own.st_dev &&
      via.st_ino == own.st_ino)
    return TempNaming::through_proc;
  if (linkat(fd, "", dir_fd, ".", AT_EMPTY_PATH) != 0 && errno == EEXIST) return TempNaming::through_descriptor;
  return TempNaming::at_create;
}

// Makes temp a file without a name in dir_fd: 0, EOPNOTSUPP where the folder's filesystem makes
// none or it could not be named later, or the errno that stopped it.
int createUnnamed(int dir_fd, mode_t mode, TempFile& temp) {
  const int fd = openat(dir_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  // A kernel that does not know O_TMPFILE takes it for a folder opened to be written: EISDIR.
  if (fd < 0) return errno == EISDIR || errno == EINVAL ? EOPNOTSUPP : errno;
  const TempNaming naming = namingFor(fd, dir_fd);
  if (naming == TempNaming::at_create) {
    close(fd);
    return EOPNOTSUPP;
  }
  temp.fd = fd;
  temp.naming = naming;
  return 0;
}

// Gives a file made without a name its temporary name, now that it is whole.
int nameUnnamed(TempFile& temp, const char* target_name) {
  const ProcPath proc(temp.fd);
  return makeFreshName(temp.dir_fd, target_name, temp, [&](const char* name) {
    const int linked = temp.naming == TempNaming::through_proc
                           ? linkat(AT_FDCWD, proc.text, temp.dir_fd, name, AT_SYMLINK_FOLLOW)
                           : linkat(temp.fd, "", temp.dir_fd, name, AT_EMPTY_PATH);
    return linked == 0;
  });
}

void removeTempFilesThenQuit(int sig, siginfo_t* info, void*) {
  for (Slot& s : slots) {
    int state = s.state.load(std::memory_order_acquire);
    for (;;) {
      // Busy and removing belong to another thread for one system call (never this one: the
      // signals are held back there meanwhile, and a handler does not interrupt another).
      if (state == slot_busy || state == slot_removing) {
        state = s.state.load(std::memory_order_acquire);
        continue;
      }
      if (state == slot_gone) break;
      if (state == slot_free && s.state.compare_exchange_weak(state, slot_gone, std::memory_order_acq_rel)) break;
      if (state == slot_held && s.state.compare_exchange_weak(state, slot_removing, std::memory_order_acq_rel)) {
        unlinkat(s.dir_fd, s.name, 0);
        s.state.store(slot_gone, std::memory_order_release);
        break;
      }
    }
  }
  // The action the signal had before ours (the default, a sanitizer's report) takes it from here.
  handSignalOn(sig, previous_actions[sig], info);
}

}  // namespace

int createTempFile(int dir_fd, const char* target_name, mode_t mode, TempFile& temp, bool may_be_unnamed) {
  temp.dir_fd = dir_fd;
  if (may_be_unnamed) {
    const int err = createUnnamed(dir_fd, mode, temp);
    if (err != EOPNOTSUPP) return err;
  }
  temp.naming = TempNaming::at_create;
  return makeFreshName(dir_fd, target_name, temp, [&](const char* name) {
    temp.fd = openat(dir_fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
    return temp.fd >= 0;
  });
}

int commitTempFile(TempFile& temp, const char* target_name) {
  if (temp.naming != TempNaming::at_create) {
    if (int err = nameUnnamed(temp, target_name)) {
      discardTempFile(temp);
      return err;
    }
  }
  // A full disk or a failing device can show up only when the file is closed.
  int err = close(temp.fd) == 0 ? 0 : errno;
  temp.fd = -1;
  SignalsHeld held;
  Slot& s = slots[temp.slot];
  temp.slot = -1;
  if (!takeBack(s)) return EINTR;
  if (err == 0 && renameat(temp.dir_fd, temp.name, temp.dir_fd, target_name) != 0) err = errno;
  if (err != 0) unlinkat(temp.dir_fd, temp.name, 0);
  s.state.store(slot_free, std::memory_order_release);
  return err;
}

void discardTempFile(TempFile& temp) {
  if (temp.fd >= 0) close(temp.fd);
  temp.fd = -1;
  if (temp.slot < 0) return;
  SignalsHeld held;
  Slot& s = slots[temp.slot];
  temp.slot = -1;
  if (!takeBack(s)) return;
  unlinkat(temp.dir_fd, temp.name, 0);
  s.state.store(slot_free, std::memory_order_release);
}

bool tempFileTarget(const char* name, char* target) {
  const size_t len = std::strlen(name), suffix = sizeof(temp_suffix) - 1;
  if (name[0] != '.' || len < 3 + random_chars + suffix || std::strcmp(name + len - suffix, temp_suffix) != 0)
    return false;
  const char* random = name + len - suffix - random_chars;
  for (const char* p = random; p != random + random_chars; ++p)
    if (!std::memchr(name_alphabet, *p, sizeof(name_alphabet) - 1)) return false;
  if (random[-1] != '.') return false;
  const size_t kept = size_t(random - 1 - (name + 1));
  std::memcpy(target, name + 1, kept);
  target[kept] = 0;
  return true;
}

void removeTempFilesOnSignals(const int* signals, size_t count) {
  sigset_t set;
  sigemptyset(&set);
  for (size_t i = 0; i < count; ++i) {
    // A signal ignored from the start (nohup, a background job) stays ignored.
    const int sig = signals[i];
    if (sig <= 0 || sig >= signal_slots) continue;
    struct sigaction& old = previous_actions[sig];
    if (sigaction(sig, nullptr, &old) == 0 && ((old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_IGN))
      sigaddset(&set, sig);
  }
  handled_signals = set;
  any_handled = true;
  struct sigaction action {};
  action.sa_sigaction = removeTempFilesThenQuit;
  action.sa_flags = SA_SIGINFO;
  action.sa_mask = set;  // one handler at a time on a thread
  for (size_t i = 0; i < count; ++i)
    if (sigismember(&set, signals[i]) == 1) sigaction(signals[i], &action, nullptr);
}

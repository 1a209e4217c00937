#include "player/live.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <climits>

#include "engine/canvas.h"
#include "engine/fd_write.h"
#include "engine/screen.h"
#include "engine/signal_handoff.h"
#include "player/key_decoder.h"
#include "player/live_control.h"
#include "player/messages.h"
#include "player/presenter.h"
#include "player/quit_signals.h"

namespace {

constexpr uint16_t min_columns = 177;
constexpr uint16_t min_rows = 49;
constexpr int probe_waits = 10;
constexpr int probe_wait_ms = 20;
constexpr size_t probe_buffer_size = 256;
constexpr size_t probe_stop_bytes = 248;
constexpr size_t status_room = 192;
constexpr int reads_per_phase = 8;  // a flood of input must not hold up the frames
// How long a terminal that takes nothing is waited for before what is left for it is given up: a
// stalled link or a frozen window must not hold a redraw, a stop or a quit.
constexpr int stall_wait_ms = 250;
constexpr int64_t stall_wait_ns = int64_t(stall_wait_ms) * 1000000;
// How long the restore is tried, write after write, before what the terminal has not taken is
// dropped to make room: a terminal that reads lets it in well within this, and loses nothing.
constexpr int64_t room_patience_ns = 100000000;
// After that, how often it is dropped: another job may take the room a drop makes first.
constexpr int64_t drop_period_ns = 2000000;

const Rgb8 status_ink{154, 224, 240};
const Rgb8 status_paper{2, 6, 12};

// Process-wide, so that the signal path can reach them. Written before the
// handlers are installed; only read by them.
termios saved_termios;
volatile sig_atomic_t termios_saved = 0;
// Where everything of play goes: a descriptor of its own on the terminal that standard output
// names. Play makes it non-blocking, so that no write can wait for the terminal forever; standard
// output's open file is shared with the shell and every job on the terminal, and a flag set there
// would outlive a SIGKILL. Standard output itself where the terminal cannot be opened anew (after
// su, for one), its flags then put back on the way out.
volatile sig_atomic_t terminal_fd = STDOUT_FILENO;
int own_terminal_fd = -1;  // owned while play runs, else -1
// /dev/null, owned while play runs, else -1: the signal path moves it over the writer thread's
// descriptor, so that no frame bytes follow what puts the terminal back.
int null_fd = -1;
// The frame writer's mark, for the signal path to wait out a write it is inside. Static, so that
// a handler may read it while play tears the writer down.
FrameWriteMark frame_write_mark;
// terminal_fd's status flags as found.
int saved_output_flags = 0;
volatile sig_atomic_t output_flags_saved = 0;
// The terminal is play's: raw, and maybe in the alternate screen with the cursor hidden. Cleared
// once it is given back (at a stop, at the end), after which nothing more is written to it.
volatile sig_atomic_t terminal_held = 0;
// The turn at the terminal. Held by whoever gives it back, the orderly path on the main thread or
// a handler on any thread; by the main thread while it takes the terminal for play (at set-up, after
// a continue); and by whoever closes play's descriptors. Only its holder changes the terminal's mode,
// terminal_held or the descriptors null_fd, terminal_fd and own_terminal_fd. Play's writes go
// through terminal_fd without it (the set-up's on the main thread, the frames on the writer thread):
// a handler cuts them off before it gives the terminal back, so that what they write after goes
// nowhere. 0 while nobody holds it; else the time (signalPathNowNs) the holder's writes stop trying
// to get through, which also bounds how long anyone waits for it to let go.
std::atomic<int64_t> give_back_deadline_ns{0};
static_assert(std::atomic<int64_t>::is_always_lock_free, "read and set by signal handlers");
// Set by every handler that goes on to end the process, before it waits for the turn: play does
// not take the terminal again after it.
std::atomic<bool> process_ending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set by signal handlers");
// How long past the holder's deadline it is waited for: its last write starts before the deadline
// and returns at once, as the terminal is non-blocking, and it lets go right after.
constexpr int64_t let_go_wait_ns = 5000000;
volatile sig_atomic_t keyboard_flags_pushed = 0;
volatile sig_atomic_t alt_screen_entered = 0;
// The quit signal caught (SIGINT, SIGTERM, SIGHUP, SIGQUIT), 0 while none was.
volatile sig_atomic_t quit_signal = 0;
// Set by SIGTSTP, SIGCONT and SIGWINCH; the frame loop acts on them between frames, when no
// frame is half written.
volatile sig_atomic_t stop_requested = 0;
volatile sig_atomic_t continued = 0;
volatile sig_atomic_t resized = 0;
// Set by a quit and by a stop: the terminal is wanted back, so a set-up after a continue stops
// waiting for it. Cleared as a stop is carried out.
volatile sig_atomic_t give_back_requested = 0;

struct sigaction previous_actions[std::size(quit_signals)];
const int terminal_signals[] = {SIGTSTP, SIGCONT, SIGWINCH};
struct sigaction previous_terminal_actions[std::size(terminal_signals)];
// The other signals that would end the process: the terminal is put back at once, then the
// signal goes on to the action it had. Those ignored from the start are left alone.
int ending_signals[ending_signal_room];
size_t ending_signal_count = 0;
// The quit and ending signals: held while any of our handlers runs, and on the main thread while
// it has the turn (giving the terminal back, taking it), so that none of them comes in on top of
// that and waits for the turn on the thread it holds up.
sigset_t handled_signals;
struct sigaction previous_ending_actions[ending_signal_room];
bool ending_signal_caught[ending_signal_room];

// The key decoder's wait for the rest of a sequence runs on the same monotonic source as pacing,
// which tests may replace.
int64_t monotonicNs() { return int64_t(clockNow()); }

// The signal path's own clock: its bound holds whatever a test does to the pacing clock.
int64_t signalPathNowNs() { return int64_t(restore_clock_call()); }

void restoreStep(RestoreStep step) {
  if (restore_step_hook) restore_step_hook(step);
}

// Through fd, a descriptor of the same open terminal as terminal_fd; the flags as first found are
// kept for restoreOutputFlags.
void makeOutputNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return;
  if (!output_flags_saved) {
    saved_output_flags = flags;
    output_flags_saved = 1;
  }
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Where play writes to standard output itself, its open file is shared with every job on the
// terminal, and one of them may have made it blocking again: a write there would then wait inside
// write() for as long as the terminal reads nothing. While play holds the flags it sets that again.
// Play's own descriptor is left alone: nobody else changes its flags.
void keepOutputNonBlocking(int fd) {
  if (output_flags_saved && terminal_fd == STDOUT_FILENO) makeOutputNonBlocking(fd);
}

// Async-signal-safe, as is everything on the signal path: besides lock-free atomics and sig_atomic_t
// flags it calls write, poll, fcntl, dup2, tcflush, tcsetattr, clock_gettime, gettid, getpid, tgkill,
// strlen and strcat, and, to hand the signal on, signal, sigaction and raise; nothing else.
//
// The restore's text, whole, in one write, so that no other writer gets in between. Another writer
// on the terminal (a job in the background, a frame write given up on) keeps it to itself for the
// whole of each of its writes, also while it waits inside one for room, and a write that finds it
// there fails at once: so one that does not get in is tried again at once, write after write, never
// after a pause, to land between two of that writer's writes, or as soon as the terminal has room
// (a wait in poll would wake only after the other writer is back in). Once room_patience_ns has
// passed, what the terminal has not taken is dropped to make room, every drop_period_ns, until the
// text gets in or the deadline passes. A retry sends the whole text again, never only its tail: its
// first byte, CAN, ends a sequence a short write cut off.
void sendRestore(int fd, const char* text, int64_t deadline) {
  const size_t size = std::strlen(text);
  int64_t next_drop = signalPathNowNs() + room_patience_ns;
  for (;;) {
    keepOutputNonBlocking(fd);
    const ssize_t written = restore_write_call(fd, text, size);
    const int write_errno = errno;  // before the step, whose hook may change it
    restoreStep(RestoreStep::wrote);
    if (written == ssize_t(size)) return;
    if (written < 0 && write_errno != EAGAIN && write_errno != EINTR) return;
    const int64_t now = signalPathNowNs();
    if (now >= deadline) return;
    if (now >= next_drop) {
      tcflush(fd, TCOFLUSH);
      restoreStep(RestoreStep::flushed);
      next_drop = now + drop_period_ns;
    }
  }
}

// Takes the turn at the terminal with a deadline of its own, which it returns. While another holds
// it, waits for that one to let go, at most until its deadline and let_go_wait_ns; then 0.
int64_t takeGiveBack() {
  for (;;) {
    const int64_t deadline = signalPathNowNs() + stall_wait_ns;
    int64_t holder = 0;
    if (give_back_deadline_ns.compare_exchange_strong(holder, deadline)) return deadline;
    restoreStep(RestoreStep::waiting_for_holder);
    while (give_back_deadline_ns.load() == holder) {
      if (signalPathNowNs() >= holder + let_go_wait_ns) return 0;
      poll(nullptr, 0, 1);
    }
  }
}

void letGoOfGiveBack() { give_back_deadline_ns.store(0); }

// Set-up writes wait for the terminal as long as it takes, as a blocking write would, and end once
// give_up is set: a quit, or the terminal wanted back. sent as writeAllUnless's.
Status writeSetUp(const char* text, const volatile sig_atomic_t& give_up, size_t* sent = nullptr) {
  keepOutputNonBlocking(terminal_fd);
  return writeAllUnless(terminal_fd, text, std::strlen(text), give_up, sent);
}
Status writeChecked(const char* text) { return writeSetUp(text, quit_signal); }

// A set-up write whose effect the restore undoes while done is set. done is set first, so that a
// restore between the two undoes even a write that is cut off; where not a byte went out (a quit or
// a stop came first), it goes back to what it was: nothing is undone that was never done.
Status writeUndoneByRestore(volatile sig_atomic_t& done, const char* text, const volatile sig_atomic_t& give_up) {
  const sig_atomic_t before = done;
  done = 1;
  size_t sent = 0;
  const Status s = writeSetUp(text, give_up, &sent);
  if (sent == 0) done = before;
  return s;
}

// A set-up step that failed once a quit had come was cut short by it: play ends as for that quit,
// with no error of its own.
Status unlessQuit(Status s) { return quit_signal != 0 ? Status{} : s; }

// Through fd, a descriptor of the same open terminal as terminal_fd.
void restoreOutputFlags(int fd) {
  if (!output_flags_saved) return;
  fcntl(fd, F_SETFL, saved_output_flags);
  output_flags_saved = 0;
}

// The terminal standard output names, opened anew; standard output where that fails.
void openTerminal() {
  char name[PATH_MAX];
  own_terminal_fd = -1;
  if (ttyname_r(STDOUT_FILENO, name, sizeof name) == 0)
    own_terminal_fd = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  terminal_fd = own_terminal_fd >= 0 ? own_terminal_fd : STDOUT_FILENO;
  null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
}

// After the handlers are gone. One that came in before may still be giving the terminal back:
// the descriptors are closed once it has, and left open for it when it does not let go in time.
void closeTerminal() {
  if (!takeGiveBack()) return;
  terminal_fd = STDOUT_FILENO;
  if (own_terminal_fd >= 0) close(own_terminal_fd);
  own_terminal_fd = -1;
  if (null_fd >= 0) close(null_fd);
  null_fd = -1;
  letGoOfGiveBack();
}

// Waits out a frame write the writer thread is inside, until deadline; fd is a descriptor of its
// open terminal. One that another job left blocking waits for room, for good where the terminal reads
// nothing, and no drop wakes it: the descriptor is made non-blocking again and the writer's thread
// is interrupted, with SIGWINCH, whose handler asks only for a redraw. The write then goes on without
// waiting, and loses nothing: it returns what it has written, or is restarted.
void waitOutFrameWrite(int fd, int64_t deadline) {
  const pid_t writer = frame_write_mark.thread_id.load();
  for (;;) {
    // On every pass: another job may make it blocking again meanwhile.
    keepOutputNonBlocking(fd);
    if (!frame_write_mark.in_write.load() || signalPathNowNs() >= deadline) return;
    restoreStep(RestoreStep::waiting_for_writer);
    if (writer != 0 && writer != gettid()) tgkill(getpid(), writer, SIGWINCH);
    poll(nullptr, 0, 1);
  }
}

// On the signal path, play's writes are cut off: /dev/null goes over the descriptor that the writer
// thread and the set-up write through, so that nothing of theirs follows the restore, which goes
// through a spare descriptor of the same open terminal, returned here (terminal_fd itself where none
// could be made). A write the writer was already inside goes on to the terminal: it is waited out,
// but not on the writer's own thread, which a handler there has taken out of its write.
int cutOffPlay(int64_t deadline) {
  if (null_fd < 0) return terminal_fd;
  const int spare = fcntl(terminal_fd, F_DUPFD_CLOEXEC, 0);
  if (spare < 0) return terminal_fd;
  dup2(null_fd, terminal_fd);
  null_fd = -1;  // once is enough; the spare is left to the end of the process
  // Pairs with the writer's fence after its mark: a write not seen under way here is one that
  // finds /dev/null.
  std::atomic_thread_fence(std::memory_order_seq_cst);
  waitOutFrameWrite(spare, deadline);
  return spare;
}

// Everything play changed on the terminal, undone through fd: at a stop, at the end, and on the
// signal path, by the holder of the turn. The mode first, so that the closing newline goes out as
// the shell expects it; then the text, within the deadline.
void giveTerminalBack(int fd, int64_t deadline) {
  if (!terminal_held) return;
  // The cancel byte ends a sequence the drop or a given-up frame cut off.
  char text[96] = "\x18\x1b[0m\x1b[?25h";
  if (keyboard_flags_pushed) std::strcat(text, "\x1b[<u");
  if (alt_screen_entered) std::strcat(text, "\x1b[?1049l");  // also restores the cursor saved on entry
  if (termios_saved) std::strcat(text, "\x1b[?1003l\x1b[?1006l\x1b[?1000l\x1b[0m\n");
  if (termios_saved) tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
  restoreStep(RestoreStep::mode_given_back);
  sendRestore(fd, text, deadline);
  keyboard_flags_pushed = 0;
  alt_screen_entered = 0;
  termios_saved = 0;
  restoreOutputFlags(fd);
  terminal_held = 0;
}

// The signals this thread may take, all but those held while it has the turn: a handler on it
// would otherwise wait for a turn that only this thread can give up.
struct SignalsHeld {
  sigset_t previous;
  SignalsHeld() { pthread_sigmask(SIG_BLOCK, &handled_signals, &previous); }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
};

// The orderly give-back on the main thread: at a stop, at the end of play, after a failed set-up.
// A handler on another thread that gives the terminal back meanwhile is waited for, and one that
// comes in later waits for this one.
void giveTerminalBackInOrder() {
  const SignalsHeld held;
  if (const int64_t deadline = takeGiveBack()) {
    giveTerminalBack(terminal_fd, deadline);
    letGoOfGiveBack();
  }
}

// For a second quit signal while the first one's orderly teardown runs, and for the signals that
// end the process at once. The terminal is waited for stall_wait_ms in all at most. Handlers may
// run on several threads at once (a fault in drawing code faults on every row worker), and beside
// the orderly path: one gives the terminal back, and the others wait until it has, so that none of
// them ends the process first or writes through a descriptor it has moved. The process ends after
// any of them, so play, which may be continued meanwhile, takes the terminal no more.
void emergencyRestore() {
  const int saved_errno = errno;
  process_ending.store(true);
  // A handler on the writer thread has taken it out of any write it was in.
  if (frame_write_mark.thread_id.load() == gettid()) frame_write_mark.in_write.store(false);
  if (const int64_t deadline = takeGiveBack()) {
    if (terminal_held) {
      const int fd = cutOffPlay(deadline);
      giveTerminalBack(fd, deadline);
    }
    letGoOfGiveBack();
  }
  errno = saved_errno;
}

void onQuitSignal(int sig) {
  if (quit_signal == 0) {
    quit_signal = sig;  // the frame loop notices and tears down in order
    give_back_requested = 1;
    return;
  }
  emergencyRestore();
  signal(sig, SIG_DFL);
  raise(sig);
}

// May run on any thread: a fault in a row worker or the writer ends up here too.
void onEndingSignal(int sig, siginfo_t* info, void*) {
  emergencyRestore();
  for (size_t i = 0; i < ending_signal_count; ++i)
    if (ending_signals[i] == sig) handSignalOn(sig, previous_ending_actions[i], info);
}

void onTerminalSignal(int sig) {
  if (sig == SIGTSTP) {
    stop_requested = 1;
    give_back_requested = 1;
  }
  if (sig == SIGCONT) continued = 1;
  if (sig == SIGWINCH) resized = 1;
}

void installEndingHandlers() {
  struct sigaction sa {};
  sa.sa_sigaction = onEndingSignal;
  // One at a time: a second ending signal waits for the first one's hand-over, which ends us.
  sa.sa_mask = handled_signals;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
  for (size_t i = 0; i < ending_signal_count; ++i) {
    struct sigaction& previous = previous_ending_actions[i];
    ending_signal_caught[i] = sigaction(ending_signals[i], nullptr, &previous) == 0 &&
                              ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_IGN);
    if (ending_signal_caught[i]) sigaction(ending_signals[i], &sa, nullptr);
  }
}

void installSignalHandlers() {
  quit_signal = 0;
  stop_requested = 0;
  continued = 0;
  resized = 0;
  give_back_requested = 0;
  ending_signal_count = endingSignals(ending_signals);
  sigemptyset(&handled_signals);
  for (size_t i = 0; i < ending_signal_count; ++i) sigaddset(&handled_signals, ending_signals[i]);
  for (int s : quit_signals) sigaddset(&handled_signals, s);
  for (size_t i = 0; i < std::size(terminal_signals); ++i) {
    struct sigaction sa {};
    sa.sa_handler = onTerminalSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(terminal_signals[i], &sa, &previous_terminal_actions[i]);
  }
  for (size_t i = 0; i < std::size(quit_signals); ++i) {
    struct sigaction sa {};
    sa.sa_handler = onQuitSignal;
    sa.sa_mask = handled_signals;
    sa.sa_flags = 0;  // no restart: a blocked call returns so the loop can see the signal
    sigaction(quit_signals[i], &sa, &previous_actions[i]);
  }
  installEndingHandlers();
}

// Puts the previous handlers back and closes play's descriptor of the terminal; a signal that
// asked to quit is then delivered again so that the process ends the way its sender expects.
void removeSignalHandlers() {
  for (size_t i = 0; i < ending_signal_count; ++i)
    if (ending_signal_caught[i]) sigaction(ending_signals[i], &previous_ending_actions[i], nullptr);
  ending_signal_count = 0;
  for (size_t i = 0; i < std::size(terminal_signals); ++i)
    sigaction(terminal_signals[i], &previous_terminal_actions[i], nullptr);
  for (size_t i = 0; i < std::size(quit_signals); ++i) sigaction(quit_signals[i], &previous_actions[i], nullptr);
  closeTerminal();
  const int sig = quit_signal;
  quit_signal = 0;
  if (sig != 0) raise(sig);
}

// Readiness of standard input with zero time-out.
Result<bool> inputReady() {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  for (;;) {
    int n = poll(&p, 1, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::PollFailed;
    return n > 0;
  }
}

// Asks for the progressive keyboard flags and the device attributes, whose answer always comes
// and so ends the wait. Returns true when the flags were pushed. Everything the probe read is
// dropped: keys typed before play starts do nothing.
bool probeKeyboard() {
  if (!writeChecked("\x1b[?u\x1b[c")) return false;
  uint8_t buf[probe_buffer_size];
  size_t len = 0;
  bool supported = false;
  for (int wait = 0; wait < probe_waits && quit_signal == 0; ++wait) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, probe_wait_ms) <= 0) continue;
    ssize_t n = read(STDIN_FILENO, buf + len, probe_buffer_size - len);
    if (n <= 0) continue;
    len += size_t(n);
    for (size_t i = 0; i + 1 < len; ++i) {
      if (buf[i] != 0x1b || buf[i + 1] != '[') continue;
      size_t k = i + 2;
      while (k < len && (buf[k] < 0x40 || buf[k] > 0x7E)) ++k;
      if (k >= len) break;  // the rest has not arrived yet
      if (k > i + 2 && buf[i + 2] == '?' && buf[k] == 'u') supported = true;
      if (buf[k] == 'c') {
        if (supported) (void)writeUndoneByRestore(keyboard_flags_pushed, "\x1b[>11u", quit_signal);
        return supported;
      }
      i = k;
    }
    if (len >= probe_stop_bytes) break;
  }
  return false;
}

struct LiveState {
  Demo* demo = nullptr;
  Clock* clock = nullptr;
  KeyDecoder decoder;
  KeyMemory keys;
  bool quit = false;
  bool status_shown = false;
};

void actOnKey(LiveState& st, const KeyEvent& ev) {
  Clock& clock = *st.clock;
  const KeyContext context{st.demo->timeline, st.demo->chapter_marks, clock.current_time};
  const KeyDecision d = decideKey(ev, clockNow(), st.keys, context);
  st.keys = d.memory;
  switch (d.action) {
    case KeyAction::none: break;
    case KeyAction::quit: st.quit = true; break;
    case KeyAction::seek: seekTo(clock, d.seek_to); break;
    case KeyAction::pause_or_resume:
      if (clock.paused)
        resumeClock(clock);
      else
        pauseClock(clock);
      break;
    case KeyAction::toggle_status: st.status_shown = !st.status_shown; break;
  }
}

// Reads what has come, decodes and acts on every key. A sequence cut off at the end of what was
// read waits for the next read; once nothing new has come for key_sequence_wait_ns it is taken as
// it stands, which is how a lone Escape byte becomes the Escape key.
Status inputPhase(LiveState& st) {
  for (int reads = 0;; ++reads) {
    Result<bool> ready = inputReady();
    if (!ready) return ready.error();
    bool more = ready.value() && reads < reads_per_phase;
    if (more) {
      uint8_t chunk[key_buffer_size];
      const uint64_t room = keyDecoderRoom(st.decoder);
      ssize_t n = room > 0 ? read(STDIN_FILENO, chunk, room) : 0;
      if (n < 0 && errno != EINTR && errno != EAGAIN) return Error::ReadFailed;
      if (n > 0) {
        (void)feedKeyBytesAt(st.decoder, chunk, uint64_t(n), monotonicNs());
      } else {
        more = false;  // end of input, or nothing after all
      }
    }
    KeyEvent ev;
    while (decodeKeyAt(st.decoder, monotonicNs(), ev)) actOnKey(st, ev);
    if (!more) return {};
  }
}

void drawStatusLine(const LiveState& st, Surface& s) {
  const Clock& clock = *st.clock;
  const Demo& demo = *st.demo;
  const float t = clock.current_time;
  const float beat = clockBeat(clock, t);
  const int64_t e = locateTime(demo.timeline, t, clock.bpm).entry;
  const char* name = demo.scenes[demo.timeline[e].scene_index].name;
  char text[status_room + 1];
  int n = std::snprintf(text, sizeof text, " zolk demo // %s   t=%.1fs  beat %.1f%s%s", name,
                        double(t), double(beat), clock.paused ? " [PAUSED]" : "",
                        "   [space]pause [n]next [1-8]jump [r]restart [c]hide [q]quit ");
  if (n < 0 || size_t(n) > status_room) {
    std::strcpy(text, " zolk demo ");
    n = int(std::strlen(text));
  }
  const uint64_t last_row = s.height / 2 - 1;
  uint64_t row = 0, col = 1;
  for (int i = 0; i < n; ++i) {
    const uint8_t b = uint8_t(text[i]);
    if (b == '\n') {
      ++row;
      col = 1;
      continue;
    }
    if (col + 1 >= s.width) {
      ++row;
      col = 1;
    }
    if (row >= last_row) break;
    const uint64_t top = 2 * row * s.width + col, bottom = top + s.width;
    s.glyphs[top] = b;
    s.rgb[top] = status_ink;
    s.opacity[top] = 255;
    s.rgb[bottom] = status_paper;
    ++col;
  }
}

void sleepUntil(__int128& deadline) {
  const FramePace pace = paceFrame(deadline, clockNow());
  if (pace.sleep_ns > 0) {
    timespec req{time_t(pace.sleep_ns / 1000000000), long(pace.sleep_ns % 1000000000)};
    timespec rem{};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &req, &rem) == EINTR && quit_signal == 0) req = rem;
  }
  deadline = pace.next_deadline;
}

// Raw mode from the saved terminal mode: no echo, no line editing, no signals from keys.
termios rawMode(termios mode) {
  mode.c_lflag &= ~tcflag_t(ISIG | ICANON | ECHO | IEXTEN);
  mode.c_iflag &= ~tcflag_t(ICRNL | IXON);
  mode.c_cc[VMIN] = 0;
  mode.c_cc[VTIME] = 0;
  return mode;
}

// How taking the terminal for play went.
enum class Taking { taken, mode_refused, process_ending };

// Takes the terminal for play: raw mode, held, its descriptor non-blocking; at set-up and after a
// continue. In the turn, with the signals held on this thread, so that a handler on any thread
// gives the terminal back once it is taken, or ends the process before and play takes nothing.
// Where raw mode cannot be set, the terminal is taken only when hold_anyway is set and no quit
// is waiting.
Taking takeTerminal(bool hold_anyway) {
  // In the background a change of mode stops the process (SIGTTOU) until it is brought back, or
  // fails once a quit comes. Resuming output meets the same check, so it is made here, with the
  // signals open: in the turn, where they are held, no quit could end such a stop. Play never
  // suspends output itself; this also resumes output that another program suspended with tcflow
  // (raw mode resumes only what a Ctrl-S stopped), for which every write of the set-up would
  // otherwise wait until a quit signal came: such a terminal plays.
  if (tcflow(STDIN_FILENO, TCOON) != 0 && quit_signal != 0) return Taking::mode_refused;
  const SignalsHeld held;
  // A holder that does not let go in time is a handler, which ends the process.
  if (!takeGiveBack()) return Taking::process_ending;
  Taking taking = Taking::process_ending;
  if (!process_ending.load()) {
    const termios raw = rawMode(saved_termios);
    const bool raw_set = termios_saved && tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    restoreStep(RestoreStep::taking);
    taking = raw_set || (hold_anyway && quit_signal == 0) ? Taking::taken : Taking::mode_refused;
    if (taking == Taking::taken) {
      terminal_held = 1;
      makeOutputNonBlocking(terminal_fd);
    }
  }
  letGoOfGiveBack();
  return taking;
}

// A handler has given the terminal back, or found it given back, and is ending the process: play
// takes nothing more, and waits for that end.
[[noreturn]] void waitForTheEnd() {
  for (;;) pause();
}

// Before play waits for the writer thread or stops it: a frame write it is inside that another job
// left blocking goes on without waiting.
void bringWriterOutOfItsWrite() { waitOutFrameWrite(terminal_fd, signalPathNowNs() + stall_wait_ns); }

// The writer is done with every frame, or has given up what the terminal did not take. False
// when a frame was cut. A job that makes the output blocking again while the writer tries its frame
// can send it back into a wait for room: it is brought out again until it lets go.
bool settleOutput(Presenter& presenter) {
  bringWriterOutOfItsWrite();
  return !presenter.frame_writer ||
         settleFrameWriter(*presenter.frame_writer, stall_wait_ms, bringWriterOutOfItsWrite);
}

// Blank black screen; the next frame sends every row. The clear goes out in front of that frame,
// through the writer, so the frame loop never waits for it, and a terminal that reads nothing for
// a while still gets it once it reads again.
void clearForRedraw(Presenter& presenter) {
  presenter.clear_owed = true;
  presenter.full_redraw = true;
}

// SIGTSTP (from kill or a shell; Ctrl-Z is a plain byte in raw mode): the terminal goes back to
// the user as a quit would leave it, then the process stops. Where nothing could continue it (an
// orphaned process group) the stop does not happen, and play goes on as after a continue.
void stopForJobControl(Presenter& presenter) {
  (void)settleOutput(presenter);
  giveTerminalBackInOrder();
  struct sigaction stop {}, ours {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &ours);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
  continued = 1;
}

// After a stop, or a continue whose stop we never saw: raw mode, alternate screen, hidden cursor
// and keyboard flags as at set-up, and a full redraw. The mode to restore is taken anew only
// when it was given back, since otherwise the terminal may still be raw. The writes wait as long
// as the terminal needs, unless the terminal is wanted back meanwhile.
void setUpAgain(Presenter& presenter, bool keyboard_flags) {
  // Continued with a quit waiting (a shell's kill sends SIGTERM, then SIGCONT to a stopped job):
  // play ends without taking the terminal again. In the background that would only stop the
  // process again (SIGTTOU), with the quit already taken.
  if (quit_signal != 0) return;
  if (!termios_saved) {
    termios mode{};
    if (tcgetattr(STDIN_FILENO, &mode) == 0) {
      saved_termios = mode;
      termios_saved = 1;
    }
  }
  switch (takeTerminal(true)) {
    case Taking::process_ending: waitForTheEnd();
    // Stopped in the background by SIGTTOU and then asked to quit: the terminal stays given back.
    case Taking::mode_refused: return;
    case Taking::taken: break;
  }
  (void)settleOutput(presenter);
  (void)writeUndoneByRestore(alt_screen_entered, "\x1b[?1049h", give_back_requested);
  (void)writeSetUp("\x1b[2J\x1b[H\x1b[?25l", give_back_requested);
  if (keyboard_flags) {
    // Pop first: a stop we never saw left the flags pushed, and they must not stack.
    (void)writeUndoneByRestore(keyboard_flags_pushed, "\x1b[<u\x1b[>11u", give_back_requested);
  }
  clearForRedraw(presenter);
}

// Job control and resizes, between frames.
void followTerminalSignals(Presenter& presenter, bool keyboard_flags) {
  if (stop_requested) {
    stop_requested = 0;
    // A quit or stop from now on wants the terminal back from the set-up after the continue.
    give_back_requested = quit_signal != 0;
    stopForJobControl(presenter);
  }
  if (continued) {
    continued = 0;
    resized = 0;
    setUpAgain(presenter, keyboard_flags);
  }
  if (resized) {
    // The layout keeps its first size, but rows the terminal dropped must come back.
    resized = 0;
    clearForRedraw(presenter);
  }
}

Status frameLoop(LiveState& st, Canvas& canvas, Screen& screen, Presenter& presenter) {
  Demo& demo = *st.demo;
  Clock& clock = *st.clock;
  __int128 deadline = clockNow() + frame_period_ns;
  const bool keyboard_flags = keyboard_flags_pushed;
  for (;;) {
    if (quit_signal != 0) return {};
    followTerminalSignals(presenter, keyboard_flags);
    if (quit_signal != 0) return {};  // nothing read: after a stop the terminal may not be ours
    if (Status s = inputPhase(st); !s) return s;
    if (st.quit || quit_signal != 0) return {};
    bool finished = false;
    if (!clock.paused) {
      // A frame that cannot be drawn for lack of memory leaves the last picture; play goes on.
      const SteppedFrame step = stepFrame(demo, canvas);
      if (!step.drawn && step.drawn.error() != Error::OutOfMemory) return step.drawn;
      finished = step.beat >= demo.song_beats;
    }
    if (Status s = composeScreen(screen, *canvas.surface); !s) return s;
    if (st.status_shown) drawStatusLine(st, *screen.surface);
    if (demo.overlay_hook) {
      const float t = resolveTime(clock);
      demo.overlay_hook(*screen.surface, t);
    }
    presentScreen(presenter, screen);
    if (finished) return {};
    sleepUntil(deadline);
  }
}

}  // namespace

void (*restore_step_hook)(RestoreStep step) = nullptr;
ssize_t (*restore_write_call)(int fd, const void* data, size_t size) = write;
__int128 (*restore_clock_call)() = systemClockNow;

Status runLive(Allocator& allocator, Demo& demo) {
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return Error::IoctlFailed;
  if (ws.ws_col < min_columns || ws.ws_row < min_rows) {
    char line[128];
    std::snprintf(line, sizeof line, "needs a terminal of at least %ux%u cells (yours is %ux%u).\n",
                  unsigned(min_columns), unsigned(min_rows), unsigned(ws.ws_col),
                  unsigned(ws.ws_row));
    printMessage(line);
    return Error::TerminalTooSmall;
  }

  termios mode{};
  if (tcgetattr(STDIN_FILENO, &mode) != 0) return Error::TermiosFailed;
  saved_termios = mode;
  termios_saved = 1;
  keyboard_flags_pushed = 0;
  alt_screen_entered = 0;
  give_back_deadline_ns.store(0);
  process_ending.store(false);
  frame_write_mark.in_write.store(false);
  frame_write_mark.thread_id.store(0);
  openTerminal();
  installSignalHandlers();

  switch (takeTerminal(false)) {
    case Taking::process_ending: waitForTheEnd();
    case Taking::mode_refused:
      termios_saved = 0;
      removeSignalHandlers();
      return Error::TermiosFailed;
    case Taking::taken: break;
  }

  // The alternate screen with the cursor saved: terminals that know no other switch honour it.
  const char* const setup[] = {"\x1b[?1000h\x1b[?1006h\x1b[?1003h", "\x1b[?1049h", "\x1b[2J", "\x1b[H"};
  for (size_t i = 0; i < std::size(setup); ++i) {
    const Status s = i == 1 ? writeUndoneByRestore(alt_screen_entered, setup[i], quit_signal) : writeChecked(setup[i]);
    if (!s) {
      giveTerminalBackInOrder();
      const Status result = unlessQuit(s);  // before the quit is handed on
      removeSignalHandlers();
      return result;
    }
  }
  (void)writeChecked("\x1b[?1003l\x1b[?1006l\x1b[?1000l");

  LiveState st;
  st.demo = &demo;
  st.clock = demo.clock;
  (void)probeKeyboard();

  Status result;
  Screen* screen = nullptr;
  Canvas* canvas = nullptr;
  Presenter* presenter = nullptr;
  if (Result<Screen*> r = createScreen(allocator, ws.ws_col, ws.ws_row, terminal_fd, &quit_signal); !r) {
    result = unlessQuit(r.error());
  } else {
    screen = r.value();
    if (Result<Canvas*> c = createCanvas(allocator, uint32_t(screen->width), uint32_t(screen->height));
        !c) {
      result = c.error();
    } else {
      canvas = c.value();
      if (Result<Presenter*> p = createPresenter(allocator, *screen->surface, terminal_fd, &frame_write_mark);
          !p) {
        result = p.error();
      } else {
        presenter = p.value();
      }
    }
  }

  if (presenter) {
    startClock(*demo.clock);
    result = frameLoop(st, *canvas, *screen, *presenter);
  }

  bringWriterOutOfItsWrite();
  destroyPresenter(presenter);
  destroyCanvas(canvas);
  if (screen) {
    screen->out_fd = -1;  // the cursor comes back below, with the rest
    destroyScreen(screen, allocator);
  }
  giveTerminalBackInOrder();  // nothing, if a stop gave it back already
  removeSignalHandlers();
  return result;
}

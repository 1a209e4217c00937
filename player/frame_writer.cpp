#include "player/frame_writer.h"
#include "player/quit_signals.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr size_t writer_stack_bytes = 16777216;
constexpr size_t writer_guard_bytes = 4096;
// How often a writer waiting on a full terminal looks whether it is asked to give up.
constexpr int give_up_check_ms = 50;
// How often a writer that does not let go of a frame given up is brought out of its write.
constexpr int bring_out_period_ms = 5;

// The monotonic clock's time ms from now.
timespec msFromNow(int ms) {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  t.tv_sec += ms / 1000;
  t.tv_nsec += long(ms % 1000) * 1000000;
  if (t.tv_nsec >= 1000000000) {
    t.tv_sec += 1;
    t.tv_nsec -= 1000000000;
  }
  return t;
}

bool askedToGiveUp(FrameWriter& w) {
  pthread_mutex_lock(&w.mutex);
  const bool asked = w.quit || w.give_up;
  pthread_mutex_unlock(&w.mutex);
  return asked;
}

// All n bytes, or false. A full non-blocking terminal is waited for, however long it reads
// nothing, unless the writer is asked to give up.
bool writeFrame(FrameWriter& w, const uint8_t* data, uint64_t n) {
  while (n > 0) {
    w.mark->in_write.store(true);
    // Pairs with the fence a signal handler puts between moving another file over fd and reading
    // the mark: either the handler sees this write under way, or the write finds the other file.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    ssize_t k = frame_write_call(w.fd, data, n);
    w.mark->in_write.store(false);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{w.fd, POLLOUT, 0};
      if (poll(&p, 1, give_up_check_ms) < 0 && errno != EINTR) return false;
      if (askedToGiveUp(w)) return false;
      continue;
    }
    if (k <= 0) return false;
    data += k;
    n -= uint64_t(k);
  }
  return true;
}

void releaseParts(FrameWriter* w) {
  Allocator& a = *w->allocator;
  a.release(w->front_buffer);
  a.release(w->back_buffer);
  pthread_cond_destroy(&w->idle_condition);
  pthread_cond_destroy(&w->condition);
  pthread_mutex_destroy(&w->mutex);
  a.destroy(w);
}

}  // namespace

ssize_t (*frame_write_call)(int fd, const void* data, size_t size) = write;

void* runFrameWriter(void* arg) {
  FrameWriter* w = *static_cast<FrameWriter**>(arg);
  std::free(arg);
  w->mark->thread_id.store(gettid());
  for (;;) {
    pthread_mutex_lock(&w->mutex);
    while (!w->frame_ready && !w->quit) pthread_cond_wait(&w->condition, &w->mutex);
    if (w->quit) {
      pthread_mutex_unlock(&w->mutex);
      return nullptr;
    }
    uint8_t* taken = w->front_buffer;
    w->front_buffer = w->back_buffer;
    w->back_buffer = taken;
    const uint64_t n = w->pending_len;
    const uint64_t number = w->pending_frame;
    w->frame_ready = false;
    w->writing = true;
    pthread_mutex_unlock(&w->mutex);

    const bool ok = writeFrame(*w, w->back_buffer, n);

    pthread_mutex_lock(&w->mutex);
    w->writing = false;
    if (ok)
      w->written_frame = number;
    else
      w->write_failed = true;
    pthread_cond_broadcast(&w->idle_condition);
    pthread_mutex_unlock(&w->mutex);
  }
}

Result<FrameWriter*> createFrameWriter(Allocator& allocator, uint64_t capacity, int fd, FrameWriteMark* mark) {
  FrameWriter* w = allocator.create<FrameWriter>();
  if (!w) return Error::OutOfMemory;
  w->allocator = &allocator;
  if (mark) w->mark = mark;
  w->capacity = capacity;
  w->fd = fd;
  w->front_buffer = allocator.allocArray<uint8_t>(capacity);
  w->back_buffer = w->front_buffer ? allocator.allocArray<uint8_t>(capacity) : nullptr;
  if (!w->back_buffer) {
    releaseParts(w);
    return Error::OutOfMemory;
  }

  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) {
    releaseParts(w);
    return Error::SystemResources;
  }
  if (pthread_attr_setstacksize(&attr, writer_stack_bytes) != 0 ||
      pthread_attr_setguardsize(&attr, writer_guard_bytes) != 0) {
    pthread_attr_destroy(&attr);
    releaseParts(w);
    return Error::SystemResources;
  }
  void* block = nullptr;
  if (posix_memalign(&block, 8, sizeof(FrameWriter*)) != 0) {
    pthread_attr_destroy(&attr);
    releaseParts(w);
    return Error::OutOfMemory;
  }
  *static_cast<FrameWriter**>(block) = w;

  // The writer thread never takes the player's quit signals: they belong to the main thread,
  // which then tears down in order. The new thread inherits this mask.
  const sigset_t previous = blockQuitSignals();
  const int rc = pthread_create(&w->thread, &attr, runFrameWriter, block);
  restoreSignalMask(previous);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::free(block);
    releaseParts(w);
    return rc == EAGAIN ? Error::SystemResources : Error::Unexpected;
  }
  w->thread_started = true;
  return w;
}

void destroyFrameWriter(FrameWriter* w) {
  if (!w) return;
  pthread_mutex_lock(&w->mutex);
  w->quit = true;
  pthread_cond_signal(&w->condition);
  pthread_mutex_unlock(&w->mutex);
  if (w->thread_started) pthread_join(w->thread, nullptr);
  releaseParts(w);
}

HandOver handOverFrame(FrameWriter& w, const uint8_t* bytes, uint64_t size, uint64_t frame) {
  HandOver result;
  // The presenter sizes its frames to fit; a cut frame would leave a sequence half written.
  assert(size <= w.capacity);
  const uint64_t n = size < w.capacity ? size : w.capacity;
  pthread_mutex_lock(&w.mutex);
  if (w.frame_ready) {
    result.dropped = true;
    result.dropped_frame = w.pending_frame;
  }
  std::memcpy(w.front_buffer, bytes, n);
  w.pending_len = n;
  w.pending_frame = frame;
  w.frame_ready = true;
  pthread_cond_signal(&w.condition);
  pthread_mutex_unlock(&w.mutex);
  return result;
}

bool takeWriteFailure(FrameWriter& w) {
  pthread_mutex_lock(&w.mutex);
  const bool failed = w.write_failed;
  w.write_failed = false;
  pthread_mutex_unlock(&w.mutex);
  return failed;
}

uint64_t lastFrameWritten(FrameWriter& w) {
  pthread_mutex_lock(&w.mutex);
  const uint64_t number = w.written_frame;
  pthread_mutex_unlock(&w.mutex);
  return number;
}

bool settleFrameWriter(FrameWriter& w, int wait_ms, void (*bring_out)()) {
  const timespec deadline = msFromNow(wait_ms);
  pthread_mutex_lock(&w.mutex);
  int waited = 0;
  while ((w.frame_ready || w.writing) && !w.quit && waited != ETIMEDOUT)
    waited = wait_ms < 0 ? pthread_cond_wait(&w.idle_condition, &w.mutex)
                         : pthread_cond_clockwait(&w.idle_condition, &w.mutex, CLOCK_MONOTONIC, &deadline);
  const bool whole = !w.frame_ready && !w.writing;
  if (!whole) {
    w.frame_ready = false;
    w.give_up = true;
    // The writer lets go within one give_up_check_ms on a non-blocking fd.
    while (w.writing) {
      if (!bring_out) {
        pthread_cond_wait(&w.idle_condition, &w.mutex);
        continue;
      }
      pthread_mutex_unlock(&w.mutex);
      bring_out();
      pthread_mutex_lock(&w.mutex);
      const timespec next = msFromNow(bring_out_period_ms);
      if (w.writing) pthread_cond_clockwait(&w.idle_condition, &w.mutex, CLOCK_MONOTONIC, &next);
    }
    w.give_up = false;
    w.write_failed = true;
  }
  pthread_mutex_unlock(&w.mutex);
  return whole;
}

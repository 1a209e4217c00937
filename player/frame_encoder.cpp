#include "player/frame_encoder.h"
#include "player/quit_signals.h"

#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/png.h"

namespace {

// Stores an encoded frame under its name in the encoder's folder.
bool storeFrame(const FrameEncoder& e, const FrameSlot& slot, PngFailure* why) {
  PngTarget target;
  return openPngTargetIn(e.dir_fd, slot.name, target, why).ok() &&
         storePngBytes(target, slot.png, slot.png_size, why).ok();
}

// With the mutex held, by a worker that just finished a frame while nobody stores: stores the
// frames that are next in line and encoded, dropping the lock around each file.
void storeReadyFrames(FrameEncoder& e) {
  e.storing = true;
  while (!e.failed && e.stored < e.handed_in) {
    FrameSlot& slot = e.slots[e.stored % uint64_t(e.slot_count)];
    if (!slot.encoded) break;
    pthread_mutex_unlock(&e.mutex);
    PngFailure why = slot.encode_failure;
    const bool ok = slot.encode_ok && storeFrame(e, slot, &why);
    std::free(slot.png);
    slot.png = nullptr;
    pthread_mutex_lock(&e.mutex);
    slot.encoded = false;
    // A failed frame stays next in line: nothing after it is ever stored.
    if (ok) {
      ++e.stored;
    } else {
      e.failed = true;
      std::memcpy(e.failed_name, slot.name, sizeof e.failed_name);
      e.failure = why;
    }
    pthread_cond_broadcast(&e.progress);
  }
  e.storing = false;
}

void* runFrameWorker(void* arg) {
  FrameEncoder& e = *static_cast<FrameEncoder*>(arg);
  pthread_mutex_lock(&e.mutex);
  for (;;) {
    while (!e.quit && (e.failed || e.taken == e.handed_in)) pthread_cond_wait(&e.work_ready, &e.mutex);
    if (e.quit) break;
    FrameSlot& slot = e.slots[e.taken % uint64_t(e.slot_count)];
    ++e.taken;
    pthread_mutex_unlock(&e.mutex);
    uint8_t* png = nullptr;
    size_t size = 0;
    const bool ok = encodePng(slot.rgb, e.width, e.height, 3, &png, &size, &slot.encode_failure).ok();
    pthread_mutex_lock(&e.mutex);
    slot.png = png;
    slot.png_size = size;
    slot.encode_ok = ok;
    slot.encoded = true;
    if (!e.storing) storeReadyFrames(e);
  }
  pthread_mutex_unlock(&e.mutex);
  return nullptr;
}

// Joins what runs and releases everything; safe on an encoder made only in part.
void releaseEncoder(FrameEncoder* e) {
  pthread_mutex_lock(&e->mutex);
  e->quit = true;
  pthread_cond_broadcast(&e->work_ready);
  pthread_mutex_unlock(&e->mutex);
  for (int i = 0; i < e->thread_count; ++i) pthread_join(e->threads[i], nullptr);
  Allocator& a = *e->allocator;
  if (e->slots) {
    for (int i = 0; i < e->slot_count; ++i) {
      std::free(e->slots[i].png);
      a.release(e->slots[i].rgb);
    }
    a.release(e->slots);
  }
  pthread_cond_destroy(&e->progress);
  pthread_cond_destroy(&e->work_ready);
  pthread_mutex_destroy(&e->mutex);
  a.destroy(e);
}

}  // namespace

Result<FrameEncoder*> createFrameEncoder(Allocator& allocator, int workers, uint32_t width,
                                         uint32_t height, int dir_fd) {
  if (workers < 1) workers = 1;
  if (workers > max_frame_workers) workers = max_frame_workers;
  FrameEncoder* e = allocator.create<FrameEncoder>();
  if (!e) return Error::OutOfMemory;
  e->allocator = &allocator;
  e->width = width;
  e->height = height;
  e->frame_bytes = uint64_t(width) * height * 3;
  e->dir_fd = dir_fd;
  const int slot_count = workers * frame_slots_per_worker;
  e->slots = allocator.allocArray<FrameSlot>(uint64_t(slot_count));
  if (!e->slots) {
    releaseEncoder(e);
    return Error::OutOfMemory;
  }
  for (int i = 0; i < slot_count; ++i) new (&e->slots[i]) FrameSlot{};
  e->slot_count = slot_count;
  for (int i = 0; i < slot_count; ++i) {
    e->slots[i].rgb = allocator.allocArray<uint8_t>(e->frame_bytes);
    if (!e->slots[i].rgb) {
      releaseEncoder(e);
      return Error::OutOfMemory;
    }
  }

  // Quit signals belong to the main thread; the workers inherit this mask.
  const sigset_t previous = blockQuitSignals();
  int rc = 0;
  for (int i = 0; i < workers; ++i) {
    rc = pthread_create(&e->threads[i], nullptr, runFrameWorker, e);
    if (rc != 0) break;
    e->thread_count = i + 1;
  }
  restoreSignalMask(previous);
  if (e->thread_count == 0) {
    releaseEncoder(e);
    return errorFromErrno(rc);
  }
  return e;
}

void destroyFrameEncoder(FrameEncoder* e) {
  if (!e) return;
  (void)waitFramesStored(*e);
  releaseEncoder(e);
}

Status handInFrame(FrameEncoder& e, const char* name, const uint8_t* rgb) {
  pthread_mutex_lock(&e.mutex);
  while (!e.failed && e.handed_in - e.stored >= uint64_t(e.slot_count))
    pthread_cond_wait(&e.progress, &e.mutex);
  const bool failed = e.failed;
  // Every frame before this one has left the slot: stored, so no worker reads it any more.
  FrameSlot& slot = e.slots[e.handed_in % uint64_t(e.slot_count)];
  pthread_mutex_unlock(&e.mutex);
  if (failed) return Error::PngEncodeFailed;

  std::memcpy(slot.rgb, rgb, e.frame_bytes);
  const size_t len = strnlen(name, frame_name_bytes - 1);
  std::memcpy(slot.name, name, len);
  slot.name[len] = 0;

  pthread_mutex_lock(&e.mutex);
  ++e.handed_in;
  pthread_cond_signal(&e.work_ready);
  pthread_mutex_unlock(&e.mutex);
  return {};
}

Status waitFramesStored(FrameEncoder& e) {
  pthread_mutex_lock(&e.mutex);
  while (!e.failed && e.stored < e.handed_in) pthread_cond_wait(&e.progress, &e.mutex);
  const bool failed = e.failed;
  pthread_mutex_unlock(&e.mutex);
  if (failed) return Error::PngEncodeFailed;
  return {};
}

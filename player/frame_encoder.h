#pragma once
// Export frames encoded to PNG on worker threads and stored strictly in the order they were handed
// in, so the files, and what a failure leaves behind, are those of writing one frame at a time.
// The caller's thread keeps rendering; only encoding and storing leave it.
#include <pthread.h>

#include <climits>
#include <cstddef>
#include <cstdint>

#include "engine/allocator.h"
#include "engine/error.h"
#include "engine/png.h"

// More threads than this would only cost memory: each one keeps frames in flight.
constexpr int max_frame_workers = 32;
// Frames in flight per worker: room for one being encoded and one waiting.
constexpr int frame_slots_per_worker = 2;
constexpr size_t frame_name_bytes = NAME_MAX + 1;

// A frame between hand-in and store. Frame n lives in slot n % slot_count.
struct FrameSlot {
  uint8_t* rgb = nullptr;            // owned, made once; the caller fills it, then one worker reads it
  char name[frame_name_bytes] = {};  // where the frame goes, in the encoder's folder; set with rgb
  uint8_t* png = nullptr;            // C heap, from the encoder; held from encode until stored
  size_t png_size = 0;
  bool encoded = false;              // guarded by mutex; png is ready (or encoding failed)
  bool encode_ok = false;            // guarded by mutex
  PngFailure encode_failure;         // why encoding failed; written by the encoding worker before encoded
};

struct FrameEncoder {
  Allocator* allocator = nullptr;    // the one it was made with
  uint32_t width = 0, height = 0;    // every frame's size, 8-bit RGB
  uint64_t frame_bytes = 0;
  int dir_fd = -1;                   // the folder frames are stored in: the caller's, open while this is
  FrameSlot* slots = nullptr;        // owned; slot_count of them
  int slot_count = 0;
  pthread_t threads[max_frame_workers] = {};
  int thread_count = 0;              // threads started; constant while they run
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t work_ready = PTHREAD_COND_INITIALIZER;  // a frame was handed in, or quit is set
  pthread_cond_t progress = PTHREAD_COND_INITIALIZER;    // a frame was stored, or one failed
  uint64_t handed_in = 0;            // guarded by mutex; frames handed in so far
  uint64_t taken = 0;                // guarded by mutex; frames a worker began to encode
  uint64_t stored = 0;               // guarded by mutex; frames stored, always a prefix
  bool storing = false;              // guarded by mutex; one worker is storing the next frames
  bool failed = false;               // guarded by mutex; frame `stored` failed, nothing after it is stored
  // Set with failed and never again: readable without the mutex once a call gave PngEncodeFailed.
  char failed_name[frame_name_bytes] = {};  // the frame that failed
  PngFailure failure;                // why
  bool quit = false;                 // guarded by mutex
};

// Makes slots for workers (1 to max_frame_workers, clamped) and starts that many threads, which
// store frames by name in the open folder dir_fd, whatever becomes of its path meanwhile (a name's
// own is replaced, never followed: openPngTargetIn). Threads that cannot be started are done
// without as long as one runs. OutOfMemory when the buffers cannot be had, the thread error
// (SystemResources for EAGAIN) when none starts; nothing is left behind.
Result<FrameEncoder*> createFrameEncoder(Allocator& allocator, int workers, uint32_t width,
                                         uint32_t height, int dir_fd);
// Stores every frame handed in (unless one failed, which stops the rest), stops the threads and
// releases everything.
void destroyFrameEncoder(FrameEncoder* encoder);

// Copies the frame's pixels and name in; waits while every slot is in flight. PngEncodeFailed,
// with nothing handed in, once an earlier frame failed to encode or store (failed_name and failure
// then say which and why).
Status handInFrame(FrameEncoder& encoder, const char* name, const uint8_t* rgb);
// Waits until every frame handed in is stored: success, or PngEncodeFailed when one failed.
Status waitFramesStored(FrameEncoder& encoder);

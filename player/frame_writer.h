#pragma once
// The thread that writes finished frames to the terminal, so that a slow terminal never stalls the
// frame loop. The newest frame replaces one that was not yet taken. On a non-blocking fd a frame
// the terminal does not take is waited for, and given up only when the writer is asked to.
#include <pthread.h>

#include <sys/types.h>

#include <atomic>
#include <cstdint>

#include "engine/allocator.h"
#include "engine/error.h"

// What a signal handler on any thread may read of a writer at any moment, even while the writer is
// torn down: whether its thread is inside a write() to its fd, which a switch of fd to another file
// does not stop, and that thread's id once it runs. Whoever needs that keeps the mark in storage
// that outlives the writer and hands it to createFrameWriter.
struct FrameWriteMark {
  std::atomic<pid_t> thread_id{0};
  std::atomic<bool> in_write{false};
};

// The write the writer thread makes: write(2) in the program. Tests put a stand-in here to hold a
// frame inside its write.
extern ssize_t (*frame_write_call)(int fd, const void* data, size_t size);

struct FrameWriter {
  Allocator* allocator = nullptr;   // the one it was made with
  uint8_t* front_buffer = nullptr;  // owned; guarded by mutex; the main thread copies a frame in
  uint8_t* back_buffer = nullptr;   // owned; the writer thread's between swaps, no lock needed
  uint64_t capacity = 0;            // bytes of each buffer
  uint64_t pending_len = 0;         // guarded by mutex; bytes of the frame in front_buffer
  uint64_t pending_frame = 0;       // guarded by mutex; the number the presenter gave that frame
  pthread_t thread{};
  bool thread_started = false;
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t condition = PTHREAD_COND_INITIALIZER;  // a frame is ready, or quit is set
  pthread_cond_t idle_condition = PTHREAD_COND_INITIALIZER;  // a frame was taken and written
  bool frame_ready = false;         // guarded by mutex
  bool quit = false;                // guarded by mutex
  bool writing = false;             // guarded by mutex; the writer holds a taken frame
  bool give_up = false;             // guarded by mutex; the writer drops the frame it holds
  bool write_failed = false;        // guarded by mutex; a frame was cut short since last asked
  uint64_t written_frame = 0;       // guarded by mutex; the number of the last frame written whole
  int fd = 1;                       // written to; constant while the thread runs
  FrameWriteMark own_mark;          // the mark, unless the maker keeps one of its own
  FrameWriteMark* mark = &own_mark;  // never null; constant while the thread runs
};

// What a hand-over did to the frame that was still waiting, if any.
struct HandOver {
  bool dropped = false;        // a waiting frame was replaced before it was written
  uint64_t dropped_frame = 0;  // its number
};

// Makes the writer with two buffers of capacity bytes and starts its thread (16 MiB stack, 4 KiB
// guard) writing to fd. Its thread keeps mark up to date when one is given.
Result<FrameWriter*> createFrameWriter(Allocator& allocator, uint64_t capacity, int fd = 1,
                                       FrameWriteMark* mark = nullptr);
// Stops and joins the thread (a frame not yet taken is not written, one being written is given up
// at the next full terminal) and releases everything.
void destroyFrameWriter(FrameWriter* writer);

// Copies min(size, capacity) bytes in as the ready frame, replacing one not yet taken.
HandOver handOverFrame(FrameWriter& writer, const uint8_t* bytes, uint64_t size, uint64_t frame);
// True when a write failed or was cut short since the last call; the terminal then holds an
// unknown picture.
bool takeWriteFailure(FrameWriter& writer);
// The number the presenter gave the last frame that went out whole, 0 before any did.
uint64_t lastFrameWritten(FrameWriter& writer);
// Waits up to wait_ms (no limit when negative) for every frame handed over to be written; past
// that the waiting frame is dropped and the one being written given up (on a blocking fd, once
// its write returns). While the writer is waited for to give it up, bring_out, when given, is
// called every few milliseconds: the caller's way to end a write that waits for room on an fd
// another process made blocking. False when a frame did not go out whole: the terminal may hold a
// cut sequence, and the next frame is a full redraw.
bool settleFrameWriter(FrameWriter& writer, int wait_ms, void (*bring_out)() = nullptr);

// The thread body; arg is a heap block holding the FrameWriter's address, released on exit.
void* runFrameWriter(void* arg);

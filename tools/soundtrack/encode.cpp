/*
 * Feeds two float channels to LAME in fixed chunks, appends each chunk's bytes to out and finishes
 * with a flush; every failure after lame_init closes the encoder and reports through error.
 */
#include "tools/soundtrack/encode.h"

#include <lame/lame.h>

#include <algorithm>

#include "tools/soundtrack/timing.h"

namespace soundtrack {

bool encodeMp3(const float* left, const float* right, int64_t frames,
               std::vector<unsigned char>& out, std::string& error) {
  lame_global_flags* gf = lame_init();
  if (!gf) {
    error = "cannot start the MP3 encoder";
    return false;
  }
  lame_set_in_samplerate(gf, kSampleRate);
  lame_set_out_samplerate(gf, kSampleRate);
  lame_set_num_channels(gf, 2);
  lame_set_mode(gf, STEREO);
  lame_set_VBR(gf, vbr_off);
  lame_set_brate(gf, 320);
  lame_set_quality(gf, 3);
  lame_set_error_protection(gf, 0);
  lame_set_bWriteVbrTag(gf, 0);
  lame_set_write_id3tag_automatic(gf, 0);
  if (lame_init_params(gf) < 0) {
    lame_close(gf);
    error = "the MP3 encoder rejected its settings";
    return false;
  }
  // out is cleared only after setup succeeds, so an early failure leaves the caller's buffer
  // untouched.
  out.clear();
  // Sixteen frames of 1152 samples per call; 20000 frames go in as 18432 and then 1568, and zero
  // frames go straight to the flush.
  constexpr int kChunk = 1152 * 16;
  std::vector<unsigned char> buffer(static_cast<size_t>(kChunk * 5 / 4 + 7200));
  for (int64_t pos = 0; pos < frames; pos += kChunk) {
    int count = static_cast<int>(std::min<int64_t>(kChunk, frames - pos));
    int bytes = lame_encode_buffer_ieee_float(gf, left + pos, right + pos, count, buffer.data(),
                                              static_cast<int>(buffer.size()));
    if (bytes < 0) {
      lame_close(gf);
      error = "the MP3 encoder failed (" + std::to_string(bytes) + ")";
      return false;
    }
    // bytes can be zero while the encoder is still buffering input.
    out.insert(out.end(), buffer.begin(), buffer.begin() + bytes);
  }
  // Writes out the samples still held inside the encoder.
  int bytes = lame_encode_flush(gf, buffer.data(), static_cast<int>(buffer.size()));
  if (bytes < 0) {
    lame_close(gf);
    error = "the MP3 encoder failed to flush (" + std::to_string(bytes) + ")";
    return false;
  }
  out.insert(out.end(), buffer.begin(), buffer.begin() + bytes);
  lame_close(gf);
  return true;
}

}  // namespace soundtrack

/*
 * Walks the embedded MP3 frame by frame from its four header bytes, checking its size, that every
 * frame shares one format and the frames tile the data exactly, and that no tag or Info/Xing frame
 * is present.
 */
#include "assets/soundtrack.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct FrameHeader {
  bool sync, mpeg1, layer3, no_crc;
  int bitrate_index, rate_index, padding, mode;
};

// Per the MPEG audio header: 11 sync bits, version 3 is MPEG-1, layer 1 is Layer III, protection
// bit 1 means no CRC.
FrameHeader readHeader(const unsigned char* p) {
  return {p[0] == 0xFF && (p[1] & 0xE0) == 0xE0,
          ((p[1] >> 3) & 3) == 3,
          ((p[1] >> 1) & 3) == 1,
          (p[1] & 1) == 1,
          p[2] >> 4,
          (p[2] >> 2) & 3,
          (p[2] >> 1) & 1,
          p[3] >> 6};
}

TEST(Soundtrack, HasTheExactLength) { EXPECT_EQ(soundtrack_mp3_size, 12002742u); }

TEST(Soundtrack, EveryFrameIs320kMpeg1Layer3PlainStereoWithoutCrc) {
  const unsigned char* data = soundtrack_mp3;
  const uint64_t size = soundtrack_mp3_size;
  uint64_t pos = 0;
  int frames = 0;
  while (pos + 4 <= size) {
    FrameHeader h = readHeader(data + pos);
    ASSERT_TRUE(h.sync) << "frame " << frames << " at byte " << pos;
    ASSERT_TRUE(h.mpeg1 && h.layer3) << "frame " << frames;
    ASSERT_TRUE(h.no_crc) << "frame " << frames;
    ASSERT_EQ(h.bitrate_index, 14) << "frame " << frames;  // 320 kbit/s
    ASSERT_EQ(h.rate_index, 0) << "frame " << frames;      // 44.1 kHz
    ASSERT_EQ(h.mode, 0) << "frame " << frames;            // stereo, not joint
    // A Layer III frame is 144 × bitrate / rate bytes plus padding: 46080000 / 44100 truncates to
    // 1044, so 1044 or 1045 bytes.
    pos += 144 * 320000 / 44100 + static_cast<uint64_t>(h.padding);
    ++frames;
  }
  EXPECT_EQ(pos, size) << "the last frame must end exactly at the end of the data";
  EXPECT_EQ(frames, 11487);
}

TEST(Soundtrack, CarriesNoTagAndNoInfoFrame) {
  const unsigned char* data = soundtrack_mp3;
  const uint64_t size = soundtrack_mp3_size;
  ASSERT_GT(size, 1024u);
  // Checks for ID3v2 at the start, ID3v1 in the last 128 bytes, an APE footer in the last 32 and
  // an ID3v2 footer in the last 10.
  EXPECT_NE(std::memcmp(data, "ID3", 3), 0);
  EXPECT_NE(std::memcmp(data + size - 128, "TAG", 3), 0);
  EXPECT_NE(std::memcmp(data + size - 32, "APETAGEX", 8), 0);
  EXPECT_NE(std::memcmp(data + size - 10, "3DI", 3), 0);
  // An Info/Xing frame puts its tag right after the side information of frame one
  // (offset 36 for MPEG-1 stereo; 21 and 13 for the other layouts).
  for (size_t at : {13u, 21u, 36u}) {
    EXPECT_NE(std::memcmp(data + at, "Xing", 4), 0) << at;
    EXPECT_NE(std::memcmp(data + at, "Info", 4), 0) << at;
  }
}

}  // namespace

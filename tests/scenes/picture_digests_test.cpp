// The pictures themselves, pinned: a short run of every timeline entry and of two transitions on a
// small canvas, each reduced to a digest of the picture it leaves. The pictures are the same bits
// on every path and machine, so any change to one, meant or not, shows up here.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "player/pictures.h"
#include "player/sequencer.h"

namespace {

constexpr uint32_t width = 61, height = 37;
constexpr uint32_t frames = 3;

struct Case {
  float beat;       // start of the run, as --shot takes it
  uint64_t digest;  // of the last frame's presented picture
};

// Inside each of the thirteen entries, and inside the wipe into the raster bars and the light
// curtain into how we dream.
const Case cases[] = {
    {8.0f, 0xc441c484642eb0b3},   {24.0f, 0x2f9efe6e67466d71},  {90.0f, 0x2be66a2ee9baeb5c},
    {145.0f, 0xc5dcceb364ad8bf6}, {170.0f, 0xaa7c529ff2a913c3}, {210.0f, 0xb9cf926c774b6991},
    {226.5f, 0xa26a6cffa910847e}, {260.0f, 0x0a87c071b60cf845}, {324.0f, 0x3521932c08ec1953},
    {375.0f, 0x848c5ead4e430b76}, {430.0f, 0x55f4209c630a8b65}, {500.0f, 0x64f7aa15dbecfdf8},
    {570.0f, 0x2f58f49e41e37f6d}, {630.0f, 0xe2084d1eca112a9a}, {672.0f, 0x54f7245167c46292},
};

uint64_t fnv1a(const uint8_t* bytes, uint64_t size) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint64_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 0x100000001b3ull;
  return h;
}

// The picture --shot <frames> x.png <beat> 61x37 saves, enlarged: a fresh run from that beat.
uint64_t pictureDigest(float beat) {
  GeneralAllocator allocator;
  Clock clock;
  clock.fixed_mode = true;
  Demo demo;
  demo.allocator = &allocator;
  demo.clock = &clock;
  Canvas* canvas = createCanvas(allocator, width, height).value();
  frame_counter = 0;  // the ending's statistics show it
  for (uint32_t i = 0; i < frames; ++i) {
    clock.fixed_time = float(i) / 60.0f + beat * 0.42857143f;
    EXPECT_TRUE(stepFrame(demo, *canvas).drawn.ok());
  }
  const uint64_t digest = fnv1a(reinterpret_cast<const uint8_t*>(canvas->surface->rgb),
                                canvas->pixel_count * sizeof(Rgb8));
  destroyCanvas(canvas);
  destroyTransitionCanvases(demo);
  return digest;
}

TEST(PictureDigests, EveryEntryAndTwoTransitionsDrawWhatTheyDrew) {
  loadLogoImages();
  buildVoxelLogo();
  for (const Case& c : cases) {
    const uint64_t got = pictureDigest(c.beat);
    const TimelinePosition at = locateTime(timeline, c.beat * 0.42857143f, 140.0f);
    std::string what = scene_table[timeline[at.entry].scene_index].name;
    if (at.next != -1) what = std::string("the transition from ") + what + " into " +
                              scene_table[timeline[at.next].scene_index].name;
    char how[64];
    std::snprintf(how, sizeof how, "build/demo --shot %u x.png %g %ux%u", frames, double(c.beat), width,
                  height);
    EXPECT_EQ(got, c.digest) << "the picture of " << what << " at beat " << c.beat
                             << " changed: digest 0x" << std::hex << got << ", was 0x" << c.digest
                             << std::dec << ". If the change is meant, look at it (" << how
                             << ") and put the new digest in this table.";
  }
}

}  // namespace

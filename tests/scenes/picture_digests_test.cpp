// The pictures themselves, pinned: short runs of every timeline entry, of transitions and of the
// moments that only a closer look sees, each reduced to a digest of the picture it leaves. The
// pictures are the same bits on every path and machine, so any change to one, meant or not, shows
// up here.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "player/pictures.h"
#include "player/sequencer.h"

namespace {

struct Case {
  float beat;       // start of the run, as --shot takes it
  uint64_t digest;  // of the last frame's presented picture
  uint32_t frames = 3;
  uint32_t width = 61, height = 37;
};

const Case cases[] = {
    // Inside each of the thirteen entries, and inside the wipe into the raster bars and the light
    // curtain into how we dream.
    {8.0f, 0xc441c484642eb0b3},   {24.0f, 0x2f9efe6e67466d71},  {90.0f, 0x2be66a2ee9baeb5c},
    {145.0f, 0xc5dcceb364ad8bf6}, {170.0f, 0xaa7c529ff2a913c3}, {210.0f, 0xb9cf926c774b6991},
    {226.5f, 0xa26a6cffa910847e}, {260.0f, 0x0a87c071b60cf845}, {324.0f, 0x3521932c08ec1953},
    {375.0f, 0x848c5ead4e430b76}, {430.0f, 0x55f4209c630a8b65}, {500.0f, 0x64f7aa15dbecfdf8},
    {570.0f, 0x2f58f49e41e37f6d}, {630.0f, 0xe2084d1eca112a9a}, {672.0f, 0x54f7245167c46292},
    // How we dream in its last colours, as the flash into heart in the data begins.
    {288.0f, 0x0f5bb4171256ea04},
    // Heart in the data's binary tunnel, before the tube takes over on its beat 32.
    {300.0f, 0x69d57dfbe3aeb130},
    // Earth + balloons at night, full size: the globe back, the balloons, one burst fading, one
    // just bursting with its ring and a rocket on the way, after enough frames for the glow to
    // build up.
    {601.25f, 0xbdf423081273a026, 24, 177, 98},
    // The closing white firework among the large balloons and the captions.
    {611.0f, 0x76b57f0cb08492c4},
    // The ending's two blocks of statistics, full size: small clipped text would hide most of them.
    {656.0f, 0x4390d9d7ddda19a9, 3, 177, 98},
    {668.0f, 0x59b335fec9f7c4a3, 3, 177, 98},
    // Across the middle of the dip through black into together: the last frame is the second
    // after the switch from black to the new scene, as it starts to rise.
    {613.9f, 0x6d514a5571ec3796, 5},
};

uint64_t fnv1a(const uint8_t* bytes, uint64_t size) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (uint64_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 0x100000001b3ull;
  return h;
}

// The picture --shot <frames> x.png <beat> <width>x<height> saves, enlarged: a fresh run from that beat.
uint64_t pictureDigest(const Case& c) {
  GeneralAllocator allocator;
  Clock clock;
  clock.fixed_mode = true;
  Demo demo;
  demo.allocator = &allocator;
  demo.clock = &clock;
  Canvas* canvas = createCanvas(allocator, c.width, c.height).value();
  frame_counter = 0;  // the ending's statistics show it
  for (uint32_t i = 0; i < c.frames; ++i) {
    clock.fixed_time = float(i) / 60.0f + c.beat * 0.42857143f;
    EXPECT_TRUE(stepFrame(demo, *canvas).drawn.ok());
  }
  const uint64_t digest = fnv1a(reinterpret_cast<const uint8_t*>(canvas->surface->rgb),
                                canvas->pixel_count * sizeof(Rgb8));
  destroyCanvas(canvas);
  destroyTransitionCanvases(demo);
  return digest;
}

TEST(PictureDigests, EveryPinnedMomentDrawsWhatItDrew) {
  loadLogoImages();
  buildVoxelLogo();
  for (const Case& c : cases) {
    const uint64_t got = pictureDigest(c);
    const TimelinePosition at = locateTime(timeline, c.beat * 0.42857143f, 140.0f);
    std::string what = scene_table[timeline[at.entry].scene_index].name;
    if (at.next != -1) what = std::string("the transition from ") + what + " into " +
                              scene_table[timeline[at.next].scene_index].name;
    // The digests in full, as the table spells them, so that the old one can be found there.
    char change[96];
    std::snprintf(change, sizeof change, "at beat %g changed: digest 0x%016llx, was 0x%016llx",
                  double(c.beat), static_cast<unsigned long long>(got),
                  static_cast<unsigned long long>(c.digest));
    char how[80];
    std::snprintf(how, sizeof how, "build/demo --shot %u x.png %g %ux%u", c.frames, double(c.beat), c.width,
                  c.height);
    EXPECT_EQ(got, c.digest) << "the picture of " << what << " " << change
                             << ". If the change is meant, look at it (" << how
                             << ") and put the new digest in this table.";
  }
}

}  // namespace

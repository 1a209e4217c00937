#include "player/demo.h"
#include "scenes/scenes.h"

const SceneEntry scene_table[scene_count] = {
    {"intro (SCENE-1)", renderIntro},
    {"plasma + heart (SCENE-1)", renderPlasmaHeart},
    {"love-letter scroll (SCENE-1)", renderLoveLetterScroll},
    {"raster bars (SCENE-2a)", renderRasterBars},
    {"asm reveal (SCENE-5)", renderAsmReveal},
    {"hello world (SCENE-5)", renderHelloWorld},
    {"earth + balloons (SCENE-5)", renderEarthBalloons},
    {"vortex (SCENE-2b)", renderVortex},
    {"ending (SCENE-7)", renderEnding},
    {"how we dream (SCENE-3)", renderHowWeDream},
    {"heart in the data (SCENE-4)", renderHeartInTheData},
    {"together (SCENE-6)", renderTogether},
    {"the deep (SCENE-5)", renderTheDeep},
};

// Starts and lengths are beats * (60 / 140) as 32-bit floats.
const TimelineEntry timeline[timeline_count] = {
    {0, 0.0f, 0.0f, uint8_t(TransitionKind::cut)},
    {1, 6.857143f, 1.7142857f, uint8_t(TransitionKind::crossfade)},
    {2, 13.714286f, 1.7142857f, uint8_t(TransitionKind::crossfade)},
    {3, 63.428574f, 2.5714285f, uint8_t(TransitionKind::wipe_down)},
    {7, 81.428574f, 1.7142857f, uint8_t(TransitionKind::flash_blend)},
    {9, 97.71429f, 1.7142857f, uint8_t(TransitionKind::light_scan)},
    {10, 125.14286f, 1.7142857f, uint8_t(TransitionKind::flash_blend)},
    {12, 152.57143f, 0.42857143f, uint8_t(TransitionKind::crossfade)},
    {4, 168.85715f, 1.7142857f, uint8_t(TransitionKind::fade_out_in)},
    {5, 201.85715f, 0.0f, uint8_t(TransitionKind::cut)},
    {6, 224.57143f, 0.0f, uint8_t(TransitionKind::cut)},
    {11, 264.0f, 1.7142857f, uint8_t(TransitionKind::fade_out_in)},
    {8, 276.85715f, 1.7142857f, uint8_t(TransitionKind::flash_blend)},
};

const float chapter_marks[chapter_count] = {0.0f,       63.428574f, 97.71429f, 125.14286f,
                                            152.57143f, 168.85715f, 264.0f,    276.85715f};

const uint8_t bayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

void noopCanvasHook(Canvas&, float) {}

#pragma once
// Every scene is a pure function of its Canvas and the global demo time in seconds.
#include "engine/canvas.h"

void renderIntro(Canvas& canvas, float t);
void renderPlasmaHeart(Canvas& canvas, float t);
void renderLoveLetterScroll(Canvas& canvas, float t);
void renderRasterBars(Canvas& canvas, float t);
void renderAsmReveal(Canvas& canvas, float t);
void renderHelloWorld(Canvas& canvas, float t);
void renderEarthBalloons(Canvas& canvas, float t);
void renderVortex(Canvas& canvas, float t);
void renderEnding(Canvas& canvas, float t);
void renderHowWeDream(Canvas& canvas, float t);
void renderHeartInTheData(Canvas& canvas, float t);
void renderTogether(Canvas& canvas, float t);
void renderTheDeep(Canvas& canvas, float t);

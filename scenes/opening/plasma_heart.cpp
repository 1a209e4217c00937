#include "engine/maths.h"
#include "scenes/common/beat_pulse.h"
#include "scenes/common/logo_plate.h"
#include "scenes/opening/plasma_backdrop.h"
#include "scenes/scenes.h"

// Its look comes from the plasma's preset, so there is no look preamble.
void renderPlasmaHeart(Canvas& canvas, float t) {
  drawPlasma(canvas, t);
  refractLensesAndRings(canvas, t);
  const float beat = t * beats_per_second;
  for (const LogoPlate& plate : plasma_plates) drawLogoPlate(canvas, plate, beat);
  drawLetterbox(canvas, t / seconds_per_beat);
  drawRoamingHeart(canvas, t);
  setBeatFlash(canvas, t);
}

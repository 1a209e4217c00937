/*
 * Draws a tree growing out from two roots, lightning arcs jumping between its fork points, and
 * coloured pulses running along its branches, all timed by beat b. growBranches rebuilds the tree
 * from hashes of round and grower index alone. drawBranchesAndArcs and drawBranchPulses each
 * regrow it into stack arrays and get the same shape for the same canvas size, with no state kept
 * between frames. branchGates turns b into a fade and a reveal front, a path distance from the
 * roots. Segments, arc endpoints and pulse heads are drawn only inside that front.
 */
#include "scenes/middle/deep_branches.h"

#include <cmath>

#include "engine/maths.h"

namespace {

// 0.86^g and 0.72^g for the generations that occur (0 to 3).
float powerOf(float base, uint8_t g) {
  float p = 1.0f;
  for (uint8_t i = 0; i < g; ++i) p = p * base;
  return p;
}

// Rows near the text cards' middle dim by up to k.
float band(float y, float H, float k) {
  // smoothstep's argument is 0 at 0.15 of the height from the line at 0.47 and 1 at 0.24. With k =
  // 0.9, rows nearer than 0.15 keep 10% and rows beyond 0.24 keep all.
  return 1.0f - k * (1.0f - smoothstep((std::fabs(y / H - 0.47f) - 0.15f) / 0.09f));
}

// The rounded pixel of (px, py), false when it lies outside the canvas.
bool roundedPixel(const Canvas& canvas, float px, float py, uint32_t& x, uint32_t& y) {
  const float rx = std::round(px), ry = std::round(py);
  // The negated test also rejects NaN coordinates.
  if (!(rx >= 0.0f && rx < float(canvas.width) && ry >= 0.0f && ry < float(canvas.height))) return false;
  x = uint32_t(rx);
  y = uint32_t(ry);
  return true;
}

float length(BranchPoint v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// Dots every 0.7 pixel or closer along from + [0, 1] x e, each adding v to colour and glow_k v
// to glow where the band lets v above 0.002.
void drawDots(Canvas& canvas, BranchPoint from, BranchPoint e, float strength, float band_k, float glow_k) {
  const float H = float(canvas.height);
  // n + 1 dots counting both ends; a 2.1-pixel step gives n = 3 and dots 0.7 apart.
  const float n = std::fmax(std::ceil(length(e) / 0.7f), 1.0f);
  const int32_t steps = int32_t(n);
  for (int32_t m = 0; m <= steps; ++m) {
    const float f = float(m) / n;
    uint32_t x, y;
    if (!roundedPixel(canvas, from.x + f * e.x, from.y + f * e.y, x, y)) continue;
    const float v = band(float(y), H, band_k) * strength;
    if (!(v > 0.002f)) continue;
    Color& c = canvas.at(x, y);
    c = {c.r + v, c.g + v, c.b + v};
    Color& g = canvas.glowAt(x, y);
    const float gv = glow_k * v;
    g = {g.r + gv, g.g + gv, g.b + gv};
  }
}

// Which of the nodes within the front the hash x picks.
const BranchNode& pickReached(const BranchNode* nodes, uint64_t node_count, float front, uint32_t reached,
                              uint32_t x) {
  // hash16 can return exactly 1, which makes f equal reached, so k is clamped to the last one.
  // Example: reached 5 and hash 0.5 give k = 2, the third node within the front in array order.
  const float f = std::floor(hash16(x ^ 0x246523ADu) * float(reached));
  uint32_t k = f < float(reached - 1) ? uint32_t(f) : reached - 1;
  for (uint64_t i = 0; i < node_count; ++i) {
    if (!(nodes[i].dist <= front)) continue;
    if (k == 0) return nodes[i];
    --k;
  }
  return nodes[0];  // not reached: k < reached
}

void drawArcs(Canvas& canvas, float b, const BranchNode* nodes, uint64_t node_count, float front) {
  // Arcs fade in over beats 6 to 8 and out over 24 to 26.
  const float ramp = smoothstep((b - 6.0f) / 2.0f) * (1.0f - smoothstep((b - 24.0f) / 2.0f));
  if (node_count == 0 || !(ramp > 0.002f)) return;
  // A new jagged shape 30 times a second; b lies within the layer gates here, so this fits.
  const int32_t jit = 7 * int32_t(std::floor(3600.0f * b / 140.0f * 0.5f));
  uint32_t reached = 0;
  for (uint64_t i = 0; i < node_count; ++i)
    if (nodes[i].dist <= front) ++reached;
  if (reached == 0) return;
  for (int32_t a = 0; a < 2; ++a) {
    // Two arcs, the second half a beat behind. Each re-aims at every whole N, and fr is the beat
    // fraction since then.
    const float N = (b - 6.0f) + 0.5f * float(a);
    if (N < 0.0f) continue;
    const float Sf = std::floor(N);
    const int32_t S = int32_t(Sf);
    const float fr = N - Sf;
    const uint32_t ua = uint32_t(a);
    // A is keyed on (S + 1) / 2 and B on S / 2, so they change on alternate beats: one end holds
    // while the other jumps.
    const BranchNode& A = pickReached(
        nodes, node_count, front, reached,
        (uint32_t((S + 1) >> 1) * 31u + 977u * ua + 1u) * 0x9E3779B9u);
    const uint32_t base = uint32_t(S >> 1) * 0x3A5A1A31u + (977u * ua + 1u) * 0xDAA66D2Bu;
    const BranchNode* B = nullptr;
    // Up to four tries for a partner 24 to 78 pixels from A (576 to 6084 squared). Failing those,
    // a fifth pick is taken at any distance, and drawBranchArc skips it if closer than 2.
    for (uint32_t o : {0u, 0x98A6C229u, 0x314D8452u, 0xC9F4467Bu}) {
      const BranchNode& cand = pickReached(nodes, node_count, front, reached, base + o);
      const float dx = cand.position.x - A.position.x, dy = cand.position.y - A.position.y;
      const float d2 = dx * dx + dy * dy;
      if (d2 >= 576.0f && d2 <= 6084.0f) {
        B = &cand;
        break;
      }
    }
    if (!B) B = &pickReached(nodes, node_count, front, reached, base + 0x629B08A4u);
    // A flash of 1.45 × ramp at the start of each beat decays within tenths of a beat, then
    // brightness climbs back to 0.75 before the next. fr = 0.5 gives 1.25e^-3.57 + 0.2 + 0.097 ≈
    // 0.33.
    const float Q = (1.25f * std::exp(-fr / 0.14f) + 0.2f + 0.55f * std::pow(fr, 2.5f)) * ramp;
    drawBranchArc(canvas, A.position, B->position, Q, (313u * ua + uint32_t(jit)) * 0x85EBCA6Bu);
  }
}

}  // namespace

// Integer mixing, then the low 16 bits over 65535, so results run from 0 to 1 inclusive.
float hash16(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  return float(x & 0xFFFFu) / 65535.0f;
}

uint64_t growBranches(float W, float H, BranchSegment (&segments)[max_branch_segments],
                      BranchNode (&nodes)[max_branch_nodes], uint64_t& node_count) {
  BranchGrower growers[max_branch_growers];
  // Each root sends two growers off in nearly opposite directions: 0.42 and 3.59 radians from the
  // first, 0.52 and 3.52 from the second.
  const BranchPoint root0{0.26f * W, 0.74f * H}, root1{0.77f * W, 0.28f * H};
  growers[0] = {root0, 0.42110324f, 0.0f, 0, 0, true};
  growers[1] = {root0, 3.5854702f, 0.0f, 0, 0, true};
  growers[2] = {root1, 0.51876861f, 0.0f, 0, 1, true};
  growers[3] = {root1, 3.519963f, 0.0f, 0, 1, true};
  uint64_t grower_count = 4;
  // Roots count as nodes at distance 0, so arcs can start from them.
  for (BranchPoint root : {root0, root1})
    if (node_count < max_branch_nodes) nodes[node_count++] = {root, 0.0f};

  uint64_t count = 0;
  // 34 rounds of 3.2-pixel steps make the longest trunk 108.8 pixels, the front's full reach in
  // branchGates.
  for (uint32_t r = 0; r < 34; ++r) {
    const uint32_t m_r = 0x9E3779B9u + r * 0x5384540Fu;
    const uint64_t existing = grower_count;  // growers born this round wait for the next
    for (uint64_t g = 0; g < existing; ++g) {
      BranchGrower& gr = growers[g];
      if (!gr.active || count >= max_branch_segments) continue;
      const uint32_t m = m_r + uint32_t(g) * 0xF66349ABu;
      // Each step turns by up to ±0.425 radians. The hashes depend only on round and grower index,
      // so a given canvas size yields the same tree.
      const float angle = gr.angle + (hash16(m ^ 0xC121B299u) - 0.5f) * 0.85f;
      // Steps shrink by 0.86 a generation: 3.2, 2.752, about 2.367 and about 2.035 pixels.
      const float step = 3.2f * powerOf(0.86f, gr.generation);
      const float dist = gr.dist + step;
      const BranchPoint to{gr.position.x + step * std::cos(angle), gr.position.y + step * std::sin(angle)};
      segments[count++] = {gr.position, to, gr.dist, dist, gr.generation, gr.root};
      gr.position = to;
      gr.angle = angle;
      gr.dist = dist;
      // A grower stops once 4 pixels off the canvas; the segment that took it there is still kept.
      if (to.x < -4.0f || to.y < -4.0f || to.x > W + 4.0f || to.y > H + 4.0f) gr.active = false;
      // Generations 0 to 2 fork with chance 0.13 a step, the child turned 0.8 radians either way
      // and starting at the parent's distance, so the front reaches it in order. Each fork is also
      // recorded as an arc node.
      if (gr.generation <= 2 && grower_count < max_branch_growers && hash16(m ^ 0x2BB5EE1Fu) < 0.13f) {
        const float turn = hash16(m ^ 0x378D82F5u) < 0.5f ? angle + 0.8f : angle - 0.8f;
        growers[grower_count++] = {to, turn, dist, uint8_t(gr.generation + 1), gr.root, true};
        if (node_count < max_branch_nodes) nodes[node_count++] = {to, dist};
      }
    }
  }
  return count;
}

BranchGates branchGates(float b) {
  BranchGates g;
  // The front grows over beats 10 to 16, and everything fades out over 23 to 29.
  g.fin = smoothstep((b - 10.0f) / 6.0f);
  g.fout = 1.0f - smoothstep((b - 23.0f) / 6.0f);
  g.front = 108.8f * g.fin;
  return g;
}

int listBranchPulses(float b, float front, BranchPulse (&pulses)[max_branch_pulses]) {
  // A pulse leaves every 2 beats from beat 6: pulse e starts at beat 2e + 6, the last at 24, and
  // alternate pulses use alternate roots.
  const float Ef = std::floor((std::fmin(b, 24.0f) - 6.0f) * 0.5f);
  if (!(Ef >= 0.0f)) return 0;
  const int32_t E = int32_t(Ef);
  int count = 0;
  for (int32_t j = 0; j <= E && j < max_branch_pulses; ++j) {
    const int32_t e = E - j;
    // J is how far pulse e has run at 32 pixels a beat. At b = 11, E = 2 and pulses 2, 1 and 0 sit
    // at 32, 96 and 160.
    const float J = (b - float(2 * e + 6)) * 32.0f;
    // Newest first, so once one pulse's 20-pixel tail is past the front, every older pulse is too.
    if (J - 20.0f > front) break;
    pulses[count++] = {J, uint8_t(e & 1)};
  }
  return count;
}

void drawBranchArc(Canvas& canvas, BranchPoint A, BranchPoint B, float Q, uint32_t s1) {
  const BranchPoint ab{B.x - A.x, B.y - A.y};
  const float d = length(ab);
  // Ends under 2 pixels apart, or a NaN distance, draw nothing.
  if (!(d >= 2.0f)) return;
  const BranchPoint perp{-ab.y / d, ab.x / d};
  const uint32_t s2 = s1 + 0xD606DC37u;
  // Value noise: hashed values at whole z, blended by smoothstep in between.
  auto noiseAt = [s1](int32_t z) { return 2.0f * hash16((uint32_t(z) * 0x9E3779B9u) ^ s1) - 1.0f; };
  BranchPoint prev{};
  for (int32_t k = 0; k <= 11; ++k) {
    const float s = float(k) / 11.0f;
    const float z = 2.3f * s;
    const float z0f = std::floor(z);
    const int32_t z0 = int32_t(z0f);
    const float t = z - z0f;
    const float n0 = noiseAt(z0);
    const float noise = n0 + smoothstep(t) * (noiseAt(z0 + 1) - n0);
    const float jitter = 2.0f * hash16((uint32_t(k) * 0x9E3779B9u) ^ s2) - 1.0f;
    // Twelve points. The offset mixes 45% per-point jitter with 55% smooth noise over 2.3 cells,
    // scaled by sin(πs) so both ends stay on A and B, with a largest offset of 0.22 of the span.
    const float off = (0.45f * jitter + 0.55f * noise) * std::sin(pi * s) * d * 0.22f;
    const BranchPoint P{A.x + s * ab.x + off * perp.x, A.y + s * ab.y + off * perp.y};
    if (k >= 1) drawDots(canvas, prev, {P.x - prev.x, P.y - prev.y}, Q, 0.55f, 0.34f);
    prev = P;
  }
}

void drawBranchesAndArcs(Canvas& canvas, float b) {
  const BranchGates gates = branchGates(b);
  if (!gates.on() || canvas.width == 0 || canvas.height == 0) return;
  BranchSegment segments[max_branch_segments];
  BranchNode nodes[max_branch_nodes];
  uint64_t node_count = 0;
  const uint64_t count = growBranches(float(canvas.width), float(canvas.height), segments, nodes, node_count);
  const float c = gates.front;
  for (uint64_t i = 0; i < count; ++i) {
    const BranchSegment& s = segments[i];
    // Segments the front has not reached are skipped, and the one it is crossing is drawn to
    // fraction f.
    if (!(s.start_dist < c)) continue;
    const float f = std::fmin((c - s.start_dist) / std::fmax(s.end_dist - s.start_dist, 0.001f), 1.0f);
    const float over = std::fmax(c - s.end_dist, 0.0f);
    // Brighter just behind the front.
    const float A =
        (1.7f * std::exp(-over / 9.0f) + 1.0f) * powerOf(0.72f, s.generation) * 0.2f * gates.fout;
    // At the front a generation-0 segment gets 0.54, settling toward 0.2 behind it; each
    // generation takes 0.72 of its parent's value.
    drawDots(canvas, s.start, {f * (s.end.x - s.start.x), f * (s.end.y - s.start.y)}, A, 0.9f, 0.1f);
  }
  // Arcs are drawn last, over the branches.
  drawArcs(canvas, b, nodes, node_count, c);
}

void drawBranchPulses(Canvas& canvas, float b, const float* field, float field_open) {
  const BranchGates gates = branchGates(b);
  if (!gates.on() || canvas.width == 0 || canvas.height == 0) return;
  BranchPulse pulses[max_branch_pulses];
  const int pulse_count = listBranchPulses(b, gates.front, pulses);
  if (pulse_count == 0) return;

  // Pulses stay orange until beat 20, shift to pink by 24 and stay pink after.
  Color pc{1.0f, 0.55f, 0.18f};
  if (b >= 24.0f) {
    pc = {1.0f, 0.34f, 0.72f};
  } else if (b > 20.0f) {
    const float s = smoothstep((b - 20.0f) / 4.0f);
    pc = {1.0f, 0.55f - 0.21f * s, 0.18f + 0.54f * s};
  }
  const uint32_t W = canvas.width;
  const float H = float(canvas.height);
  // field holds width × height values read at y · W + x. A value of 0 lets 26% of a pulse through
  // and 1 or more lets all of it through, while field_open lifts every pixel toward 1. With no
  // field, nothing is held back.
  auto mix = [&](uint32_t x, uint32_t y) {
    if (!field) return 1.0f;
    const float M = std::fmin(field[uint64_t(y) * W + x], 1.0f) * 0.74f + 0.26f;
    return M + (1.0f - M) * field_open;
  };

  BranchSegment segments[max_branch_segments];
  BranchNode nodes[max_branch_nodes];
  uint64_t node_count = 0;
  const uint64_t count = growBranches(float(W), H, segments, nodes, node_count);
  const float c = gates.front;
  for (uint64_t i = 0; i < count; ++i) {
    const BranchSegment& sg = segments[i];
    if (!(sg.start_dist < c)) continue;
    bool touched = false;
    // Only segments where a pulse of the same root lies between 2.4 before the start and 20 past
    // the end are worked on.
    for (int p = 0; p < pulse_count; ++p)
      if (pulses[p].root == sg.root && sg.start_dist - 2.4f <= pulses[p].at && pulses[p].at <= sg.end_dist + 20.0f)
        touched = true;
    if (!touched) continue;
    const float len = std::fmax(sg.end_dist - sg.start_dist, 0.001f);
    const float f = std::fmin((c - sg.start_dist) / len, 1.0f);
    const BranchPoint dir{sg.end.x - sg.start.x, sg.end.y - sg.start.y};
    const BranchPoint e{f * dir.x, f * dir.y};
    const float n = std::fmax(std::ceil(length(e) / 0.7f), 1.0f);
    const float q = powerOf(0.86f, sg.generation) * 1.1f * gates.fout;

    // Heads: a soft round spot where a pulse sits on the visible part of the segment.
    for (int p = 0; p < pulse_count; ++p) {
      const float J = pulses[p].at;
      if (pulses[p].root != sg.root || !(sg.start_dist <= J && J <= std::fmin(c, sg.end_dist))) continue;
      const float u = (J - sg.start_dist) / len;
      const BranchPoint P{sg.start.x + u * dir.x, sg.start.y + u * dir.y};
      // floor(P - 3) <= pixel <= ceil(P + 3), clipped.
      int64_t x0, x1, y0, y1;
      if (!pixelSpan(P.x - 3.0f, P.x + 3.0f + 1.0f, W, x0, x1)) continue;
      if (!pixelSpan(P.y - 3.0f, P.y + 3.0f + 1.0f, canvas.height, y0, y1)) continue;
      for (int64_t y = y0; y < y1; ++y) {
        for (int64_t x = x0; x < x1; ++x) {
          const float dx = float(x) - P.x, dy = float(y) - P.y;
          const float D2 = dx * dx + dy * dy;
          if (!(D2 < 9.0f)) continue;
          // Glow only, falling as (1 - r / 3)² to 0 at radius 3.
          const float fall = 1.0f - std::sqrt(D2) / 3.0f;
          const float k = 0.55f * q * (fall * fall) * band(float(y), H, 0.55f) * mix(uint32_t(x), uint32_t(y));
          Color& g = canvas.glowAt(uint32_t(x), uint32_t(y));
          g = {g.r + pc.r * k, g.g + pc.g * k, g.b + pc.b * k};
        }
      }
    }

    // Trails: a tail behind each pulse, a short lead ahead of it.
    const int32_t steps = int32_t(n);
    for (int32_t m = 0; m <= steps; ++m) {
      const float s = float(m) / n;
      const float along = sg.start_dist + f * s * (sg.end_dist - sg.start_dist);
      float T = 0.0f, head = 0.0f;
      for (int p = 0; p < pulse_count; ++p) {
        if (pulses[p].root != sg.root) continue;
        const float delta = pulses[p].at - along;
        if (!(delta >= -2.4f && delta <= 20.0f)) continue;
        // delta > 0 means the pulse has passed this point, giving a tail that falls by e every 4
        // pixels. delta < 0 gives a lead falling by e at 1.44 pixels. head peaks within 1.2 pixels
        // of a pulse.
        T += delta >= 0.0f ? std::exp(-0.25f * delta) : std::exp(-(delta * delta) / 2.0736f);
        head = std::fmax(head, std::exp(-(delta * delta) / 1.44f));
      }
      if (!(T > 0.004f)) continue;
      uint32_t x, y;
      if (!roundedPixel(canvas, sg.start.x + s * e.x, sg.start.y + s * e.y, x, y)) continue;
      const float K = band(float(y), H, 0.55f) * q * mix(x, y);
      if (!(K > 0.002f)) continue;
      // Recolours toward the pulse colour at brightness cm, the larger of the trail and the
      // pixel's brightest channel, so a bright branch stays bright under a pulse. a reaches 1 at T
      // = 0.625, and w adds white near the head.
      const float a = std::fmin(1.6f * T, 1.0f);
      const float L = std::fmin(T, 1.0f) * K;
      const float w = 0.9f * K * head;
      Color& col = canvas.at(x, y);
      const float cm = std::fmax(L, std::fmax(col.r, std::fmax(col.g, col.b)));
      col = {col.r + (cm * pc.r - col.r) * a + w, col.g + (cm * pc.g - col.g) * a + w,
             col.b + (cm * pc.b - col.b) * a + w};
      Color& gl = canvas.glowAt(x, y);
      // The glow takes the same recolouring at 0.8 of the trail's strength.
      const float gm = std::fmax(0.8f * L, std::fmax(gl.r, std::fmax(gl.g, gl.b)));
      const float w8 = 0.8f * w;
      gl = {gl.r + (gm * pc.r - gl.r) * a + w8, gl.g + (gm * pc.g - gl.g) * a + w8,
            gl.b + (gm * pc.b - gl.b) * a + w8};
    }
  }
}

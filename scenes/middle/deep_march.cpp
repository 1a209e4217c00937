#include "scenes/middle/deep_march.h"

#include "engine/lanes.h"

using namespace lanes;

namespace {

template <class V> struct Rgb {
  V r, g, b;
};

// |x - 2 floor(x / 2) - 1|: a triangle wave of period 2.
template <class V> LANES_INLINE V triangle(V x) {
  return vabs((x - splat<V>(2.0f) * vfloor(x / splat<V>(2.0f))) - splat<V>(1.0f));
}

template <class V> LANES_INLINE V ceilOf(V x) { return -vfloor(-x); }

// tanh from exponentials, held at +-1 beyond +-10.
template <class V> LANES_INLINE V tanhOf(V x) {
  const V e = vexp(splat<V>(2.0f) * x);
  const V t = (e - splat<V>(1.0f)) / (e + splat<V>(1.0f));
  return select(x > splat<V>(10.0f), splat<V>(1.0f), select(x < splat<V>(-10.0f), splat<V>(-1.0f), t));
}

// One pixel (or eight) of column j, row index d counted upward from the bottom.
template <class V> LANES_INLINE Rgb<V> marchPixel(const DeepJob& job, V j, V d) {
  const V W = splat<V>(float(job.width));
  const V H = splat<V>(float(job.height));
  const V T = splat<V>(job.time);
  const V fy = splat<V>(2.0f) * d - H;
  const V fx = splat<V>(2.0f) * j - W;
  const V len = vsqrt(fx * fx + fy * fy + H * H);
  const V inv = select(len > splat<V>(1e-9f), splat<V>(1.0f) / len, splat<V>(1.0f));

  // Per-pixel step scale between 0.7 and 1, so neighbours sample the fractal at other depths.
  const V q = d * vsin(j + T) + j * vsin(d + T);
  const V k = (q - vfloor(q)) * splat<V>(0.3f) + splat<V>(0.7f);
  const V ki = k * inv;
  V Dx = ki * fx, Dy = ki * fy, Dz = ki * -H;

  const V nx = splat<V>(job.mirror_normal[0]);
  const V ny = splat<V>(job.mirror_normal[1]);
  const V nz = splat<V>(job.mirror_normal[2]);
  const V s = splat<V>(-2.0f) * (Dx * nx + Dy * ny + Dz * nz);
  Dx = Dx + s * nx;
  Dy = Dy + s * ny;
  Dz = Dz + s * nz;

  // sqrt(l) and the running scale for the six octaves.
  constexpr float roots[6] = {1.0f, 1.41421354f, 1.73205078f, 2.0f, 2.23606801f, 2.44948983f};

  V t = splat<V>(0.0f);
  V R = splat<V>(0.0f), G = splat<V>(0.0f), B = splat<V>(0.0f);
  for (int step = 0; step < 38; ++step) {
    const V px = t * Dx, py = t * Dy, pz = t * Dz;
    const V h = ceilOf(splat<V>(5.0f) * px * py);
    V a = px + splat<V>(0.1333f) * vsin(splat<V>(6.0f) * px + h);
    V b = py + splat<V>(0.1333f) * vsin(splat<V>(6.0f) * py + h);
    V c = pz + splat<V>(0.1333f) * vsin(splat<V>(6.0f) * pz + h) - T;

    V e = splat<V>(0.0f);
    float S = 1.0f;
    for (int l = 0; l < 6; ++l) {
      const V r = splat<V>(roots[l]);
      a = a * r;
      b = b * r;
      c = c * r;
      S = S * roots[l];
      const V a2 = a * splat<V>(0.87758255f) - c * splat<V>(0.47942555f);
      const V c2 = c * splat<V>(0.87758255f) + a * splat<V>(0.47942555f);
      const V u = triangle(b - splat<V>(1.0f));
      const V v = triangle(a2 - splat<V>(0.5f));
      const V w = triangle(c2 - splat<V>(1.0f));
      V m = vmax(vmax(u, v), w);
      m = m + splat<V>(0.4f) * (splat<V>(0.5774f) * (u + v + w) - m);
      e = vmax(e, (splat<V>(0.9f) - m) / splat<V>(S));
      a = a2;
      c = c2;
    }

    const V g = splat<V>(1.0f) / (vsqrt(vmax(e, splat<V>(0.0f))) + splat<V>(0.01f));
    R = R + vexp(vsin(splat<V>(2.5f) * t)) * g;
    G = G + vexp(vsin(t)) * g;
    B = B + vexp(vsin(splat<V>(0.5f) * t)) * g;
    t = t + splat<V>(0.35f) * e;
  }

  const V gain = splat<V>(job.gain);
  const V tr = tanhOf(R / splat<V>(1600.0f));
  const V tg = tanhOf(G / splat<V>(1600.0f));
  const V tb = tanhOf(B / splat<V>(1600.0f));
  return {gain * (tr * tr), gain * (tg * tg), gain * (tb * tb)};
}

// The rows of the band that exist in both planes.
bool clipBand(const DeepJob& job, uint32_t& first, uint32_t& end) {
  if (job.width <= 0 || job.height <= 0 || !job.color || !job.glow) return false;
  const uint64_t w = uint64_t(job.width);
  uint64_t rows = uint64_t(job.height);
  if (job.color_len / w < rows) rows = job.color_len / w;
  if (job.glow_len / w < rows) rows = job.glow_len / w;
  if (end > rows) end = uint32_t(rows);
  return first < end;
}

void putPixel(const DeepJob& job, uint64_t at, float r, float g, float b) {
  job.color[at] = {r, g, b};
  Color& gl = job.glow[at];
  gl = {gl.r + 0.5f * r, gl.g + 0.5f * g, gl.b + 0.5f * b};
}

}  // namespace

LANES_DISPATCH void renderDeepRows(const DeepJob& job, uint32_t first, uint32_t end) {
  if (!clipBand(job, first, end)) return;
  const int32_t W = job.width;
  const F8 offsets = {0, 1, 2, 3, 4, 5, 6, 7};
  for (uint32_t i = first; i < end; ++i) {
    const F8 d = splat<F8>(float(job.height - 1 - int32_t(i)));
    const uint64_t row = uint64_t(i) * uint64_t(W);
    for (int32_t j0 = 0; j0 < W; j0 += lane_count) {
      const Rgb<F8> c = marchPixel(job, splat<F8>(float(j0)) + offsets, d);
      const int32_t n = W - j0 < lane_count ? W - j0 : lane_count;
      for (int32_t k = 0; k < n; ++k) putPixel(job, row + uint64_t(j0 + k), c.r[k], c.g[k], c.b[k]);
    }
  }
}

void renderDeepRowsOneLane(const DeepJob& job, uint32_t first, uint32_t end) {
  if (!clipBand(job, first, end)) return;
  const int32_t W = job.width;
  for (uint32_t i = first; i < end; ++i) {
    const float d = float(job.height - 1 - int32_t(i));
    const uint64_t row = uint64_t(i) * uint64_t(W);
    for (int32_t j = 0; j < W; ++j) {
      const Rgb<float> c = marchPixel(job, float(j), d);
      putPixel(job, row + uint64_t(j), c.r, c.g, c.b);
    }
  }
}

#include "scenes/middle/deep_march.h"

#include "engine/lanes.h"

using namespace lanes;

namespace {

constexpr int group_count = 3;

template <class V> struct Rgb {
  V r, g, b;
};

// |x - 2 floor(x / 2) - 1|: a triangle wave of period 2. Halving by a product is the same bits as
// by a quotient, and much cheaper. A floor of -0 only turns a difference of -0 into +0, and one
// less is -1 either way.
template <class V, bool rounded> LANES_INLINE V triangle(V x) {
  return vabs((x - splat<V>(2.0f) * vfloorSignedZero<V, rounded>(x * splat<V>(0.5f))) - splat<V>(1.0f));
}

template <class V, bool rounded> LANES_INLINE V ceilOf(V x) { return -vfloor<V, rounded>(-x); }

// tanh from exponentials, held at +-1 beyond +-10.
template <class V, bool rounded> LANES_INLINE V tanhOf(V x) {
  const V e = vexp<V, rounded>(splat<V>(2.0f) * x);
  const V t = (e - splat<V>(1.0f)) / (e + splat<V>(1.0f));
  return select(x > splat<V>(10.0f), splat<V>(1.0f), select(x < splat<V>(-10.0f), splat<V>(-1.0f), t));
}

// K groups of pixels (one or eight each) of row index d, counted upward from the bottom, marched
// side by side: each ray's steps form one long dependency chain, so independent rays interleaved
// keep the core busy. Every ray's arithmetic is the same whatever K and V.
template <class V, int K, bool rounded>
LANES_INLINE void marchPixels(const DeepJob& job, const V (&j)[K], V d, Rgb<V> (&out)[K]) {
  const V W = splat<V>(float(job.width));
  const V H = splat<V>(float(job.height));
  const V T = splat<V>(job.time);
  const V nx = splat<V>(job.mirror_normal[0]);
  const V ny = splat<V>(job.mirror_normal[1]);
  const V nz = splat<V>(job.mirror_normal[2]);
  const V fy = splat<V>(2.0f) * d - H;
  V Dx[K], Dy[K], Dz[K];
  for (int q = 0; q < K; ++q) {
    const V fx = splat<V>(2.0f) * j[q] - W;
    const V len = vsqrt(fx * fx + fy * fy + H * H);
    const V inv = select(len > splat<V>(1e-9f), splat<V>(1.0f) / len, splat<V>(1.0f));
    // Per-pixel step scale between 0.7 and 1, so neighbours sample the fractal at other depths.
    const V p = d * vsin(j[q] + T) + j[q] * vsin(d + T);
    const V k = (p - vfloor<V, rounded>(p)) * splat<V>(0.3f) + splat<V>(0.7f);
    const V ki = k * inv;
    V x = ki * fx, y = ki * fy, z = ki * -H;
    const V s = splat<V>(-2.0f) * (x * nx + y * ny + z * nz);
    Dx[q] = x + s * nx;
    Dy[q] = y + s * ny;
    Dz[q] = z + s * nz;
  }

  // sqrt(l) and the running scale for the six octaves.
  constexpr float roots[6] = {1.0f, 1.41421354f, 1.73205078f, 2.0f, 2.23606801f, 2.44948983f};
  constexpr float scales[6] = {1.0f, 1.41421354f, 1.41421354f * 1.73205078f, 1.41421354f * 1.73205078f * 2.0f,
                               1.41421354f * 1.73205078f * 2.0f * 2.23606801f,
                               1.41421354f * 1.73205078f * 2.0f * 2.23606801f * 2.44948983f};

  V t[K], R[K], G[K], B[K];
  for (int q = 0; q < K; ++q) t[q] = R[q] = G[q] = B[q] = splat<V>(0.0f);
  for (int step = 0; step < 38; ++step) {
    V a[K], b[K], c[K], e[K];
    for (int q = 0; q < K; ++q) {
      const V px = t[q] * Dx[q], py = t[q] * Dy[q], pz = t[q] * Dz[q];
      const V h = ceilOf<V, rounded>(splat<V>(5.0f) * px * py);
      a[q] = px + splat<V>(0.1333f) * vsin(splat<V>(6.0f) * px + h);
      b[q] = py + splat<V>(0.1333f) * vsin(splat<V>(6.0f) * py + h);
      c[q] = pz + splat<V>(0.1333f) * vsin(splat<V>(6.0f) * pz + h) - T;
      e[q] = splat<V>(0.0f);
    }
#pragma GCC unroll 6
    for (int l = 0; l < 6; ++l) {
      for (int q = 0; q < K; ++q) {
        const V r = splat<V>(roots[l]);
        a[q] = a[q] * r;
        b[q] = b[q] * r;
        c[q] = c[q] * r;
        const V a2 = a[q] * splat<V>(0.87758255f) - c[q] * splat<V>(0.47942555f);
        const V c2 = c[q] * splat<V>(0.87758255f) + a[q] * splat<V>(0.47942555f);
        const V u = triangle<V, rounded>(b[q] - splat<V>(1.0f));
        const V v = triangle<V, rounded>(a2 - splat<V>(0.5f));
        const V w = triangle<V, rounded>(c2 - splat<V>(1.0f));
        V m = vmax(vmax(u, v), w);
        m = m + splat<V>(0.4f) * (splat<V>(0.5774f) * (u + v + w) - m);
        // Over one is exact: the first octave skips it.
        const V f = splat<V>(0.9f) - m;
        e[q] = vmax(e[q], l == 0 ? f : f / splat<V>(scales[l]));
        a[q] = a2;
        c[q] = c2;
      }
    }
    for (int q = 0; q < K; ++q) {
      const V g = splat<V>(1.0f) / (vsqrt(vmax(e[q], splat<V>(0.0f))) + splat<V>(0.01f));
      R[q] = R[q] + vexp<V, rounded>(vsin(splat<V>(2.5f) * t[q])) * g;
      G[q] = G[q] + vexp<V, rounded>(vsin(t[q])) * g;
      B[q] = B[q] + vexp<V, rounded>(vsin(splat<V>(0.5f) * t[q])) * g;
      t[q] = t[q] + splat<V>(0.35f) * e[q];
    }
  }

  const V gain = splat<V>(job.gain);
  for (int q = 0; q < K; ++q) {
    const V tr = tanhOf<V, rounded>(R[q] / splat<V>(1600.0f));
    const V tg = tanhOf<V, rounded>(G[q] / splat<V>(1600.0f));
    const V tb = tanhOf<V, rounded>(B[q] / splat<V>(1600.0f));
    out[q] = {gain * (tr * tr), gain * (tg * tg), gain * (tb * tb)};
  }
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

template <bool rounded> LANES_INLINE void renderRowsWith(const DeepJob& job, uint32_t first, uint32_t end) {
  if (!clipBand(job, first, end)) return;
  const int32_t W = job.width;
  const F8 offsets = {0, 1, 2, 3, 4, 5, 6, 7};
  for (uint32_t i = first; i < end; ++i) {
    const F8 d = splat<F8>(float(job.height - 1 - int32_t(i)));
    const uint64_t row = uint64_t(i) * uint64_t(W);
    // Three groups of eight side by side, then single groups for the rest of the row (whose
    // last lanes may run past its end and are not stored).
    int32_t j0 = 0;
    for (; j0 + group_count * lane_count <= W; j0 += group_count * lane_count) {
      F8 j[group_count];
      for (int q = 0; q < group_count; ++q) j[q] = splat<F8>(float(j0 + q * lane_count)) + offsets;
      Rgb<F8> c[group_count];
      marchPixels<F8, group_count, rounded>(job, j, d, c);
      for (int q = 0; q < group_count; ++q)
        for (int k = 0; k < lane_count; ++k)
          putPixel(job, row + uint64_t(j0 + q * lane_count + k), c[q].r[k], c[q].g[k], c[q].b[k]);
    }
    for (; j0 < W; j0 += lane_count) {
      const F8 j[1] = {splat<F8>(float(j0)) + offsets};
      Rgb<F8> c[1];
      marchPixels<F8, 1, rounded>(job, j, d, c);
      for (int32_t k = 0; k < lane_count && j0 + k < W; ++k)
        putPixel(job, row + uint64_t(j0 + k), c[0].r[k], c[0].g[k], c[0].b[k]);
    }
  }
}

LANES_AVX2 void renderDeepRowsAvx2(const DeepJob& job, uint32_t first, uint32_t end) {
  renderRowsWith<true>(job, first, end);
}

}  // namespace

void renderDeepRows(const DeepJob& job, uint32_t first, uint32_t end) {
  if (haveAvx2()) {
    renderDeepRowsAvx2(job, first, end);
  } else {
    renderRowsWith<false>(job, first, end);
  }
}

void renderDeepRowsOneLane(const DeepJob& job, uint32_t first, uint32_t end) {
  if (!clipBand(job, first, end)) return;
  const int32_t W = job.width;
  for (uint32_t i = first; i < end; ++i) {
    const float d = float(job.height - 1 - int32_t(i));
    const uint64_t row = uint64_t(i) * uint64_t(W);
    for (int32_t j = 0; j < W; ++j) {
      const float jf[1] = {float(j)};
      Rgb<float> c[1];
      marchPixels<float, 1, false>(job, jf, d, c);
      putPixel(job, row + uint64_t(j), c[0].r, c[0].g, c[0].b);
    }
  }
}

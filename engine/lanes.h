#pragma once
// Eight pixels at a time with the same bits as one. Per-pixel marches are written once as
// templates over V, which is either `float` (one pixel) or `F8` (eight pixels in GCC vector
// lanes), and use only the operations below: IEEE add, sub, mul, div, compare and select, plus
// our own floor, sin, cos and exp built from them. No library call and no fused multiply-add
// (the build keeps -ffp-contract=off), so a picture is the same on every machine and path.
//
// A row renderer marked LANES_DISPATCH is compiled twice, for AVX2 and for the baseline (SSE2,
// where an F8 operation is two 4-wide ones); the loader picks the clone the CPU runs. Where the
// AVX2 version also takes the rounding instruction's floor or F8x2 (two groups of eight side by
// side), it is a LANES_AVX2 function beside the baseline one, picked by haveAvx2().
#include <cstdint>
#include <cstring>

typedef float F8 __attribute__((vector_size(32)));
typedef int32_t I8 __attribute__((vector_size(32)));
typedef uint32_t U8 __attribute__((vector_size(32)));

constexpr int lane_count = 8;

#if defined(__SANITIZE_ADDRESS__)
#define LANES_DISPATCH
#else
#define LANES_DISPATCH __attribute__((target_clones("avx2", "default")))
#endif

#define LANES_INLINE [[gnu::always_inline]] inline

// A row renderer's AVX2 version where it uses the rounded floor or the paired lanes below; chosen
// at run time by lanes::haveAvx2(), like the clones of LANES_DISPATCH.
#define LANES_AVX2 __attribute__((target("avx2")))

namespace lanes {

template <class V> struct IntOf;
template <> struct IntOf<float> { using type = int32_t; };
template <> struct IntOf<F8> { using type = I8; };
template <class V> using IntFor = typename IntOf<V>::type;

template <class V> LANES_INLINE V splat(float v);
template <> LANES_INLINE float splat<float>(float v) { return v; }
template <> LANES_INLINE F8 splat<F8>(float v) { return F8{} + v; }

template <class V> LANES_INLINE IntFor<V> splatInt(int32_t v);
template <> LANES_INLINE int32_t splatInt<float>(int32_t v) { return v; }
template <> LANES_INLINE I8 splatInt<F8>(int32_t v) { return I8{} + v; }

// m is a bool for one lane and a lane mask (all bits set where true) for eight.
template <class M, class V> LANES_INLINE V select(M m, V a, V b) { return m ? a : b; }

// Truncation toward zero; the caller keeps every lane within int32 range and not NaN.
LANES_INLINE int32_t truncToInt(float x) { return int32_t(x); }
LANES_INLINE I8 truncToInt(F8 x) { return __builtin_convertvector(x, I8); }
LANES_INLINE float toFloat(int32_t i) { return float(i); }
LANES_INLINE F8 toFloat(I8 i) { return __builtin_convertvector(i, F8); }

LANES_INLINE int32_t bitsOf(float x) {
  int32_t i;
  std::memcpy(&i, &x, sizeof i);
  return i;
}
LANES_INLINE I8 bitsOf(F8 x) { return (I8)x; }
LANES_INLINE float fromBits(int32_t i) {
  float x;
  std::memcpy(&x, &i, sizeof x);
  return x;
}
LANES_INLINE F8 fromBits(I8 i) { return (F8)i; }

// Two groups of eight lanes marched side by side, for AVX2 code: each operation is done on both,
// so one group's arithmetic fills the time the other waits on its own results.
template <class T> struct Pair {
  T a, b;
};
using F8x2 = Pair<F8>;
using I8x2 = Pair<I8>;
template <> struct IntOf<F8x2> { using type = I8x2; };

#define LANES_PAIR_OP(op)                                                           \
  template <class T, class U>                                                       \
  LANES_INLINE auto operator op(Pair<T> x, Pair<U> y)->Pair<decltype(x.a op y.a)> { \
    return {x.a op y.a, x.b op y.b};                                                \
  }
LANES_PAIR_OP(+)
LANES_PAIR_OP(-)
LANES_PAIR_OP(*)
LANES_PAIR_OP(/)
LANES_PAIR_OP(<)
LANES_PAIR_OP(>)
LANES_PAIR_OP(==)
LANES_PAIR_OP(!=)
LANES_PAIR_OP(&)
LANES_PAIR_OP(^)
#undef LANES_PAIR_OP
template <class T> LANES_INLINE Pair<T> operator-(Pair<T> x) { return {-x.a, -x.b}; }
LANES_INLINE I8x2 operator<<(I8x2 x, int n) { return {x.a << n, x.b << n}; }

template <> LANES_INLINE F8x2 splat<F8x2>(float v) { return {splat<F8>(v), splat<F8>(v)}; }
template <> LANES_INLINE I8x2 splatInt<F8x2>(int32_t v) { return {splatInt<F8>(v), splatInt<F8>(v)}; }
LANES_INLINE F8x2 select(I8x2 m, F8x2 x, F8x2 y) { return {m.a ? x.a : y.a, m.b ? x.b : y.b}; }
LANES_INLINE I8x2 truncToInt(F8x2 x) { return {truncToInt(x.a), truncToInt(x.b)}; }
LANES_INLINE F8x2 toFloat(I8x2 i) { return {toFloat(i.a), toFloat(i.b)}; }
LANES_INLINE I8x2 bitsOf(F8x2 x) { return {bitsOf(x.a), bitsOf(x.b)}; }
LANES_INLINE F8x2 fromBits(I8x2 i) { return {fromBits(i.a), fromBits(i.b)}; }
LANES_INLINE float lane(F8x2 x, int i) { return i < lane_count ? x.a[i] : x.b[i - lane_count]; }

template <class V> LANES_INLINE V vabs(V x) { return fromBits(bitsOf(x) & splatInt<V>(0x7fffffff)); }
// Like the x86 min and max instructions: b when either is NaN.
template <class V> LANES_INLINE V vmin(V a, V b) { return select(a < b, a, b); }
template <class V> LANES_INLINE V vmax(V a, V b) { return select(a > b, a, b); }
template <class V> LANES_INLINE V vclamp(V x, float lo, float hi) {
  return vmin(vmax(x, splat<V>(lo)), splat<V>(hi));
}

LANES_INLINE float vsqrt(float x) { return __builtin_sqrtf(x); }
LANES_INLINE F8 vsqrt(F8 x) {
  F8 r;
  for (int i = 0; i < lane_count; ++i) r[i] = __builtin_sqrtf(x[i]);
  return r;
}
LANES_INLINE F8x2 vsqrt(F8x2 x) { return {vsqrt(x.a), vsqrt(x.b)}; }

LANES_INLINE bool haveAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2") != 0;
  return avx2;
}

// floor from the rounding instruction (SSE4.1, so for AVX2 code only), two instructions instead of
// nine. It differs from vfloor only in giving -0 for -0 (and in quieting a signalling NaN, which no
// arithmetic makes), so it is for callers whose argument is never -0 or whose result does not
// depend on the sign of a zero. The asm keeps the compiler from asking for AVX in the callers that
// are also compiled for the baseline.
LANES_INLINE F8 floorRoundedSignedZero(F8 x) {
  F8 r;
  asm("vroundps $9, %1, %0" : "=x"(r) : "x"(x));
  return r;
}
LANES_INLINE F8x2 floorRoundedSignedZero(F8x2 x) {
  return {floorRoundedSignedZero(x.a), floorRoundedSignedZero(x.b)};
}
// Plus 0, so that -0 gives +0: the same bits as vfloor.
LANES_INLINE F8 floorRounded(F8 x) { return floorRoundedSignedZero(x) + 0.0f; }
LANES_INLINE F8x2 floorRounded(F8x2 x) { return {floorRounded(x.a), floorRounded(x.b)}; }

// floor for every float: values of 2^23 and beyond, infinities and NaN are returned as they are.
// rounded picks floorRounded, for lanes inside a LANES_AVX2 function only.
template <class V, bool rounded = false> LANES_INLINE V vfloor(V x) {
  if constexpr (rounded && sizeof(V) > sizeof(float)) {
    return floorRounded(x);
  } else {
    const auto small = vabs(x) < splat<V>(0x1p23f);
    const V safe = select(small, x, splat<V>(0.0f));
    V t = toFloat(truncToInt(safe));
    t = select(t > safe, t - splat<V>(1.0f), t);
    return select(small, t, x);
  }
}

// vfloor where -0 may come out as -0 (see floorRoundedSignedZero).
template <class V, bool rounded = false> LANES_INLINE V vfloorSignedZero(V x) {
  if constexpr (rounded && sizeof(V) > sizeof(float)) {
    return floorRoundedSignedZero(x);
  } else {
    return vfloor(x);
  }
}

template <class V> LANES_INLINE V vfrac(V x) { return x - vfloor(x); }

// Sine or cosine (quadrant offset 0 or 1): Cody-Waite reduction to a quarter turn and short
// polynomials, about one ulp. |x| of 65536 and more gives 0 (NaN stays NaN).
template <class V> LANES_INLINE V sinQuadrant(V x, int32_t offset) {
  const auto in_range = vabs(x) < splat<V>(65536.0f);
  const V xs = select(in_range, x, splat<V>(0.0f));
  const V shifter = splat<V>(12582912.0f);  // 1.5 x 2^23: adding and subtracting it rounds
  const V kf = (xs * splat<V>(0.636619772f) + shifter) - shifter;
  const auto k = truncToInt(kf) + splatInt<V>(offset);
  V r = xs - kf * splat<V>(1.5703125f);
  r = r - kf * splat<V>(4.837512969970703125e-4f);
  r = r - kf * splat<V>(7.54978995489188216e-8f);
  const V r2 = r * r;
  const V s = r + r * r2 * (splat<V>(-1.6666654611e-1f) +
                            r2 * (splat<V>(8.3321608736e-3f) + r2 * splat<V>(-1.9515295891e-4f)));
  const V c = splat<V>(1.0f) - splat<V>(0.5f) * r2 +
              r2 * r2 *
                  (splat<V>(4.166664568298827e-2f) +
                   r2 * (splat<V>(-1.388731625493765e-3f) + r2 * splat<V>(2.443315711809948e-5f)));
  const V v = select((k & splatInt<V>(1)) != splatInt<V>(0), c, s);
  const V out = fromBits(bitsOf(v) ^ ((k & splatInt<V>(2)) << 30));
  return select(in_range, out, x * splat<V>(0.0f));
}

template <class V> LANES_INLINE V vsin(V x) { return sinQuadrant(x, 0); }
template <class V> LANES_INLINE V vcos(V x) { return sinQuadrant(x, 1); }

// e^x to about two ulp; the argument is held to [-87, 88] (NaN stays NaN).
template <class V, bool rounded = false> LANES_INLINE V vexp(V x) {
  const V xc = vclamp(x, -87.0f, 88.0f);
  // A sum with +0.5 is never -0.
  const V kf = vfloorSignedZero<V, rounded>(xc * splat<V>(1.44269504088896341f) + splat<V>(0.5f));
  V r = xc - kf * splat<V>(0.693359375f);
  r = r - kf * splat<V>(-2.12194440e-4f);
  const V r2 = r * r;
  V y = splat<V>(1.9875691500e-4f) * r + splat<V>(1.3981999507e-3f);
  y = y * r + splat<V>(8.3334519073e-3f);
  y = y * r + splat<V>(4.1665795894e-2f);
  y = y * r + splat<V>(1.6666665459e-1f);
  y = y * r + splat<V>(5.0000001201e-1f);
  y = y * r2 + r + splat<V>(1.0f);
  const V scale = fromBits((truncToInt(kf) + splatInt<V>(127)) << 23);
  return select(x == x, y * scale, x);
}

// Arc tangent of y / x in [-pi, pi], about two ulp: reduced to [0, tan(pi/8)] and a short
// polynomial; atan2(0, 0) is 0.
template <class V> LANES_INLINE V vatan2(V y, V x) {
  const V ax = vabs(x), ay = vabs(y);
  const V hi = vmax(ax, ay), lo = vmin(ax, ay);
  const auto some = hi > splat<V>(0.0f);
  const V q = select(some, lo / select(some, hi, splat<V>(1.0f)), splat<V>(0.0f));  // [0, 1]
  const auto big = q > splat<V>(0.41421356f);
  const V a = select(big, (q - splat<V>(1.0f)) / (q + splat<V>(1.0f)), q);
  const V a2 = a * a;
  const V poly = (((splat<V>(8.05374449538e-2f) * a2 - splat<V>(1.38776856032e-1f)) * a2 +
                   splat<V>(1.99777106478e-1f)) * a2 -
                  splat<V>(3.33329491539e-1f)) * a2 * a + a;
  V r = select(big, splat<V>(0.785398163f) + poly, poly);
  r = select(ay > ax, splat<V>(1.57079633f) - r, r);
  r = select(x < splat<V>(0.0f), splat<V>(3.14159265f) - r, r);
  return fromBits(bitsOf(r) | (bitsOf(y) & splatInt<V>(int32_t(0x80000000u))));
}

// Hyperbolic tangent from vexp: 1 - 2 / (e^2|x| + 1), with the sign of x.
template <class V> LANES_INLINE V vtanh(V x) {
  const V e = vexp(splat<V>(2.0f) * vabs(x));
  const V r = splat<V>(1.0f) - splat<V>(2.0f) / (e + splat<V>(1.0f));
  return fromBits(bitsOf(r) | (bitsOf(x) & splatInt<V>(int32_t(0x80000000u))));
}

// True when any lane of a comparison mask is set.
LANES_INLINE bool anyLane(bool m) { return m; }
LANES_INLINE bool anyLane(I8 m) {
  int32_t any = 0;
  for (int i = 0; i < lane_count; ++i) any |= m[i];
  return any != 0;
}

// Lane access, for code that leaves the lanes (stores, table look-ups).
LANES_INLINE float lane(float x, int) { return x; }
LANES_INLINE float lane(F8 x, int i) { return x[i]; }

}  // namespace lanes

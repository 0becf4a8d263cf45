#include "CurveArithmetic.h"

#include <bit>
#include <cstdint>

#if defined(__i386__) && !defined(__SSE2_MATH__)
#define ZR80_X87_MATH 1
#elif defined(__SSE2_MATH__)
#define ZR80_SSE_MATH 1
#else
#include <cfenv>
#endif

namespace curve_arithmetic {

// Out of line and called through a pointer, so that no computation of the
// caller or of fn can be moved across the switch of the environment; at a
// call the x87 register stack is empty, so restoring the whole environment
// (tag word included) is safe.
__attribute__((noinline)) void RunInDoubleArithmetic(void (*fn)(void* context), void* context) {
#ifdef ZR80_X87_MATH
    struct {
        unsigned char bytes[28];
    } saved;
    // fnstenv also masks every exception, so nothing traps until ours is set.
    asm volatile("fnstenv %0" : "=m"(saved) : : "memory");
    // All exceptions masked, 53-bit precision, round to nearest.
    const unsigned short doubleArithmetic = 0x027F;
    asm volatile("fldcw %0" : : "m"(doubleArithmetic) : "memory");
    fn(context);
    asm volatile("fldenv %0" : : "m"(saved) : "memory");
#elif defined(ZR80_SSE_MATH)
    // The MXCSR and the x87 control word, saved and restored by hand: the
    // runtime's fesetenv carries an fninit (for FE_DFL_ENV), which no DLL of
    // ours may hold, and restoring the caller's MXCSR also gives back its
    // exception flags as they were, whatever our arithmetic raised. The
    // doubles are computed in the SSE unit; the x87 word is set too, since
    // the C library reads the rounding mode from it.
    unsigned int savedMxcsr;
    unsigned short savedControlWord;
    asm volatile("stmxcsr %0" : "=m"(savedMxcsr) : : "memory");
    asm volatile("fnstcw %0" : "=m"(savedControlWord) : : "memory");
    // All exceptions masked, round to nearest, no flush to zero or
    // denormals-are-zero, no flags; the x87 precision stays as it was.
    const unsigned int doubleArithmetic = 0x1F80;
    const unsigned short controlWord =
        static_cast<unsigned short>((savedControlWord & ~0x0C00) | 0x003F);
    asm volatile("ldmxcsr %0" : : "m"(doubleArithmetic) : "memory");
    asm volatile("fldcw %0" : : "m"(controlWord) : "memory");
    fn(context);
    asm volatile("fldcw %0" : : "m"(savedControlWord) : "memory");
    asm volatile("ldmxcsr %0" : : "m"(savedMxcsr) : "memory");
#else
    std::fenv_t saved;
    std::feholdexcept(&saved);
    std::fesetround(FE_TONEAREST);
    fn(context);
    std::fesetenv(&saved);
#endif
}

namespace {

// ln 2 in two parts: the high part has enough trailing zero bits that k x
// kLn2High is exact for every exponent k a double has.
constexpr double kLn2High = 6.93147180369123816490e-01;
constexpr double kLn2Low = 1.90821492927058770002e-10;
constexpr double kInvLn2 = 1.44269504088896338700e+00;
constexpr double kSqrt2 = 1.41421356237309514547e+00;

constexpr std::uint64_t kExponentMask = 0x7FF0000000000000ull;
constexpr int kExponentShift = 52;
constexpr int kExponentBias = 1023;

double PowerOfTwo(int k) {
    return std::bit_cast<double>(static_cast<std::uint64_t>(k + kExponentBias) << kExponentShift);
}

} // namespace

// x = m 2^k with m in [sqrt(1/2), sqrt(2)); ln m = 2 atanh(s) with
// s = (m - 1) / (m + 1), |s| < 0.172, whose odd series to s^21 is below
// half an ulp of the sum.
double CurveLog(double x) {
    if (!(x > 0))
        return -1e300;
    std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    int k = static_cast<int>((bits & kExponentMask) >> kExponentShift) - kExponentBias;
    bits = (bits & ~kExponentMask) | (static_cast<std::uint64_t>(kExponentBias) << kExponentShift);
    double m = std::bit_cast<double>(bits);
    if (m > kSqrt2) {
        m = m * 0.5;
        ++k;
    }
    const double f = m - 1.0;
    const double s = f / (2.0 + f);
    const double s2 = s * s;
    // 1/3, 1/5, ... 1/21, folded by the compiler in double precision, the
    // same constants in every build.
    constexpr double kOdd[] = {1.0 / 3,  1.0 / 5,  1.0 / 7,  1.0 / 9,  1.0 / 11,
                               1.0 / 13, 1.0 / 15, 1.0 / 17, 1.0 / 19, 1.0 / 21};
    double series = 0;
    for (int n = 9; n >= 0; --n)
        series = (series + kOdd[n]) * s2;
    const double lnM = 2.0 * (s + s * series);
    return k * kLn2High + (k * kLn2Low + lnM);
}

// e^x = 2^k e^r with k the whole number nearest x / ln 2, |r| <= ln2 / 2;
// e^r from its Taylor series to r^14 (the next term is below 2^-57), in
// Horner form.
double CurveExp(double x) {
    if (x < -700)
        return 0;
    if (x > 700)
        return 1e300;
    const double t = x * kInvLn2;
    int k = static_cast<int>(t);
    if (t - k >= 0.5)
        ++k;
    else if (t - k <= -0.5)
        --k;
    const double r = (x - k * kLn2High) - k * kLn2Low;
    constexpr double kInverse[] = {1.0,      1.0 / 2,  1.0 / 3,  1.0 / 4, 1.0 / 5,
                                   1.0 / 6,  1.0 / 7,  1.0 / 8,  1.0 / 9, 1.0 / 10,
                                   1.0 / 11, 1.0 / 12, 1.0 / 13, 1.0 / 14};
    double e = 1.0;
    for (int n = 13; n >= 0; --n)
        e = 1.0 + r * e * kInverse[n];
    return e * PowerOfTwo(k);
}

unsigned char LevelOf(double v) {
    // NaN compares false both ways and ends at 0, like a value below range.
    if (!(v >= 0))
        return 0;
    if (v >= 255)
        return 255;
    const double whole = static_cast<int>(v + 0.5);
    if (whole - v <= kWholeTolerance && v - whole <= kWholeTolerance)
        return static_cast<unsigned char>(whole);
    return static_cast<unsigned char>(v);
}

} // namespace curve_arithmetic

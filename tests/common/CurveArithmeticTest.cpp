// The curves' own arithmetic: log and exp close to the library's, values a
// hair from a whole level taken as that level, and the caller's
// floating-point environment given back untouched.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ColorAdjustSettings.h"
#include "CurveArithmetic.h"
#include "ToneCurveBuilder.h"

namespace {

using namespace curve_arithmetic;

// Distance in units in the last place, for values of one sign.
std::int64_t Ulps(double a, double b) {
    std::int64_t ia, ib;
    std::memcpy(&ia, &a, sizeof a);
    std::memcpy(&ib, &b, sizeof b);
    return ia > ib ? ia - ib : ib - ia;
}

TEST(CurveArithmetic, LogAndExpStayWithinTwoUlpsOfTheLibrary) {
    // Every argument the curves use: level / 256, and exponents over the
    // range that single-point curves reach.
    for (int i = 1; i < 256; ++i) {
        const double x = i / 256.0;
        EXPECT_LE(Ulps(CurveLog(x), std::log(x)), 2) << "ln(" << i << "/256)";
    }
    for (double x = -700; x <= 0; x += 0.37) {
        EXPECT_LE(Ulps(CurveExp(x), std::exp(x)), 2) << "exp(" << x << ")";
    }
    EXPECT_EQ(CurveExp(0), 1.0);
    EXPECT_EQ(CurveExp(-701), 0.0);
}

TEST(CurveArithmetic, LevelsNearAWholeNumberAreThatNumber) {
    const struct {
        double value;
        int level;
    } cases[] = {
        {127.9999999999, 128},
        {128.0000000001, 128},
        {127.999, 127},
        {127.5, 127},
        {0.5, 0},
        {-0.0000001, 0},
        {-3, 0},
        {NAN, 0},
        {254.99999999999, 255},
        {255.7, 255},
        {1e300, 255},
        {12.000000002, 12},
        {11.999999998, 11},
    };
    for (auto c : cases)
        EXPECT_EQ(LevelOf(c.value), c.level) << c.value;
}

// A spline passes through its control points, and the table shows it there:
// truncating the evaluated formula used to put one in six of them a level
// below the point the user had placed.
TEST(CurveArithmetic, SplinesPassThroughTheirControlPoints) {
    std::uint32_t seed = 12345;
    auto next = [&seed](int range) {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(range));
    };
    for (int trial = 0; trial < 2000; ++trial) {
        CurveWork c{};
        c.mode = CurveModeMultiPoint;
        const int n = 3 + next(10);
        int x = 0;
        for (int k = 0; k < n; ++k) {
            c.x[k] = static_cast<BYTE>(x);
            c.y[k] = static_cast<BYTE>(next(256));
            x += 1 + next(255 / n);
            if (x > 255)
                break;
            c.count = static_cast<BYTE>(k + 1);
        }
        if (c.count < 3)
            continue;
        ToneCurveBuilder::ComputeCurve(c);
        for (int k = 0; k < c.count; ++k)
            ASSERT_EQ(c.table[c.x[k]], c.y[k])
                << "trial " << trial << ": point " << k << " of " << int(c.count);
    }
}

TEST(CurveArithmetic, SinglePointCurvesPassThroughTheirPoint) {
    for (int in = 1; in < 256; ++in)
        for (int out = 1; out < 256; out += 7) {
            CurveWork c{};
            c.mode = CurveModeSinglePoint;
            c.pointIn = static_cast<BYTE>(in);
            c.pointOut = static_cast<BYTE>(out);
            ToneCurveBuilder::ComputeCurve(c);
            ASSERT_EQ(c.table[in], out) << "(" << in << ", " << out << ")";
        }
}

TEST(CurveArithmetic, TheCallersEnvironmentIsGivenBack) {
    std::fenv_t before;
    std::fegetenv(&before);
    for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        std::fesetround(mode);
        std::feclearexcept(FE_ALL_EXCEPT);
        std::feraiseexcept(FE_OVERFLOW);
        int inside = -1;
        volatile double third = 0;
        InDoubleArithmetic([&] {
            inside = std::fegetround();
            volatile double one = 1;
            third = one / 3; // inexact
        });
        EXPECT_EQ(inside, FE_TONEAREST);
        EXPECT_EQ(std::fegetround(), mode);
        EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), FE_OVERFLOW) << "flags of the caller only";
        EXPECT_EQ(third, 1.0 / 3);
    }
    std::fesetenv(&before);
}

} // namespace

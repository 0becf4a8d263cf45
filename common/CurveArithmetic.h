// The floating-point arithmetic of the tone curves, made to give the same
// bytes in every build and under every floating-point mode of the caller.
//
// The i686 driver computes in the x87 unit, whose precision control belongs
// to the calling thread: the spooler's threads usually run at 53 bits, many
// applications at 24 (Direct3D sets that) or 64. The hosted build computes in
// SSE2 doubles. Addition, subtraction, multiplication and division round the
// same way in both when the x87 unit is set to 53-bit precision and
// round-to-nearest, so the curve code runs inside RunInDoubleArithmetic, which
// sets exactly that and gives the thread back its own environment afterwards
// (control word and status flags both). The library's log and pow are x87
// code in the i686 build and a different implementation in the hosted one, so
// the curves use CurveLog and CurveExp below, written in those four
// operations only. Nothing here needs SSE2.
#pragma once

namespace curve_arithmetic {

// Calls fn(context) with the floating-point unit at double precision, round
// to nearest and every exception masked, then restores the caller's
// environment exactly, discarding the flags the computation raised.
void RunInDoubleArithmetic(void (*fn)(void* context), void* context);

template <typename F> void InDoubleArithmetic(F&& f) {
    RunInDoubleArithmetic([](void* context) { (*static_cast<F*>(context))(); },
                          const_cast<void*>(static_cast<const void*>(&f)));
}

// ln(x) for x > 0 (the curves only ask for 0 < x < 1); 0 or less gives a
// large negative number rather than an infinity.
double CurveLog(double x);

// e^x; below -700 (where the result is far below anything a level can show)
// it is 0, so no build ever meets a subnormal, whose handling differs in the
// x87 unit.
double CurveExp(double x);

// A computed curve value as a level 0..255. A value within kWholeTolerance of
// a whole number is that number: the curves pass through points whose exact
// value is whole (every control point of a spline, the point of a
// single-point curve), and the rounding of the formula lands a hair on either
// side of it, which truncation turned into one level below the point the user
// put there. Anything further from a whole number truncates toward zero, NaN
// and values below 0 give 0, values above 255 give 255. So the rule moves a
// value by at most one level, and only where the exact value is whole:
// checked against exact arithmetic (rationals for splines of 3 to 60 points,
// 60-digit logarithms for single-point curves), the formula missed whole
// values by at most 6e-12, and values that are not whole lay at least 1e-6
// from the nearest whole number.
inline constexpr double kWholeTolerance = 1e-9;
unsigned char LevelOf(double v);

} // namespace curve_arithmetic

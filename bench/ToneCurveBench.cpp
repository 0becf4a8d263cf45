// Tone-curve construction: what one page's curves cost (the rendering DLL
// builds them once per page, the Fine Adjust editor once per pointer move),
// and the curves' own log and exp beside the C library's.
#include <benchmark/benchmark.h>

#include <cmath>

#include "ColorAdjustSettings.h"
#include "CurveArithmetic.h"
#include "ToneCurveBuilder.h"

namespace {

void Spline(CurveSettings& c, int points) {
    c.mode = CurveModeMultiPoint;
    c.count = static_cast<BYTE>(points);
    for (int k = 0; k < points; ++k) {
        c.x[k] = static_cast<BYTE>(k * 255 / (points - 1));
        c.y[k] = static_cast<BYTE>((k * 255 / (points - 1) + 37 * (k % 3)) % 256);
    }
}

// 0: basic adjustment only, 1: one single-point curve, 2: a 12-point spline
// for all colours, 3: four curves of each kind, each colour its own.
void BM_ComputeCurves(benchmark::State& state) {
    BasicAdjustSettings basic;
    FineAdjustSettings fine;
    ResetBasicAdjust(basic);
    ResetFineAdjust(fine);
    basic.enabled = 1;
    basic.contrast[0] = 40;
    basic.brightness[1] = -20;
    fine.enabled = state.range(0) != 0;
    switch (state.range(0)) {
    case 1:
        fine.curves[CurveAll].mode = CurveModeSinglePoint;
        fine.curves[CurveAll].pointIn = 64;
        fine.curves[CurveAll].pointOut = 150;
        break;
    case 2:
        Spline(fine.curves[CurveAll], 12);
        break;
    case 3:
        fine.eachColor = 1;
        fine.curves[CurveRed].mode = CurveModeSinglePoint;
        fine.curves[CurveRed].pointIn = 100;
        fine.curves[CurveRed].pointOut = 30;
        Spline(fine.curves[CurveGreen], 5);
        Spline(fine.curves[CurveBlue], 40);
        Spline(fine.curves[CurveAll], 12);
        break;
    }
    // Build without a gamma module: the stages that compute.
    ToneCurveBuilder builder(kGammaTablesIdRender);
    BYTE out[3 * 256];
    for (auto _ : state) {
        builder.Build(basic, fine, nullptr, out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ComputeCurves)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

// One single-point curve's worth: 255 of x^e = exp(e ln x).
void BM_PowCurveArithmetic(benchmark::State& state) {
    for (auto _ : state) {
        double sum = 0;
        for (int i = 1; i < 256; ++i)
            sum += curve_arithmetic::CurveExp(0.7 * curve_arithmetic::CurveLog(i / 256.0));
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PowCurveArithmetic);

void BM_PowLibrary(benchmark::State& state) {
    for (auto _ : state) {
        double sum = 0;
        for (int i = 1; i < 256; ++i)
            sum += std::exp(0.7 * std::log(i / 256.0));
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PowLibrary);

} // namespace

BENCHMARK_MAIN();

// Control-point operations and the editor's press and drag rules: scripts of
// presses and drags with the points they must leave, a full curve, the
// primitives on their own, and the invariants over long random sessions.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ColorAdjustSettings.h"
#include "CurveOperations.h"
#include "ToneCurveBuilder.h"

namespace {

using Points = std::vector<std::pair<int, int>>;

// The curve under edit; the other three stay at their defaults, so a script
// that touched the wrong curve shows.
constexpr int kEdited = CurveBlue;

// Each script or session gets its own builder, so no edit carries over. The constructor fills the
// settings, LoadCurves hands them over, and from then on Curve() and Read() show what the edits
// left.
struct Editor {
    ToneCurveBuilder builder{kGammaTablesIdRender};

    // Multi-point curves take their points; single-point curves take one
    // pair, (pointIn, pointOut).
    Editor(BYTE mode, const Points& start) {
        FineAdjustSettings fine;
        // All four curves need their defaults first: just the edited one is overwritten below, and
        // the scripts check that the others still have two points.
        ResetFineAdjust(fine);
        CurveSettings& c = fine.curves[kEdited];
        c.mode = mode;
        if (mode == CurveModeMultiPoint) {
            // A BYTE ends at 255, which is also the largest start the tests use; 256 points would
            // wrap to a count of 0.
            c.count = static_cast<BYTE>(start.size());
            for (size_t k = 0; k < start.size(); ++k) {
                c.x[k] = static_cast<BYTE>(start[k].first);
                c.y[k] = static_cast<BYTE>(start[k].second);
            }
        } else {
            c.pointIn = static_cast<BYTE>(start[0].first);
            c.pointOut = static_cast<BYTE>(start[0].second);
        }
        builder.LoadCurves(fine);
    }

    CurveWork& Curve() { return *builder.Curve(kEdited); }

    // Gives the points in stored order, or the single pair for a mode other than multi-point, so
    // mode 7 reads as one pair too.
    Points Read() {
        const CurveWork& c = Curve();
        if (c.mode != CurveModeMultiPoint)
            return {{c.pointIn, c.pointOut}};
        Points p;
        for (int k = 0; k < c.count; ++k)
            p.emplace_back(c.x[k], c.y[k]);
        return p;
    }
};

std::string Show(const Points& points) {
    std::ostringstream s;
    for (auto [x, y] : points)
        s << "(" << x << "," << y << ")";
    return s.str();
}

enum Action { Press, Drag };
struct Step {
    Action action;
    int x, y;
};

// dragX and dragY are the drag state expected after the last step, as stored and not as asked: the
// drag to (300, -20) leaves 255 and 0, the single-point press at (0, 0) leaves 1 and 1.
struct Script {
    const char* name;
    BYTE mode;
    Points start;
    std::vector<Step> steps;
    Points expected;
    int dragX, dragY;
};

const Points kDefault = {{0, 0}, {255, 255}};

// Two rules are easiest to see traced. Where the copy keeps its output, the drag to (0, 60)
// changes the end point, and the drag to (30, 20) leaves (0, 60) behind while the dragged point
// moves on, so the last drag gives (0, 60), (60, 40), (255, 255). Where a point is dragged onto
// 255, it takes the end point's place with output 200; on the way down a copy with that 200 stays
// at 255.
TEST(CurveOperations, PressAndDragScripts) {
    const BYTE multi = CurveModeMultiPoint, single = CurveModeSinglePoint;
    // clang-format off
    const Script scripts[] = {
        {"press on the default curve adds a point", multi, kDefault,
         {{Press, 128, 200}}, {{0, 0}, {128, 200}, {255, 255}}, 128, 200},
        {"press 5 above an interior point picks it up", multi, {{0, 0}, {100, 100}, {255, 255}},
         {{Press, 105, 50}}, {{0, 0}, {105, 50}, {255, 255}}, 105, 50},
        {"the grab reaches 10 levels", multi, {{0, 0}, {100, 100}, {255, 255}},
         {{Press, 110, 50}}, {{0, 0}, {110, 50}, {255, 255}}, 110, 50},
        {"11 levels above adds a point", multi, {{0, 0}, {100, 100}, {255, 255}},
         {{Press, 111, 50}}, {{0, 0}, {100, 100}, {111, 50}, {255, 255}}, 111, 50},
        {"the grab reaches only upwards", multi, {{0, 0}, {100, 100}, {255, 255}},
         {{Press, 90, 50}}, {{0, 0}, {90, 50}, {100, 100}, {255, 255}}, 90, 50},
        {"press on a point sets its output", multi, {{0, 0}, {100, 100}, {255, 255}},
         {{Press, 100, 50}}, {{0, 0}, {100, 50}, {255, 255}}, 100, 50},
        {"press on a point spares the one just below", multi,
         {{0, 0}, {95, 95}, {100, 100}, {255, 255}}, {{Press, 100, 30}},
         {{0, 0}, {95, 95}, {100, 30}, {255, 255}}, 100, 30},
        {"press at 0 sets the first point", multi, kDefault,
         {{Press, 0, 40}}, {{0, 40}, {255, 255}}, 0, 40},
        {"press at 255 sets the last point", multi, kDefault,
         {{Press, 255, 10}}, {{0, 0}, {255, 10}}, 255, 10},
        {"end points are never picked up", multi, kDefault,
         {{Press, 5, 40}}, {{0, 0}, {5, 40}, {255, 255}}, 5, 40},
        {"a drag up removes the point it passes", multi,
         {{0, 0}, {100, 100}, {150, 150}, {255, 255}}, {{Press, 100, 100}, {Drag, 200, 120}},
         {{0, 0}, {200, 120}, {255, 255}}, 200, 120},
        {"a drag in steps removes what each step passes", multi,
         {{0, 0}, {100, 100}, {150, 150}, {255, 255}},
         {{Press, 100, 100}, {Drag, 120, 100}, {Drag, 150, 90}},
         {{0, 0}, {150, 90}, {255, 255}}, 150, 90},
        {"a drag down removes the point it lands on", multi,
         {{0, 0}, {40, 40}, {50, 50}, {100, 100}, {255, 255}},
         {{Press, 100, 100}, {Drag, 40, 10}}, {{0, 0}, {40, 10}, {255, 255}}, 40, 10},
        {"the end point at 0 dragged sideways stays", multi, kDefault,
         {{Press, 0, 0}, {Drag, 30, 20}}, {{0, 0}, {30, 20}, {255, 255}}, 30, 20},
        {"the copy keeps the output of the step before", multi, kDefault,
         {{Press, 0, 0}, {Drag, 0, 60}, {Drag, 30, 20}, {Drag, 60, 40}},
         {{0, 60}, {60, 40}, {255, 255}}, 60, 40},
        {"the end point at 255 dragged down stays", multi, kDefault,
         {{Press, 255, 255}, {Drag, 200, 230}}, {{0, 0}, {200, 230}, {255, 255}}, 200, 230},
        {"an end point dragged straight up moves", multi, kDefault,
         {{Press, 0, 0}, {Drag, 0, 50}}, {{0, 50}, {255, 255}}, 0, 50},
        {"the end point at 0 dragged to 255 replaces the other end", multi, kDefault,
         {{Press, 0, 0}, {Drag, 255, 100}}, {{0, 0}, {255, 100}}, 255, 100},
        {"an interior point dragged onto 255 replaces the end point", multi,
         {{0, 0}, {100, 100}, {255, 255}}, {{Press, 100, 100}, {Drag, 255, 200}},
         {{0, 0}, {255, 200}}, 255, 200},
        {"dragged back down it re-creates the end point", multi,
         {{0, 0}, {100, 100}, {255, 255}},
         {{Press, 100, 100}, {Drag, 255, 200}, {Drag, 200, 180}},
         {{0, 0}, {200, 180}, {255, 200}}, 200, 180},
        {"levels beyond the graph are taken at its edge", multi,
         {{0, 0}, {100, 100}, {255, 255}}, {{Press, 100, 100}, {Drag, 300, -20}},
         {{0, 0}, {255, 0}}, 255, 0},
        {"single point: a press at (0, 0) stores (1, 1)", single, {{128, 128}},
         {{Press, 0, 0}}, {{1, 1}}, 1, 1},
        {"single point: a drag follows, 0 stored as 1", single, {{128, 128}},
         {{Press, 64, 128}, {Drag, 0, 200}, {Drag, 90, 0}}, {{90, 1}}, 90, 1},
        {"any mode but 1 is single point", 7, {{128, 128}},
         {{Press, 64, 30}}, {{64, 30}}, 64, 30},
    };
    // clang-format on
    for (const Script& s : scripts) {
        SCOPED_TRACE(s.name);
        Editor e(s.mode, s.start);
        for (const Step& step : s.steps) {
            const bool done = step.action == Press ? PressAt(e.builder, kEdited, step.x, step.y)
                                                   : DragTo(e.builder, kEdited, step.x, step.y);
            EXPECT_TRUE(done) << (step.action == Press ? "press " : "drag ") << step.x << ","
                              << step.y;
        }
        EXPECT_EQ(Show(e.Read()), Show(s.expected));
        // The next drag looks up its point by dragX, so a stale value here would make it move the
        // wrong point or none.
        EXPECT_EQ(e.Curve().dragX, s.dragX);
        EXPECT_EQ(e.Curve().dragY, s.dragY);
        for (int other : {CurveRed, CurveGreen, CurveAll})
            EXPECT_EQ(e.builder.Curve(other)->count, 2) << "curve " << other;
    }
}

TEST(CurveOperations, PressAndDragRecomputeTheCurve) {
    Editor e(CurveModeMultiPoint, kDefault);
    // A straight line from (0, 0) to (128, 200) would give 100 at input 64; the 113 expected below
    // comes from the bend of the spline.
    ASSERT_TRUE(PressAt(e.builder, kEdited, 128, 200));
    // The spline through (0, 0), (128, 200), (255, 255).
    EXPECT_EQ(e.Curve().table[64], 113);
    EXPECT_EQ(e.Curve().table[128], 200);
    // This puts the middle point on the line between the end points, so the spline is the
    // identity. Checking all 256 entries also shows that nothing of the earlier bend remains.
    ASSERT_TRUE(DragTo(e.builder, kEdited, 128, 128));
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(e.Curve().table[i], i) << "input " << i;

    Editor single(CurveModeSinglePoint, {{128, 128}});
    ASSERT_TRUE(PressAt(single.builder, kEdited, 64, 128));
    EXPECT_EQ(single.Curve().table[64], 128);
}

// Presses from the top level downwards each add a point until the curve
// holds 255 (every level but 1); the press that would add a 256th is
// refused and leaves everything, the table and the drag state included.
TEST(CurveOperations, AFullCurveRefusesAnotherPoint) {
    // The two end points and the 253 presses from 254 down to 2 make 255.
    Editor e(CurveModeMultiPoint, kDefault);
    // The direction matters. A press picks up an interior point up to 10 levels below it, so going
    // upwards the press at 3 would move the point at 2. Going downwards, just the end point at 0
    // lies below, and that is not picked up.
    for (int x = 254; x >= 2; --x)
        ASSERT_TRUE(PressAt(e.builder, kEdited, x, x / 2)) << x;
    ASSERT_EQ(e.Curve().count, kMaxCurvePoints);

    CurveWork before;
    std::memcpy(&before, &e.Curve(), sizeof before);
    // Level 1 has no point, and the one below it is the end point at 0, so this press can neither
    // set nor pick up a point and would have to add one.
    EXPECT_FALSE(PressAt(e.builder, kEdited, 1, 77));
    EXPECT_FALSE(InsertPoint(e.builder, kEdited, 1, 77));
    EXPECT_EQ(0, std::memcmp(&before, &e.Curve(), sizeof before));

    // Pressing on a point changes no count and still works.
    EXPECT_TRUE(PressAt(e.builder, kEdited, 128, 7));
    EXPECT_EQ(e.Curve().count, kMaxCurvePoints);
    EXPECT_EQ(e.Curve().y[FindPoint(e.builder, kEdited, 128)], 7);

    // The end point at 0 dragged onto the free level 1 would need room for
    // its copy: that step waits; the next one passes the point at 2.
    ASSERT_TRUE(PressAt(e.builder, kEdited, 0, 5));
    // The press has changed the output at 0 and the drag state, so the earlier copy no longer
    // serves.
    std::memcpy(&before, &e.Curve(), sizeof before);
    EXPECT_FALSE(DragTo(e.builder, kEdited, 1, 9));
    EXPECT_EQ(0, std::memcmp(&before, &e.Curve(), sizeof before));
    // The point at 2 goes and the copy at 0 takes its room: 255 - 1 + 1 leaves the count at 255.
    EXPECT_TRUE(DragTo(e.builder, kEdited, 2, 9));
    const Points p = e.Read();
    ASSERT_EQ(p.size(), size_t(kMaxCurvePoints));
    // The copy has the 5 of the press, not the 9 of the drag.
    EXPECT_EQ(p[0], std::make_pair(0, 5));
    EXPECT_EQ(p[1], std::make_pair(2, 9));
    EXPECT_EQ(p[2], std::make_pair(3, 1));
}

// Level 255 + 256 is 511, whose low byte is 255, so a search that cut the level down to a byte
// would remove the end point. InsertPoint at (300, -5) stores (255, 0): that level is taken, so
// its output changes and the count stays at 4.
TEST(CurveOperations, Primitives) {
    const Points start = {{0, 0}, {100, 100}, {150, 150}, {255, 255}};
    // One int holds each kind of result: an index from FindPoint, a count from RemoveRange, a bool
    // as 0 or 1. The lambdas capture nothing, which lets them convert to a plain function pointer.
    struct Case {
        const char* name;
        int (*operation)(ToneCurveBuilder&); // the operation's result
        int result;
        Points expected;
    };
    using B = ToneCurveBuilder&;
    // clang-format off
    const Case cases[] = {
        {"FindPoint at a point", [](B b) { return FindPoint(b, kEdited, 100); }, 1, start},
        {"FindPoint between points gives the one below",
         [](B b) { return FindPoint(b, kEdited, 149); }, 1, start},
        {"FindPoint at 255", [](B b) { return FindPoint(b, kEdited, 255); }, 3, start},
        {"FindPoint below every point", [](B b) { return FindPoint(b, kEdited, -1); }, -1, start},
        {"RemovePoint of a level no point has",
         [](B b) { return int(RemovePoint(b, kEdited, 120)); }, 0, start},
        {"RemovePoint outside the graph finds nothing",
         [](B b) { return int(RemovePoint(b, kEdited, 255 + 256)); }, 0, start},
        {"RemovePoint", [](B b) { return int(RemovePoint(b, kEdited, 100)); }, 1,
         {{0, 0}, {150, 150}, {255, 255}}},
        {"RemoveRange includes both bounds", [](B b) { return RemoveRange(b, kEdited, 100, 150); },
         2, {{0, 0}, {255, 255}}},
        {"RemoveRange between points", [](B b) { return RemoveRange(b, kEdited, 101, 149); },
         0, start},
        {"RemoveRange upside down removes nothing",
         [](B b) { return RemoveRange(b, kEdited, 150, 100); }, 0, start},
        {"MovePoint keeps the order as given",
         [](B b) { return int(MovePoint(b, kEdited, 100, 120, 7)); }, 1,
         {{0, 0}, {120, 7}, {150, 150}, {255, 255}}},
        {"MovePoint of a level no point has",
         [](B b) { return int(MovePoint(b, kEdited, 99, 120, 7)); }, 0, start},
        {"InsertPoint in order", [](B b) { return int(InsertPoint(b, kEdited, 120, 7)); }, 1,
         {{0, 0}, {100, 100}, {120, 7}, {150, 150}, {255, 255}}},
        {"InsertPoint clamps what it stores",
         [](B b) { return int(InsertPoint(b, kEdited, 300, -5)); }, 1,
         {{0, 0}, {100, 100}, {150, 150}, {255, 0}}},
        {"a drag from a level no point has removes nothing",
         [](B b) {
             // Set by hand in place of a press, so that the drag starts from a level between the
             // points at 100 and 150.
             b.Curve(kEdited)->dragX = 120;
             return int(DragTo(b, kEdited, 200, 50));
         },
         0, start},
        {"a curve index past the last names no curve",
         [](B b) {
             // The refusals add up to 0: false and a count of none are 0, and FindPoint answers
             // -1, hence the + 1.
             return int(PressAt(b, CurveCount, 10, 10)) + int(DragTo(b, -1, 10, 10)) +
                    int(InsertPoint(b, 4, 10, 10)) + RemoveRange(b, 4, 0, 255) +
                    int(RemovePoint(b, -1, 0)) + int(MovePoint(b, 4, 0, 1, 1)) +
                    (FindPoint(b, 4, 100) + 1);
         },
         0, start},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor e(CurveModeMultiPoint, start);
        EXPECT_EQ(c.operation(e.builder), c.result);
        EXPECT_EQ(Show(e.Read()), Show(c.expected));
    }
}

// Whatever a user does with the mouse, a multi-point curve keeps a point at
// 0 and at 255, strictly increasing levels between, 2 to 255 points, and a
// table that matches its points.
TEST(CurveOperations, RandomSessionsKeepTheInvariants) {
    std::mt19937 random(20261218);
    // Presses go up to 15 levels beyond the graph on both sides, and a step of up to 12 can cross
    // the 10 levels of the grab.
    std::uniform_int_distribution<int> level(-15, 270), drags(1, 6), near(-12, 12);
    const Points full = [] {
        Points p = {{0, 0}};
        for (int x = 2; x <= 255; ++x)
            p.emplace_back(x, 255 - x);
        return p;
    }();
    for (const Points* start : {&kDefault, &full}) {
        // One editor lasts for all 400 presses, so each starts from what the earlier ones left.
        Editor e(CurveModeMultiPoint, *start);
        for (int press = 0; press < 400; ++press) {
            int x = level(random), y = level(random);
            if (!PressAt(e.builder, kEdited, x, y))
                continue;
            for (int d = drags(random); d > 0; --d) {
                // With d at 3 or 6 the step is ten times as long, up to 120 levels, and can pass
                // many points at once. x keeps adding up even when a drag is clamped or refused.
                x += near(random) * (d % 3 == 0 ? 10 : 1);
                // The result is not looked at: a refused step must keep the invariants just as
                // well.
                DragTo(e.builder, kEdited, x, y + near(random));
                const CurveWork& c = e.Curve();
                // The count is checked first: with a count of 0 the index c.count - 1 below would
                // be -1.
                ASSERT_GE(c.count, 2);
                ASSERT_LE(c.count, kMaxCurvePoints);
                ASSERT_EQ(c.x[0], 0);
                ASSERT_EQ(c.x[c.count - 1], 255);
                for (int k = 1; k < c.count; ++k)
                    ASSERT_LT(c.x[k - 1], c.x[k]) << "point " << k;
                // Recomputes in a copy, since ComputeCurve writes into the structure it is given.
                // Equal tables show that the last edit left no stale entry.
                CurveWork fresh;
                std::memcpy(&fresh, &c, sizeof fresh);
                ToneCurveBuilder::ComputeCurve(fresh);
                ASSERT_EQ(0, std::memcmp(fresh.table, c.table, sizeof c.table));
            }
        }
    }
}

} // namespace

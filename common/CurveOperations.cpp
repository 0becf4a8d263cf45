#include "CurveOperations.h"

#include <algorithm>
#include <cstring>

namespace {

// How far above an interior point a press still picks it up. The grab
// reaches only upwards: FindPoint gives the point at or below the press.
constexpr int kGrabReach = 10;

// Levels that are stored (a new point, a press, a drag) and lie outside the
// graph are taken at its edge, as the editor clamps a drag that leaves the
// graph. Levels that only look a point up are compared as they are, so one
// outside 0..255 names no point.
BYTE Level(int v) {
    return static_cast<BYTE>(std::clamp(v, 0, 255));
}

// All loops run over the first count entries only; count is a byte, so they
// stay inside the 256-entry arrays even for curves the editors did not write.
int FirstAtOrAbove(const CurveWork& c, int v) {
    int i = 0;
    while (i < c.count && c.x[i] < v)
        ++i;
    return i;
}

int FindOn(const CurveWork& c, int v) {
    const int i = FirstAtOrAbove(c, v);
    return i < c.count && c.x[i] == v ? i : i - 1;
}

int IndexOf(const CurveWork& c, int v) {
    const int i = FirstAtOrAbove(c, v);
    return i < c.count && c.x[i] == v ? i : -1;
}

bool InsertOn(CurveWork& c, BYTE x, BYTE y) {
    const int i = FirstAtOrAbove(c, x);
    if (i < c.count && c.x[i] == x) {
        c.y[i] = y;
        return true;
    }
    // A 256th point would not fit in count: the curve stays as it is.
    if (c.count >= kMaxCurvePoints)
        return false;
    std::memmove(c.x + i + 1, c.x + i, c.count - i);
    std::memmove(c.y + i + 1, c.y + i, c.count - i);
    c.x[i] = x;
    c.y[i] = y;
    ++c.count;
    return true;
}

void RemoveAt(CurveWork& c, int i) {
    std::memmove(c.x + i, c.x + i + 1, c.count - i - 1);
    std::memmove(c.y + i, c.y + i + 1, c.count - i - 1);
    --c.count;
}

int CountInRange(const CurveWork& c, int low, int high) {
    int n = 0;
    for (int k = 0; k < c.count; ++k)
        n += c.x[k] >= low && c.x[k] <= high;
    return n;
}

int RemoveRangeOn(CurveWork& c, int low, int high) {
    int kept = 0;
    for (int k = 0; k < c.count; ++k) {
        if (c.x[k] >= low && c.x[k] <= high)
            continue;
        c.x[kept] = c.x[k];
        c.y[kept] = c.y[k];
        ++kept;
    }
    const int removed = c.count - kept;
    c.count = static_cast<BYTE>(kept);
    return removed;
}

bool MoveOn(CurveWork& c, int oldX, BYTE x, BYTE y) {
    const int i = IndexOf(c, oldX);
    if (i < 0)
        return false;
    c.x[i] = x;
    c.y[i] = y;
    return true;
}

// Any mode but 1 is the single-point gamma curve. Its exponent is a ratio of
// logarithms of the levels, so a 0 would give an infinite or undefined
// curve: the editor stores 1 instead.
void PlaceSinglePoint(CurveWork& c, BYTE& x, BYTE& y) {
    x = std::max<BYTE>(x, 1);
    y = std::max<BYTE>(y, 1);
    c.pointIn = x;
    c.pointOut = y;
}

bool PressOn(CurveWork& c, BYTE& x, BYTE& y) {
    if (c.mode != CurveModeMultiPoint) {
        PlaceSinglePoint(c, x, y);
        return true;
    }
    const int k = FindOn(c, x);
    const bool pickUp = k >= 0 && x - c.x[k] <= kGrabReach && c.x[k] != 0 && c.x[k] != 255;
    if (pickUp)
        RemoveAt(c, k);
    // Presses from the top level downwards each add a point, so a curve can
    // fill up; InsertOn refuses a 256th point, and the press then starts no
    // drag. Picking up a point or pressing on one still works on a full
    // curve, since neither changes the count.
    return InsertOn(c, x, y);
}

bool DragOn(CurveWork& c, BYTE& x, BYTE& y) {
    if (c.mode != CurveModeMultiPoint) {
        PlaceSinglePoint(c, x, y);
        return true;
    }
    // Only a point that is there can be dragged; without this a drag from
    // a stale dragX would remove the points it passes and move nothing.
    const int from = c.dragX;
    const int at = IndexOf(c, from);
    if (at < 0)
        return false;
    const BYTE fromY = c.y[at];
    const bool sideways = x != from;
    const bool endPoint = from == 0 || from == 255;
    const int low = x > from ? from + 1 : x;
    const int high = x > from ? x : from - 1;
    // An end point dragged sideways leaves a copy, one point more, unless the
    // move passes a point; on a full curve the step waits until it does.
    if (sideways && endPoint && c.count - CountInRange(c, low, high) >= kMaxCurvePoints)
        return false;
    if (sideways)
        RemoveRangeOn(c, low, high);
    MoveOn(c, from, x, y);
    // The copy keeps the output level the end point had before this step
    // (the dragY of the previous step, read from the point itself).
    if (sideways && endPoint)
        InsertOn(c, static_cast<BYTE>(from), fromY);
    return true;
}

} // namespace

bool InsertPoint(ToneCurveBuilder& builder, int index, int x, int y) {
    CurveWork* c = builder.Curve(index);
    return c && InsertOn(*c, Level(x), Level(y));
}

bool RemovePoint(ToneCurveBuilder& builder, int index, int x) {
    CurveWork* c = builder.Curve(index);
    if (!c)
        return false;
    const int i = IndexOf(*c, x);
    if (i < 0)
        return false;
    RemoveAt(*c, i);
    return true;
}

int RemoveRange(ToneCurveBuilder& builder, int index, int low, int high) {
    CurveWork* c = builder.Curve(index);
    return c ? RemoveRangeOn(*c, low, high) : 0;
}

bool MovePoint(ToneCurveBuilder& builder, int index, int oldX, int x, int y) {
    CurveWork* c = builder.Curve(index);
    return c && MoveOn(*c, oldX, Level(x), Level(y));
}

int FindPoint(ToneCurveBuilder& builder, int index, int v) {
    CurveWork* c = builder.Curve(index);
    return c ? FindOn(*c, v) : -1;
}

bool PressAt(ToneCurveBuilder& builder, int index, int x, int y) {
    CurveWork* c = builder.Curve(index);
    if (!c)
        return false;
    BYTE px = Level(x), py = Level(y);
    if (!PressOn(*c, px, py))
        return false;
    builder.RecomputeCurve(index);
    c->dragX = px;
    c->dragY = py;
    return true;
}

bool DragTo(ToneCurveBuilder& builder, int index, int x, int y) {
    CurveWork* c = builder.Curve(index);
    if (!c)
        return false;
    BYTE px = Level(x), py = Level(y);
    if (!DragOn(*c, px, py))
        return false;
    builder.RecomputeCurve(index);
    c->dragX = px;
    c->dragY = py;
    return true;
}

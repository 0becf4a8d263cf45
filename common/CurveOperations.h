// Control-point operations of the hand-drawn tone curves, and the rules by
// which a press and a drag of the Fine Adjust editor change a curve. They
// work on the CurveWork records of the editor's ToneCurveBuilder, addressed
// by curve index (CurveRed .. CurveAll), with levels 0 to 255.
//
// What the rules keep for a multi-point curve: the first count levels of x
// strictly increasing, a point at 0 and one at 255, and count from 2 to 255.
// The primitives below do exactly their one change and leave the recompute
// to the caller; the press and drag rules combine them and recompute the
// curve's table. Levels that are stored are clamped into 0..255; levels that
// look a point up are compared as given, so one outside 0..255 finds none.
#pragma once

#include "ToneCurveBuilder.h"

// Most control points a curve holds: the largest value of its one-byte count.
constexpr int kMaxCurvePoints = 255;

// Sets the output level of the point at input x, or inserts (x, y) in order.
// False when the curve is full (a new point would not fit in count) or the
// index names no curve; the curve is then unchanged.
bool InsertPoint(ToneCurveBuilder& builder, int index, int x, int y);

// Removes the point at input x; false when there is none.
bool RemovePoint(ToneCurveBuilder& builder, int index, int x);

// Removes every point whose input lies in low..high, bounds included, and
// returns how many went.
int RemoveRange(ToneCurveBuilder& builder, int index, int low, int high);

// Gives the point at input oldX the levels (x, y) without reordering; the
// caller removes the points the move would pass. False when no point is at
// oldX.
bool MovePoint(ToneCurveBuilder& builder, int index, int oldX, int x, int y);

// The index of the point at input v, else of the last point below v; -1 when
// v lies below every point or the index names no curve.
int FindPoint(ToneCurveBuilder& builder, int index, int v);

// A press of the editor at levels (x, y). Multi-point: picks up an interior
// point at most 10 levels below x and puts it at (x, y), or adds (x, y), or
// sets the output of the point at x. Single-point: the one point goes to
// (x, y), a level 0 stored as 1. Recomputes the curve and remembers the point
// in dragX, dragY. True when a drag starts; false when the press was refused
// and the curve is unchanged.
bool PressAt(ToneCurveBuilder& builder, int index, int x, int y);

// A drag step to levels (x, y) of the point pressed or dragged last: the
// points it passes are removed, and an end point dragged sideways leaves a
// copy at its place. Recomputes the curve and updates dragX, dragY. False
// when the step was refused and the curve is unchanged.
bool DragTo(ToneCurveBuilder& builder, int index, int x, int y);

// Animation curves: a channel turns its control points into a cache of samples (straight-line
// pieces) by its type, linear, centripetal Catmull-Rom or cubic Bezier, and answers lookups from
// that cache by bisection. The cache is rebuilt only when a point has signalled a change since the
// channel's own index, so a lookup does no curve maths and no allocation while nothing changes.
// Also the reader of the data file's curves ("ACRV"). Main thread only (the Catmull-Rom scratch
// buffer and the change counter are unsynchronised).
#pragma once

#include <cstdint>

#include "sequence/SequenceObjects.h"

class DataReader;

// Fill the channel's cache (which the caller has emptied). Fewer than two points: a line on the
// debug console and nothing appended.
void EvaluateCatmullRomCurve(CAnimCurveChannel* channel, bool clampX, bool normaliseY);
void EvaluateBezierCurve(CAnimCurveChannel* channel);
// A new zeroed sample at the end of the channel's cache.
CurveSample* CurveCache_Append(CAnimCurveChannel* channel);
// The next knot of a Catmull-Rom spline: t plus the distance from a to b raised to the exponent
// (0.5 centripetal); coinciding points still advance it.
double CatmullRomKnot(double t, const CurveSample& a, const CurveSample& b, double exponent);

// The curves of the "ACRV" chunk, in chunk order: each is made in the curve table, takes its chunk
// position as its curve index and is marked as from the game data. Counts, offsets and point runs
// are checked against the chunk before anything is made; damage throws DataFileError.
bool ACRV_Load(const DataReader& chunk);

// The move commands of the calling instance: step to contact, step out of contact, bounce off what
// it would hit, head for a point, snap to a grid. A place is free for the `all` forms when no
// instance at all would meet the caller there, for the solid forms when no solid one would. Every
// command first requires the caller to be an instance ("current self is not an instance") and
// then moves it only through its setters, so box, index and motion follow. Angles are degrees,
// counter-clockwise with y down. Main thread only.
#pragma once

class CInstance;

// Up to round(maximum) one-pixel steps (1000 when maximum <= 0) while the next place is free;
// nothing from a place that is not free.
void Command_MoveContact(CInstance* self, float direction, float maximum, bool all);
// From a place that is not free, one-pixel steps until the place is free or the steps run out.
void Command_MoveOutside(CInstance* self, float direction, float maximum, bool all);
// Reverses (simple) or turns (advanced) the motion away from what the next step would hit.
void Command_MoveBounce(CInstance* self, bool advanced, bool all);
// Motion towards (x, y) at the given speed; speed 0 keeps the heading with no motion.
void Command_MoveTowardsPoint(CInstance* self, float x, float y, float speed);
// Each coordinate whose grid is above 0 rounds (ties to even) to a multiple of it.
void Command_MoveSnap(CInstance* self, float horizontal, float vertical);

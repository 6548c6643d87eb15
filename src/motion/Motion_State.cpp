// See Motion_State.h.
#include "motion/Motion_State.h"

#include "motion/MotionGrid.h"

void Motion_ResetState() { MotionGrid_ResetState(); }

// See Motion_State.h.
#include "motion/Motion_State.h"

#include "motion/MotionGrid.h"
#include "motion/Particle_Effects.h"
#include "motion/Particle_Main.h"
#include "motion/Path_Registry.h"
#include "motion/Physics.h"

void Motion_ResetState() {
    Particles_ForgetTables();
    // The effects cache type and system ids. They must be dropped with the tables, or s_typesMade
    // would vouch for vanished types.
    Effect_ForgetTypes();
    Effect_ForgetSystems();
    PathTable_Clear();
    PhysicsFixture_DeleteAll();
    PhysicsJoint_RestartIds();
    MotionGrid_ResetState();
}

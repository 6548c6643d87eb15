#include "gfx/GR_Draw.h"
#include "gfx/GR_StandIns.h"
#include "io/IO.h"
#include "sequence/Sequence.h"
#include "motion/Particles.h"
#include "services/Network.h"
#include "debug/Debug.h"
#include "runtime/GC.h"
#include "room/Room_Class.h"


#include "platform/Thread.h"
#include "services/IniFile.h"


// ---- script object runtime ----
void GCShutdownNoOp() {}

// ---- script virtual machine ----

// ---- sprites, fonts and images ----

// ---- graphics and rendering ----

// ---- sequences ----


// ---- files, networking and services ----

// ---- data structures and buffers ----

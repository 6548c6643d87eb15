// State shared by the control instructions (set, b, bt, bf, pushenv, popenv): the math epsilon
// of the typed comparisons, the branch counter that paces the message pump, the with-iteration
// list, and what the with-block needs from the game's rooms and objects (installed by those
// subsystems; a null member names no instance). Main thread only.
#pragma once

#include <cstdint>

class CInstance;

// ---- math epsilon ----
inline constexpr double kDefaultMathEpsilon = 1e-05;
extern double g_MathEpsilon;
double Math_GetEpsilon();
// Accepts 0 <= value < 1 (0 is stored as 1e-11); any other value is ignored.
void Math_SetEpsilon(double value);

// ---- branches ----
// Counts every b, bt and bf; the message pump runs when the low 12 bits come round to 0.
extern uint32_t g_BranchCounter;
// Branches between two pumps of the window's messages (a power of two).
inline constexpr uint32_t kVMBranchPumpInterval = 4096;

// ---- the game side of with-blocks ----
// Object targets are walked by the instance iteration (VM_Variables.h), as every other target walk.
struct VMWithHost {
    // Head of the current room's active-instance list (linked through m_pNextActive); null
    // without a room.
    CInstance* (*activeInstances)();
    // The instance of that id, or null.
    CInstance* (*findById)(int32_t id);
};
extern VMWithHost g_WithHost;

// ---- with-iteration list ----
// Both unlink the instance when it is on the list and link it at the tail; they return whether
// it was on the list.
bool WithList_AppendInstance(CInstance* instance);
bool WithList_MoveToEnd(CInstance* instance);
void WithList_Clear();
int32_t WithList_Count();
CInstance* WithList_At(int32_t index);

// See Platform_State.h.
#include "platform/Platform_State.h"

#include "platform/Console.h"
#include "platform/FileAreas.h"
#include "platform/Files.h"
#include "platform/MachineId.h"
#include "platform/MessageBox.h"
#include "platform/OsInfo.h"
#include "platform/Random.h"
#include "platform/Timing.h"

void Platform_ResetState() {
    FileAreas_Reset();
    // SeedRandom rather than Random_InitState, because the remembered seed must return to 0 along
    // with the generator's words and index.
    SeedRandom(0);
    Console_Settings() = ConsoleSettings{};
    MessageBox_SetHeadless(false);
    Timing_SetSleepMargin(kTimingDefaultSleepMarginMs);
    Files_ForgetTempDirectory();
    OS_SetMachineIdOverride(nullptr);
    OS_SetMachineIdFiles(nullptr, nullptr);
    // Null drops the override, so later version queries ask uname again.
    OS_SetReleaseOverride(nullptr);
}

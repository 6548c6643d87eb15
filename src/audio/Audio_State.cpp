// See Audio_State.h.
#include "audio/Audio_State.h"

#include "audio/Audio_Assets.h"
#include "audio/Audio_Emitter.h"
#include "audio/Audio_Main.h"
#include "audio/Audio_Recording.h"
#include "audio/Audio_Voice.h"
#include "audio/SoundHardware.h"

void Audio_ResetState() {
    Audio_Shutdown();
    Audio_ClearRecorderDevices();
    AudioDevice_Close();
    Audio_ResetSettings();
    Audio_ResetVoiceIds();
    Audio_ResetEmitterSettings();
    // This clears the suspended flag as well as the clock, so a reset made while audio is
    // suspended lets the next tick run.
    Audio_ResetTick();
}

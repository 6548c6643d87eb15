#include "audio/Audio_Main.h"

#include <vector>

#include "audio/SoundHardware.h"
#include "audio/al/AL.h"
#include "platform/Console.h"

SoundHardware* g_SoundHardware = nullptr;

namespace {
bool s_enabled = false;
bool s_prepared = false;  // sources and listener set up in the current context
std::vector<int32_t> s_sources;
int32_t s_voiceLimit = 127;
}  // namespace

AudioHost& Audio_Host() {
    static AudioHost host;
    return host;
}

bool Audio_NoAudio() { return Audio_Host().noAudio && Audio_Host().noAudio(); }

bool Audio_IsEnabled() { return s_enabled; }

void Audio_CheckError(const char* operation) {
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) g_DebugConsole->Output("OpenAL error: %d (%s)\n", error, operation);
}

void Audio_CreateSources(int32_t n) {
    if (n <= 0) return;
    s_voiceLimit = n - 1;
    s_sources.assign(size_t(n), 0);
    alGenSources(n, s_sources.data());
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) g_DebugConsole->Output("Error creating audio sources %d\n", error);
    s_voiceLimit = n;
    Audio_CheckError("Audio_CreateSources");
}

void Audio_ContextClosed() {
    s_prepared = false;
    s_sources.clear();
}

int32_t Audio_SourceCount() { return int32_t(s_sources.size()); }
const int32_t* Audio_Sources() { return s_sources.data(); }
int32_t Audio_VoiceLimit() { return s_voiceLimit; }

void Audio_Init() {
    if (!g_SoundHardware) g_SoundHardware = new SoundHardware;
    g_SoundHardware->Init();
    s_enabled = !Audio_NoAudio() && Audio_Host().optionsEnable && Audio_Host().optionsEnable();
    if (!s_enabled) return;
    // A restart runs the preparation again; the listener and the sources are made once per
    // context, and the context lives for the whole run.
    if (!s_prepared && alcGetCurrentContext()) {
        s_prepared = true;
        Audio_CreateSources(s_voiceLimit + 1);
        alDistanceModel(AL_INVERSE_DISTANCE);
        alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
        const float orientation[6] = {0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
        alListenerfv(AL_ORIENTATION, orientation);
    }
    Audio_CheckError("Audio_Init");
}

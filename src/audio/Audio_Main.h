// The sound system's start-up. Audio_Init opens the device and the context through the legacy
// sound layer, then (when the game's options switch sound on and "-noaudio" was not given)
// creates the voices' sources, sets the distance model and places the listener. The enabled
// state is fixed for the run. The game tells the audio code its switches through the host.
#pragma once

#include <cstdint>

struct AudioHost {
    bool (*noAudio)() = nullptr;        // "-noaudio" was given
    bool (*optionsEnable)() = nullptr;  // the options chunk's audio flag
};
AudioHost& Audio_Host();
bool Audio_NoAudio();

class SoundHardware;
extern SoundHardware* g_SoundHardware;

void Audio_Init();
bool Audio_IsEnabled();
// Writes "OpenAL error: %d (%s)\n" with the operation's name when the library has an error.
void Audio_CheckError(const char* operation);
// n sources, one per voice record; the voice limit becomes n.
void Audio_CreateSources(int32_t n);
int32_t Audio_SourceCount();
const int32_t* Audio_Sources();
int32_t Audio_VoiceLimit();
// The device layer closed the context: its sources are gone with it.
void Audio_ContextClosed();

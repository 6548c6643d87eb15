/*
 * Opens the default output device with one audio context on it and takes both down again, keeping
 * them in file-level state. Init is the start-up path and ends by printing any pending library
 * error. AudioDevice_Close goes in reverse: decoder shut down, context detached and destroyed,
 * device closed. A second open is refused until a close has succeeded.
 */
#include "audio/SoundHardware.h"

#include "audio/Audio_Main.h"
#include "audio/OggAudio.h"
#include "audio/al/AL.h"
#include "platform/Console.h"

namespace {
bool s_deviceOpen = false;
ALCcontext* s_context = nullptr;
bool s_initialised = false;
char s_musicName[1024];
}  // namespace

void SoundHardware::Init() {
    if (Audio_NoAudio()) return;
    s_initialised = true;
    s_musicName[0] = '\0';
    int count = 0;
    char* none[1] = {nullptr};
    AudioDevice_Open(&count, none);
    SoundHardware_CheckError();
}

bool AudioDevice_Open(int* argumentCount, char** arguments) {
    if (s_deviceOpen) return false;
    if ((argumentCount == nullptr) != (arguments == nullptr)) return false;
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) return false;
    ALCcontext* context = alcCreateContext(device, nullptr);
    // Each failure from here undoes the steps before it, so a false return leaves the statics as
    // they were.
    if (!context) {
        alcCloseDevice(device);
        return false;
    }
    if (!alcMakeContextCurrent(context)) {
        alcDestroyContext(context);
        alcCloseDevice(device);
        return false;
    }
    s_context = context;
    s_deviceOpen = true;
    return true;
}

bool AudioDevice_Close() {
    if (!s_deviceOpen) return false;
    // The decode threads call into the context and own buffers in it: they end before it goes.
    g_OggAudio.Shutdown();
    if (!alcMakeContextCurrent(nullptr)) return false;
    // The device is reached through the context, so it has to be fetched before the context is
    // destroyed.
    ALCdevice* device = alcGetContextsDevice(s_context);
    alcDestroyContext(s_context);
    s_context = nullptr;
    Audio_ContextClosed();
    if (alcGetDeviceError(device) != ALC_NO_ERROR) return false;
    if (!alcCloseDevice(device)) return false;
    s_deviceOpen = false;
    return true;
}

bool AudioDevice_IsOpen() { return s_deviceOpen; }
ALCcontext* AudioDevice_Context() { return s_context; }

void SoundHardware_CheckError() {
    ALenum error = alGetError();
    if (error != AL_NO_ERROR) g_DebugConsole->Output("AL Error : %08x(%d)\n", unsigned(error), error);
}

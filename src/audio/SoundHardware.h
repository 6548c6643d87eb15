// The older sound interface kept beside the sound system. Of it the player uses the start-up:
// SoundHardware::Init opens the output device, creates the one audio context and makes it
// current (nothing with "-noaudio"); the device and context then live for the whole run.
#pragma once

struct ALCcontext;

class SoundHardware {
public:
    double m_masterVolume = 1.0;
    void Init();
};

// Opens the default output device, creates a context on it and makes it current. False when the
// device is already open or when exactly one of the two arguments is missing.
bool AudioDevice_Open(int* argumentCount, char** arguments);
// The reverse, for the audio shutdown: false when not open or when the device reports an error.
bool AudioDevice_Close();
bool AudioDevice_IsOpen();
ALCcontext* AudioDevice_Context();
// Writes a pending library error to the debug console.
void SoundHardware_CheckError();

// Recording from the system's capture devices. The device list holds the names the audio library
// reported at the last audio_get_recorder_count, in its order; device indices refer to it. A
// recording channel is a slot of the channel table, taken from a successful start to its stop
// (a later start reuses the first empty slot); its capture device is open for the same time.
// Everything is 16,000 samples per second, mono, signed 16-bit. Each audio tick hands a
// channel's waiting samples to the scripts in a buffer (event 73) once more than a tenth of a
// second waits. Main thread only; the library's capture thread fills the device's ring.
#pragma once

#include <cstdint>

#include "platform/cARRAY.h"

struct ALCdevice_struct;

struct AudioRecorder {
    int32_t sampleRate = 0;
    int32_t format = 0;
    char* deviceName = nullptr;  // owned
    uint8_t recording = 0;
    ALCdevice_struct* captureDevice = nullptr;

    AudioRecorder() = default;
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;
    ~AudioRecorder();
};

// Rebuilds the device list from the library; the number of devices.
int32_t Audio_EnumerateRecorders();
// Empties the device list (as before the first audio_get_recorder_count).
void Audio_ClearRecorderDevices();
// A ds_map {"name", "index", "data_format", "sample_rate", "channels"} of device i, or -1.
int32_t Audio_GetRecorderInfo(int32_t device);
// The channel index recording device i, or -1 (each refusal writes its line).
int32_t Audio_StartRecording(int32_t device);
// 0 when channel c was recording and is now stopped and emptied; -1 otherwise.
int32_t Audio_StopRecording(int32_t channel);
// The first channel whose device name equals device i's name; none when device i does not exist.
AudioRecorder* Audio_FindRecorder(int32_t device);
// The tick's part: every recording channel with more than a tenth of a second of samples
// waiting posts them in a new buffer.
void Audio_TickRecording();
// Stops every channel and forgets the devices (the sound system's shutdown).
void Audio_StopAllRecording();

// The channel table and the device list, for the tick and the tests.
cARRAY_CLASS<AudioRecorder>& Audio_Recorders();
int32_t Audio_RecorderDeviceCount();

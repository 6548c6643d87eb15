/*
 * Captures microphone audio through OpenAL and passes it to scripts as asynchronous events.
 * Enumeration fills a list of device names, and starting a recording turns an index into that list
 * into an open capture device held in a channel table. The tick then drains each recording channel
 * into a fresh buffer and posts it, until a stop closes the device and empties the slot.
 * Enumeration has to come before a start, since the device index is looked up in the stored names.
 */
#include "audio/Audio_Recording.h"

#include <cstring>

#include "audio/Audio_Main.h"
#include "audio/al/AL.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Locked.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "services/AsyncQueue.h"
#include "vm/Code_Convert.h"

namespace {

constexpr int32_t kEventRecording = 73;
constexpr int32_t kRecordRate = 16000;
constexpr int32_t kCaptureSamples = 32000;  // two seconds of capture buffer
// At 16,000 samples a second this is 1,600 samples, a twentieth of the capture buffer, which
// leaves about 1.9 seconds for late ticks before it fills.
constexpr double kDeliverAfterSeconds = 0.1;

cARRAY_MEMORY<char> s_devices;
// A null entry is a free slot. The index is the channel number scripts hold, so live entries must
// not be moved or compacted.
cARRAY_CLASS<AudioRecorder> s_channels;

const char* DeviceName(int32_t device) { return s_devices.Get(device); }

// Device i's name; null, after the operation's line, for an index outside the list (one past its
// end counts as inside) or an empty entry.
const char* NamedDevice(int32_t device, const char* outsideLine, const char* missingLine) {
    if (device < 0 || device > s_devices.Length()) {
        g_DebugConsole->Output(outsideLine, device);
        return nullptr;
    }
    const char* name = DeviceName(device);
    if (!name) g_DebugConsole->Output(missingLine, device);
    return name;
}

int32_t SlotOf(const AudioRecorder* recorder) {
    for (int32_t c = 0; c < s_channels.Length(); ++c)
        if (s_channels[c] == recorder) return c;
    return -1;
}

// The first empty slot, else one appended; -1 when the table cannot grow.
int32_t TakeSlot(AudioRecorder* recorder) {
    for (int32_t c = 0; c < s_channels.Length(); ++c) {
        if (!s_channels[c]) {
            s_channels[c] = recorder;
            return c;
        }
    }
    const int32_t slot = s_channels.Length();
    if (!s_channels.SetLength(slot + 1)) return -1;
    s_channels[slot] = recorder;
    return slot;
}

}  // namespace

// Frees only the name; the capture device has to be closed before the record is deleted, as
// Audio_StopRecording does.
AudioRecorder::~AudioRecorder() { MemFree(deviceName); }

cARRAY_CLASS<AudioRecorder>& Audio_Recorders() { return s_channels; }
int32_t Audio_RecorderDeviceCount() { return s_devices.Length(); }

void Audio_ClearRecorderDevices() { s_devices.SetLength(0); }

int32_t Audio_EnumerateRecorders() {
    Audio_ClearRecorderDevices();
    const char* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    int32_t count = 0;
    // The names lie end to end, each with its own terminator, and an empty string ends the list.
    // For "Mic\0Line\0\0" the pointer moves 4 bytes, then 5, and stops on the final zero. A null
    // list gives a count of 0.
    for (const char* name = list; name && *name; name += std::strlen(name) + 1) {
        if (!s_devices.SetLength(count + 1)) break;
        s_devices[count++] = DuplicateString(name);
    }
    return count;
}

int32_t Audio_GetRecorderInfo(int32_t device) {
    const char* name = NamedDevice(device, "audio_get_recorder_info: device %d not available\n",
                                   "audio_get_recorder_info: device %d no longer attached\n");
    if (!name) return -1;
    // Each entry is a key, a number and a string; a null string marks the entries that carry the
    // number.
    return DsMap_CreateFromList(5, "name", 0.0, name, "index", double(device), nullptr, "data_format", 4.0, nullptr,
                                "sample_rate", double(kRecordRate), nullptr, "channels", 0.0, nullptr);
}

// Matches by name rather than index, because a new enumeration can reorder the devices while a
// channel stays open.
AudioRecorder* Audio_FindRecorder(int32_t device) {
    const char* name = DeviceName(device);
    if (!name) return nullptr;
    for (int32_t c = 0; c < s_channels.Length(); ++c) {
        AudioRecorder* recorder = s_channels[c];
        if (recorder && recorder->deviceName && std::strcmp(recorder->deviceName, name) == 0) return recorder;
    }
    return nullptr;
}

int32_t Audio_StartRecording(int32_t device) {
    const char* name = NamedDevice(device, "audio_start_recording: device %d out of range\n",
                                   "audio_start_recording: device %d not available\n");
    if (!name) return -1;
    AudioRecorder* recorder = Audio_FindRecorder(device);
    if (recorder && recorder->recording) {
        g_DebugConsole->Output("audio_start_recording: device %d already recording\n", device);
        return -1;
    }
    if (!recorder) {
        recorder = new AudioRecorder;
        const int32_t slot = TakeSlot(recorder);
        if (slot < 0) {  // the table could not grow: the record would be found nowhere
            delete recorder;
            g_DebugConsole->Output("audio_start_recording: error finding recording device\n");
            return -1;
        }
        recorder->captureDevice = alcCaptureOpenDevice(name, kRecordRate, AL_FORMAT_MONO16, kCaptureSamples);
        Audio_CheckError("alcCaptureOpenDevice");
        if (!recorder->captureDevice) {
            // The slot was taken before the open, so it must be emptied again or the table would
            // keep a pointer to the deleted record.
            s_channels[slot] = nullptr;
            delete recorder;
            g_DebugConsole->Output("audio_start_recording : Unable to open recording device '%s'\n", name);
            return -1;
        }
        recorder->sampleRate = kRecordRate;
        recorder->format = AL_FORMAT_MONO16;
        // The record needs its own name, since the device list can be cleared or rebuilt during
        // recording.
        recorder->deviceName = DuplicateString(name);
    }
    alcCaptureStart(recorder->captureDevice);
    Audio_CheckError("alcCaptureStart");
    recorder->recording = 1;
    const int32_t channel = SlotOf(recorder);
    if (channel < 0) g_DebugConsole->Output("audio_start_recording: error finding recording device\n");
    return channel;
}

int32_t Audio_StopRecording(int32_t channel) {
    AudioRecorder* recorder = s_channels.Get(channel);
    if (!recorder || !recorder->recording) {
        g_DebugConsole->Output("audio_stop_recording : recorder %d is not currently recording\n", channel);
        return -1;
    }
    alcCaptureStop(recorder->captureDevice);
    alcCaptureCloseDevice(recorder->captureDevice);
    // The library leaves a closed device's record to its holder, and the channel is the only one.
    alcCaptureFreeDevice(recorder->captureDevice);
    s_channels[channel] = nullptr;
    delete recorder;
    return 0;
}

void Audio_StopAllRecording() {
    // Stopping empties a slot without shortening the table, so the loop's indices stay valid.
    for (int32_t c = 0; c < s_channels.Length(); ++c)
        if (s_channels[c] && s_channels[c]->recording) Audio_StopRecording(c);
    Audio_ClearRecorderDevices();
}

void Audio_TickRecording() {
    for (int32_t c = 0; c < s_channels.Length(); ++c) {
        AudioRecorder* recorder = s_channels[c];
        if (!recorder || !recorder->recording || recorder->sampleRate <= 0) continue;
        // If the query writes nothing, -1 fails the threshold test below and the channel is
        // skipped.
        ALint waiting = -1;
        alcGetIntegerv(recorder->captureDevice, ALC_CAPTURE_SAMPLES, 1, &waiting);
        // The comparison is strict: 1,600 waiting samples give exactly 0.1 and stay, 1,601 are
        // delivered.
        if (!(double(waiting) / double(recorder->sampleRate) > kDeliverAfterSeconds)) continue;
        // Each mono 16-bit sample takes two bytes, so 1,601 samples need 3,202.
        const int32_t handle = CreateBuffer(waiting * 2, 3, 0);
        IBuffer* buffer = GetBuffer(handle);
        // Nothing has been taken from the device yet, so the samples remain there for a later
        // tick.
        if (!buffer) continue;
        alcCaptureSamples(recorder->captureDevice, buffer->Data(), waiting);
        buffer->NoteUsedTo(int64_t(waiting) * 2);
        const int32_t map = DsMap_CreateFromList(3, "buffer_id", double(handle), nullptr, "channel_index", double(c),
                                                 nullptr, "data_len", double(waiting) * 2, nullptr);
        PostAsyncEventWithBuffer(map, handle, kEventRecording);
    }
}

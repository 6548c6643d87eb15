// The input file and the input replay. Replay streams are read with bounds checks throughout: a
// damaged stream ends the playback rather than reading past its buffer.
#include "io/InputReplay.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "ds/Buffer.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Locked.h"
#include "io/IO_Main.h"
#include "platform/Console.h"
#include "platform/FileAreas.h"
#include "platform/MemoryManager.h"
#include "platform/Random.h"
#include "services/AsyncQueue.h"

// Repeats a player's input in two ways, both by copying g_InputState out and back in. The replay
// half writes a header with the random generator's state, appends one frame of 32-bit words per
// step to a grow buffer, and saves it compressed; loading checks that header, restores the
// generator and leaves the buffer at the first frame. Start comes before RecordFrame and Save, and
// a load before PlayFrame. The other half moves whole fixed-size records between g_InputState and
// the file in s_file. Nothing in either format names its fields, so each writer and its reader
// must keep the same field order.
InputReplay g_InputReplay;

namespace {

// The header: 22 words (version, seed, index, 16 state words, 0, frames, flags).
constexpr int32_t kDeviceValues = 21;
// Two key codes, three flags for each of 256 keys and three any-key flags: 2 + 768 + 3 = 773. This
// must match what WriteFrame puts, or the fit test in InputPlayback_PlayFrame measures the wrong
// length.
constexpr int32_t kKeyboardValues = 773;
constexpr int32_t kStoppedSubtype = 75;

int32_t DevicesOf(int32_t flags) {
    // Tested first so that the all-devices bit wins: flags 3 give ten devices, flags 1 give one,
    // flags 4 give none.
    if (flags & kReplayAllDevices) return kPointerDevices;
    return (flags & kReplayDevice0) ? 1 : 0;
}

// ---- little-endian words ----

void PutWord(uint8_t* at, uint32_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
    at[2] = uint8_t(v >> 16);
    at[3] = uint8_t(v >> 24);
}

// Each byte is widened before its shift, so a top byte of 0x80 or more does not shift into the
// sign of an int.
uint32_t GetWord(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// Appends 32-bit values to a grow buffer.
struct WordWriter {
    IBuffer* buffer;
    // The 64-bit parameter takes signed and unsigned 32-bit values alike; the cast keeps the low
    // 32 bits, so -1 is stored as FF FF FF FF and Int() reads it back as -1.
    void Put(int64_t v) {
        uint8_t bytes[4];
        PutWord(bytes, uint32_t(v));
        buffer->WriteBytes(bytes, 1, 4);
    }
};

// Reads 32-bit values from a stream; past the end every read gives 0 and `ok` falls.
struct WordReader {
    const uint8_t* data;
    int32_t size;
    int32_t at;
    bool ok = true;
    uint32_t Get() {
        // Comparing with size - 4 avoids adding to `at`, which could overflow. An empty stream
        // gives 0 > -4 and fails at once. A failed read does not move `at`, and nothing sets `ok`
        // back to true, so one check after a run of reads covers them all.
        if (at > size - 4) {
            ok = false;
            return 0;
        }
        const uint32_t v = GetWord(data + at);
        at += 4;
        return v;
    }
    int32_t Int() { return int32_t(Get()); }
    // Any non-zero word becomes 1, so the state's flags hold only 0 or 1 whatever the stream
    // contains.
    uint8_t Flag() { return Get() != 0 ? 1 : 0; }
};

// Writes exactly InputReplay_FrameValues(flags) words: the devices first, then the keyboard if
// chosen. A field added here needs the same place in ReadFrame and a new count in the constants
// above.
void WriteFrame(WordWriter& w, int32_t flags) {
    const InputState& s = g_InputState;
    for (int32_t d = 0; d < DevicesOf(flags); ++d) {
        w.Put(s.x[d]);
        w.Put(s.y[d]);
        w.Put(s.lastButton[d]);
        w.Put(s.button[d]);
        for (int32_t b = 0; b < kMouseButtons; ++b) {
            w.Put(s.buttonDown[d][b]);
            w.Put(s.buttonReleased[d][b]);
            w.Put(s.buttonPressed[d][b]);
        }
        w.Put(s.wheelUp[d]);
        w.Put(s.wheelDown[d]);
    }
    if (!(flags & kReplayKeyboard)) return;
    w.Put(s.lastKey);
    w.Put(s.key);
    for (int32_t k = 0; k < kKeyCount; ++k) {
        w.Put(s.keyDown[k]);
        w.Put(s.keyReleased[k]);
        w.Put(s.keyPressed[k]);
    }
    w.Put(s.anyKeyPressed);
    w.Put(s.anyKeyReleased);
    w.Put(s.anyKeyDown);
}

// Overwrites only the parts of the live state that the flags choose; with the keyboard bit clear,
// the key fields keep their values. The caller checks beforehand that the whole frame fits, as
// this does not look at `ok`.
void ReadFrame(WordReader& r, int32_t flags) {
    InputState& s = g_InputState;
    for (int32_t d = 0; d < DevicesOf(flags); ++d) {
        s.x[d] = r.Int();
        s.y[d] = r.Int();
        s.lastButton[d] = r.Int();
        s.button[d] = r.Int();
        for (int32_t b = 0; b < kMouseButtons; ++b) {
            s.buttonDown[d][b] = r.Flag();
            s.buttonReleased[d][b] = r.Flag();
            s.buttonPressed[d][b] = r.Flag();
        }
        s.wheelUp[d] = r.Flag();
        s.wheelDown[d] = r.Flag();
    }
    if (!(flags & kReplayKeyboard)) return;
    s.lastKey = r.Int();
    s.key = r.Int();
    for (int32_t k = 0; k < kKeyCount; ++k) {
        s.keyDown[k] = r.Flag();
        s.keyReleased[k] = r.Flag();
        s.keyPressed[k] = r.Flag();
    }
    s.anyKeyPressed = r.Flag();
    s.anyKeyReleased = r.Flag();
    s.anyKeyDown = r.Flag();
}

// Clears only the playing flag: the playback buffer stays allocated until a later load replaces
// it. The posted event carries a map whose "type" entry tells the game why it came.
void StopPlayback(InputReplay* r) {
    g_DebugConsole->Output("Ending playback as we have reached the end of the buffer %d\n", r->streamSize);
    r->playing = false;
    PostAsyncEvent(DsMap_CreateFromList(1, "type", 0.0, "ReplayPlaybackStopped"), kStoppedSubtype);
}

}  // namespace

int32_t InputReplay_FrameValues(int32_t flags) {
    // Flags 5 (device 0 and keyboard) give 21 + 773 = 794 values, or 3,176 bytes; flags 6 give 210
    // + 773 = 983 values, or 3,932 bytes.
    return DevicesOf(flags) * kDeviceValues + ((flags & kReplayKeyboard) ? kKeyboardValues : 0);
}

void InputRecording_Start(InputReplay* r, int32_t flags) {
    if (r->playing) return g_DebugConsole->Output("Input already playing back, can't record\n");
    if (r->recording) return g_DebugConsole->Output("Input already recording, can't record\n");
    // The handle is still set after a save that failed, so an unsaved recording is not dropped by
    // starting a new one.
    if (r->recordBuffer != -1) return g_DebugConsole->Output("Record buffer already set, can't record\n");
    r->recordBuffer = CreateBuffer(1024, kBufferKindGrow, 1);
    IBuffer* buffer = GetBuffer(r->recordBuffer);
    if (!buffer) {
        r->recordBuffer = -1;
        return;
    }
    r->recording = true;
    r->flags = flags;
    WellRandomState state;
    // The generator is captured before the first frame is recorded, so playback can begin from the
    // same point in the random sequence.
    Random_GetState(&state);
    WordWriter w{buffer};
    w.Put(kInputReplayVersion);
    w.Put(Random_GetSeed());
    w.Put(state.index);
    for (uint32_t word : state.state) w.Put(word);
    // A filler word that the loader reads and skips; it has to stay, as the words after it are
    // found by position alone.
    w.Put(0);
    // The frame count is not known yet, so a 0 is written and its position kept for
    // InputRecording_Save to fill in. After 20 words from the buffer's start that position is 80.
    r->frameCountPosition = buffer->Position();
    r->frameCount = 0;
    w.Put(0);
    w.Put(flags);
    buffer->WriteString(r->hasName ? r->name.c_str() : nullptr);
    r->stepCounter = 0;
}

void InputRecording_RecordFrame(InputReplay* r) {
    if (!r->recording) return g_DebugConsole->Output("Not recording, can't record frame\n");
    IBuffer* buffer = GetBuffer(r->recordBuffer);
    if (!buffer) return g_DebugConsole->Output("Unable to find RecordBuffer, can't record frame\n");
    ++r->frameCount;
    ++r->stepCounter;
    WordWriter w{buffer};
    // Uses the flags stored at the start, the same ones written in the header, so every frame has
    // the length the loader will work out.
    WriteFrame(w, r->flags);
}

void InputRecording_Save(InputReplay* r, const char* name) {
    // Recording ends even when the save then fails; calling again with the buffer still held
    // retries the save without adding frames.
    r->recording = false;
    IBuffer* buffer = GetBuffer(r->recordBuffer);
    if (!buffer) return g_DebugConsole->Output("Unable to find RecordBuffer, can't save recording\n");
    // Fills in the count left as 0 by InputRecording_Start, after making sure that all four bytes
    // lie inside the used part. This must happen before Compress, which packs the header too.
    if (r->frameCountPosition >= 0 && r->frameCountPosition + 4 <= buffer->UsedSize())
        PutWord(buffer->Data() + r->frameCountPosition, uint32_t(r->frameCount));
    int32_t length = 0;
    uint8_t* packed = buffer->Compress(0, buffer->UsedSize(), &length);
    if (!packed || length <= 0) {
        if (packed) MemFree(packed);
        return g_DebugConsole->Output("Unable to Compress buffer\n");
    }
    const bool written = WriteSaveFile(name ? name : "", packed, size_t(length));
    MemFree(packed);
    // The recording stays while it is not on disk, so a later save can still keep it.
    if (!written) return g_DebugConsole->Output("Unable to write input recording %s\n", name ? name : "");
    DeleteBuffer(r->recordBuffer);
    r->recordBuffer = -1;
}

bool InputPlayback_Load(InputReplay* r, const char* name) {
    const char* file = name ? name : "";
    uint32_t size = 0;
    // The bundle is tried first, so a file there hides one of the same name in the save area.
    char* bytes = FileArea_ReadBundleFile(file, &size);
    if (!bytes) bytes = FileArea_ReadSaveFile(file, &size);
    if (bytes && size > uint32_t(INT32_MAX)) {
        MemFree(bytes);
        bytes = nullptr;
    }
    if (!bytes) {
        g_DebugConsole->Output("Unable to load file unable to playback input %s\n", file);
        return false;
    }
    return InputPlayback_LoadData(r, reinterpret_cast<uint8_t*>(bytes), size, file);
}

bool InputPlayback_LoadData(InputReplay* r, uint8_t* bytes, uint32_t size, const char* file) {
    // Buffer sizes are int32_t, so a larger size would turn negative. The bytes are freed here
    // because no buffer owns them yet.
    if (size > uint32_t(INT32_MAX)) {
        MemFree(bytes);
        g_DebugConsole->Output("Unable to load file unable to playback input %s\n", file);
        return false;
    }
    Buffer_Standard raw(bytes, int32_t(size), kBufferKindFixed, 1, true);
    raw.NoteUsedTo(size);
    int32_t length = 0;
    uint8_t* stream = raw.Decompress(&length);
    // A failed decompression becomes a stream of size 0, so the first read clears `ok` and one
    // check handles both that and a stream shorter than four bytes.
    WordReader header{stream, stream ? length : 0, 0};
    const int32_t version = header.Int();
    if (!header.ok) {
        if (stream) MemFree(stream);
        g_DebugConsole->Output("Unable to load file unable to playback input %s\n", file);
        return false;
    }
    if (version != kInputReplayVersion) {
        MemFree(stream);
        g_DebugConsole->Output("Version mismatch in input playback %d to %d \n", version, kInputReplayVersion);
        return false;
    }
    WellRandomState state;
    const uint32_t seed = header.Get();
    state.index = header.Get();
    for (uint32_t& word : state.state) word = header.Get();
    header.Get();
    const int32_t frames = header.Int();
    const int32_t flags = header.Int();
    const uint8_t* text = stream + header.at;
    // The name must end inside the stream before it is used as a C string. The search runs only if
    // all 22 header words (88 bytes) were there, which also keeps the length from going negative;
    // a stream of exactly 88 bytes has no terminator and is refused.
    const void* end = header.ok ? std::memchr(text, 0, size_t(length - header.at)) : nullptr;
    if (!end) {
        MemFree(stream);
        g_DebugConsole->Output("Unable to load file unable to playback input %s\n", file);
        return false;
    }
    const int32_t handle = CreateBufferFromData(stream, length, true, kBufferKindFixed, 1);
    IBuffer* play = GetBuffer(handle);
    if (!play) {
        MemFree(stream);
        return false;
    }
    // The old buffer is dropped only once the new one exists, so a failed load leaves the earlier
    // playback and the random generator untouched.
    if (r->playBuffer != -1) DeleteBuffer(r->playBuffer);
    r->playBuffer = handle;
    // The state is set after the seed, so the generator ends in the recorded state whatever
    // seeding does to it.
    Random_SetSeed(seed);
    Random_SetState(&state);
    r->frameCount = frames;
    r->flags = flags;
    const char* nameText = reinterpret_cast<const char*>(text);
    // Only 0x04 on its own means no name; a longer text that begins with 0x04 is kept as a name.
    // Reading the second byte is within bounds, as the terminator was found above.
    r->hasName = !(nameText[0] == 0x04 && nameText[1] == 0);
    r->name = r->hasName ? nameText : "";
    // Moves past the name's terminator to the first frame: with the name "abc" that is 88 + 3 + 1
    // = 92.
    play->Seek(0, int32_t(static_cast<const uint8_t*>(end) - stream) + 1);
    r->streamSize = length;
    r->stepCounter = 0;
    g_DebugConsole->Output("Found input playback of %d frames \n", r->frameCount);
    return true;
}

void InputPlayback_Start(InputReplay* r) {
    if (r->playing) return g_DebugConsole->Output("Input already playing back\n");
    if (r->recording) return g_DebugConsole->Output("Input already recording, can't playback\n");
    r->playing = true;
}

void InputPlayback_PlayFrame(InputReplay* r) {
    if (r->recording) return g_DebugConsole->Output("Recording, can't playback frame\n");
    IBuffer* buffer = GetBuffer(r->playBuffer);
    if (!buffer) return g_DebugConsole->Output("Unable to find PlayBuffer, can't playback frame\n");
    const int32_t at = buffer->Position();
    const int32_t frameBytes = InputReplay_FrameValues(r->flags) * 4;
    // A frame that does not fit the stream is a damaged stream's end, never read in part.
    if (at >= r->streamSize - 16 || int64_t(at) + frameBytes > buffer->Size()) return StopPlayback(r);
    ++r->stepCounter;
    WordReader reader{buffer->Data(), buffer->Size(), at};
    ReadFrame(reader, r->flags);
    // The reader moves its own copy of the position, so the buffer has to be told where the next
    // frame starts.
    buffer->Seek(0, reader.at);
}

// ---- the input file ----

namespace {

struct InputFile {
    bool record = false, playback = false;
    std::string name;
    FILE* file = nullptr;
};
InputFile s_file;

// The cursor is passed by reference and moved past what was copied, which packs the record without
// padding.
void PutBytes(uint8_t*& at, const void* from, size_t n) {
    std::memcpy(at, from, n);
    at += n;
}
void GetBytes(const uint8_t*& at, void* to, size_t n) {
    std::memcpy(to, at, n);
    at += n;
}
void PutInt(uint8_t*& at, int32_t v) {
    PutWord(at, uint32_t(v));
    at += 4;
}
int32_t GetInt(const uint8_t*& at) {
    const int32_t v = int32_t(GetWord(at));
    at += 4;
    return v;
}

}  // namespace

void IO_SetInputFile(bool record, bool playback, const char* name) {
    s_file.playback = playback;
    s_file.record = record && !playback;
    s_file.name = name ? name : "";
}

void InputFile_Open() {
    if (!(s_file.record || s_file.playback) || s_file.name.empty()) return;
    // Closes a file left from an earlier open, so its handle is not lost. If fopen then fails, the
    // handle stays null and the record functions do nothing.
    InputFile_Close();
    s_file.file = std::fopen(s_file.name.c_str(), s_file.playback ? "rb" : "w+b");
    if (s_file.file) std::setvbuf(s_file.file, nullptr, _IONBF, 0);
}

void InputFile_Close() {
    if (s_file.file) std::fclose(s_file.file);
    s_file.file = nullptr;
}

bool InputFile_Playing() { return s_file.playback; }
bool InputFile_Recording() { return s_file.record; }

// Fields go out one by one rather than as a copy of the struct, so padding and byte order do not
// affect the file. The text's length is not stored; the decoder finds it again.
void InputFile_EncodeRecord(uint8_t* out) {
    const InputState& s = g_InputState;
    uint8_t* at = out;
    PutInt(at, s.lastChar);
    for (int32_t i = 0; i < kKeyboardStringCapacity; ++i) PutInt(at, int32_t(s.string[i]));
    PutInt(at, s.lastKey);
    PutInt(at, s.key);
    PutBytes(at, s.keyDown, kKeyCount);
    PutBytes(at, s.keyReleased, kKeyCount);
    PutBytes(at, s.keyPressed, kKeyCount);
    for (int32_t d = 0; d < kPointerDevices; ++d) PutInt(at, s.lastButton[d]);
    for (int32_t d = 0; d < kPointerDevices; ++d) PutInt(at, s.button[d]);
    PutBytes(at, s.buttonDown, sizeof s.buttonDown);
    PutBytes(at, s.buttonReleased, sizeof s.buttonReleased);
    PutBytes(at, s.buttonPressed, sizeof s.buttonPressed);
    PutBytes(at, s.wheelUp, kPointerDevices);
    PutBytes(at, s.wheelDown, kPointerDevices);
    PutInt(at, s.desktopX);
    PutInt(at, s.desktopY);
    PutInt(at, s.overlayX);
    PutInt(at, s.overlayY);
}

void InputFile_DecodeRecord(const uint8_t* in) {
    InputState& s = g_InputState;
    const uint8_t* at = in;
    s.lastChar = GetInt(at);
    int32_t count = -1;
    // Runs over the full capacity even after the first 0, because the cursor must pass the whole
    // array to reach lastKey. Codes 72, 105, 0 give a count of 2.
    for (int32_t i = 0; i < kKeyboardStringCapacity; ++i) {
        s.string[i] = uint32_t(GetInt(at));
        if (s.string[i] == 0 && count < 0) count = i;
    }
    // The text ends at its first 0; a record without one is cut to the capacity.
    if (count < 0) {
        count = kKeyboardStringCapacity - 1;
        s.string[count] = 0;
    }
    s.stringCount = count;
    s.lastKey = GetInt(at);
    s.key = GetInt(at);
    GetBytes(at, s.keyDown, kKeyCount);
    GetBytes(at, s.keyReleased, kKeyCount);
    GetBytes(at, s.keyPressed, kKeyCount);
    for (int32_t d = 0; d < kPointerDevices; ++d) s.lastButton[d] = GetInt(at);
    for (int32_t d = 0; d < kPointerDevices; ++d) s.button[d] = GetInt(at);
    GetBytes(at, s.buttonDown, sizeof s.buttonDown);
    GetBytes(at, s.buttonReleased, sizeof s.buttonReleased);
    GetBytes(at, s.buttonPressed, sizeof s.buttonPressed);
    GetBytes(at, s.wheelUp, kPointerDevices);
    GetBytes(at, s.wheelDown, kPointerDevices);
    s.desktopX = GetInt(at);
    s.desktopY = GetInt(at);
    s.overlayX = GetInt(at);
    s.overlayY = GetInt(at);
}

void InputFile_ReadRecord() {
    // feof turns true only after a read has hit the end, so the short read below is still needed;
    // after it, the live state keeps the last full record.
    if (!s_file.file || std::feof(s_file.file)) return;
    uint8_t record[kInputFileRecordSize];
    // A record cut short by the file's end is not played in part.
    if (std::fread(record, 1, sizeof record, s_file.file) == sizeof record) InputFile_DecodeRecord(record);
}

void InputFile_WriteRecord() {
    if (!s_file.file) return;
    uint8_t record[kInputFileRecordSize];
    InputFile_EncodeRecord(record);
    std::fwrite(record, 1, sizeof record, s_file.file);
    std::fflush(s_file.file);
}

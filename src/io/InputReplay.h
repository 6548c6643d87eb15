// Input capture and replay, both inside IOUpdate.
// The input file ("-record f", "-playback f"): the whole live input state as one raw 5,146-byte
// record per step, records back to back; during a file playback no live input reaches the game.
// The input replay (gxc_record_input_playback, gxc_save_input_playback, gxc_input_playback):
// chosen pointer devices and the keyboard into a buffer with the random generator's state, saved
// as a zlib stream in the save area and played back with the generator restored, so a game's
// random numbers repeat. Messages go to the debug console. Main thread only.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int32_t kInputFileRecordSize = 5146;
inline constexpr int32_t kInputReplayVersion = 20817;
// Frame flags: bit 0 pointer device 0, bit 1 all ten devices (wins over bit 0), bit 2 the keyboard.
inline constexpr int32_t kReplayDevice0 = 1;
inline constexpr int32_t kReplayAllDevices = 2;
inline constexpr int32_t kReplayKeyboard = 4;

struct InputReplay {
    std::string name;
    bool hasName = false;  // a missing name is written as the text 0x04
    int32_t recordBuffer = -1;
    int32_t playBuffer = -1;
    int32_t frameCount = 0;
    int32_t frameCountPosition = 0;
    int32_t streamSize = 0;
    int32_t flags = 0;
    int32_t stepCounter = 0;
    bool playing = false;
    bool recording = false;
};
extern InputReplay g_InputReplay;

void InputRecording_Start(InputReplay* r, int32_t flags);
void InputRecording_Save(InputReplay* r, const char* name);
// True when the stream was read and became the playback buffer.
bool InputPlayback_Load(InputReplay* r, const char* name);
// The same for the file's bytes (made with MemAlloc, taken whatever the outcome); `file` names
// them in the messages.
bool InputPlayback_LoadData(InputReplay* r, uint8_t* bytes, uint32_t size, const char* file);
void InputPlayback_Start(InputReplay* r);
void InputRecording_RecordFrame(InputReplay* r);
void InputPlayback_PlayFrame(InputReplay* r);
// Values in one frame of the flags.
int32_t InputReplay_FrameValues(int32_t flags);

// ---- the input file ----
// The command line's choice, before IO_Init; with both flags playback wins.
void IO_SetInputFile(bool record, bool playback, const char* name);
// IO_Init: opens the named file ("rb" for playback, "w+b" for recording, unbuffered).
void InputFile_Open();
void InputFile_Close();
bool InputFile_Playing();   // the playback flag, whether or not the file opened
bool InputFile_Recording();
// One record from the file into the live state, when the file is open and not at its end.
void InputFile_ReadRecord();
// One record of the live state to the file, flushed.
void InputFile_WriteRecord();
// The record of the live state, as written to the file (kInputFileRecordSize bytes).
void InputFile_EncodeRecord(uint8_t* out);
void InputFile_DecodeRecord(const uint8_t* in);

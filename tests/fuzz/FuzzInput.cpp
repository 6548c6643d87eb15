// Recorded input from outside: the first byte picks the form. Even: the -playback file, read as
// whole raw records into the live state; each record read must write back as a record that reads
// to the same state, and every query a game makes of that state (keys, buttons, wheels and the
// keyboard string of every device) stays inside it. Odd: an input replay stream (the zlib file a
// game saved with gxc_save_input_playback), loaded and played frame by frame to its end; a
// damaged stream is refused or ends its playback, never read past.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ds/Buffer_Table.h"
#include "ds/DS_Locked.h"
#include "io/IO_Main.h"
#include "io/InputReplay.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "services/AsyncQueue.h"

namespace {

// Takes every posted event off the request list (the playback's end posts one).
void DrainEvents() {
    while (HTTP_REQ_CONTEXT* r = g_pHttpHead) {
        AsyncRequest_Unlink(r);
        if (r->m_pCleanup) r->m_pCleanup(r);
        delete r;
    }
}

// Every query the scripts have of the state, over every key, button and device and just past them.
int64_t QueryAll() {
    int64_t sum = int64_t(std::strlen(IO_GetKeyboardString()));
    for (int64_t v : {IO_GetKey(), IO_GetLastKey(), IO_GetLastChar()}) sum += v;
    for (int32_t k = -1; k <= kKeyCount; ++k)
        for (int64_t v : {IO_KeyDown(k), IO_KeyPressed(k), IO_KeyReleased(k)}) sum += v;
    for (int32_t d = -1; d <= kPointerDevices; ++d) {
        for (int64_t v : {IO_GetMouseButton(d), IO_GetMouseLastButton(d), IO_WheelUp(d), IO_WheelDown(d),
                          IO_GetRawMouseX(d), IO_GetRawMouseY(d)})
            sum += v;
        for (int32_t b = -2; b <= kMouseButtons + 1; ++b)
            for (int64_t v : {IO_ButtonDown(b, d), IO_ButtonPressed(b, d), IO_ButtonReleased(b, d)}) sum += v;
    }
    return sum;
}

void FileRecords(const uint8_t* data, size_t size) {
    std::vector<uint8_t> record(kInputFileRecordSize, 0);
    for (size_t at = 0; at == 0 || at + kInputFileRecordSize <= size; at += kInputFileRecordSize) {
        std::memset(record.data(), 0, record.size());
        std::memcpy(record.data(), data + at, std::min<size_t>(size - at, record.size()));
        InputFile_DecodeRecord(record.data());
        QueryAll();
        std::vector<uint8_t> once(kInputFileRecordSize), again(kInputFileRecordSize);
        InputFile_EncodeRecord(once.data());
        InputFile_DecodeRecord(once.data());
        InputFile_EncodeRecord(again.data());
        if (once != again) std::abort();  // a record read in does not write back to itself
    }
}

void ReplayStream(const uint8_t* data, size_t size) {
    InputReplay replay;
    auto* bytes = static_cast<uint8_t*>(MemAlloc(size ? size : 1, __FILE__, __LINE__, false));
    if (size) std::memcpy(bytes, data, size);
    if (InputPlayback_LoadData(&replay, bytes, uint32_t(size), "fuzz")) {
        InputPlayback_Start(&replay);
        // A frame of values takes at least one word, so such a stream of n bytes ends within
        // n / 4 frames; frames without values (flags 0) never reach the end and are played a few times.
        const bool empty = InputReplay_FrameValues(replay.flags) == 0;
        for (size_t frame = 0; replay.playing && !(empty && frame == 4); ++frame) {
            if (frame > size / 4 + 1) std::abort();  // the playback did not end at the stream's end
            InputPlayback_PlayFrame(&replay);
            QueryAll();
        }
    }
    if (replay.playBuffer != -1) DeleteBuffer(replay.playBuffer);
    DrainEvents();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static DummyConsole quiet;
    g_DebugConsole = &quiet;
    if (size < 1) return 0;
    std::memset(&g_InputState, 0, sizeof g_InputState);
    if (data[0] & 1) ReplayStream(data + 1, size - 1);
    else FileRecords(data + 1, size - 1);
    return 0;
}

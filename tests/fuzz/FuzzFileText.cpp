// Files games read through file handles (file_text_* and file_bin_*): the bytes of the file after
// a flags byte (bit 0: opened as text). The file is read to its end as a game reads a text of
// numbers: a real where one stands, else a byte, with the line-end and end tests between, and a
// seek back now and then. A read never moves before the position nor uses more bytes than remain,
// and the walk ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/Console.h"
#include "services/FileHandle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static DummyConsole quiet;
    g_DebugConsole = &quiet;
    if (size < 1) return 0;
    FileHandle* handle = OpenFileHandleOnBytes(data + 1, size - 1, data[0] & 1);
    if (!handle) return 0;
    const int32_t length = FileHandleSize(handle);
    int64_t steps = 0;
    bool seeked = false;
    while (!FileHandleAtEnd(handle)) {
        if (++steps > 2 * int64_t(length) + 4) std::abort();  // the walk does not end
        const int32_t before = FileHandleTell(handle);
        FileHandleAtLineEnd(handle);
        double value = 0;
        const int32_t used = FileHandleReadReal(handle, &value);
        const int32_t after = FileHandleTell(handle);
        if (used < 0 || after < before || after > length || (used > 0 && after - used < before)) std::abort();
        if (used == 0) FileHandleGetByte(handle);
        // Once, half way, back to a third of the file.
        if (!seeked && FileHandleTell(handle) > length / 2) {
            seeked = true;
            FileHandleSeek(handle, length / 3, 0);
        }
    }
    uint8_t tail[8];
    if (FileHandleRead(tail, 1, int32_t(sizeof tail), handle) != 0) std::abort();  // nothing past the end
    if (FileHandleGetByte(handle) != 0xFF) std::abort();
    CloseFileHandle(handle);
    return 0;
}

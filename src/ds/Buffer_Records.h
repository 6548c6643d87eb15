// Record helpers for engine writers and readers of saved-game sections: each value is written
// from a number and converted by the buffer, and read back through the argument readers. The
// first failure sticks: later calls do nothing and `ok` stays false, so a section is written or
// read with one check at its end.
#pragma once

#include <cstdint>

#include "ds/Buffer.h"

struct BufferRecordWriter {
    explicit BufferRecordWriter(IBuffer* b) : buffer(b), ok(b != nullptr) {}
    void Number(int32_t type, double value);
    void S16(int32_t n) { Number(BUFFER_S16, double(n)); }
    void S32(int32_t n) { Number(BUFFER_S32, double(n)); }
    void U32(uint32_t n) { Number(BUFFER_U32, double(n)); }
    void F32(float f) { Number(BUFFER_F32, double(f)); }
    void F64(double d) { Number(BUFFER_F64, d); }
    void Bool(bool b) { Number(BUFFER_S32, b ? 1.0 : 0.0); }
    // A missing text is written as the one-character text 0x04.
    void String(const char* text);

    IBuffer* buffer;
    bool ok;
};

struct BufferRecordReader {
    explicit BufferRecordReader(IBuffer* b);
    ~BufferRecordReader();
    BufferRecordReader(const BufferRecordReader&) = delete;
    BufferRecordReader& operator=(const BufferRecordReader&) = delete;
    int32_t S16();
    int32_t S32();
    uint32_t U32();
    float F32();
    double F64();
    bool Bool();  // an s32, true when non-zero
    // A new MemAlloc'd text the caller frees; null (and `ok` false) when the read failed.
    char* String();
    // Bytes written after the position (for sanity bounds on counts).
    int32_t Remaining() const { return buffer ? buffer->Remaining() : 0; }
    // Marks the record damaged.
    void Fail() { ok = false; }

    IBuffer* buffer;
    bool ok;

private:
    bool Get(int32_t type);
    RValue m_scratch{};  // the real 0
};

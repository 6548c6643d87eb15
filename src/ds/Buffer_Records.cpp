// The record helpers: numbers through typed writes, values back through the argument readers.
// A text that ran into the end of the buffer lost its terminator, so the record was cut.
#include "ds/Buffer_Records.h"

#include "platform/MemoryManager.h"
#include "vm/Code_Convert.h"

void BufferRecordWriter::Number(int32_t type, double value) {
    if (!ok) return;
    RValue v{};
    v.val = value;
    ok = buffer->Write(type, &v) == kBufferDone;
}

void BufferRecordWriter::String(const char* text) {
    if (ok) ok = buffer->WriteString(text) == kBufferDone;
}

BufferRecordReader::BufferRecordReader(IBuffer* b) : buffer(b), ok(b != nullptr) {}

BufferRecordReader::~BufferRecordReader() { RValue_Free(&m_scratch); }

bool BufferRecordReader::Get(int32_t type) {
    if (!ok) return false;
    ok = buffer->Read(type, &m_scratch) == kBufferDone;
    return ok;
}

int32_t BufferRecordReader::S16() { return Get(BUFFER_S16) ? ArgAsInt32(&m_scratch, 0) : 0; }
int32_t BufferRecordReader::S32() { return Get(BUFFER_S32) ? ArgAsInt32(&m_scratch, 0) : 0; }
uint32_t BufferRecordReader::U32() { return Get(BUFFER_U32) ? ArgAsUInt32(&m_scratch, 0) : 0; }
float BufferRecordReader::F32() { return Get(BUFFER_F32) ? ArgAsFloat(&m_scratch, 0) : 0.0f; }
double BufferRecordReader::F64() { return Get(BUFFER_F64) ? ArgAsReal(&m_scratch, 0) : 0.0; }
bool BufferRecordReader::Bool() { return Get(BUFFER_S32) && ArgAsBool(&m_scratch, 0); }

char* BufferRecordReader::String() {
    if (!ok) return nullptr;
    char* text = buffer->ReadString();
    // A text that ran into the end of the buffer lost its terminator: the record was cut.
    if (text && buffer->Position() > buffer->Size()) {
        MemFree(text);
        text = nullptr;
    }
    if (!text) ok = false;
    return text;
}

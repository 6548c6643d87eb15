// CStream: a growable in-memory byte stream with one position, for little-endian records,
// hexadecimal text and zlib-compressed blocks. The size is the buffer's length, not a used
// length: a stream being written grows in steps (its position marks the end of the data), a
// stream being read treats the whole size as readable. Reads never fail: at the end, or with too
// few bytes left for a whole value, they answer 0 / false / null and do not move. A borrowed
// stream points into another stream's buffer and never frees or resizes it.
#pragma once

#include <cstdint>

class CStream {
public:
    explicit CStream(int64_t initialSize = 0);
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    // Wraps a buffer the caller keeps owning (the stream will not free it); position 0.
    void SetBuffer(void* buffer, int64_t size);
    uint8_t* GetBuffer() const { return m_buffer; }
    int64_t GetPosition() const { return m_position; }
    int64_t GetSize() const { return m_size; }
    bool IsBorrowed() const { return m_borrowed; }
    // Positions below 0 are taken as 0; beyond the size is allowed (a write there grows).
    void SetPosition(int64_t position);
    // origin 0: offset from the start, 1: from the position, 2: from the size. Returns the new
    // position. An unknown origin leaves the position as it is.
    int64_t Seek(int64_t offset, int origin);

    // Copies min(n, bytes left) bytes and advances; returns the count.
    int64_t Read(void* destination, int64_t n);
    int64_t ReadData(void* destination, int64_t n) { return Read(destination, n); }
    int32_t ReadInteger();
    int64_t ReadInt64();
    double ReadReal();
    bool ReadBoolean();
    // A length-prefixed text as a new terminated MemAlloc block (MemFree it); null for length 0.
    // A stored length below 0 or beyond the bytes left ends the stream and gives null.
    void ReadString(char** out);
    char* ReadStringCopy();
    // A length-prefixed piece as a new stream at position 0; a stored length of 0 means the
    // whole of this stream from its start.
    CStream* ReadSubStream();
    // Takes n bytes of source (0: source's whole buffer). With borrow (and n not 0) this stream
    // becomes a view into source's buffer; otherwise the bytes are written at this position.
    void ReadFromStream(CStream* source, int64_t n, bool borrow);

    // Appends n bytes at the position, growing as needed; returns n, or 0 when nothing was
    // written (null source, n below 1, growth failed).
    int64_t Write(const void* source, int64_t n);
    int64_t WriteData(const void* source, int64_t n) { return Write(source, n); }
    int64_t WriteInteger(int32_t value) { return Write(&value, 4); }
    int64_t WriteInt64(int64_t value) { return Write(&value, 8); }
    int64_t WriteReal(double value) { return Write(&value, 8); }
    int64_t WriteBoolean(bool value) { return WriteInteger(value ? 1 : 0); }
    // A null text writes length 0.
    void WriteString(const char* text);
    // Writes an int32 length and a zlib stream of source's whole buffer; source's position is
    // kept.
    void WriteCompressedStream(CStream* source);

    // Upper-case hexadecimal of the bytes before the position, as a new MemAlloc text; null when
    // the position is 0.
    void ToHex(char** out) const;
    // Replaces the contents with the leading run of hexadecimal pairs; position 0. An empty or
    // null text changes nothing.
    void FromHex(const char* text);
    // Replaces the contents with a file's bytes after headerLength bytes (save area first, then
    // bundle area). A missing file, or one shorter than its header, leaves the stream empty.
    // The position is left as it was.
    void LoadFromFile(const char* path, int64_t headerLength);

private:
    friend CStream* ZDecompressStream(CStream* source);
    bool Reserve(int64_t n);
    void ReleaseBuffer();
    void CopyFrom(CStream* source, int64_t n);
    int64_t Remaining() const { return m_position < m_size ? m_size - m_position : 0; }
    void End() {
        if (m_position < m_size) m_position = m_size;
    }

    bool m_borrowed = false;
    int64_t m_size = 0;
    int64_t m_position = 0;
    uint8_t* m_buffer = nullptr;
};

// Reads a compressed block (int32 length, zlib stream) at source's position and answers a new
// stream at position 0 whose size is exactly the inflated bytes, or null when the data is not a
// whole zlib stream.
CStream* ZDecompressStream(CStream* source);

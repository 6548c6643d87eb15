// A fixed-capacity byte ring for one writer thread and one reader thread. One byte always stays
// free so that full and empty differ. Each transfer locks twice: once to size it and once to
// copy and move its own position; a concurrent peer can only enlarge what is available.
#pragma once

#include <cstdint>

class Mutex;

class RingBuffer {
public:
    explicit RingBuffer(uint64_t capacity);
    ~RingBuffer();
    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

    uint64_t Available();
    uint32_t Read(void* destination, uint32_t n);
    uint32_t Write(const void* source, uint32_t n);
    // As Write, but only whole units of `unit` bytes go in: a full ring never takes part of one,
    // so what the reader takes stays cut at unit boundaries.
    uint32_t WriteWhole(const void* source, uint32_t n, uint32_t unit);

private:
    uint64_t AvailableLocked() const;
    uint64_t FreeSpaceLocked() const;

    Mutex* m_mutex;
    uint8_t* m_buffer;
    uint64_t m_capacity;
    uint32_t m_read = 0;
    uint32_t m_write = 0;
};

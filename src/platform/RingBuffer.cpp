/*
 * Passes bytes between threads through a circular buffer whose two positions are guarded by one
 * mutex. Writing copies into the free space and advances m_write; reading copies out and advances
 * m_read. Neither waits for room or data: both move what they can and return the count, so callers
 * must handle a short or zero transfer.
 */
#include "platform/RingBuffer.h"

#include <algorithm>
#include <cstring>

#include "platform/MemoryManager.h"
#include "platform/Thread.h"

RingBuffer::RingBuffer(uint64_t capacity)
    : m_mutex(new Mutex("KQRingBufferMutex")),
      m_buffer(static_cast<uint8_t*>(MemAlloc(capacity, MEM_SITE, true))),
      m_capacity(capacity) {}

RingBuffer::~RingBuffer() {
    MemFree(m_buffer);
    delete m_mutex;
}

uint64_t RingBuffer::AvailableLocked() const {
    if (m_capacity == 0) return 0;
    // Adding the capacity first keeps the unsigned difference from wrapping: with capacity 8,
    // write 2 and read 6, 4 bytes are available and 3 free.
    return (m_capacity + m_write - m_read) % m_capacity;
}

uint64_t RingBuffer::FreeSpaceLocked() const {
    if (m_capacity == 0) return 0;
    return (m_capacity + m_read - m_write - 1) % m_capacity;
}

uint64_t RingBuffer::Available() {
    MutexLock guard(*m_mutex);
    return AvailableLocked();
}

uint32_t RingBuffer::Read(void* destination, uint32_t n) {
    uint64_t available;
    {
        MutexLock guard(*m_mutex);
        available = AvailableLocked();
    }
    MutexLock guard(*m_mutex);
    uint32_t count = uint32_t(std::min<uint64_t>(available, n));
    if (count == 0) return 0;
    auto* out = static_cast<uint8_t*>(destination);
    // The copy splits at the buffer's end: reading 4 bytes from position 6 of 8 takes 2 there and
    // 2 from the start.
    uint64_t first = std::min<uint64_t>(count, m_capacity - m_read);
    std::memcpy(out, m_buffer + m_read, first);
    std::memcpy(out + first, m_buffer, count - first);
    m_read = uint32_t((m_read + count) % m_capacity);
    return count;
}

uint32_t RingBuffer::Write(const void* source, uint32_t n) { return WriteWhole(source, n, 1); }

uint32_t RingBuffer::WriteWhole(const void* source, uint32_t n, uint32_t unit) {
    uint64_t space;
    {
        MutexLock guard(*m_mutex);
        space = FreeSpaceLocked();
    }
    MutexLock guard(*m_mutex);
    uint32_t count = uint32_t(std::min<uint64_t>(space, n));
    // Rounds down after clamping: 7 free bytes with unit 4 accept 4.
    if (unit > 1) count -= count % unit;
    if (count == 0) return 0;
    auto* in = static_cast<const uint8_t*>(source);
    uint64_t first = std::min<uint64_t>(count, m_capacity - m_write);
    std::memcpy(m_buffer + m_write, in, first);
    std::memcpy(m_buffer, in + first, count - first);
    m_write = uint32_t((m_write + count) % m_capacity);
    return count;
}

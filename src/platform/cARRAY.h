// Growable arrays {32-bit length, items} that differ in what SetLength(0) does with the items:
// cARRAY_CLASS deletes them, cARRAY_CLASS_NO_DELETE leaves them to their owner, cARRAY_MEMORY
// frees only those the memory manager owns (texts inside the loaded game data stay), and
// cARRAY_STRUCTURE holds plain records by value. Any other length reallocates: new entries are
// zero, entries cut off are dropped untouched. Setting the current length does nothing, a
// negative length counts as 0. cARRAY_SLOTS is the slot list that reuses its first null entry.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/MemoryManager.h"

namespace carray_detail {

// Reallocates to newCount elements, zeroing those beyond oldCount; null (old array kept) when
// memory ran out. One untyped body serves every instantiation.
inline void* Resize(void* items, uint32_t oldCount, uint32_t newCount, size_t elementSize) {
    auto* fresh = static_cast<uint8_t*>(MemRealloc(items, uint64_t(newCount) * elementSize, MEM_SITE));
    if (fresh && newCount > oldCount) {
        std::memset(fresh + size_t(oldCount) * elementSize, 0, size_t(newCount - oldCount) * elementSize);
    }
    return fresh;
}

enum class Release { Delete, None, Managed };

}  // namespace carray_detail

// An array of item pointers; the release kind says what SetLength(0) does with the items.
template <typename T, carray_detail::Release Kind>
class cARRAY_POINTERS {
public:
    cARRAY_POINTERS() = default;
    ~cARRAY_POINTERS() { SetLength(0); }
    cARRAY_POINTERS(const cARRAY_POINTERS&) = delete;
    cARRAY_POINTERS& operator=(const cARRAY_POINTERS&) = delete;

    // False when memory ran out; the array is unchanged then.
    bool SetLength(int32_t n) {
        if (n < 0) n = 0;
        if (n == m_length) return true;
        if (n == 0) {
            ReleaseItems();
            MemFree(m_items);
            m_items = nullptr;
            m_length = 0;
            return true;
        }
        void* fresh = carray_detail::Resize(m_items, uint32_t(m_length), uint32_t(n), sizeof(T*));
        if (!fresh) return false;
        m_items = static_cast<T**>(fresh);
        m_length = n;
        return true;
    }

    int32_t Length() const { return m_length; }
    T** Items() const { return m_items; }
    T*& operator[](int32_t i) { return m_items[i]; }
    T* operator[](int32_t i) const { return m_items[i]; }
    // Null outside the array.
    T* Get(int32_t i) const { return (i >= 0 && i < m_length) ? m_items[i] : nullptr; }
    // False outside the array; the old item is not released.
    bool Set(int32_t i, T* item) {
        if (i < 0 || i >= m_length) return false;
        m_items[i] = item;
        return true;
    }

private:
    void ReleaseItems() {
        if constexpr (Kind == carray_detail::Release::Delete) {
            for (int32_t i = 0; i < m_length; ++i) delete m_items[i];
        } else if constexpr (Kind == carray_detail::Release::Managed) {
            for (int32_t i = 0; i < m_length; ++i) {
                if (MemIsManagedBlock(m_items[i])) MemFree(m_items[i]);
            }
        }
    }

    int32_t m_length = 0;
    T** m_items = nullptr;
};

template <typename T>
using cARRAY_CLASS = cARRAY_POINTERS<T, carray_detail::Release::Delete>;
template <typename T>
using cARRAY_CLASS_NO_DELETE = cARRAY_POINTERS<T, carray_detail::Release::None>;
template <typename T = char>
using cARRAY_MEMORY = cARRAY_POINTERS<T, carray_detail::Release::Managed>;

// An array of plain records held by value.
template <typename T>
class cARRAY_STRUCTURE {
    static_assert(std::is_trivially_copyable_v<T>, "records are moved and zero-filled as raw memory");

public:
    cARRAY_STRUCTURE() = default;
    ~cARRAY_STRUCTURE() { MemFree(m_items); }
    cARRAY_STRUCTURE(const cARRAY_STRUCTURE&) = delete;
    cARRAY_STRUCTURE& operator=(const cARRAY_STRUCTURE&) = delete;

    // False when memory ran out; the array is unchanged then.
    bool SetLength(int32_t n) {
        if (n < 0) n = 0;
        if (n == m_length) return true;
        if (n == 0) {
            MemFree(m_items);
            m_items = nullptr;
            m_length = 0;
            return true;
        }
        void* fresh = carray_detail::Resize(m_items, uint32_t(m_length), uint32_t(n), sizeof(T));
        if (!fresh) return false;
        m_items = static_cast<T*>(fresh);
        m_length = n;
        return true;
    }

    int32_t Length() const { return m_length; }
    T* Items() const { return m_items; }
    T& operator[](int32_t i) { return m_items[i]; }
    const T& operator[](int32_t i) const { return m_items[i]; }

private:
    int32_t m_length = 0;
    T* m_items = nullptr;
};

// A slot list of item pointers: Add fills the first null entry below the count or appends,
// growing the capacity by the step. Removing an entry nulls it for reuse. The list does not own
// its items.
template <typename T>
class cARRAY_SLOTS {
public:
    explicit cARRAY_SLOTS(int32_t capacity = 8, int32_t step = 8)
        : m_capacity(capacity > 0 ? capacity : 0), m_step(step > 0 ? step : 0) {
        if (m_capacity) {
            m_items = MemAllocTyped<T*>(size_t(m_capacity));
            if (!m_items) m_capacity = 0;
        }
    }
    ~cARRAY_SLOTS() { MemFree(m_items); }
    cARRAY_SLOTS(const cARRAY_SLOTS&) = delete;
    cARRAY_SLOTS& operator=(const cARRAY_SLOTS&) = delete;

    // The item's index, or -1 when the list is full and cannot grow (step 0 or no memory).
    int32_t Add(T* item) {
        for (int32_t i = 0; i < m_count; ++i) {
            if (!m_items[i]) {
                m_items[i] = item;
                return i;
            }
        }
        if (m_count == m_capacity) {
            if (m_step == 0 || m_capacity > INT32_MAX - m_step) return -1;
            int32_t capacity = m_capacity + m_step;
            void* fresh =
                carray_detail::Resize(m_items, uint32_t(m_capacity), uint32_t(capacity), sizeof(T*));
            if (!fresh) return -1;
            m_items = static_cast<T**>(fresh);
            m_capacity = capacity;
        }
        m_items[m_count] = item;
        return m_count++;
    }
    // Nulls the entry and returns what it held (null outside the list).
    T* Remove(int32_t i) {
        if (i < 0 || i >= m_count) return nullptr;
        T* item = m_items[i];
        m_items[i] = nullptr;
        return item;
    }
    T* Get(int32_t i) const { return (i >= 0 && i < m_count) ? m_items[i] : nullptr; }

    int32_t Count() const { return m_count; }
    int32_t Capacity() const { return m_capacity; }
    int32_t Step() const { return m_step; }

private:
    int32_t m_capacity;
    int32_t m_count = 0;
    int32_t m_step;
    T** m_items = nullptr;
};

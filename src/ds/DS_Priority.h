// CDS_Priority: values with priorities, taken out by lowest or highest priority. Two parallel
// arrays in insertion order (no heap): every operation is a linear scan by ValueCompare, and a
// deletion moves the last entry into the freed place. Among equal priorities the lowest position
// wins. Main thread only.
#pragma once

#include <cstdint>

#include "ds/DS_Storage.h"

class CDS_Priority {
public:
    CDS_Priority() = default;
    virtual ~CDS_Priority();
    CDS_Priority(const CDS_Priority&) = delete;
    CDS_Priority& operator=(const CDS_Priority&) = delete;

    void Add(const RValue* value, const RValue* priority);
    void ChangePriority(const RValue* value, const RValue* priority);
    void DeleteValue(const RValue* value);
    RValue* FindPriority(const RValue* value);
    RValue* FindMin() { return m_count > 0 ? &m_values[Extreme(-1)] : nullptr; }
    RValue* FindMax() { return m_count > 0 ? &m_values[Extreme(1)] : nullptr; }
    // The out value becomes the real 0, then (when not empty) a copy of the value taken out.
    void DeleteMin(RValue* out) { DeleteExtreme(out, -1); }
    void DeleteMax(RValue* out) { DeleteExtreme(out, 1); }
    void Clear();
    void Assign(const CDS_Priority* source);
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    void MarkValues() const;

    int32_t m_count = 0;
    int32_t m_valueSlots = 0;
    RValue* m_values = nullptr;
    int32_t m_prioritySlots = 0;
    RValue* m_priorities = nullptr;
    DS_GCProxy* m_proxy = nullptr;

private:
    int32_t Find(const RValue* value) const;
    // Position of the highest (direction 1) or lowest (-1) priority; the first of equals.
    int32_t Extreme(int32_t direction) const;
    void RemoveAt(int32_t i);
    void DeleteExtreme(RValue* out, int32_t direction);
};

#include "ds/DS_Text.h"

#include <cstring>
#include <vector>

#include "ds/DS_Grid.h"
#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "ds/DS_Priority.h"
#include "ds/DS_Queue.h"
#include "ds/DS_Stack.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/Stream.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Errors.h"

namespace {

enum FamilyId : int32_t { kIdStack = 1, kIdQueue = 2, kIdList = 3, kIdMap = 4, kIdPriority = 5, kIdGrid = 6 };

// ---- writing ----

// False (after the runtime error) at an array nested deeper than the readers take, or a cycle of
// arrays: a text its own reader refuses, or one with a level left out, is never made.
bool WriteValueAt(CStream* s, const RValue* v, int32_t depth) {
    const uint32_t kind = v->kind & kKindMask;
    if (kind == VALUE_ARRAY && depth >= kDsMaxArrayDepth) {
        RaiseRuntimeError("Unable to write arrays nested more than %d deep", kDsMaxArrayDepth);
        return false;
    }
    s->WriteInteger(int32_t(kind));
    switch (kind) {
        case VALUE_REAL:
        case VALUE_BOOL: s->WriteReal(v->val); return true;
        case VALUE_STRING: {
            const char* text = v->pRefString ? v->pRefString->Text() : nullptr;
            const size_t n = text ? std::strlen(text) : 0;
            s->WriteInteger(int32_t(n));
            if (n) s->Write(text, int64_t(n));
            return true;
        }
        case VALUE_ARRAY: {
            const RefDynamicArrayOfRValue* a = v->pRefArray;
            const int32_t n = a ? a->m_length : 0;
            s->WriteInteger(n);
            for (int32_t i = 0; i < n; ++i)
                if (!WriteValueAt(s, &a->m_items[i], depth + 1)) return false;
            return true;
        }
        case VALUE_PTR:
        case VALUE_INT64: s->WriteInt64(v->v64); return true;
        case VALUE_UNDEFINED: return true;
        case VALUE_INT32: s->WriteInteger(v->v32); return true;
        default:
            if (g_DebugConsole) g_DebugConsole->Output("Attempting to WriteValue for unsupported type %d\n", int32_t(v->kind));
            return true;
    }
}

// The stream of one container text; freed however the write ends (a runtime error may unwind it).
struct TextWriter {
    CStream s{0};
    bool ok = true;
    explicit TextWriter(int32_t id) { s.WriteInteger(id); }
    void Int(int32_t n) { s.WriteInteger(n); }
    void Value(const RValue* v) {
        if (ok) ok = WriteValueAt(&s, v, 0);
    }
    // The text, or null when a value could not be written.
    char* Finish() {
        if (!ok) return nullptr;
        char* text = nullptr;
        s.ToHex(&text);
        return text;
    }
};

// ---- reading ----

inline void SetPlain(RValue* v, uint32_t kind, int64_t bits) {
    v->v64 = bits;
    v->flags = 0;
    v->kind = kind;
}

// A whole text parsed into values before any container sees them. Values are owned here until
// a commit takes them (Take); arrays among them stay collector roots while they are held.
class TextReader {
public:
    explicit TextReader(const char* text) { m_stream.FromHex(text); }
    ~TextReader() {
        for (RValue& v : m_values) RValue_Free(&v);
        if (m_roots) GCPopRoots(m_roots);
    }
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;

    // Reads the id; true when it is one of the family's three, and sets the layout.
    bool Header(int32_t family, bool legacy) {
        // Any int32 may stand there: the difference is taken wide, so the lowest ids cannot wrap.
        const int64_t last = int64_t(Int()) - int64_t(family) * 100;
        if (last < 1 || last > 3) return false;
        m_layout = legacy ? kDsLayoutLegacy : int32_t(last);
        return true;
    }
    int32_t Int() { return m_stream.ReadInteger(); }
    // A count of records that the rest of the text could hold (each at least 4 bytes), as a
    // non-negative number; a larger count marks the text bad.
    int32_t Count(int64_t recordsPer = 1) {
        const int32_t n = Int();
        if (n <= 0) return 0;
        if (int64_t(n) * recordsPer > Left() / 4) m_bad = true;
        return m_bad ? 0 : n;
    }
    bool CheckCells(int64_t cells) {
        if (cells > Left() / 4) m_bad = true;
        return !m_bad;
    }
    int64_t Left() const {
        const int64_t left = m_stream.GetSize() - m_stream.GetPosition();
        return left > 0 ? left : 0;
    }
    bool Bad() const { return m_bad; }

    // Reads n records into the held values; false when the text turned out bad.
    bool Records(int64_t n) {
        m_values.reserve(m_values.size() + size_t(n));
        for (int64_t i = 0; i < n && !m_bad; ++i) {
            m_values.push_back({{0}, 0, VALUE_UNDEFINED});
            RValue* v = &m_values.back();
            Value(v, m_layout, 0);
            if (v->kind == VALUE_ARRAY) {
                GCPushRoot(v->pRefArray);
                ++m_roots;
            }
        }
        return !m_bad;
    }
    size_t Held() const { return m_values.size(); }
    // Stores held value i through the store rule of the container and gives it up.
    template <typename Store>
    void Take(size_t i, Store&& store) {
        store(&m_values[i]);
        RValue_Free(&m_values[i]);
        m_values[i].kind = VALUE_UNDEFINED;
    }

private:
    void String(RValue* v) {
        int32_t n = Int();
        if (n < 0) n = 0;
        const int64_t take = n < Left() ? n : Left();
        const char* bytes = reinterpret_cast<const char*>(m_stream.GetBuffer()) + m_stream.GetPosition();
        // The text ends at its first zero byte.
        const size_t used = take > 0 ? strnlen(bytes, size_t(take)) : 0;
        SetPlain(v, VALUE_STRING, 0);
        v->pRefString = RefString_CreateLen(used ? bytes : "", int32_t(used));
        m_stream.SetPosition(m_stream.GetPosition() + take);
    }

    // A new script array of n items read by `item`; it is a collector root while it fills.
    template <typename Item>
    void Array(RValue* v, int32_t n, Item&& item) {
        RefDynamicArrayOfRValue* a = NewArrayObject();
        SetPlain(v, VALUE_ARRAY, 0);
        v->pRefArray = a;
        GCPushRoot(a);
        a->SetLength(n);
        for (int32_t i = 0; i < n && !m_bad; ++i) item(&a->m_items[i]);
        GCPopOneRoot();
    }

    // An array record at `depth`: the writer writes arrays only above kDsMaxArrayDepth levels, so
    // one at that depth or deeper (even an empty one) marks the text bad; a text the reader takes
    // always writes back.
    bool ArrayFits(int32_t depth) {
        if (depth >= kDsMaxArrayDepth) m_bad = true;
        return !m_bad;
    }

    // n rows of {m, m items}: an array of row arrays, each a level below the array.
    void Rows(RValue* v, int32_t n, int32_t layout, int32_t depth) {
        Array(v, n, [&](RValue* row) {
            if (!ArrayFits(depth + 1)) return;
            const int32_t m = Count();
            Array(row, m, [&](RValue* item) { Value(item, layout, depth + 2); });
        });
    }

    void Value(RValue* v, int32_t layout, int32_t depth) {
        RValue_Free(v);
        SetPlain(v, VALUE_UNDEFINED, 0);
        if (depth > kDsMaxArrayDepth) {
            m_bad = true;
            return;
        }
        if (layout == kDsLayoutLegacy) {
            Int();
            m_stream.ReadReal();
            String(v);
            return;
        }
        const uint32_t kind = uint32_t(Int());
        if (layout == kDsLayoutEarly) {
            switch (kind) {
                case VALUE_REAL: SetPlain(v, VALUE_REAL, 0), v->val = m_stream.ReadReal(); return;
                case VALUE_STRING: String(v); return;
                case VALUE_ARRAY:
                    if (ArrayFits(depth)) Rows(v, Count(), layout, depth);
                    return;
                // Kinds without a payload here that are whole with a zero one; a kind that
                // would hold a reference stays undefined.
                case VALUE_INT32:
                case VALUE_INT64:
                case VALUE_BOOL: SetPlain(v, kind, 0); return;
                default: return;
            }
        }
        switch (kind) {
            case VALUE_REAL:
            case VALUE_BOOL: SetPlain(v, kind, 0), v->val = m_stream.ReadReal(); return;
            case VALUE_STRING: String(v); return;
            case VALUE_ARRAY: {
                if (!ArrayFits(depth)) return;
                const int32_t n = Count();
                if (layout == kDsLayoutRows && n != 1) {
                    Rows(v, n, layout, depth);
                } else {
                    const int32_t m = layout == kDsLayoutRows ? Count() : n;
                    Array(v, m, [&](RValue* item) { Value(item, layout, depth + 1); });
                }
                return;
            }
            case VALUE_PTR:
            case VALUE_INT64: SetPlain(v, kind, m_stream.ReadInt64()); return;
            case VALUE_UNDEFINED: return;
            case VALUE_INT32: SetPlain(v, VALUE_INT32, 0), v->v32 = Int(); return;
            default:
                if (g_DebugConsole) g_DebugConsole->Output("Attempting to ReadValue for unsupported type %d\n", int32_t(kind));
                return;
        }
    }

    CStream m_stream{0};
    std::vector<RValue> m_values;
    int32_t m_layout = kDsLayoutCurrent;
    int32_t m_roots = 0;
    bool m_bad = false;
};

// Storage of exactly n slots, each the real 0 (null for none).
RValue* FreshSlots(RValue* old, int32_t n) {
    MemFree(old);
    return n > 0 ? MemAllocTyped<RValue>(size_t(n)) : nullptr;
}

// ---- the old map text ----

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// One key or value of the colon form; false for a field outside the form (odd digit count,
// not hexadecimal, a real of more than 16 digits).
bool ColonField(const char*& p, bool isString, RValue* out) {
    const char* start = p;
    while (*p && *p != ':' && *p != ',') ++p;
    const size_t digits = size_t(p - start);
    if (digits % 2) return false;
    if (!isString && digits > 16) return false;
    std::vector<char> bytes(digits / 2 + 1, 0);
    for (size_t i = 0; i < digits / 2; ++i) {
        const int hi = HexDigit(start[2 * i]), lo = HexDigit(start[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[i] = char(hi << 4 | lo);
    }
    if (isString) {
        if (digits / 2 > size_t(INT32_MAX)) return false;
        SetPlain(out, VALUE_STRING, 0);
        out->pRefString = RefString_CreateLen(bytes.data(), int32_t(strnlen(bytes.data(), digits / 2)));
        return true;
    }
    uint64_t bits = 0;
    for (size_t i = 0; i < 8; ++i) bits = bits << 8 | uint8_t(i < digits / 2 ? bytes[i] : 0);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    SetPlain(out, VALUE_REAL, 0);
    out->val = d;
    return true;
}

bool ReadColonForm(CDS_Map* map, const char* p) {
    std::vector<RValue> pairs;
    bool ok = true;
    while (*p && ok) {
        const int flag = *p - '0';
        RValue key = {{0}, 0, VALUE_UNDEFINED}, value = {{0}, 0, VALUE_UNDEFINED};
        ok = flag >= 0 && flag <= 3 && p[1] && (p += 2, ColonField(p, flag & 1, &key));
        ok = ok && *p == ':' && (++p, ColonField(p, flag & 2, &value));
        pairs.push_back(key);
        pairs.push_back(value);
        if (ok && *p) ok = *p++ == ',' && *p;
    }
    if (ok)
        for (size_t i = 0; i < pairs.size(); i += 2) map->AppendUnchecked(&pairs[i], &pairs[i + 1]);
    for (RValue& v : pairs) RValue_Free(&v);
    return ok;
}

}  // namespace

bool WriteValue(CStream* stream, const RValue* value) { return WriteValueAt(stream, value, 0); }

// ---- writers ----

char* DsStack_WriteToString(const CDS_Stack* stack) {
    TextWriter w(103);
    w.Int(stack->m_count);
    for (int32_t i = 0; i < stack->m_count && w.ok; ++i) w.Value(&stack->m_values[i]);
    return w.Finish();
}

char* DsQueue_WriteToString(const CDS_Queue* queue) {
    TextWriter w(203);
    w.Int(queue->m_tail);
    w.Int(queue->m_head);
    w.Int(queue->m_slotCount);
    for (int32_t i = 0; i < queue->m_slotCount && w.ok; ++i) w.Value(&queue->m_values[i]);
    return w.Finish();
}

char* DsList_WriteToString(const CDS_List* list) {
    TextWriter w(303);
    w.Int(list->m_count);
    for (int32_t i = 0; i < list->m_count && w.ok; ++i) w.Value(&list->m_values[i]);
    return w.Finish();
}

char* DsMap_WriteToString(const CDS_Map* map) {
    TextWriter w(403);
    w.Int(map->m_count);
    map->ForEach([&](const CDS_Map::Entry& e) {
        w.Value(&e.key);
        w.Value(&e.value);
    });
    return w.Finish();
}

char* DsPriority_WriteToString(const CDS_Priority* priority) {
    TextWriter w(503);
    w.Int(priority->m_count);
    for (int32_t i = 0; i < priority->m_count && w.ok; ++i) w.Value(&priority->m_priorities[i]);
    for (int32_t i = 0; i < priority->m_count && w.ok; ++i) w.Value(&priority->m_values[i]);
    return w.Finish();
}

char* DsGrid_WriteToString(const CDS_Grid* grid) {
    TextWriter w(603);
    w.Int(grid->m_width);
    w.Int(grid->m_height);
    // A grid without cells has no records, whatever its other dimension: it is not walked.
    if (grid->CellCount() > 0)
        for (int64_t x = 0; x < grid->m_width && w.ok; ++x)
            for (int64_t y = 0; y < grid->m_height && w.ok; ++y) w.Value(grid->Cell(x, y));
    return w.Finish();
}

// ---- readers ----

namespace {
// Stacks and lists: a count, then that many records in slot order; storage of exactly the count.
template <typename T>
bool ReadCounted(T* c, const char* text, bool legacy, int32_t family, int32_t kind) {
    TextReader r(text);
    if (!r.Header(family, legacy)) return false;
    const int32_t n = r.Count();
    if (r.Bad() || !r.Records(n)) return false;
    c->Clear();
    c->m_values = FreshSlots(c->m_values, n);
    c->m_capacity = n;
    for (int32_t i = 0; i < n; ++i) r.Take(size_t(i), [&](RValue* v) { DsStoreInto(c->m_proxy, kind, c, &c->m_values[i], v); });
    c->m_count = n;
    return true;
}
}  // namespace

bool DsStack_ReadFromString(CDS_Stack* stack, const char* text, bool legacy) {
    return ReadCounted(stack, text, legacy, kIdStack, kDsKindStack);
}

bool DsQueue_ReadFromString(CDS_Queue* queue, const char* text, bool legacy) {
    TextReader r(text);
    if (!r.Header(kIdQueue, legacy)) return false;
    const int32_t tail = r.Int(), head = r.Int();
    const int32_t n = r.Count();
    // Head and tail index the storage: outside it, or crossed, they describe no queue.
    if (r.Bad() || head < 0 || head > tail || tail > n || !r.Records(n)) return false;
    queue->Clear();
    queue->m_values = FreshSlots(queue->m_values, n);
    queue->m_slotCount = n;
    for (int32_t i = 0; i < n; ++i)
        r.Take(size_t(i), [&](RValue* v) { DsStoreInto(queue->m_proxy, kDsKindQueue, queue, &queue->m_values[i], v); });
    queue->m_head = head;
    queue->m_tail = tail;
    return true;
}

bool DsList_ReadFromString(CDS_List* list, const char* text, bool legacy) {
    return ReadCounted(list, text, legacy, kIdList, kDsKindList);
}

bool DsPriority_ReadFromString(CDS_Priority* priority, const char* text, bool legacy) {
    TextReader r(text);
    if (!r.Header(kIdPriority, legacy)) return false;
    const int32_t n = r.Count(2);
    if (r.Bad() || !r.Records(int64_t(n) * 2)) return false;
    priority->Clear();
    priority->m_priorities = FreshSlots(priority->m_priorities, n);
    priority->m_values = FreshSlots(priority->m_values, n);
    priority->m_prioritySlots = priority->m_valueSlots = n;
    for (int32_t i = 0; i < n; ++i) {
        r.Take(size_t(i), [&](RValue* v) {
            DsStoreInto(priority->m_proxy, kDsKindPriority, priority, &priority->m_priorities[i], v);
        });
        r.Take(size_t(n) + size_t(i), [&](RValue* v) {
            DsStoreInto(priority->m_proxy, kDsKindPriority, priority, &priority->m_values[i], v);
        });
    }
    priority->m_count = n;
    return true;
}

bool DsGrid_ReadFromString(CDS_Grid* grid, const char* text, bool legacy) {
    TextReader r(text);
    if (!r.Header(kIdGrid, legacy)) return false;
    const int32_t w = r.Int(), h = r.Int();
    // The dimensions are checked against the text before anything is sized or walked: a grid
    // with more cells than the rest of the text could hold records for is refused, and one
    // without cells (a dimension 0 or below) has nothing to walk, however large the other.
    const int64_t cells = w > 0 && h > 0 ? int64_t(w) * h : 0;
    if (!r.CheckCells(cells) || !r.Records(cells)) return false;
    if (!grid->SetSize(w, h)) return false;
    if (cells == 0) return true;
    size_t i = 0;
    for (int64_t x = 0; x < w; ++x)
        for (int64_t y = 0; y < h; ++y) r.Take(i++, [&](RValue* v) { grid->Store(grid->Cell(x, y), v); });
    return true;
}

bool DsMap_ReadFromString(CDS_Map* map, const char* text) {
    map->Clear();
    if (!text || !text[0] || !text[1]) return false;
    if (text[1] == ':') return ReadColonForm(map, text);
    TextReader r(text);
    if (!r.Header(kIdMap, false)) return false;
    const int32_t n = r.Count(2);
    if (r.Bad() || !r.Records(int64_t(n) * 2)) return false;
    // A key already present keeps its first value.
    for (int32_t i = 0; i < n; ++i)
        r.Take(size_t(2 * i), [&](RValue* k) { r.Take(size_t(2 * i + 1), [&](RValue* v) { map->Add(k, v); }); });
    return true;
}

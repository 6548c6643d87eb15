// The direct reader: JSON text straight into script values, no json-c tree in between. It reads
// the common form of JSON (RFC 8259 white space, strict numbers, the usual escapes, valid UTF-8,
// nesting well inside json-c's limit) and builds what the tree conversions would build from the
// same text, member for member and in the same order. Anything else makes it decline: the caller
// parses the text the general way, which accepts json-c's extensions and reports json-c's errors,
// so a text's answer never depends on which path took it.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ds/Json_Convert.h"
#include "runtime/JS_Array.h"
#include "runtime/JS_Builtins.h"
#include "runtime/JS_Object.h"
#include "runtime/PropertyMap.h"
#include "runtime/Object.h"
#include "runtime/RuntimeServices.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Frames.h"

namespace {

// json-c refuses a 33rd level; texts nested near that go the general way.
constexpr int kMaxDepth = 30;
// The longest integer read here: 18 digits always fit 64 bits.
constexpr int kMaxIntegerDigits = 18;
// The members a fresh map holds (kPropertyMapInitialSlots of them, grown at an insert made while
// it holds more than 0.6 of its slots): an object of more gets the listing size at once.
constexpr size_t kFreshMapMembers = size_t(float(kPropertyMapInitialSlots) * 0.6f) + 1;
static_assert(kFreshMapMembers < kPropertyMapListingSlots, "a fresh map is smaller than the listing size");
// Records of up to this many members are checked for a name given twice by comparing every pair.
constexpr size_t kMostMembersCompared = 16;
// The members' list starts with room for this many (24 bytes each: a 384-byte block).
constexpr size_t kMembersReserved = 16;

// Member names met in one text and their variable ids: a direct-mapped table of short names.
class NameIds {
public:
    NameIds() {
        for (Entry& e : m_entries) e.length = 0xFF;
    }
    // The id of the name (`length` bytes with a zero after them), made when new.
    int32_t Id(const char* name, size_t length) {
        if (length >= sizeof(Entry::text)) return VariableIdMake(name);
        uint32_t h = 2166136261u;
        for (size_t i = 0; i < length; ++i) h = (h ^ uint8_t(name[i])) * 16777619u;
        Entry& e = m_entries[(h ^ (h >> 16)) & (kEntries - 1)];
        if (e.length == length && std::memcmp(e.text, name, length) == 0) return e.id;
        const int32_t id = VariableIdMake(name);
        e.length = uint8_t(length);
        std::memcpy(e.text, name, length);
        e.id = id;
        return id;
    }

private:
    struct Entry {
        int32_t id;
        uint8_t length;
        char text[27];
    };
    static constexpr size_t kEntries = 64;
    Entry m_entries[kEntries];
};

// Bytes of a UTF-8 sequence that starts at p (before end), 0 when it is not a valid one.
size_t Utf8Length(const unsigned char* p, const unsigned char* end) {
    const unsigned c = p[0];
    auto cont = [&](size_t i, unsigned lo, unsigned hi) { return p + i < end && p[i] >= lo && p[i] <= hi; };
    if (c >= 0xC2 && c <= 0xDF) return cont(1, 0x80, 0xBF) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        const unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
        return cont(1, lo, hi) && cont(2, 0x80, 0xBF) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
        return cont(1, lo, hi) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

int HexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c |= 0x20;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The marked text of a 64-bit integer ("@i64@" hexadecimal digits "$i64$"), read as the tree's
// strings are read; the text holds no zero byte.
bool MarkedInt64(const char* text, size_t length, int64_t* whole) {
    if (length <= 10 || std::memcmp(text, "@i64@", 5) != 0 || std::memcmp(text + length - 5, "$i64$", 5) != 0)
        return false;
    const std::string copy(text, length);
    unsigned long long bits = 0;
    if (std::sscanf(copy.c_str(), "@i64@%llx", &bits) != 1) return false;
    *whole = int64_t(bits);
    return true;
}

void SetNullPointer(RValue* out) {
    out->ptr = nullptr;
    out->flags = 0;
    out->kind = VALUE_PTR;
}

class Reader {
public:
    Reader(const char* text, size_t length, JsonValueForm form)
        : m_p(reinterpret_cast<const unsigned char*>(text)), m_end(m_p + length), m_form(form) {
        // Room for the members of a few nested records at once: a small document's list then
        // takes one block, not one for each doubling.
        m_members.reserve(kMembersReserved);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader() {
        for (RValue& v : m_items) RValue_Free(&v);
        for (Member& m : m_members) RValue_Free(&m.value);
    }

    bool Document(RValue* out) {
        SkipSpace();
        // json_parse answers a text that is only "null" with its parse error.
        if (m_form == JsonValueForm::Structs && m_end - m_p >= 4 && std::memcmp(m_p, "null", 4) == 0) return false;
        if (!Value(out, 0)) return false;
        SkipSpace();
        return m_p == m_end;
    }

private:
    void SkipSpace() {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t')) ++m_p;
    }
    bool Literal(const char* word, size_t n) {
        if (size_t(m_end - m_p) < n || std::memcmp(m_p, word, n) != 0) return false;
        m_p += n;
        return true;
    }

    // `out` holds nothing that needs releasing when called; on false it may hold a value the
    // caller releases.
    bool Value(RValue* out, int depth) {
        if (m_p == m_end) return false;
        switch (*m_p) {
            case '{': return Object(out, depth + 1);
            case '[': return Array(out, depth + 1);
            case '"': return StringValue(out);
            case 't':
                if (!Literal("true", 4)) return false;
                out->val = 1.0, out->flags = 0, out->kind = VALUE_REAL;
                return true;
            case 'f':
                if (!Literal("false", 5)) return false;
                out->val = 0.0, out->flags = 0, out->kind = VALUE_REAL;
                return true;
            case 'n':
                if (!Literal("null", 4)) return false;
                SetNullPointer(out);
                return true;
            default: return Number(out);
        }
    }

    bool Number(RValue* out) {
        const unsigned char* start = m_p;
        const bool negative = *m_p == '-';
        if (negative) ++m_p;
        if (m_p == m_end || !IsDigit(*m_p)) return false;
        uint64_t whole = 0;
        const unsigned char* digits = m_p;
        if (*m_p == '0') {
            ++m_p;
            if (m_p < m_end && IsDigit(*m_p)) return false;
        } else {
            while (m_p < m_end && IsDigit(*m_p)) whole = whole * 10 + (*m_p++ - '0');
        }
        const long integerDigits = m_p - digits;
        bool fraction = false;
        if (m_p < m_end && *m_p == '.') {
            ++m_p;
            if (m_p == m_end || !IsDigit(*m_p)) return false;
            while (m_p < m_end && IsDigit(*m_p)) ++m_p;
            fraction = true;
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-')) ++m_p;
            if (m_p == m_end || !IsDigit(*m_p)) return false;
            while (m_p < m_end && IsDigit(*m_p)) ++m_p;
            fraction = true;
        }
        double d;
        if (!fraction) {
            // json-c reads integers whole (64 bits); "-0" is left to it.
            if (integerDigits > kMaxIntegerDigits || (negative && whole == 0)) return false;
            d = negative ? -double(int64_t(whole)) : double(int64_t(whole));
        } else {
            const std::from_chars_result r =
                std::from_chars(reinterpret_cast<const char*>(start), reinterpret_cast<const char*>(m_p), d);
            if (r.ec != std::errc() || r.ptr != reinterpret_cast<const char*>(m_p) || !std::isfinite(d)) return false;
        }
        out->val = d;
        out->flags = 0;
        out->kind = VALUE_REAL;
        return true;
    }
    static bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

    // The string at m_p (its opening quote): its bytes, in the text itself when it has no escape,
    // else unescaped into m_scratch; a zero byte follows them in m_scratch only.
    bool ScanString(const char** text, size_t* length, bool terminated) {
        const unsigned char* s = ++m_p;
        // The plain run up to the first quote, escape, control byte or non-ASCII byte.
        while (m_p < m_end && *m_p >= 0x20 && *m_p < 0x80 && *m_p != '"' && *m_p != '\\') ++m_p;
        if (m_p < m_end && *m_p == '"' && !terminated) {
            *text = reinterpret_cast<const char*>(s);
            *length = size_t(m_p - s);
            ++m_p;
            return true;
        }
        m_scratch.assign(s, m_p);
        while (m_p < m_end) {
            const unsigned char c = *m_p;
            if (c == '"') {
                ++m_p;
                *length = m_scratch.size();
                m_scratch.push_back('\0');
                *text = reinterpret_cast<const char*>(m_scratch.data());
                return true;
            }
            if (c < 0x20) return false;
            if (c < 0x80 && c != '\\') {
                m_scratch.push_back(char(c));
                ++m_p;
                continue;
            }
            if (c >= 0x80) {
                const size_t n = Utf8Length(m_p, m_end);
                if (n == 0) return false;
                m_scratch.insert(m_scratch.end(), m_p, m_p + n);
                m_p += n;
                continue;
            }
            if (m_end - m_p < 2) return false;
            const unsigned char e = m_p[1];
            m_p += 2;
            switch (e) {
                case '"': m_scratch.push_back('"'); break;
                case '\\': m_scratch.push_back('\\'); break;
                case '/': m_scratch.push_back('/'); break;
                case 'b': m_scratch.push_back('\b'); break;
                case 'f': m_scratch.push_back('\f'); break;
                case 'n': m_scratch.push_back('\n'); break;
                case 'r': m_scratch.push_back('\r'); break;
                case 't': m_scratch.push_back('\t'); break;
                case 'u': {
                    if (m_end - m_p < 4) return false;
                    unsigned u = 0;
                    for (int i = 0; i < 4; ++i) {
                        const int h = HexDigit(m_p[i]);
                        if (h < 0) return false;
                        u = u * 16 + unsigned(h);
                    }
                    m_p += 4;
                    // Zero and the surrogate halves are json-c's to judge.
                    if (u == 0 || (u >= 0xD800 && u <= 0xDFFF)) return false;
                    if (u < 0x80) {
                        m_scratch.push_back(char(u));
                    } else if (u < 0x800) {
                        m_scratch.push_back(char(0xC0 | (u >> 6)));
                        m_scratch.push_back(char(0x80 | (u & 0x3F)));
                    } else {
                        m_scratch.push_back(char(0xE0 | (u >> 12)));
                        m_scratch.push_back(char(0x80 | ((u >> 6) & 0x3F)));
                        m_scratch.push_back(char(0x80 | (u & 0x3F)));
                    }
                    break;
                }
                default: return false;
            }
        }
        return false;
    }

    bool StringValue(RValue* out) {
        const char* text;
        size_t length;
        if (!ScanString(&text, &length, false)) return false;
        if (length > 0x7FFFFFFF) return false;
        int64_t whole;
        if (MarkedInt64(text, length, &whole)) {
            out->v64 = whole;
            out->flags = 0;
            out->kind = VALUE_INT64;
            return true;
        }
        out->pRefString = RefString_CreateLen(text, int32_t(length));
        out->flags = 0;
        out->kind = VALUE_STRING;
        return true;
    }

    // A member's value into the new object's cell for the name, as KQObjectBase::AddValue puts it:
    // a later member of the same name replaces the earlier one in its place.
    // `fresh`: the object holds no member of that name yet and keeps its members in its map alone.
    static void Put(KQObjectBase* obj, int32_t id, RValue* v, uint32_t flags, bool fresh) {
        RValue* cell = id < 0 ? nullptr : fresh ? obj->AddProperty(id) : obj->GetPropertyRef(id);
        if (!cell) return RValue_Free(v);
        RValue_Free(cell);
        const uint32_t k = v->kind & kKindMask;
        if (k == VALUE_OBJECT || k == VALUE_ARRAY) {
            // References the collector must hear of are copied under the owner, as a copy does.
            cell->kind = VALUE_UNDEFINED;
            GCOwnerScope owner(obj);
            RValue_Copy(cell, v);
            RValue_Free(v);
        } else {
            *cell = *v;  // the value's own reference moves into the cell
        }
        cell->flags = flags;
    }

    bool Object(RValue* out, int depth) {
        if (depth > kMaxDepth) return false;
        ++m_p;
        KQObjectBase* obj;
        uint32_t flags;
        if (m_form == JsonValueForm::Objects) {
            obj = JS_NewPlainObjectRaw();
            if (!obj) return false;
            out->kind = VALUE_UNDEFINED;
            RValue_SetObject(out, obj);
            flags = kJSEnumerable | kJSConfigurable | kJSWritable;
        } else {
            InitStructValue(out);
            obj = out->pObj;
            if (!obj) return false;
            obj->SetClassName("___struct___");
            flags = 0;
        }
        SkipSpace();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            return true;
        }
        // The members are read first and put once counted: an object of a few members keeps a
        // fresh map's size, a larger one starts at the listing size instead of growing through it.
        const size_t first = m_members.size();
        while (true) {
            if (m_p == m_end || *m_p != '"') return false;
            const char* name;
            size_t length;
            if (!ScanString(&name, &length, true)) return false;
            const int32_t id = m_names.Id(name, length);
            SkipSpace();
            if (m_p == m_end || *m_p != ':') return false;
            ++m_p;
            SkipSpace();
            RValue v{{0}, 0, VALUE_UNDEFINED};
            if (!Value(&v, depth)) {
                RValue_Free(&v);
                return false;
            }
            m_members.push_back({v, id});
            SkipSpace();
            if (m_p == m_end) return false;
            if (*m_p == '}') {
                ++m_p;
                break;
            }
            if (*m_p != ',') return false;
            ++m_p;
            SkipSpace();
        }
        const size_t n = m_members.size() - first;
        if (n > kFreshMapMembers) PropertyMap_ReserveListingSize(obj);
        Member* members = m_members.data() + first;
        // A record of a few members named once each (the common one) adds them without looking
        // each one up first.
        bool fresh = n <= kMostMembersCompared && !obj->m_slots;
        for (size_t i = 1; fresh && i < n; ++i)
            for (size_t j = 0; j < i; ++j) fresh = fresh && members[i].id != members[j].id;
        for (size_t i = 0; i < n; ++i) Put(obj, members[i].id, &members[i].value, flags, fresh);
        m_members.resize(first);
        return true;
    }

    bool Array(RValue* out, int depth) {
        if (depth > kMaxDepth) return false;
        ++m_p;
        const size_t first = m_items.size();
        SkipSpace();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
        } else {
            while (true) {
                // Read into a value of its own: a nested array's elements grow the list.
                RValue v{{0}, 0, VALUE_UNDEFINED};
                const bool read = Value(&v, depth);
                m_items.push_back(v);
                if (!read) return false;
                SkipSpace();
                if (m_p == m_end) return false;
                if (*m_p == ']') {
                    ++m_p;
                    break;
                }
                if (*m_p != ',') return false;
                ++m_p;
                SkipSpace();
            }
        }
        const size_t n = m_items.size() - first;
        if (n > 0x7FFFFFFF) return false;
        RValue* items = m_items.data() + first;
        if (m_form == JsonValueForm::Objects) {
            JS_CreateArrayObject(out, nullptr, nullptr, int64_t(n));
            KQObjectBase* store = JS_ArrayElementStore(out->pObj);
            for (size_t i = 0; i < n; ++i) {
                JS_ArrayStorePut(store, i, &items[i]);
                RValue_Free(&items[i]);
            }
        } else {
            RefDynamicArrayOfRValue* array = NewArrayValue(out, int32_t(n));
            GCOwnerScope owner(array);
            for (size_t i = 0; i < n; ++i) {
                RValue_Copy(&array->m_items[i], &items[i]);
                RValue_Free(&items[i]);
            }
        }
        m_items.resize(first);
        return true;
    }

    const unsigned char* m_p;
    const unsigned char* m_end;
    JsonValueForm m_form;
    std::vector<unsigned char> m_scratch;
    std::vector<RValue> m_items;  // array elements read, waiting for their array
    // Object members read, waiting for their object; a nested object's follow its parent's and
    // are put before the parent reads on. A value here is released by Put or by the destructor.
    struct Member {
        RValue value;
        int32_t id;
    };
    std::vector<Member> m_members;
    NameIds m_names;
};

}  // namespace

bool JsonReadDirect(const char* text, size_t length, JsonValueForm form, RValue* out) {
    if (!text) return false;
    RValue made{{0}, 0, VALUE_UNDEFINED};
    bool read;
    {
        Reader reader(text, length, form);
        read = reader.Document(&made);
    }
    if (!read) {
        RValue_Free(&made);
        return false;
    }
    RValue_Free(out);
    *out = made;
    return true;
}

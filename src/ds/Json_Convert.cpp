// Values, maps and lists to json-c trees and back. The recursion guard holds every container the
// current conversion has written, so a second reference or a cycle becomes null; it is emptied at
// the start of each outermost conversion and touched only under "DsMutex". Trees from parsing are
// at most json-c's default nesting deep, so the readers may recurse. The writer writes every
// level it is given: data nested deeper than the thread's stack carries stops it with the runtime
// error "Stack overflow" (nothing is ever cut to null), and a tree it leaves half built is let go
// of without recursion.
#include "ds/Json_Convert.h"

#include <json-c/json_object.h>
#include <json-c/linkhash.h>
#include <json-c/json_tokener.h>

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "ds/DS_Handles.h"
#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "ds/DS_Storage.h"
#include "ds/Json_Text.h"
#include "platform/NativeStack.h"
#include "runtime/JS_Array.h"
#include "runtime/JS_Builtins.h"
#include "runtime/Object.h"
#include "runtime/PropertyMap.h"
#include "runtime/RuntimeServices.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Frames.h"

namespace {

// ---- the recursion guard ----

std::unordered_set<const void*> s_guard;  // under "DsMutex"
// Conversions in progress on this thread: above 0 the thread holds "DsMutex" already.
thread_local int t_depth = 0;

// Marks the container as written; false when it already was.
bool GuardEnter(const void* container) { return s_guard.insert(container).second; }

// One outermost-or-nested conversion: the outermost takes "DsMutex" and starts the guard empty,
// and a large guard gives its memory back afterwards rather than being cleared bucket by bucket
// next time.
class ConversionScope {
public:
    ConversionScope() {
        if (t_depth++ > 0) return;
        DsLock();
        s_guard.clear();
    }
    ~ConversionScope() {
        if (--t_depth > 0) return;
        if (s_guard.bucket_count() > 1024) std::unordered_set<const void*>().swap(s_guard);
        DsUnlock();
    }
    ConversionScope(const ConversionScope&) = delete;
    ConversionScope& operator=(const ConversionScope&) = delete;
};

// A container is about to be written one level deeper: false (with the error raised) when the
// stack has no room left for it.
bool RoomToNest() {
    if (!NativeStack_Low()) [[likely]] return true;
    RaiseRuntimeErrorText(kNativeStackOverflowText);
    return false;
}

// Integer nodes hold 64 bits, or an unsigned value above them.
double IntNodeValue(json_object* node) {
    const int64_t v = json_object_get_int64(node);
    if (v == INT64_MAX) return double(json_object_get_uint64(node));
    return double(v);
}

// json-c saturates integers it cannot hold instead of failing; those are refused here.
bool NumbersInRange(json_object* node) {
    switch (json_object_get_type(node)) {
        case json_type_int:
            return json_object_get_int64(node) != INT64_MIN && json_object_get_uint64(node) != UINT64_MAX;
        case json_type_array: {
            const size_t n = json_object_array_length(node);
            for (size_t i = 0; i < n; ++i)
                if (!NumbersInRange(json_object_array_get_idx(node, i))) return false;
            return true;
        }
        case json_type_object: {
            json_object_object_foreach(node, key, value) {
                (void)key;
                if (!NumbersInRange(value)) return false;
            }
            return true;
        }
        default: return true;
    }
}

void SetPtrNull(RValue* out) {
    RValue_Free(out);
    out->ptr = nullptr;
    out->flags = 0;
    out->kind = VALUE_PTR;
}

void SetUndefined(RValue* out) {
    RValue_Free(out);
    out->v64 = 0;
    out->flags = 0;
    out->kind = VALUE_UNDEFINED;
}

// The value a member or element of a map or list holds: nested containers made and marked.
void DsEntryFromJson(json_object* node, RValue* out, bool inList) {
    switch (json_object_get_type(node)) {
        case json_type_null:
            if (inList) {
                SetUndefined(out);
            } else {
                SetPtrNull(out);
            }
            return;
        case json_type_object:
            RValue_SetReal(out, DsMapFromJson(node));
            out->kind |= kDsMarkMap;
            return;
        case json_type_array:
            RValue_SetReal(out, DsListFromJson(node));
            out->kind |= kDsMarkList;
            return;
        default: JsonScalarToValue(node, out); return;
    }
}

void FillMap(CDS_Map* map, json_object* object) {
    json_object_object_foreach(object, key, value) {
        RValue k{{0}, 0, VALUE_UNDEFINED};
        RValue v{{0}, 0, VALUE_UNDEFINED};
        RValue_SetString(&k, key);
        DsEntryFromJson(value, &v, false);
        map->Add(&k, &v);
        RValue_Free(&k);
        RValue_Free(&v);
    }
}

}  // namespace

// ---- parsing ----

JsonParseResult JsonParse(const char* text, size_t length) {
    JsonParseResult r;
    if (!text) text = "", length = 0;
    json_tokener* tok = json_tokener_new();
    if (!tok) {
        r.error = "out of memory";
        return r;
    }
    json_tokener_set_flags(tok, JSON_TOKENER_VALIDATE_UTF8);
    // json-c waits for more text after a number or literal that ends the input; the zero byte
    // after the text tells it the value is complete.
    const bool terminated = text[length] == 0 && length < 0x7FFFFFFF;
    const int given = int(length < 0x7FFFFFFF ? length : 0x7FFFFFFF) + (terminated ? 1 : 0);
    r.tree = json_tokener_parse_ex(tok, text, given);
    const json_tokener_error err = json_tokener_get_error(tok);
    r.stopOffset = json_tokener_get_parse_end(tok);
    if (err != json_tokener_success) {
        r.error = json_tokener_error_desc(err);
        json_object_put(r.tree);
        r.tree = nullptr;
    } else if (!NumbersInRange(r.tree)) {
        r.error = "number out of range";
        json_object_put(r.tree);
        r.tree = nullptr;
    } else {
        r.ok = true;
    }
    json_tokener_free(tok);
    return r;
}

void JsonRelease(json_object* tree) {
    // json-c lets go of a tree by recursion; a deep one is taken apart here level by level: each
    // container's children gain a reference before the container goes, so its release never
    // reaches them.
    std::vector<json_object*> pending;
    if (tree) pending.push_back(tree);
    while (!pending.empty()) {
        json_object* node = pending.back();
        pending.pop_back();
        const json_type type = json_object_get_type(node);
        if (type == json_type_array) {
            const size_t n = json_object_array_length(node);
            for (size_t i = 0; i < n; ++i)
                if (json_object* child = json_object_array_get_idx(node, i)) pending.push_back(json_object_get(child));
        } else if (type == json_type_object) {
            json_object_object_foreach(node, key, child) {
                (void)key;
                if (child) pending.push_back(json_object_get(child));
            }
        }
        json_object_put(node);
    }
}

json_object* JsonParseDocument(const char* text, size_t length) {
    JsonParseResult parsed = JsonParse(text, length);
    size_t end = parsed.stopOffset;
    while (parsed.ok && end < length && std::isspace(static_cast<unsigned char>(text[end]))) ++end;
    if (parsed.ok && end < length && text[end] != 0) {
        json_object_put(parsed.tree);
        parsed.tree = nullptr;
        parsed.ok = false;
        parsed.error = "unexpected character";
    }
    if (!parsed.ok) {
        std::printf("json_tokener_parse_ex: error %s at offset %d\n", parsed.error ? parsed.error : "unknown",
                    int(parsed.stopOffset));
        std::fflush(stdout);
        return nullptr;
    }
    return parsed.tree;
}

// ---- values to trees and text ----

namespace {

// How a 64-bit integer is written: as an int node inside the 32-bit range (both ends left out:
// readers take an int node as 32-bit), as a double when the double holds it exactly, else as the
// marked hexadecimal text.
enum class Int64Form { Int, Double, Text };
Int64Form FormOf(int64_t v) {
    if (v >= -2147483647 && v <= 2147483646) return Int64Form::Int;
    const double d = double(v);
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && int64_t(d) == v) return Int64Form::Double;
    return Int64Form::Text;
}
int Int64Text(int64_t v, char (&text)[40]) {
    return std::snprintf(text, sizeof text, "@i64@%llx$i64$", static_cast<unsigned long long>(v));
}

// The two ends of a conversion: a json-c tree or the player's text, fed in document order.
class TreeSink {
public:
    TreeSink() = default;
    TreeSink(const TreeSink&) = delete;
    TreeSink& operator=(const TreeSink&) = delete;
    // A conversion that ends in an error leaves its tree here.
    ~TreeSink() { JsonRelease(m_root); }
    void Null() { Add(nullptr); }
    void Bool(bool b) { Add(json_object_new_boolean(b)); }
    void Int(int64_t v) { Add(json_object_new_int64(v)); }
    void Double(double d) { Add(json_object_new_double(d)); }
    void String(const char* p, size_t n) { Add(json_object_new_string_len(p, int(n))); }
    void BeginArray(int32_t count) {
        json_object* node = count > 0 ? json_object_new_array_ext(count) : json_object_new_array();
        Add(node);
        m_open.push_back(node);
    }
    void BeginObject() {
        json_object* node = json_object_new_object();
        Add(node);
        m_open.push_back(node);
    }
    void End() { m_open.pop_back(); }
    // The next value's member name; `unique`: no earlier member can have it.
    void Key(const char* name, bool unique) {
        m_key = name;
        m_unique = unique;
    }
    void Tree(json_object* node) { Add(node); }
    json_object* Take() {
        json_object* root = m_root;
        m_root = nullptr;
        return root;
    }

private:
    void Add(json_object* node) {
        if (m_open.empty()) {
            m_root = node;
        } else if (json_object_get_type(m_open.back()) == json_type_array) {
            json_object_array_add(m_open.back(), node);
        } else if (m_unique) {
            json_object_object_add_ex(m_open.back(), m_key, node, JSON_C_OBJECT_ADD_KEY_IS_NEW);
        } else {
            // A later member with the same name replaces the earlier one.
            json_object_object_add(m_open.back(), m_key, node);
        }
    }
    json_object* m_root = nullptr;
    std::vector<json_object*> m_open;
    const char* m_key = "";
    bool m_unique = false;
};

class TextSink {
public:
    explicit TextSink(JsonOut& out) : m_out(out) {}
    void Null() {
        Before();
        m_out.Put("null", 4);
    }
    void Bool(bool b) {
        Before();
        b ? m_out.Put("true", 4) : m_out.Put("false", 5);
    }
    void Int(int64_t v) {
        Before();
        JsonPutInt(m_out, v);
    }
    void Double(double d) {
        Before();
        JsonPutDouble(m_out, d);
    }
    void String(const char* p, size_t n) {
        Before();
        JsonPutString(m_out, p, n);
    }
    void BeginArray(int32_t) {
        Before();
        m_out.Put('[');
        m_open.push_back({false, 0});
    }
    void BeginObject() {
        Before();
        m_out.Put('{');
        m_open.push_back({true, 0});
    }
    void End() {
        m_out.Put(m_open.back().object ? " }" : " ]", 2);
        m_open.pop_back();
    }
    void Key(const char* name, bool) {
        Level& l = m_open.back();
        const bool first = l.count++ == 0;
        m_out.Put(first ? " " : ", ", first ? 1 : 2);
        JsonPutString(m_out, name, std::strlen(name));
        m_out.Put(": ", 2);
    }
    void Tree(json_object* node) {
        struct Release {
            json_object* node;
            ~Release() { JsonRelease(node); }
        } release{node};
        Before();
        JsonPutNode(m_out, node);
    }

private:
    struct Level {
        bool object;
        int32_t count;
    };
    // Array elements are separated here; object members by their Key.
    void Before() {
        if (m_open.empty() || m_open.back().object) return;
        Level& l = m_open.back();
        const bool first = l.count++ == 0;
        m_out.Put(first ? " " : ", ", first ? 1 : 2);
    }
    JsonOut& m_out;
    std::vector<Level> m_open;
};

template <typename Sink>
void Emit(Sink& sink, const RValue* value);

template <typename Sink>
void EmitItems(Sink& sink, const RValue* items, int32_t count) {
    sink.BeginArray(count);
    for (int32_t i = 0; i < count; ++i) {
        // A hole of an Array object's store is written as null.
        if (RValue_Kind(&items[i]) == VALUE_UNSET) {
            sink.Null();
        } else {
            Emit(sink, &items[i]);
        }
    }
    sink.End();
}

template <typename Sink>
void EmitMembers(Sink& sink, KQObjectBase* obj) {
    sink.BeginObject();
    if (obj->m_propertyMap) {
        obj->m_propertyMap->ForEachListed([&](const PropertyMap::Slot& slot) {
            const RValue* v = slot.value;
            if (RValue_Kind(v) == VALUE_UNSET || RValue_IsFunctionObject(v)) return;
            const char* name = VariableNameOf(slot.key);
            if (!name) return;
            // Member ids are distinct, so are their names.
            sink.Key(name, true);
            Emit(sink, v);
        });
    }
    sink.End();
}

void EmitTreeMap(TreeSink& sink, CDS_Map* map);

template <typename Sink>
void EmitMap(Sink& sink, CDS_Map* map) {
    if constexpr (std::is_same_v<Sink, TreeSink>) return EmitTreeMap(sink, map);
    bool textKeys = true;
    map->ForEach([&](const CDS_Map::Entry& e) { textKeys = textKeys && RValue_Kind(&e.key) == VALUE_STRING; });
    if (!textKeys) {
        // Keys made text can meet (1 and "1"): the tree keeps the later value in the earlier
        // member's place, and the text is printed from it.
        TreeSink tree;
        EmitTreeMap(tree, map);
        return sink.Tree(tree.Take());
    }
    sink.BeginObject();
    // String keys of one map are distinct texts.
    map->ForEach([&](const CDS_Map::Entry& e) {
        const RefString* s = e.key.pRefString;
        sink.Key(s && s->Text() ? s->Text() : "", true);
        Emit(sink, &e.value);
    });
    sink.End();
}

void EmitTreeMap(TreeSink& sink, CDS_Map* map) {
    sink.BeginObject();
    map->ForEach([&](const CDS_Map::Entry& e) {
        if (RValue_Kind(&e.key) == VALUE_STRING) {
            const RefString* s = e.key.pRefString;
            sink.Key(s && s->Text() ? s->Text() : "", false);
            Emit(sink, &e.value);
        } else {
            ValueText text;
            ValueToString(text, &e.key);
            sink.Key(text.CStr(), false);
            Emit(sink, &e.value);
        }
    });
    sink.End();
}

template <typename Sink>
void Emit(Sink& sink, const RValue* value) {
    ConversionScope scope;
    const uint32_t kindWord = value->kind;
    if (kindWord & (kDsMarkMap | kDsMarkList)) {
        const int32_t id = int32_t(value->val);
        if (kindWord & kDsMarkMap) {
            CDS_Map* map = g_DsMaps.Get(id);
            if (!map || !RoomToNest() || !GuardEnter(map)) return sink.Null();
            return EmitMap(sink, map);
        }
        CDS_List* list = g_DsLists.Get(id);
        if (!list || !RoomToNest() || !GuardEnter(list)) return sink.Null();
        return EmitItems(sink, list->m_values, list->Size());
    }
    switch (kindWord & kKindMask) {
        case VALUE_REAL: return sink.Double(value->val);
        case VALUE_STRING: {
            const RefString* s = value->pRefString;
            if (!s || !s->Text()) return sink.String("", 0);
            return sink.String(s->Text(), size_t(s->Length()));
        }
        case VALUE_ARRAY: {
            RefDynamicArrayOfRValue* array = value->pRefArray;
            if (!array || !RoomToNest() || !GuardEnter(array)) return sink.Null();
            return EmitItems(sink, array->m_items, array->m_length);
        }
        case VALUE_PTR: {
            if (!value->ptr) return sink.Null();
            char text[32];
            const int n = std::snprintf(text, sizeof text, "%p", value->ptr);
            return sink.String(text, size_t(n));
        }
        case VALUE_OBJECT: {
            KQObjectBase* obj = value->pObj;
            if (!obj || !RoomToNest() || !GuardEnter(obj)) return sink.Null();
            // An Array object of the script runtime keeps its elements in a store, not in its
            // members (which hold only its internals and "length").
            if (JS_IsArrayObject(obj)) {
                KQObjectBase* store = JS_ArrayElementStore(obj);
                return store ? EmitItems(sink, store->m_slots, store->m_slotCount) : EmitItems(sink, nullptr, 0);
            }
            return EmitMembers(sink, obj);
        }
        case VALUE_INT32: return sink.Int(value->v32);
        case VALUE_INT64: {
            const int64_t v = value->v64;
            switch (FormOf(v)) {
                case Int64Form::Int: return sink.Int(v);
                case Int64Form::Double: return sink.Double(double(v));
                case Int64Form::Text: {
                    char text[40];
                    return sink.String(text, size_t(Int64Text(v, text)));
                }
            }
            return;
        }
        case VALUE_BOOL: return sink.Bool(value->val != 0.0);
        default: return sink.Null();  // undefined, vectors, matrices, accessors, null, iterators
    }
}

}  // namespace

json_object* JsonFromValue(const RValue* value) {
    if (!value) return nullptr;
    TreeSink sink;
    Emit(sink, value);
    return sink.Take();
}

char* JsonTextOfValue(const RValue* value, size_t* length) {
    JsonOut out;
    TextSink sink(out);
    if (value) {
        Emit(sink, value);
    } else {
        sink.Null();
    }
    return out.Take(length);
}

void JsonSetTextResult(RValue* result, char* text, size_t length) {
    RValue_Free(result);
    result->flags = 0;
    result->kind = VALUE_STRING;
    // Short texts are copied into a record of their own (one block, or a shared one).
    constexpr size_t kAdoptFrom = 4096;
    if (text && length >= kAdoptFrom && length < 0x7FFFFFFF) {
        char* trimmed = static_cast<char*>(MemRealloc(text, length + 1, MEM_SITE));
        if (trimmed) text = trimmed;
        if (RefString* s = RefString_Adopt(text, int32_t(length))) {
            result->pRefString = s;
            return;
        }
        text = nullptr;  // freed by the failed adoption
        length = 0;
    }
    result->pRefString = RefString_CreateLen(text ? text : "", int32_t(length < 0x7FFFFFFF ? length : 0x7FFFFFFF));
    MemFree(text);
}

json_object* KQObjectBase::ToJsonObject() {
    ConversionScope scope;
    TreeSink sink;
    EmitMembers(sink, this);
    return sink.Take();
}

void JsonScalarToValue(json_object* node, RValue* out) {
    switch (json_object_get_type(node)) {
        case json_type_null: SetPtrNull(out); return;
        case json_type_boolean: RValue_SetReal(out, json_object_get_boolean(node) ? 1.0 : 0.0); return;
        case json_type_double: RValue_SetReal(out, json_object_get_double(node)); return;
        case json_type_int: RValue_SetReal(out, IntNodeValue(node)); return;
        case json_type_string: {
            const char* text = json_object_get_string(node);
            const int length = json_object_get_string_len(node);
            unsigned long long bits = 0;
            if (length > 10 && std::strncmp(text, "@i64@", 5) == 0 && std::strcmp(text + length - 5, "$i64$") == 0 &&
                std::sscanf(text, "@i64@%llx", &bits) == 1) {
                RValue_Free(out);
                out->v64 = int64_t(bits);
                out->flags = 0;
                out->kind = VALUE_INT64;
                return;
            }
            RValue_Free(out);
            out->pRefString = RefString_CreateLen(text, length);
            out->flags = 0;
            out->kind = VALUE_STRING;
            return;
        }
        default: return;  // objects and arrays are the callers' own
    }
}

void ValueFromJson(RValue* out, json_object* node) {
    switch (json_object_get_type(node)) {
        case json_type_object: {
            RValue made{{0}, 0, VALUE_UNDEFINED};
            InitStructValue(&made);
            KQObjectBase* obj = made.pObj;
            RValue_Free(out);
            *out = made;  // the new struct's only holder
            if (!obj) return;
            obj->SetClassName("___struct___");
            GCOwnerScope owner(obj);
            json_object_object_foreach(node, key, member) {
                RValue v{{0}, 0, VALUE_UNDEFINED};
                ValueFromJson(&v, member);
                obj->AddValue(key, &v, 0);
                RValue_Free(&v);
            }
            return;
        }
        case json_type_array: {
            const size_t n = json_object_array_length(node);
            RefDynamicArrayOfRValue* array = NewArrayValue(out, int32_t(n));
            GCOwnerScope owner(array);
            for (size_t i = 0; i < n; ++i) {
                RValue v{{0}, 0, VALUE_UNDEFINED};
                ValueFromJson(&v, json_object_array_get_idx(node, i));
                RValue_Copy(&array->m_items[i], &v);
                RValue_Free(&v);
            }
            return;
        }
        default: JsonScalarToValue(node, out); return;
    }
}

// ---- maps and lists ----

json_object* DsMapToJsonObject(CDS_Map* map) {
    ConversionScope scope;
    TreeSink sink;
    if (map) {
        EmitMap(sink, map);
    } else {
        sink.BeginObject();
        sink.End();
    }
    return sink.Take();
}

void DsMapToJsonText(int32_t map, char** text) {
    if (!text) return;
    ConversionScope scope;
    CDS_Map* m = g_DsMaps.Get(map);
    if (!m) return;
    JsonOut out;
    TextSink sink(out);
    EmitMap(sink, m);
    MemFree(*text);
    *text = out.Take(nullptr);
}

int32_t DsMapFromJson(json_object* object) {
    DsLockScope lock;
    CDS_Map* map = new CDS_Map();
    if (json_object_get_type(object) == json_type_object) FillMap(map, object);
    return g_DsMaps.Add(map);
}

int32_t DsListFromJson(json_object* array) {
    DsLockScope lock;
    CDS_List* list = new CDS_List();
    const size_t n = json_object_get_type(array) == json_type_array ? json_object_array_length(array) : 0;
    for (size_t i = 0; i < n; ++i) {
        RValue v{{0}, 0, VALUE_UNDEFINED};
        DsEntryFromJson(json_object_array_get_idx(array, i), &v, true);
        list->Add(&v);
        RValue_Free(&v);
    }
    return g_DsLists.Add(list);
}

namespace {

// A new map whose "default" entry holds the text as it stands.
int32_t DefaultTextMap(const std::string& text) {
    DsLockScope lock;
    auto* map = new CDS_Map();
    map->AddNameValue("default", 0.0, text.c_str());
    return g_DsMaps.Add(map);
}

}  // namespace

int32_t DsMapFromDecodedText(const char* bytes, size_t length) {
    if (!bytes || length == 0) return -1;
    std::string text(bytes, length);
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    size_t first = 0;
    while (first < text.size() && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
    size_t last = text.size();
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
    const char a = first < last ? text[first] : 0;
    const char b = first < last ? text[last - 1] : 0;
    if (!(a == '{' && b == '}')) {
        // Text that is not JSON is kept as it is (quotes and backslashes too), never pasted into
        // JSON of its own.
        if (!(a == '[' && b == ']')) return DefaultTextMap(text);
        text = "{ \"default\" : " + text + " }";
    }
    json_object* tree = JsonParseDocument(text.c_str(), text.size());
    if (!tree || json_object_get_type(tree) != json_type_object) {
        json_object_put(tree);
        return DefaultTextMap(text);
    }
    const int32_t map = DsMapFromJson(tree);
    json_object_put(tree);
    return map;
}

int32_t DsMapFromJsonText(const char* text, int32_t map) {
    JsonParseResult parsed = JsonParse(text, text ? std::strlen(text) : 0);
    if (!parsed.ok || json_object_get_type(parsed.tree) != json_type_object) {
        json_object_put(parsed.tree);
        return -1;
    }
    int32_t result = -1;
    {
        DsLockScope lock;
        if (map == -1) {
            result = DsMapFromJson(parsed.tree);
        } else if (CDS_Map* m = g_DsMaps.Get(map)) {
            FillMap(m, parsed.tree);
        }
    }
    json_object_put(parsed.tree);
    return result;
}

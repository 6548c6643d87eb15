// Values, maps and lists to json-c trees and back. The recursion guard holds every container the
// current conversion has written, so a second reference or a cycle becomes null; it is emptied at
// the start of each outermost conversion and touched only under "DsMutex". Trees from parsing are
// at most json-c's default nesting deep, so the readers may recurse; the writer counts its own
// depth.
#include "ds/Json_Convert.h"

#include <json-c/json_object.h>
#include <json-c/linkhash.h>
#include <json-c/json_tokener.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "ds/DS_Handles.h"
#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "ds/DS_Storage.h"
#include "runtime/JS_Array.h"
#include "runtime/JS_Builtins.h"
#include "runtime/Object.h"
#include "runtime/PropertyMap.h"
#include "runtime/RuntimeServices.h"
#include "vm/Code_Convert.h"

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
    bool TooDeep() const { return t_depth > kJsonWriteDepth; }
};

json_object* NewArrayNode(int32_t count) {
    return count > 0 ? json_object_new_array_ext(count) : json_object_new_array();
}

json_object* ListToJson(CDS_List* list) {
    json_object* node = NewArrayNode(list->Size());
    for (int32_t i = 0; i < list->Size(); ++i) json_object_array_add(node, JsonFromValue(list->GetItem(i)));
    return node;
}

json_object* ArrayToJson(const RValue* items, int32_t count) {
    json_object* node = NewArrayNode(count);
    for (int32_t i = 0; i < count; ++i) {
        const RValue* item = &items[i];
        // A hole of an Array object's store is written as null.
        json_object_array_add(node, RValue_Kind(item) == VALUE_UNSET ? nullptr : JsonFromValue(item));
    }
    return node;
}

json_object* Int64ToJson(int64_t v) {
    // Both ends of the 32-bit range stay out: readers of the int node take it as 32-bit.
    if (v >= -2147483647 && v <= 2147483646) return json_object_new_int(int32_t(v));
    const double d = double(v);
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && int64_t(d) == v) return json_object_new_double(d);
    char text[40];
    std::snprintf(text, sizeof text, "@i64@%llx$i64$", static_cast<unsigned long long>(v));
    return json_object_new_string(text);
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

void JsonRelease(json_object* tree) { json_object_put(tree); }

// ---- values to trees ----

json_object* JsonFromValue(const RValue* value) {
    if (!value) return nullptr;
    ConversionScope scope;
    const uint32_t kindWord = value->kind;
    if (kindWord & (kDsMarkMap | kDsMarkList)) {
        const int32_t id = int32_t(value->val);
        if (kindWord & kDsMarkMap) {
            CDS_Map* map = g_DsMaps.Get(id);
            if (!map || scope.TooDeep() || !GuardEnter(map)) return nullptr;
            return DsMapToJsonObject(map);
        }
        CDS_List* list = g_DsLists.Get(id);
        if (!list || scope.TooDeep() || !GuardEnter(list)) return nullptr;
        return ListToJson(list);
    }
    switch (kindWord & kKindMask) {
        case VALUE_REAL: return json_object_new_double(value->val);
        case VALUE_STRING: {
            const RefString* s = value->pRefString;
            if (!s || !s->Text()) return json_object_new_string("");
            return json_object_new_string_len(s->Text(), s->Length());
        }
        case VALUE_ARRAY: {
            RefDynamicArrayOfRValue* array = value->pRefArray;
            if (!array || scope.TooDeep() || !GuardEnter(array)) return nullptr;
            return ArrayToJson(array->m_items, array->m_length);
        }
        case VALUE_PTR: {
            if (!value->ptr) return nullptr;
            char text[32];
            std::snprintf(text, sizeof text, "%p", value->ptr);
            return json_object_new_string(text);
        }
        case VALUE_OBJECT: {
            KQObjectBase* obj = value->pObj;
            if (!obj || scope.TooDeep() || !GuardEnter(obj)) return nullptr;
            // An Array object of the script runtime keeps its elements in a store, not in its
            // members (which hold only its internals and "length").
            if (JS_IsArrayObject(obj)) {
                KQObjectBase* store = JS_ArrayElementStore(obj);
                return store ? ArrayToJson(store->m_slots, store->m_slotCount) : json_object_new_array();
            }
            return obj->ToJsonObject();
        }
        case VALUE_INT32: return json_object_new_int(value->v32);
        case VALUE_INT64: return Int64ToJson(value->v64);
        case VALUE_BOOL: return json_object_new_boolean(value->val != 0.0);
        default: return nullptr;  // undefined, vectors, matrices, accessors, null, iterators
    }
}

json_object* KQObjectBase::ToJsonObject() {
    ConversionScope scope;
    json_object* node = json_object_new_object();
    if (!m_propertyMap) return node;
    for (auto& slot : *m_propertyMap) {
        const RValue* v = slot.value;
        if (RValue_Kind(v) == VALUE_UNSET || RValue_IsFunctionObject(v)) continue;
        const char* name = VariableNameOf(slot.key);
        if (!name) continue;
        // Member ids are distinct, so are their names: no lookup of an earlier member needed.
        json_object_object_add_ex(node, name, JsonFromValue(v), JSON_C_OBJECT_ADD_KEY_IS_NEW);
    }
    return node;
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

// ---- maps and lists ----

json_object* DsMapToJsonObject(CDS_Map* map) {
    ConversionScope scope;
    json_object* node = json_object_new_object();
    if (!map) return node;
    map->ForEach([&](const CDS_Map::Entry& e) {
        json_object* member = JsonFromValue(&e.value);
        if (RValue_Kind(&e.key) == VALUE_STRING) {
            const RefString* s = e.key.pRefString;
            json_object_object_add(node, s && s->Text() ? s->Text() : "", member);
        } else {
            ValueText text;
            ValueToString(text, &e.key);
            json_object_object_add(node, text.CStr(), member);
        }
    });
    return node;
}

void DsMapToJsonText(int32_t map, char** text) {
    if (!text) return;
    ConversionScope scope;
    CDS_Map* m = g_DsMaps.Get(map);
    if (!m) return;
    json_object* tree = DsMapToJsonObject(m);
    char* printed = JsonPrint(tree);
    json_object_put(tree);
    MemFree(*text);
    *text = printed;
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

// Effect descriptions: the map of every described effect type by name, filled from the "FEDS"
// chunk and from JSON text, and the made-up descriptions of names nobody described.
#include "gfx/Effects.h"

#include <cstring>
#include <string>

#include "ds/Json_Convert.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Variable.h"
#include "vm/DataReader.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Slots.h"
#include "vm/VM_Variables.h"

// Holds one EffectInfo per effect name in a process-wide map that owns both its key copies and the
// descriptions. LoadChunk and FindInfo put a blank EffectInfo into the map first and then have
// EffectInfo_Parse fill it in place, so a text that fails to parse still leaves an entry under its
// name. FindInfo tries the map, then a global variable named after the effect, and last makes a
// description from the name alone. Pointers handed out stay the map's property until Clear, which
// also lets go of the instance shared by the effect scripts.
CInstance* EffectsManager::s_instance = nullptr;
uint32_t EffectsManager::s_stepCounter = 0;

namespace {

// The caller owns the result and gives it back with MemFree. The second copy takes nb + 1 bytes to
// bring the terminator along: "blur" and "_shader" need 4 + 7 + 1 = 12 bytes.
char* Concat(const char* a, const char* b) {
    const size_t na = std::strlen(a), nb = std::strlen(b);
    auto* out = static_cast<char*>(MemAlloc(na + nb + 1, MEM_SITE, false));
    std::memcpy(out, a, na);
    std::memcpy(out + na, b, nb + 1);
    return out;
}

void FreeInfoMapEntry(char** key, EffectInfo** info) { EffectInfo_Free(key, info); }

// The description map: keys are owned copies of the names.
CHashTable<char*, EffectInfo*>& Map() {
    static CHashTable<char*, EffectInfo*> map = [] {
        CHashTable<char*, EffectInfo*> m(128);
        // Ties the release of a map entry to EffectInfo_Free, which frees the key copy together
        // with the description.
        m.SetReleaseCallback(FreeInfoMapEntry);
        return m;
    }();
    return map;
}

// The name is copied, so a caller may pass a temporary buffer. The map owns info from here on, and
// the caller must not free it.
void Insert(const char* name, EffectInfo* info) { Map().Insert(MemCopyText(name), info); }

// A member of a struct, or null when the struct does not have it.
const RValue* Member(KQObjectBase* obj, const char* name) {
    if (!obj || !obj->HasProperty(name)) return nullptr;
    const RValue* v = obj->GetPropertyRefByName(name);
    if (!v) return nullptr;
    const uint32_t kind = RValue_Kind(v);
    // Only an unset value counts as absent; a member that holds undefined is still returned, and
    // the kind checks of the callers turn it away.
    return kind == VALUE_UNSET ? nullptr : v;
}

bool IsText(const RValue* v) {
    switch (RValue_Kind(v)) {
        case VALUE_STRING:
        case VALUE_REAL:
        case VALUE_INT32:
        case VALUE_INT64:
        case VALUE_BOOL: return true;
        default: return false;
    }
}

// A member read as text (a number becomes its text): an owned copy, null when absent.
char* TextMember(KQObjectBase* obj, const char* name) {
    const RValue* v = Member(obj, name);
    // Arrays and structs are refused before ArgAsString is asked for their text, so they read as
    // an absent member.
    if (!v || !IsText(v)) return nullptr;
    return MemCopyText(ArgAsString(v, 0));
}

bool IsNumber(const RValue* v) {
    const uint32_t k = RValue_Kind(v);
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
}

int32_t Int32Member(KQObjectBase* obj, const char* name) {
    const RValue* v = Member(obj, name);
    // Text is not accepted as a number here: "elements": "4" gives 0, while "elements": 4 gives 4.
    if (!v || !IsNumber(v)) return 0;
    return ArgAsInt32(v, 0);
}

// The pointer is borrowed from the value and is good only as long as the value holds it; the same
// goes for ArrayOf.
KQObjectBase* StructOf(const RValue* v) {
    return v && RValue_Kind(v) == VALUE_OBJECT ? v->pObj : nullptr;
}
RefDynamicArrayOfRValue* ArrayOf(const RValue* v) {
    return v && RValue_Kind(v) == VALUE_ARRAY ? v->pRefArray : nullptr;
}

// These sizes must match the casts in StoreValue: a bool takes one byte, and a sampler slot holds
// a pointer to an owned name. An unknown kind gives 0, which ValuesFrom raises to 1 before it
// allocates.
size_t ValueSize(int32_t kind) {
    switch (kind) {
        case EFFECT_PARAM_FLOAT:
        case EFFECT_PARAM_INT: return 4;
        case EFFECT_PARAM_BOOL: return 1;
        case EFFECT_PARAM_SAMPLER: return sizeof(char*);
        default: return 0;
    }
}

// One value converted into slot i of a block of the kind's native form.
void StoreValue(void* block, int32_t i, int32_t kind, const RValue* v, bool rangeOnly) {
    // A value that does not suit the kind leaves its slot at the zero the block was made with.
    // With rangeOnly set, as for "min" and "max", only float and int slots are written.
    switch (kind) {
        case EFFECT_PARAM_FLOAT:
            if (IsNumber(v) || RValue_Kind(v) == VALUE_STRING) static_cast<float*>(block)[i] = ArgAsFloat(v, 0);
            break;
        case EFFECT_PARAM_INT:
            if (IsNumber(v) || RValue_Kind(v) == VALUE_STRING) static_cast<int32_t*>(block)[i] = ArgAsInt32(v, 0);
            break;
        case EFFECT_PARAM_BOOL:
            if (!rangeOnly && (IsNumber(v) || RValue_Kind(v) == VALUE_STRING))
                static_cast<uint8_t*>(block)[i] = ArgAsBool(v, 0) ? 1 : 0;
            break;
        case EFFECT_PARAM_SAMPLER:
            if (!rangeOnly && IsText(v)) static_cast<char**>(block)[i] = MemCopyText(ArgAsString(v, 0));
            break;
        default: break;
    }
}

// A block of `count` values from a member: an array fills its first items; a single value serves
// only a scalar parameter. Null when the member gives nothing.
void* ValuesFrom(const RValue* member, const EffectParameterInfo& p, bool rangeOnly) {
    const int32_t count = p.ValueCount();
    const size_t size = ValueSize(p.kind);
    if (!member) return nullptr;
    if (RefDynamicArrayOfRValue* array = ArrayOf(member)) {
        if (count <= 0) return nullptr;
        void* block = MemAlloc(size_t(count) * (size ? size : 1), MEM_SITE, true);
        // The shorter length wins. With a count of 4, an array of 2 fills slots 0 and 1 and leaves
        // 2 and 3 at zero; an array of 6 is cut after its fourth item.
        const int32_t n = array->m_length < count ? array->m_length : count;
        for (int32_t i = 0; i < n; ++i) StoreValue(block, i, p.kind, &array->m_items[i], rangeOnly);
        return block;
    }
    // A single value is not spread over several slots, and a one-element parameter with an array
    // size is no scalar either.
    if (p.elements != 1 || p.arraySize != 0) return nullptr;
    void* block = MemAlloc(size ? size : 1, MEM_SITE, true);
    StoreValue(block, 0, p.kind, member, rangeOnly);
    return block;
}

void FreeParameter(EffectParameterInfo& p) {
    MemFree(p.name);
    MemFree(p.displayName);
    // Sampler defaults are a block of owned strings, so each one goes before the block does. The
    // count comes from the same sizes that ValuesFrom used, so those must not change between
    // parsing and freeing.
    if (p.kind == EFFECT_PARAM_SAMPLER && p.defaults) {
        const int32_t count = p.ValueCount();
        for (int32_t i = 0; i < count; ++i) MemFree(static_cast<char**>(p.defaults)[i]);
    }
    MemFree(p.defaults);
    MemFree(p.min);
    MemFree(p.max);
}

// Fills p from one parameter object; false for a malformed one.
bool ParseParameter(EffectParameterInfo& p, KQObjectBase* item) {
    p.name = TextMember(item, "name");
    p.displayName = TextMember(item, "displayname");
    char* type = TextMember(item, "type");
    // An unknown or missing type is not an error: the parameter is kept with this kind and gets no
    // defaults and no range.
    p.kind = EFFECT_PARAM_NONE;
    if (type) {
        if (std::strcmp(type, "float") == 0) p.kind = EFFECT_PARAM_FLOAT;
        else if (std::strcmp(type, "int") == 0) p.kind = EFFECT_PARAM_INT;
        else if (std::strcmp(type, "bool") == 0) p.kind = EFFECT_PARAM_BOOL;
        else if (std::strcmp(type, "sampler") == 0) p.kind = EFFECT_PARAM_SAMPLER;
    }
    MemFree(type);
    // Negative sizes count as none; more values than a parameter can hold make it malformed.
    const int32_t elements = Int32Member(item, "elements");
    const int32_t arraySize = Int32Member(item, "arraysize");
    // Zero elements is a legal result for a missing or negative size; ValuesFrom then yields no
    // block.
    p.elements = elements > 0 ? elements : 0;
    p.arraySize = arraySize > 0 ? arraySize : 0;
    // The product is taken in 64 bits because a 32-bit one could wrap: 65536 times 65536 would
    // come out as 0 and pass the limit.
    if (int64_t(p.elements) * (p.arraySize > 0 ? p.arraySize : 1) > kEffectMaxParamValues) {
        // Only the two names are owned at this point. The slot is wiped because EffectInfo_Parse
        // uses it again for the next parameter.
        MemFree(p.name);
        MemFree(p.displayName);
        std::memset(&p, 0, sizeof p);
        return false;
    }
    const RValue* defaults = Member(item, "defaults");
    const RValue* single = Member(item, "default");
    if (p.kind != EFFECT_PARAM_NONE) {
        // An array under "defaults" wins over an array under "default". Only a scalar parameter
        // falls through to a single value, where "default" comes first: with one element
        // "default": 0.5 gives a block of one value, with four elements it gives none.
        if (ArrayOf(defaults)) p.defaults = ValuesFrom(defaults, p, false);
        else if (ArrayOf(single)) p.defaults = ValuesFrom(single, p, false);
        else if (p.elements == 1 && p.arraySize == 0) p.defaults = ValuesFrom(single ? single : defaults, p, false);
        if (p.kind == EFFECT_PARAM_FLOAT || p.kind == EFFECT_PARAM_INT) {
            p.min = ValuesFrom(Member(item, "min"), p, true);
            p.max = ValuesFrom(Member(item, "max"), p, true);
        }
    }
    if (p.kind == EFFECT_PARAM_SAMPLER) {
        if (char* options = TextMember(item, "options")) {
            std::string all(options);
            MemFree(options);
            size_t start = 0;
            // The test is <= so that the last token is handled too, and the loop ends because that
            // token moves start past the end. For "repeat|filter", 13 characters long, start goes
            // 0, 7, 14. Tokens must match exactly; spaces are not trimmed and unknown words are
            // ignored.
            while (start <= all.size()) {
                size_t bar = all.find('|', start);
                if (bar == std::string::npos) bar = all.size();
                const std::string token = all.substr(start, bar - start);
                if (token == "repeat") p.repeat = 1;
                else if (token == "filter") p.filter = 1;
                start = bar + 1;
            }
        }
    }
    return true;
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

}  // namespace

// The description comes zeroed, so EffectInfo_Free can take one that was never parsed: its
// pointers are null and its parameter count is 0.
EffectInfo* EffectInfo_New() { return static_cast<EffectInfo*>(MemAlloc(sizeof(EffectInfo), MEM_SITE, true)); }

// Expects a blank info, because the fields are overwritten without freeing what they held. A null
// text is reported as a parse error just like broken JSON, and info then stays blank.
void EffectInfo_Parse(EffectInfo* info, const char* text, const char* fallbackName) {
    if (!info) return;
    json_object* tree = text ? JsonParseDocument(text, std::strlen(text)) : nullptr;
    if (!tree) {
        RaiseRuntimeError("JSON parse error");
        return;
    }
    RValue value;
    value.v64 = 0;
    value.flags = 0;
    value.kind = VALUE_UNDEFINED;
    ValueFromJson(&value, tree);
    JsonRelease(tree);
    KQObjectBase* obj = StructOf(&value);
    // A document whose root is not an object, such as [1, 2], ends here without an error, and info
    // gets no name.
    if (!obj) {
        RValue_Free(&value);
        return;
    }
    info->name = TextMember(obj, "name");
    if (!info->name) info->name = MemCopyText(fallbackName);
    info->displayName = TextMember(obj, "displayname");
    char* type = TextMember(obj, "type");
    info->kind = EFFECT_KIND_NONE;
    if (type && std::strcmp(type, "filter") == 0) info->kind = EFFECT_KIND_FILTER;
    else if (type && std::strcmp(type, "effect") == 0) info->kind = EFFECT_KIND_EFFECT;
    MemFree(type);
    // The target is what CreateEffectInstance later searches for: a script of the same name for an
    // effect, a shader for the rest. A filter called "fog" looks for "fog_shader".
    if (info->name) info->targetName = info->kind == EFFECT_KIND_EFFECT ? MemCopyText(info->name) : Concat(info->name, "_shader");

    RefDynamicArrayOfRValue* params = ArrayOf(Member(obj, "parameters"));
    if (params && params->m_length > 0) {
        // Room is made for every listed parameter, though malformed ones are dropped and the good
        // ones close up. Of three entries with a bad second one, the third lands in slot 1 and the
        // count ends at 2.
        info->parameters = static_cast<EffectParameterInfo*>(
            MemAlloc(sizeof(EffectParameterInfo) * size_t(params->m_length), MEM_SITE, true));
        int32_t count = 0;
        for (int32_t i = 0; i < params->m_length; ++i) {
            KQObjectBase* item = StructOf(&params->m_items[i]);
            if (!item || !ParseParameter(info->parameters[count], item)) {
                g_DebugConsole->Output("Malformed parameter in filter/effect %s\n", info->name ? info->name : "");
                continue;
            }
            ++count;
        }
        info->parameterCount = count;
    }
    // Must come last: obj, params and each item are borrowed from this value.
    RValue_Free(&value);
}

// Both arguments may be null. What is freed is also nulled in the caller's variables, so a second
// call with the same ones does nothing.
void EffectInfo_Free(char** key, EffectInfo** slot) {
    if (key) {
        MemFree(*key);
        *key = nullptr;
    }
    EffectInfo* info = slot ? *slot : nullptr;
    if (!info) return;
    MemFree(info->name);
    MemFree(info->displayName);
    MemFree(info->targetName);
    for (int32_t i = 0; i < info->parameterCount; ++i) FreeParameter(info->parameters[i]);
    MemFree(info->parameters);
    MemFree(info);
    *slot = nullptr;
}

void EffectsManager::LoadChunk(const DataReader& chunk) {
    // Every entry is checked before any is parsed: a damaged chunk adds nothing.
    const uint32_t count = chunk.Count(4, 4, "the entry offsets");
    const uint64_t bodyStart = chunk.BodyOffset();
    // Kept in 64 bits so that the end test below cannot wrap for offsets close to the 32-bit
    // limit.
    const uint64_t bodyEnd = bodyStart + chunk.Size();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = chunk.U32(8 + uint64_t(i) * 4);
        // An entry is two 4-byte references, name then text, and must fit whole. For a body from
        // 1000 to 1100 the last offset accepted is 1092.
        if (at < bodyStart || uint64_t(at) + 8 > bodyEnd)
            chunk.Fail("entry %u at offset %u lies outside the chunk", i, at);
        // Both strings are fetched and dropped, so a bad reference shows up before the second loop
        // inserts anything.
        chunk.String(chunk.ImageU32(at));
        chunk.String(chunk.ImageU32(uint64_t(at) + 4));
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = chunk.U32(8 + uint64_t(i) * 4);
        const char* name = chunk.String(chunk.ImageU32(at));
        const char* text = chunk.String(chunk.ImageU32(uint64_t(at) + 4));
        EffectInfo* info = EffectInfo_New();
        // Inserted before the parse, so the map owns the description even when the parse gives up
        // early.
        Insert(name ? name : "", info);
        EffectInfo_Parse(info, text, name);
    }
}

// Gives a description for any name; a null name is treated as the empty one. Callers borrow the
// pointer and must not free it.
EffectInfo* EffectsManager::FindInfo(const char* name) {
    if (!name) name = "";
    if (EffectInfo** hit = Map().FindValue(const_cast<char*>(name))) return *hit;
    if (g_pGlobalObject) {
        // For "_filter_fog" the global "_filter_fog_info" is consulted, and its text is parsed
        // like an entry of the chunk.
        const std::string variable = std::string(name) + "_info";
        const int32_t id = FindSlotByName(variable.c_str());
        RValue value;
        value.v64 = 0;
        value.flags = 0;
        value.kind = VALUE_UNSET;
        if (id >= 0 && GetVariableValue(g_pGlobalObject, id, kArrayNoIndex, &value, false, false) &&
            RValue_Kind(&value) != VALUE_UNSET) {
            const char* text = IsText(&value) ? ArgAsString(&value, 0) : "";
            // The text may live inside the value, so it is copied before the value is freed.
            const std::string copy(text);
            RValue_Free(&value);
            g_DebugConsole->Output("Info string found for filter/effect \"%s\":\n%s\n", name, copy.c_str());
            EffectInfo* info = EffectInfo_New();
            Insert(name, info);
            EffectInfo_Parse(info, copy.c_str(), name);
            return info;
        }
        RValue_Free(&value);
    }
    EffectInfo* info = EffectInfo_New();
    info->name = MemCopyText(name);
    info->displayName = MemCopyText(name);
    // The prefix alone decides the kind: "_effect_rain" becomes an effect with itself as target,
    // while "fog" becomes a filter with the target "fog_shader".
    if (StartsWith(name, "effect_") || StartsWith(name, "_effect_")) {
        info->kind = EFFECT_KIND_EFFECT;
        info->targetName = MemCopyText(name);
    } else {
        info->kind = EFFECT_KIND_FILTER;
        info->targetName = Concat(name, "_shader");
    }
    // The made-up description is kept, so later lookups end at the map; an "_info" variable set
    // after this is not seen until Clear.
    Insert(name, info);
    return info;
}

// Effect instances and filter hosts keep plain pointers to their descriptions, so none of them may
// be used once this has run.
void EffectsManager::Clear() {
    Map().Clear();
    SetInstance(nullptr);
}

// Counts made-up descriptions as well as loaded ones.
uint32_t EffectsManager::InfoCount() { return Map().Count(); }

namespace {
// The collector's globals go (a new game in the process): the instance went with them.
void ForgetInstance() { EffectsManager::ForgetInstance(); }
}  // namespace

// The hook is registered on the first call only, and the flag is never reset. Passing null just
// drops the current instance.
void EffectsManager::SetInstance(CInstance* instance) {
    static bool hookAdded = false;
    if (!hookAdded) {
        hookAdded = true;
        // The leading :: picks the free function above; inside this member the plain name would
        // find EffectsManager::ForgetInstance.
        GCAddReleaseGlobalsHook(::ForgetInstance);
    }
    // The old instance has to leave the container before the pointer is overwritten, or nothing
    // would be left to remove it by.
    if (s_instance) GCContainer_Remove(s_instance);
    s_instance = instance;
    if (instance) GCContainer_Add(instance);
}

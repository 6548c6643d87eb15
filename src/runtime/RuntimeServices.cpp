// Default services: a name map numbering user names from 100000, no script calls (a function value
// cannot run without the virtual machine: status 1), no engine members, a plain value-to-text.
#include "runtime/RuntimeServices.h"

#include <cstdio>
#include <cstring>

#include "platform/Hash.h"
#include "platform/MemoryManager.h"
#include "runtime/JS_Convert.h"

namespace {

constexpr int32_t kFirstUserId = 100000;

CHashTable<const char*, int32_t> s_nameToId;
// Indexed by id minus kFirstUserId, so ids stay dense and an entry never moves to another index.
// The texts are owned here and freed in RuntimeServices_ForgetDefaultNames.
char** s_idToName = nullptr;
int32_t s_nameCount = 0;
int32_t s_nameCapacity = 0;

int32_t DefaultFindId(const char* name) {
    if (!name) return -1;
    int32_t* id = s_nameToId.FindValue(name);
    return id ? *id : -1;
}

// Finds the id or adds the name under the next one: the first new name gets 100000, the second
// 100001. A null name or a failed allocation gives -1 and uses up no id, since the count moves
// only once the copy exists.
int32_t DefaultMakeId(const char* name) {
    if (!name) return -1;
    int32_t found = DefaultFindId(name);
    if (found >= 0) return found;
    if (s_nameCount == s_nameCapacity) {
        int32_t cap = s_nameCapacity ? s_nameCapacity * 2 : 64;
        auto* grown = static_cast<char**>(MemRealloc(s_idToName, uint64_t(cap) * sizeof(char*), MEM_SITE));
        if (!grown) return -1;
        s_idToName = grown;
        // Raised only after the block has grown, so a failed growth leaves the old array and its
        // capacity in step.
        s_nameCapacity = cap;
    }
    size_t len = std::strlen(name);
    auto* copy = static_cast<char*>(MemAlloc(len + 1, MEM_SITE, false));
    if (!copy) return -1;
    std::memcpy(copy, name, len + 1);
    s_idToName[s_nameCount] = copy;
    int32_t id = kFirstUserId + s_nameCount++;
    // Keyed by the owned copy, so the entry does not depend on how long the caller keeps its text.
    s_nameToId.Insert(copy, id);
    return id;
}

const char* DefaultName(int32_t id) {
    // Id 100005 gives index 5; an id below 100000 gives a negative index and so null.
    int32_t i = id - kFirstUserId;
    return i >= 0 && i < s_nameCount ? s_idToName[i] : nullptr;
}

// The result is set even though the call fails, so a caller that reads it finds undefined and not
// leftovers.
int DefaultCall(RValue* result, KQObjectBase*, const RValue*, int, RValue*) {
    if (result) RValue_SetUndefined(result);
    return 1;
}

RValue* DefaultMember(KQObjectBase*, const char*) { return nullptr; }

// The length leaves out the terminator, which is still copied each time, so the next piece
// overwrites it. When growth fails the piece is dropped and the text stays as it was.
void Append(const char* s, char** text, int32_t* length, int32_t* capacity) {
    int32_t n = int32_t(std::strlen(s));
    if (*length + n + 1 > *capacity) {
        // Grows by half: with 64 bytes and 101 needed, 64 becomes 97 and then 146.
        int32_t cap = *capacity ? *capacity : 64;
        while (*length + n + 1 > cap) cap += cap / 2 + 1;
        auto* grown = static_cast<char*>(MemRealloc(*text, uint64_t(cap), MEM_SITE));
        if (!grown) return;
        *text = grown;
        *capacity = cap;
    }
    std::memcpy(*text + *length, s, size_t(n) + 1);
    *length += n;
}

void DefaultValueText(const RValue* v, char** text, int32_t* length, int32_t* capacity) {
    char buf[64];
    switch (RValue_Kind(v)) {
        case VALUE_REAL:
        // A bool keeps its value in the same double as a real, so true prints as 1.
        case VALUE_BOOL: std::snprintf(buf, sizeof buf, "%.15g", v->val); break;
        case VALUE_INT32: std::snprintf(buf, sizeof buf, "%d", v->v32); break;
        case VALUE_INT64: std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v->v64)); break;
        case VALUE_STRING:
            Append(v->pRefString && v->pRefString->Text() ? v->pRefString->Text() : "", text, length, capacity);
            return;
        default: std::snprintf(buf, sizeof buf, "%s", KindName(v)); break;
    }
    Append(buf, text, length, capacity);
}

void NoPhysics(CPhysicsObject*) {}
void NoInstanceRelease(CInstance*) {}

// Without the machine: numbers as they are, any other kind through the number conversion
// (undefined reads as NaN), nothing reported.
double DefaultArgReal(const RValue* args, int i) {
    const RValue* v = &args[i];
    switch (RValue_Kind(v)) {
        case VALUE_REAL:
        case VALUE_BOOL: return v->val;
        case VALUE_INT32: return double(v->v32);
        case VALUE_INT64: return double(v->v64);
        default: break;
    }
    RValue n{};
    n.kind = VALUE_UNSET;
    // Stays 0 when the conversion fails.
    double d = 0;
    if (JS_ToNumber(&n, v, false) == 0) {
        if (RValue_Kind(&n) == VALUE_REAL) d = n.val;
        else if (RValue_Kind(&n) == VALUE_INT64) d = double(n.v64);
    }
    RValue_Free(&n);
    return d;
}

// Without the machine: a string's own text, else the plain value text in a buffer kept until
// the next call.
const char* DefaultArgString(const RValue* args, int i) {
    const RValue* v = &args[i];
    if (RValue_Kind(v) == VALUE_STRING) return v->pRefString && v->pRefString->Text() ? v->pRefString->Text() : "";
    static char* text = nullptr;
    static int32_t capacity = 0;
    int32_t length = 0;
    // Emptied first, so if nothing gets appended the caller sees an empty text and not the
    // previous call's.
    if (text) text[0] = 0;
    // Goes through the table, so an installed value-to-text conversion is used even while this
    // reader is still the default.
    g_RuntimeServices.appendValueText(v, &text, &length, &capacity);
    return text ? text : "";
}

}  // namespace

// Filled by position: the order must match the fields of RuntimeServices, here and in
// RuntimeServices_SetDefaults.
RuntimeServices g_RuntimeServices = {DefaultFindId,    DefaultMakeId,     DefaultName,       DefaultCall,
                                     DefaultMember,    DefaultValueText,  NoPhysics,         NoInstanceRelease,
                                     DefaultArgReal,   DefaultArgString};
bool g_RuntimeJSMode = false;
bool g_RuntimeGameRunning = false;

// Counts the table in pointers, so adding an eleventh service stops the build until the checks
// below are extended.
static_assert(sizeof(RuntimeServices) == 10 * sizeof(void (*)()),
              "a new service needs its line in RuntimeServices_FirstDefault");

// Compares each pointer with its default in field order, so of several left on their defaults only
// the first is named.
const char* RuntimeServices_FirstDefault() {
    const RuntimeServices& s = g_RuntimeServices;
    if (s.findVariableId == DefaultFindId) return "findVariableId";
    if (s.makeVariableId == DefaultMakeId) return "makeVariableId";
    if (s.variableName == DefaultName) return "variableName";
    if (s.callFunction == DefaultCall) return "callFunction";
    if (s.getMemberIfPresent == DefaultMember) return "getMemberIfPresent";
    if (s.appendValueText == DefaultValueText) return "appendValueText";
    if (s.freePhysicsObject == NoPhysics) return "freePhysicsObject";
    if (s.releaseInstance == NoInstanceRelease) return "releaseInstance";
    if (s.argAsReal == DefaultArgReal) return "argAsReal";
    if (s.argAsString == DefaultArgString) return "argAsString";
    return nullptr;
}

uint32_t g_VariableNamesGeneration = 0;

// Pointers handed out by DefaultName are dead after this. With count and capacity at zero, the
// next DefaultMakeId allocates a new array.
void RuntimeServices_ForgetDefaultNames() {
    ++g_VariableNamesGeneration;
    s_nameToId.Destroy();
    for (int32_t i = 0; i < s_nameCount; ++i) MemFree(s_idToName[i]);
    MemFree(s_idToName);
    s_idToName = nullptr;
    s_nameCount = 0;
    s_nameCapacity = 0;
}

// Replaces only the pointers: names already in the default map keep their ids until
// RuntimeServices_ForgetDefaultNames. A reset that calls both raises the generation twice, so
// compare it for a difference, not for one step.
void RuntimeServices_SetDefaults() {
    ++g_VariableNamesGeneration;
    g_RuntimeServices = {DefaultFindId,  DefaultMakeId,    DefaultName, DefaultCall,       DefaultMember,
                         DefaultValueText, NoPhysics,    NoInstanceRelease, DefaultArgReal, DefaultArgString};
}

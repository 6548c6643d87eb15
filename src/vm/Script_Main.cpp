// The script registry. Lookups by name go through a map from full name to the last entry of that
// name (later entries replace earlier ones as the map is filled in entry order), because calls by
// name resolve once per "FUNC" record at load and the script list can be long.
#include "vm/Script_Main.h"

#include "platform/Bytes.h"
#include "vm/CodeChunks.h"
#include "vm/DataReader.h"

#include <cstdio>
#include <cstring>

#include "platform/Console.h"
#include "platform/Hash.h"
#include "platform/MemoryManager.h"
#include "runtime/GC.h"
#include "runtime/JS_Object.h"
#include "runtime/JS_Runtime.h"
#include "runtime/Object.h"
#include "runtime/RuntimeServices.h"
#include "vm/Code_Function.h"
#include "vm/Code_Main.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Exec.h"

// Turns the script and global-code chunks of the data file into runnable code entries and starts
// them. Loading only fills tables: one from script index to CScript and name, and one of plain
// code indexes. Script_PrepareTables later gives each loaded script its CCode, then runs the
// global codes and, in the JavaScript-style mode, the scripts' top-level code. Script_Perform
// therefore returns false for a script that has not been prepared. Loading the scripts again or
// calling Script_FreeTables deletes the CScript objects, so pointers obtained from the lookups end
// there.
ScriptPrepareHost g_ScriptPrepareHost = {nullptr, nullptr, nullptr, nullptr};

namespace {

CScript** s_scripts = nullptr;
char** s_names = nullptr;
int32_t s_count = 0;
CHashTable<const char*, int32_t> s_byName;  // full name -> last index; keys are s_names entries

// The index list and the codes made from it have separate lifetimes: FreeGlobalInitCodes drops
// only the codes, so Script_PrepareTables can build them again from the same list. Only GLOB_Load
// and Script_FreeTables release the list.
uint32_t* s_globIndexes = nullptr;
int32_t s_globCount = 0;
CCode** s_globCodes = nullptr;
int32_t s_globCodeCount = 0;

// Offset 0 means no text. The search for a terminator stops at the end of the image, so a returned
// pointer can be read as a C string without leaving it. The pointer is into the image, not a copy.
const char* ImageText(const uint8_t* image, size_t imageSize, uint32_t offset) {
    if (!image || offset == 0 || offset >= imageSize) return nullptr;
    const char* text = reinterpret_cast<const char*>(image + offset);
    return std::memchr(text, 0, imageSize - offset) ? text : nullptr;
}

// Accepts both forms of an id: with the base of 100000, 100003 and 3 both give 3. Negative ids
// pass through unchanged and are turned away by the range test in Script_Get.
int32_t IndexOfId(int32_t id) { return id >= kScriptFunctionIdBase ? id - kScriptFunctionIdBase : id; }

void FreeScripts() {
    for (int32_t i = 0; i < s_count; ++i) {
        delete s_scripts[i];
        MemFree(s_names[i]);
    }
    MemFree(s_scripts);
    MemFree(s_names);
    s_scripts = nullptr;
    s_names = nullptr;
    s_count = 0;
    // The map's keys are the strings of s_names freed above, so the map has to be emptied together
    // with them. Script_Load initialises it again.
    s_byName.Destroy();
}

void FreeGlobalInitCodes() {
    for (int32_t i = 0; i < s_globCodeCount; ++i) delete s_globCodes[i];
    MemFree(s_globCodes);
    s_globCodes = nullptr;
    s_globCodeCount = 0;
}

// "toString" of the Function prototype: "function", then a space and the name when there is one.
void FunctionToString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    const char* name = nullptr;
    auto* object = reinterpret_cast<KQObjectBase*>(self);
    // The kind is tested before the cast, since only a function object may be read as a
    // CScriptRef. Any other receiver gives the bare "function".
    if (object && object->m_objectKind == OBJECT_KIND_FUNCTION) {
        auto* function = static_cast<CScriptRef*>(object);
        if (function->m_script) name = function->m_script->m_name;
    }
    // The text is cut to fit: 1100 bytes less the terminator and the 9 of "function " leave 1090
    // for the name.
    char text[1100];
    if (name && *name) std::snprintf(text, sizeof text, "function %s", name);
    else std::snprintf(text, sizeof text, "function");
    RValue_SetString(&result, text);
}

void MakeFunctionPrototype() {
    KQObjectBase* proto = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    // On failure the global stays null, so the next Script_PrepareTables tries again.
    if (!proto) return;
    proto->SetClassName("[[Method]]");
    proto->m_prototype = nullptr;
    proto->m_flags |= OBJFLAG_EXTENSIBLE;
    proto->SetGetOwnHook(JS_DefaultGetOwnProperty);
    proto->AddObject("toString", JS_CreateFunctionObject(FunctionToString, 0, false), RVFLAG_CONFIGURABLE | RVFLAG_WRITABLE);
    GCContainer_Create();
    GCContainer_Add(proto);
    g_JSFunctionPrototype = proto;
}

// Releases the arguments a run was given however it ends (the run has them as its arguments).
class ArgumentScope {
public:
    // Without values there are no arguments to read, whatever the count says.
    ArgumentScope(int32_t count, RValue* values) : m_count(values ? count : 0), m_values(values) {}
    ~ArgumentScope() {
        if (m_values)
            for (int32_t i = 0; i < m_count; ++i) RValue_FreeAndUndefine(&m_values[i]);
    }
    // A copy would release the same argument values a second time in its destructor.
    ArgumentScope(const ArgumentScope&) = delete;
    ArgumentScope& operator=(const ArgumentScope&) = delete;
    int32_t Count() const { return m_count; }
    RValue* Values() const { return m_values; }

private:
    int32_t m_count;
    RValue* m_values;
};

}  // namespace

// ---- CScript ----

CScript::CScript(const char* name) : m_name(name) {}

CScript::~CScript() { Clear(); }

void CScript::Clear() {
    delete m_code;
    m_code = nullptr;
    m_static = nullptr;
    m_codeIndex = 0;
    MemFree(m_text);
    m_text = nullptr;
}

void CScript::Load(const uint8_t* record, const uint8_t* image, size_t imageSize) {
    m_name = ImageText(image, imageSize, ReadU32(record));
    // An empty name stands in for a missing one, so m_name can go to the string functions in this
    // file without a null test.
    if (!m_name) m_name = "";
    m_nameId = -1;
    Clear();
    // The record's second word has two meanings: a code index when there is a "CODE" chunk,
    // otherwise the image offset of the source text. It is read after Clear, which resets both
    // fields.
    if (Code_HasCodeChunk()) m_codeIndex = ReadU32(record + 4);
    else m_text = MemCopyText(ImageText(image, imageSize, ReadU32(record + 4)));
}

bool CScript::Compile() {
    if (!Code_HasCodeChunk()) return false;
    // Deleting the earlier entry first lets preparation run more than once over the same scripts.
    delete m_code;
    m_code = new CCode(m_codeIndex, 0);
    return true;
}

// ---- registry ----

void Script_Init() {
    if (!s_scripts) return;
    g_ReleaseConsole->Output("Script_Init called with Script_Main_number %d\n", s_count);
    FreeScripts();
}

bool Script_Load(const uint8_t* chunk, uint32_t size, const uint8_t* image, size_t imageSize) {
    uint32_t n = chunk && size >= 4 ? ReadU32(chunk) : 0;
    // Cuts the count to the offsets that are really there: a 12-byte chunk that claims 5 entries
    // holds (12 - 4) / 4 = 2. Below 4 bytes the unsigned subtraction wraps to a large number, but
    // n is already 0 then and the test is false.
    if (n > (size - 4) / 4) {
        g_ReleaseConsole->Output("SCPT: %u entries do not fit in the chunk\n", n);
        n = (size - 4) / 4;
    }
    // Entries left from an earlier load go first; the tables are then exactly n long.
    FreeScripts();
    if (n > 0) {
        s_scripts = MemAllocTyped<CScript*>(n);
        s_names = MemAllocTyped<char*>(n);
        if (!s_scripts || !s_names) {
            MemFree(s_scripts);
            MemFree(s_names);
            s_scripts = nullptr;
            s_names = nullptr;
            // FreeScripts has already set the count to 0, so a failed allocation leaves an empty
            // registry rather than a count without tables.
            return true;
        }
    }
    s_count = int32_t(n);
    s_byName.Init(128);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t offset = ReadU32(chunk + 4 + 4 * i);
        // A skipped entry keeps its place, so later scripts keep their ids. Its slots must read as
        // null in both tables, which is what the lookups and FreeScripts expect.
        if (offset == 0) continue;
        // The sum is made in 64 bits: in 32 bits an offset of 0xFFFFFFFC plus the 8-byte record
        // would wrap to 4 and pass.
        if (uint64_t(offset) + 8 > imageSize) {
            g_ReleaseConsole->Output("SCPT: entry %u lies outside the data file\n", i);
            continue;
        }
        auto* script = new CScript("");
        script->Load(image + offset, image, imageSize);
        s_scripts[i] = script;
        s_names[i] = MemCopyText(script->m_name);
        if (s_names[i]) s_byName.Insert(s_names[i], int32_t(i));
    }
    return true;
}

bool GLOB_Load(const uint8_t* chunk, uint32_t size) {
    MemFree(s_globIndexes);
    s_globIndexes = nullptr;
    s_globCount = 0;
    uint32_t n = chunk && size >= 4 ? ReadU32(chunk) : 0;
    if (n > (size - 4) / 4) n = (size - 4) / 4;
    if (n == 0) return true;
    s_globIndexes = MemAllocTyped<uint32_t>(n);
    if (!s_globIndexes) return true;
    std::memcpy(s_globIndexes, chunk + 4, size_t(n) * 4);
    // Set only once the copy is in place, so after a failed allocation the count stays 0 and
    // preparation runs no global code.
    s_globCount = int32_t(n);
    return true;
}

int32_t Script_GlobalInitCount() { return s_globCodeCount; }
CCode* Script_GlobalInitCode(int32_t i) { return i >= 0 && i < s_globCodeCount ? s_globCodes[i] : nullptr; }

bool Script_PrepareTables() {
    // The Function prototype, unless the runtime has made one.
    if (!g_JSFunctionPrototype) MakeFunctionPrototype();

    // Binding. The count is read again after every entry.
    for (int32_t i = 0; i < s_count; ++i) {
        CScript* script = s_scripts[i];
        if (!script || script->Compile()) continue;
        char text[2048];
        std::snprintf(text, sizeof text, "COMPILATION ERROR in Script: %s\n%s", script->m_name, "");
        RaiseRuntimeErrorText(text);
        return false;
    }

    if (g_ScriptPrepareHost.waitForDebugger && g_ScriptPrepareHost.waitForDebugger()) {
        g_ReleaseConsole->Output("Waiting for debugger to connect...\n");
        // The wait ends only when debuggerReady is set and returns true, so a host that sets
        // waitForDebugger must supply both.
        while (!(g_ScriptPrepareHost.debuggerReady && g_ScriptPrepareHost.debuggerReady())) {
            if (g_ScriptPrepareHost.debuggerTick) g_ScriptPrepareHost.debuggerTick();
        }
    }

    // Global initialisation code, in order, until a game end is requested.
    FreeGlobalInitCodes();
    if (s_globCount > 0) {
        s_globCodes = MemAllocTyped<CCode*>(size_t(s_globCount));
        if (!s_globCodes) return false;
        // The count covers the whole list before any code is made. After an early break the
        // remaining slots hold no code, so users of Script_GlobalInitCode must expect null within
        // the range too.
        s_globCodeCount = s_globCount;
    }
    auto* global = reinterpret_cast<CInstance*>(g_pGlobalObject);
    RValue result;
    result.v64 = 0;
    result.flags = 0;
    result.kind = VALUE_UNDEFINED;
    // Releases the shared result on every way out of the function, including an exception from the
    // code being run.
    struct ResultGuard {
        RValue* value;
        ~ResultGuard() { RValue_Free(value); }
    } guard{&result};
    for (int32_t i = 0; i < s_globCodeCount; ++i) {
        if (g_ScriptPrepareHost.roomChangeRequest && g_ScriptPrepareHost.roomChangeRequest() == -100) break;
        s_globCodes[i] = new CCode(s_globIndexes[i], 0);
        Code_ExecuteChecked(global, global, s_globCodes[i], &result, 0);
    }

    // The top-level code of every script, in games of the JavaScript-style runtime. Entries of
    // functions declared inside a script start further into the block and are skipped.
    if (g_RuntimeJSMode) {
        for (int32_t i = 0; i < s_count; ++i) {
            CScript* script = s_scripts[i];
            if (!script || !script->m_code || script->m_code->m_startOffset != 0) continue;
            RValue top;
            top.v64 = 0;
            top.flags = 0;
            // Script_Perform leaves the result untouched for an empty script, so it needs a valid
            // kind beforehand for the RValue_Free below.
            top.kind = VALUE_UNSET;
            Script_Perform(i, global, global, 0, &top, nullptr);
            RValue_Free(&top);
        }
    }
    return true;
}

void Script_FreeTables() {
    g_ReleaseConsole->Output("Script_Free called with %d and global %d\n", s_count, s_globCodeCount);
    FreeScripts();
    FreeGlobalInitCodes();
    // The records the element stores shared between equal texts (RefString_Tabled) are let go
    // with the scripts that stored them.
    RefString_ClearTable();
    // After this, Script_PrepareTables has no global code to run until GLOB_Load fills the list
    // again.
    MemFree(s_globIndexes);
    s_globIndexes = nullptr;
    s_globCount = 0;
}

CScript* Script_Get(int32_t index) { return index >= 0 && index < s_count ? s_scripts[index] : nullptr; }

bool Script_Exists(int32_t id) { return Script_Get(IndexOfId(id)) != nullptr; }

int32_t Script_Count() { return s_count; }

const char* Script_GetName(int32_t index) {
    CScript* script = Script_Get(index);
    return script ? script->m_name : "<undefined>";
}

const char* Script_GetDisplayName(int32_t id) {
    const char* name = Script_GetName(IndexOfId(id));
    // The array size counts the terminator, hence the 1 taken off: 11 characters are compared, and
    // "txl_Script_move" gives "move".
    const size_t prefix = sizeof kScriptNamePrefix - 1;
    return std::strncmp(name, kScriptNamePrefix, prefix) == 0 ? name + prefix : name;
}

int32_t Script_Find(const char* name) {
    // The count test also keeps the lookup away from a map that has been destroyed or not yet
    // initialised.
    if (!name || s_count == 0) return -1;
    int32_t* index = s_byName.FindValue(name);
    return index ? *index : -1;
}

int32_t Script_FindWithPrefix(const char* name) {
    if (!name) return -1;
    char prefixed[1024];
    std::snprintf(prefixed, sizeof prefixed, "%s%s", kScriptNamePrefix, name);
    const int32_t a = Script_Find(prefixed);
    const int32_t b = Script_Find(name);
    // The later entry wins whichever spelling it uses: indexes 3 and 7 give 100007. A miss is -1,
    // so it loses to any hit.
    const int32_t last = a > b ? a : b;
    return last >= 0 ? kScriptFunctionIdBase + last : -1;
}

CScript* Script_FindByCodeIndex(int32_t codeIndex) {
    for (int32_t i = 0; i < s_count; ++i) {
        CScript* script = s_scripts[i];
        // Compares the index held by the CCode, so scripts that are not yet bound are never found.
        // If several share an index, the lowest entry is returned.
        if (script && script->m_code && script->m_code->m_codeIndex == codeIndex) return script;
    }
    return nullptr;
}

bool Script_Perform(int32_t id, CInstance* self, CInstance* other, int32_t argCount, RValue* result,
                    ScriptArguments* arguments) {
    CScript* script = Script_Get(IndexOfId(id));
    if (!script || !script->m_code) return false;
    CCode* code = script->m_code;
    // A script with no bytecode counts as run: the answer is true and the result is not written.
    if (!code->m_buffer || code->m_buffer->m_size == 0) return true;
    ArgumentScope scope(argCount, arguments ? arguments->values : nullptr);
    Code_ExecuteWithArguments(self, other, code, result, scope.Count(), scope.Values());
    return true;
}

bool SCPT_Load(const DataReader& chunk) {
    // The check throws before Script_Load frees anything, so a rejected chunk leaves the earlier
    // registry as it was.
    SCPT_Check(chunk);
    return Script_Load(chunk.Body(), chunk.Size(), chunk.Image(), chunk.ImageSize());
}

bool GLOB_Load(const DataReader& chunk) {
    g_GlobalScripts = CodeIdList_Keep(chunk);
    return GLOB_Load(chunk.Body(), chunk.Size());
}

void Script_ResetPrepareHost() { g_ScriptPrepareHost = {nullptr, nullptr, nullptr, nullptr}; }

// Scripts: the named resources that run one code entry each, and the registry that the "SCPT"
// chunk fills. Script i is function id 100000 + i; calls by name resolve to the last script of
// that name. Script_Prepare binds every script to its code entry, runs the game's global
// initialisation code ("GLOB") once, and in games of the JavaScript-style runtime the top-level
// code of every script. Invariants: the script and name tables are always the same length, an
// empty entry is null in both; names of scripts point into the loaded image, which outlives them.
// Main thread only; nothing is locked.
#pragma once

class DataReader;

#include <cstddef>
#include <cstdint>

#include "runtime/Object.h"
#include "runtime/RValue.h"

class CCode;
class CInstance;
class KQObjectBase;

inline constexpr const char kScriptNamePrefix[] = "txl_Script_";

struct CScript {
    explicit CScript(const char* name);
    virtual ~CScript();
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    // Deletes the code entry; every field but the name becomes null or 0. The static struct
    // belongs to the collector and is only forgotten.
    void Clear();
    // A "SCPT" record {name offset, code index} of the image (its start and size).
    void Load(const uint8_t* record, const uint8_t* image, size_t imageSize);
    // False without a "CODE" entry table; else makes the code entry for the code index.
    bool Compile();
    CCode* GetCode() const { return m_code; }

    CCode* m_code = nullptr;
    KQObjectBase* m_static = nullptr;
    uint32_t m_codeIndex = 0;      // bits 0-30 the "CODE" index, bit 31 passed on to the entry
    char* m_text = nullptr;        // without a "CODE" chunk: a copy of the text the record names
    const char* m_name = nullptr;  // in the loaded image
    // The global member id of the name `new` looks the constructor up by (-1: not made yet), and
    // g_VariableNamesGeneration when it was made.
    int32_t m_nameId = -1;
    uint32_t m_nameIdGeneration = 0;
    // The name's number as a class name (ClassNames_GameNumber), and g_ClassNamesGeneration when
    // it was taken.
    uint8_t m_classNumber = 0;
    uint32_t m_classNumberGeneration = 0;
};

// Names an object the script constructs (or its prototype) with the script's name, through the
// number the script keeps.
inline void Script_NameObject(CScript* script, KQObjectBase* obj) {
    if (script->m_classNumberGeneration != g_ClassNamesGeneration) {
        script->m_classNumber = ClassNames_GameNumber(script->m_name);
        script->m_classNumberGeneration = g_ClassNamesGeneration;
    }
    obj->SetGameClassName(script->m_name, script->m_classNumber);
}

// ---- registry ----
void Script_Init();
// The "SCPT" pass over a chunk (body and size) of the image (start and size). Always true.
bool Script_Load(const uint8_t* chunk, uint32_t size, const uint8_t* image, size_t imageSize);
// Keeps a copy of the "GLOB" chunk's code indexes (a count, then that many 32-bit indexes) for
// Script_Prepare. A count beyond the chunk is cut to the indexes that are there.
bool GLOB_Load(const uint8_t* chunk, uint32_t size);
// "SCPT" and "GLOB" as the chunk walk loads them: the read-only checks first (SCPT_Check, the
// global-script list kept by CodeIdList_Keep; both throw DataFileError), then the passes above.
bool SCPT_Load(const DataReader& chunk);
bool GLOB_Load(const DataReader& chunk);
int32_t Script_GlobalInitCount();
CCode* Script_GlobalInitCode(int32_t i);

// The game-preparation step and the shutdown step; Script_Prepare and Script_Free do these.
bool Script_PrepareTables();
void Script_FreeTables();
bool Script_Prepare();
void Script_Free();

CScript* Script_Get(int32_t index);
bool Script_Exists(int32_t id);
int32_t Script_Count();
const char* Script_GetName(int32_t index);
const char* Script_GetDisplayName(int32_t id);
int32_t Script_Find(const char* name);
int32_t Script_FindWithPrefix(const char* name);
CScript* Script_FindByCodeIndex(int32_t codeIndex);

struct ScriptArguments {
    int32_t count;
    RValue* values;
};
// Runs script id (100000 + i, or i) with self, other and the arguments; the arguments are
// consumed (released and left undefined). False for an id that names no script or a script that
// Script_Prepare never bound.
bool Script_Perform(int32_t id, CInstance* self, CInstance* other, int32_t argCount, RValue* result,
                    ScriptArguments* arguments);

// ---- what preparation needs from the game loop and the debugger ----
// Null members: no game end is ever pending, no debugger is waited for.
struct ScriptPrepareHost {
    int32_t (*roomChangeRequest)();  // -100: the game is to end
    bool (*waitForDebugger)();       // the debugger is to be waited for at start
    void (*debuggerTick)();
    bool (*debuggerReady)();         // the start wait is over and the breakpoints are in
};
extern ScriptPrepareHost g_ScriptPrepareHost;
// No host: what the start-up installs is gone (VM_ResetState).
void Script_ResetPrepareHost();

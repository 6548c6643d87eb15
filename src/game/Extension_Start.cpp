/*
 * Connects extension libraries and the engine in both directions. Extension_FillInterface builds
 * the table of functions and shared data that libraries call into; some slots point straight at
 * engine functions, others at small adapters that take a lock, adjust arguments or turn bad input
 * into a quiet failure. PrepareExtensions passes that table to the extension layer and has to come
 * before the walks, which look functions up in the packages. RunWalk goes the other way: it calls
 * the files' init or final functions and stops at the first failure.
 */
#include "game/Extension_Start.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "ds/Buffer_Table.h"
#include "ds/DS_Handles.h"
#include "ds/DS_Locked.h"
#include "ds/DS_Map.h"
#include "platform/Console.h"
#include "platform/FileAreas.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/Thread.h"
#include "platform/Timing.h"
#include "runtime/Instance.h"
#include "runtime/Object.h"
#include "runtime/RValue.h"
#include "services/AsyncQueue.h"
#include "services/Extension_Class.h"
#include "services/Extension_Main.h"
#include "services/ExternalCalls.h"
#include "services/Http.h"
#include "services/KQCorvaneInterface.h"
#include "sprites/Sprite_Main.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/Code_Main.h"
#include "vm/Script_Main.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Slots.h"
#include "world/Object_Main.h"

namespace {

// ---- output ----

void Ext_WriteDebugMessage(const char* format, ...) {
    // Formats twice: the first pass only measures, the second writes into a block of exactly that
    // size, so a long message is not cut at a fixed length. A negative n means the format failed,
    // and nothing is printed.
    va_list args;
    va_start(args, format);
    va_list measure;
    // Measuring uses up a va_list, so it runs on a copy; the second pass still needs args at its
    // first argument.
    va_copy(measure, args);
    const int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (n >= 0) {
        char* text = static_cast<char*>(Code_Alloc(size_t(n) + 1));
        std::vsnprintf(text, size_t(n) + 1, format, args);
        // The finished text goes through "%s" because a percent sign in it would otherwise be read
        // as a new conversion.
        g_ReleaseConsole->Output("%s", text);
        Code_Free(text);
    }
    va_end(args);
}

// ---- values ----

double Ext_ValueToReal(const RValue* value) {
    return RValue_Kind(value) == VALUE_REAL ? value->val : RValueToReal(value);
}

void Ext_SetValueAtIndex(RValue* target, const RValue* value, CInstance* self, int32_t index) {
    SetValueAtIndex(target, value, self, index);
}

void Ext_GetValueAtIndex(RValue* result, RValue* source, CInstance* self, int32_t index, bool writeMode, bool grow) {
    GetValueAtIndex(result, source, self, index, writeMode, grow);
}

void Ext_CopyValue(RValue* destination, const RValue* source) { RValue_Copy(destination, source); }

int32_t ValueKindOf(const RValue* value) { return int32_t(value->kind & kKindMask); }

// Besides releasing the content it clears the payload and the flags, so the library gets back a
// plain undefined value it can reuse, with no stale pointer left in it.
void Ext_FreeValue(RValue* value) {
    RValue_Free(value);
    value->v64 = 0;
    value->flags = 0;
    value->kind = VALUE_UNDEFINED;
}

// The value's old content is released first: overwriting it would leak a string or an array.
void Ext_SetRealArray(RValue* value, int32_t count, const double* values) {
    RValue_Free(value);
    CreateRealArray(value, count < 0 ? 0 : count, values);
}

void Ext_CreateStruct(RValue* value) {
    RValue_Free(value);
    KQObjectBase* object = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    MakeStructObject(object);
    RValue_SetObject(value, object);
}

// Gate for the Ext_StructAdd functions: it gives the object only when the value holds a non-null
// one that reports itself extensible. Anything else, a null value pointer included, gives nullptr,
// and the adder then does nothing and tells the library nothing.
KQObjectBase* StructOf(RValue* value) {
    if (!value || RValue_Kind(value) != VALUE_OBJECT || !value->pObj) return nullptr;
    return value->pObj->IsExtensible() ? value->pObj : nullptr;
}

void Ext_StructAddBool(RValue* object, const char* name, bool value) {
    if (KQObjectBase* o = StructOf(object)) o->AddBool(name, value, 0);
}
void Ext_StructAddReal(RValue* object, const char* name, double value) {
    if (KQObjectBase* o = StructOf(object)) o->AddReal(name, value, 0);
}
void Ext_StructAddInt(RValue* object, const char* name, int32_t value) {
    if (KQObjectBase* o = StructOf(object)) o->AddInt(name, value, 0);
}
void Ext_StructAddValue(RValue* object, const char* name, const RValue* value) {
    if (KQObjectBase* o = StructOf(object)) o->AddValue(name, value, 0);
}
void Ext_StructAddString(RValue* object, const char* name, const char* text) {
    if (KQObjectBase* o = StructOf(object)) o->AddString(name, text, 0);
}

// ---- time and locks ----

void* Ext_PrepareSpriteLoad(int32_t* spriteIndex, int32_t xOrigin, int32_t yOrigin, int32_t imageCount,
                            int32_t flags) {
    return Sprite_AddForAsyncLoad(spriteIndex, xOrigin, yOrigin, imageCount, flags);
}

void Ext_SleepMicroseconds(int64_t microseconds) { SleepMicroseconds(microseconds, false); }

// The handle is a heap Mutex that the library owns until it passes it to Ext_MutexDestroy. It is
// null when memory runs out, and the functions below accept that: locking answers false, unlocking
// does nothing.
void* Ext_MutexCreate(const char* name) { return new (std::nothrow) Mutex(name ? name : "extension"); }
void Ext_MutexDestroy(void* mutex) { delete static_cast<Mutex*>(mutex); }
bool Ext_MutexLock(void* mutex) { return mutex && static_cast<Mutex*>(mutex)->Lock(); }
void Ext_MutexUnlock(void* mutex) {
    if (mutex) static_cast<Mutex*>(mutex)->Unlock();
}

// ---- maps and buffers ----

bool Ext_DsMapAddInt64(int32_t map, const char* key, int64_t value) { return DsMap_AddInt64Locked(map, key, value, 0); }

void Ext_DsMapAddBool(int32_t map, const char* key, bool value) { DsMap_TryAddBool(map, key, value); }

// The lock is held from the lookup to the end of the add, so no other holder of it can destroy the
// map in between. A null key, a null value or an unknown map adds nothing.
void Ext_DsMapAddValue(int32_t map, const char* key, const RValue* value) {
    DsLockScope lock;
    CDS_Map* target = DsMap_Get(map);
    if (!key || !target || !value) return;
    RValue name;
    InitStringValue(&name, key);
    target->Add(&name, value);
    RValue_Free(&name);
}

void Ext_DsMapDestroy(int32_t map) {
    DsLockScope lock;
    DsMap_Destroy(map);
}

// Hands out a copy made under the frame lock, so the library holds no pointer into the buffer's
// own storage. The block comes from Code_Alloc and belongs to the caller, who releases it with the
// table's Free. An empty buffer succeeds with a null block and size 0; an unknown handle returns
// false and leaves both outputs untouched.
bool Ext_BufferGetContent(int32_t handle, void** block, int32_t* size) {
    MutexLock lock(Buffer_FrameLock());
    IBuffer* buffer = GetBuffer(handle);
    if (!buffer) return false;
    const int32_t used = buffer->UsedSize();
    if (used <= 0) {
        *block = nullptr;
        *size = 0;
        return true;
    }
    void* copy = Code_Alloc(size_t(used));
    std::memcpy(copy, buffer->Data(), size_t(used));
    *block = copy;
    *size = used;
    return true;
}

int32_t Ext_BufferWriteContent(int32_t handle, int32_t offset, const void* data, int32_t size, bool grow, bool wrap) {
    MutexLock lock(Buffer_FrameLock());
    IBuffer* buffer = GetBuffer(handle);
    if (!buffer) return -1;
    return CopyToBuffer(buffer, static_cast<const uint8_t*>(data), size, 0, size, offset, grow, wrap, false);
}

// ---- files ----

// The resolvers refuse a name whose full form does not fit the caller's room (an empty text):
// that is a failure here, never a cut path.
bool Ext_ResolveBundlePath(char* out, int32_t size, const char* name) {
    // The sign is tested before the cast, since a negative size would become an enormous size_t
    // and pass as plenty of room.
    return size > 0 && ResolveBundlePath(out, size_t(size), name) == 0 && out[0] != 0;
}
bool Ext_ResolveSavePath(char* out, int32_t size, const char* name) {
    return size > 0 && ResolveSavePath(out, size_t(size), name) == 0 && out[0] != 0;
}

// Asks for one group of four characters more than the text needs, which leaves room for a
// terminator. Five bytes make two groups, so three are required: 12 bytes of room pass (12 / 4 =
// 3), 11 are refused (11 / 4 = 2) and nothing is written.
bool Ext_Base64Encode(const void* data, size_t length, char* out, size_t outSize) {
    if (outSize / 4 < (length + 2) / 3 + 1) return false;
    Base64Encode(data, length, out);
    return true;
}

// Adds the directory only when the list does not cover it yet, so repeated requests do not
// lengthen the list. The result says whether a path was given, not whether an entry is new.
bool WhitelistDirectory(WhitelistEntry** list, const char* path) {
    if (!path) return false;
    if (!Whitelist_CoversByDirectory(list, path)) Whitelist_Add(list, path, true);
    return true;
}
bool WhitelistFile(WhitelistEntry** list, const char* path) {
    if (!path) return false;
    if (!Whitelist_Matches(list, path)) Whitelist_Add(list, path, false);
    return true;
}
bool Ext_WhitelistBundleDirectory(const char* path) { return WhitelistDirectory(&g_BundleWhitelist, path); }
bool Ext_WhitelistBundleFile(const char* path) { return WhitelistFile(&g_BundleWhitelist, path); }
bool Ext_WhitelistSaveDirectory(const char* path) { return WhitelistDirectory(&g_SaveWhitelist, path); }
bool Ext_WhitelistSaveFile(const char* path) { return WhitelistFile(&g_SaveWhitelist, path); }

bool BundleExists(const char* name) { return BundleFileExists(name); }
bool SaveExists(const char* name) { return SaveFileExists(name); }

// ---- init and final functions ----

enum class Walk { kInit, kFinal };

// Visits packages by index and their files in order, for final functions too, so finalisation does
// not run in reverse. A false return abandons the files still to come; what has already run is not
// undone.
bool RunWalk(Walk walk) {
    for (int32_t p = 0; p < Extension_PackageCount(); ++p) {
        CExtensionPackage* package = Extension_GetPackage(p);
        if (!package) continue;
        for (int32_t f = 0; f < package->Files().Length(); ++f) {
            const CExtensionFile* file = package->GetFile(f);
            const char* name = walk == Walk::kInit ? file->GetInitFunction() : file->GetFinalFunction();
            if (!name || !name[0]) continue;
            // The instance the function runs with: the internal object's for an init function,
            // the first object's for a final one. The collector takes it afterwards.
            auto* instance = new CInstance(0.0f, 0.0f, 0, walk == Walk::kInit ? Object_InternalIndex() : 0, false);
            const int32_t script = Script_Find((std::string("txl_Script_") + name).c_str());
            if (script >= 0) {
                RValue result;
                RValue_SetUndefined(&result);
                const bool ran = Script_Perform(script, instance, instance, 0, &result, nullptr);
                RValue_Free(&result);
                // A script that fails ends the whole walk; the result is released before this test
                // so that both ways out free it.
                if (!ran) return false;
                continue;
            }
            // Only the file's own package is searched, so a name that just another package defines
            // still counts as missing.
            const CExtensionFunction* function = package->FindFunctionByName(name);
            if (!function) {
                char text[1024];
                std::snprintf(text, sizeof text,
                              walk == Walk::kInit ? "Could not locate initialization function %s"
                                                  : "Could not locate finalization function %s",
                              name);
                RaiseRuntimeErrorText(text);
                return false;
            }
            const int32_t id = function->GetId();
            // Only functions of dispatch kind 0 are called through a library index here. One of
            // another kind does exist, so it is passed over without an error.
            if (Extension_DispatchKind(id) != 0) continue;
            RValue result;
            RValue_SetUndefined(&result);
            // The call gets no arguments and its result is dropped, so unlike a failing script it
            // does not stop the walk.
            CallExternalFunction(instance, instance, Extension_LibraryIndex(id), 0, nullptr, &result);
            RValue_Free(&result);
        }
    }
    return true;
}

}  // namespace

// The whole table is reset first, so a slot that gets no assignment below does not carry over what
// the caller's memory held.
void Extension_FillInterface(KQCorvaneInterface* t) {
    *t = KQCorvaneInterface{};
    t->WriteOutput = Ext_WriteOutput;
    t->WriteDebugMessage = Ext_WriteDebugMessage;
    t->ShowMessageBox = ShowMessageBox;
    t->RaiseRuntimeError = RaiseRuntimeError;
    t->Alloc = Code_Alloc;
    t->Realloc = Code_Realloc;
    t->Free = Code_Free;
    t->DuplicateString = DuplicateString;
    t->ArgAsBool = ArgAsBool;
    t->ArgAsFloat = ArgAsFloat;
    t->ArgAsReal = ArgAsReal;
    t->ArgAsInt32 = ArgAsInt32;
    t->ArgAsUInt32 = ArgAsUInt32;
    t->ArgAsInt64 = ArgAsInt64;
    t->ArgAsPointer = ArgAsPointer;
    t->ArgAsPointerOrNumber = ArgAsPointerOrNumber;
    t->ArgAsString = ArgAsString;
    t->ValueToBool = RValueToBool;
    t->ValueToReal = Ext_ValueToReal;
    t->ValueToPtr = RValueToPtr;
    t->ValueToInt64 = RValueToInt64;
    t->ValueToInt32 = RValueToInt32;
    t->ValueToHash = RValueToHash;
    t->SetValueAtIndex = Ext_SetValueAtIndex;
    t->GetValueAtIndex = Ext_GetValueAtIndex;
    t->CopyValue = Ext_CopyValue;
    t->ValueKind = ValueKindOf;
    t->FreeValue = Ext_FreeValue;
    t->SetResultString = SetResultString;
    t->SetRealArray = Ext_SetRealArray;
    t->FindScript = Script_FindWithPrefix;
    t->FindFunctionByName = FindFunctionByName;
    t->HttpGet = HttpGet;
    t->HttpPost = HttpPost;
    t->HttpRequest = HttpRequest;
    t->SpriteLoadProcess = Sprite_AsyncLoadProcess;
    t->SpriteLoadCleanup = Sprite_AsyncLoadCleanup;
    t->PrepareSpriteLoad = Ext_PrepareSpriteLoad;
    t->TimeMicroseconds = TimeMicroseconds;
    t->SleepMicroseconds = Ext_SleepMicroseconds;
    t->MutexCreate = Ext_MutexCreate;
    t->MutexDestroy = Ext_MutexDestroy;
    t->MutexLock = Ext_MutexLock;
    t->MutexUnlock = Ext_MutexUnlock;
    t->PostAsyncEvent = PostAsyncEvent;
    t->PostAsyncEventWithBuffer = PostAsyncEventWithBuffer;
    t->DsMapCreateFromList = DsMap_CreateFromList;
    t->DsMapAddReal = DsMap_AddRealLocked;
    t->DsMapAddString = DsMap_AddStringLocked;
    t->DsMapAddInt64 = Ext_DsMapAddInt64;
    t->BufferGetContent = Ext_BufferGetContent;
    t->BufferWriteContent = Ext_BufferWriteContent;
    t->CreateBuffer = CreateBuffer;
    t->extensionData = &g_ExtensionData;
    // The counter is an atomic int32: extensions read it as a plain one.
    static_assert(sizeof(g_HttpRequestCount) == sizeof(int32_t), "the counter is one 32-bit word");
    // The counter's address is stored, not its value, so a library sees the count as it stands at
    // each read.
    t->nextRequestId = reinterpret_cast<int32_t*>(&g_HttpRequestCount);
    t->DsListCreate = DsList_Create;
    t->DsMapAddList = DsMap_AddList;
    t->DsListAddMap = DsList_AddMap;
    t->DsMapClear = DsMap_Clear;
    t->DsListClear = DsList_Clear;
    t->BundleFileExists = BundleExists;
    t->ResolveBundlePath = Ext_ResolveBundlePath;
    t->SaveFileExists = SaveExists;
    t->ResolveSavePath = Ext_ResolveSavePath;
    t->Base64Encode = Ext_Base64Encode;
    t->DsListAddInt64 = DsList_AddInt64;
    t->WhitelistBundleDirectory = Ext_WhitelistBundleDirectory;
    t->WhitelistBundleFile = Ext_WhitelistBundleFile;
    t->WhitelistSaveDirectory = Ext_WhitelistSaveDirectory;
    t->WhitelistSaveFile = Ext_WhitelistSaveFile;
    t->KindName = KindName;
    t->DsMapAddBool = Ext_DsMapAddBool;
    t->DsMapAddValue = Ext_DsMapAddValue;
    t->DsMapDestroy = Ext_DsMapDestroy;
    t->CreateStruct = Ext_CreateStruct;
    t->StructAddBool = Ext_StructAddBool;
    t->StructAddReal = Ext_StructAddReal;
    t->StructAddInt = Ext_StructAddInt;
    t->StructAddValue = Ext_StructAddValue;
    t->StructAddString = Ext_StructAddString;
}

// The hooks go in before Extension_Prepare, which already runs library code. The table is a local
// and gone when this returns, so its address must not be kept; whoever needs the functions later
// needs a copy of the table.
int PrepareExtensions() {
    Extension_InstallCallHooks();
    KQCorvaneInterface table;
    Extension_FillInterface(&table);
    Extension_Prepare(&table);
    return 1;
}

bool CallExtensionInitFunctions() { return RunWalk(Walk::kInit); }
bool CallExtensionFinalFunctions() { return RunWalk(Walk::kFinal); }

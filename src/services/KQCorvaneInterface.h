// The table of entry points a native extension receives at start-up, through its export
// `KQExtensionInitialise(const KQCorvaneInterface*, size)`: output, memory, script values, HTTP,
// asynchronous events, ds_map and ds_list, buffers, file areas, mutexes and structs. 81 slots of
// one pointer each, in a fixed order that extensions compile against; the table is valid for the
// one call, so an extension that uses it later keeps its own copy. Texts are NUL-terminated
// UTF-8; maps, lists and buffers are script handles; values are the player's 16-byte records.
// This header is self-contained: extensions include it as it is.
#pragma once

#include <cstddef>
#include <cstdint>

// Only pointers to these pass through the table, so no layout is needed, and an extension that
// includes this header alone cannot look inside them.
struct RValue;
class CInstance;
class HTTP_REQ_CONTEXT;

// A member lies at its slot number times 8 bytes, so slot 10 is at byte 80. An entry inserted,
// removed or moved would make extensions already compiled call the wrong function; a new one can
// go only at the end, and the size below changes with it.
struct KQCorvaneInterface {
    using ProcessCallback = int32_t (*)(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapOut);
    using CleanupCallback = void (*)(HTTP_REQ_CONTEXT* request);

    void (*WriteOutput)(const char* format, ...);                      // 0: debug console, 1023 bytes
    void (*WriteDebugMessage)(const char* format, ...);                // 1: release console, any length
    int (*ShowMessageBox)(const char* text);                           // 2
    void (*RaiseRuntimeError)(const char* format, ...);                // 3
    // Blocks from slots 4 and 5 go back through slot 6, not through the extension's own free or
    // delete, which may work on another heap.
    void* (*Alloc)(size_t size);                                       // 4
    void* (*Realloc)(void* block, size_t size);                        // 5
    void (*Free)(void* block);                                         // 6: also slot 51's blocks
    char* (*DuplicateString)(const char* text);                        // 7
    // RValue is incomplete here, so args[index] does not compile with this header alone; slots 8
    // to 16 take the array and the index instead. Slots 17 to 22 take a single value.
    bool (*ArgAsBool)(const RValue* args, int index);                  // 8
    float (*ArgAsFloat)(const RValue* args, int index);                // 9
    double (*ArgAsReal)(const RValue* args, int index);                // 10
    int32_t (*ArgAsInt32)(const RValue* args, int index);              // 11
    uint32_t (*ArgAsUInt32)(const RValue* args, int index);            // 12
    int64_t (*ArgAsInt64)(const RValue* args, int index);              // 13
    void* (*ArgAsPointer)(const RValue* args, int index);              // 14
    int64_t (*ArgAsPointerOrNumber)(const RValue* args, int index);    // 15
    const char* (*ArgAsString)(const RValue* args, int index);         // 16
    bool (*ValueToBool)(const RValue* value);                          // 17
    double (*ValueToReal)(const RValue* value);                        // 18
    void* (*ValueToPtr)(const RValue* value);                          // 19
    int64_t (*ValueToInt64)(const RValue* value);                      // 20
    int32_t (*ValueToInt32)(const RValue* value);                      // 21
    uint32_t (*ValueToHash)(const RValue* value);                      // 22
    // Index 0x80000000: the target itself rather than an element of its array.
    void (*SetValueAtIndex)(RValue* target, const RValue* value, CInstance* self, int32_t index);  // 23
    void (*GetValueAtIndex)(RValue* result, RValue* source, CInstance* self, int32_t index, bool writeMode,
                            bool grow);                                // 24
    void (*CopyValue)(RValue* destination, const RValue* source);     // 25
    int32_t (*ValueKind)(const RValue* value);                         // 26
    void (*FreeValue)(RValue* value);                                  // 27
    void (*SetResultString)(RValue* value, const char* text);         // 28
    void (*SetRealArray)(RValue* value, int32_t count, const double* values);  // 29
    int32_t (*FindScript)(const char* name);                           // 30: "txl_Script_" + name first
    // Holds its place: without it slot 32 would move from byte 256 to byte 248, and the later
    // slots would shift with it.
    void* unused31;                                                    // 31: always null
    bool (*FindFunctionByName)(const char* name, int32_t* id);        // 32
    // Slots 33 to 35 return no id, so a caller that needs it reads *nextRequestId (slot 55) before
    // the call. The callbacks run after the call has returned, so userData must still be valid
    // then.
    void (*HttpGet)(const char* url, int32_t unused, ProcessCallback process, CleanupCallback cleanup,
                    void* userData);                                   // 33
    // The body comes without a length and ends at its first zero byte; binary data goes through
    // slot 35 with its bodyLength.
    void (*HttpPost)(const char* url, const char* body, ProcessCallback process, CleanupCallback cleanup,
                     void* userData);                                  // 34
    void (*HttpRequest)(const char* url, const char* method, const char* headers, const void* body,
                        ProcessCallback process, CleanupCallback cleanup, void* userData, int32_t bodyLength);  // 35
    // Values to hand on rather than to call: slots 36 and 37 go into a request as process and
    // cleanup, with the result of PrepareSpriteLoad as its userData.
    ProcessCallback SpriteLoadProcess;                                 // 36: answers 60
    CleanupCallback SpriteLoadCleanup;                                 // 37
    void* (*PrepareSpriteLoad)(int32_t* spriteIndex, int32_t xOrigin, int32_t yOrigin, int32_t imageCount,
                               int32_t flags);                         // 38: the user data of 36 and 37
    // Differences belong in an int64_t: an int32_t of microseconds overflows after about 35
    // minutes. For slot 40, 16 ms is 16000.
    int64_t (*TimeMicroseconds)();                                     // 39
    void (*SleepMicroseconds)(int64_t microseconds);                   // 40
    void* (*MutexCreate)(const char* name);                            // 41
    void (*MutexDestroy)(void* mutex);                                 // 42
    bool (*MutexLock)(void* mutex);                                    // 43
    void (*MutexUnlock)(void* mutex);                                  // 44
    HTTP_REQ_CONTEXT* (*PostAsyncEvent)(int32_t map, int32_t subtype);  // 45
    // The buffer stands between map and subtype. All three are int32_t, so a wrong order still
    // compiles.
    void (*PostAsyncEventWithBuffer)(int32_t map, int32_t buffer, int32_t subtype);  // 46
    // The compiler cannot check the variable arguments: the number has to be a double, so 5.0 and
    // not 5, and the null a pointer, so nullptr and not 0.
    int32_t (*DsMapCreateFromList)(int32_t count, ...);               // 47: key, double, text or null
    bool (*DsMapAddReal)(int32_t map, const char* key, double value);   // 48
    bool (*DsMapAddString)(int32_t map, const char* key, const char* value);  // 49
    // A double holds every whole number only up to 9007199254740992, so 9007199254740993 would be
    // rounded on its way into slot 48 but passes unchanged as an int64_t.
    bool (*DsMapAddInt64)(int32_t map, const char* key, int64_t value);  // 50
    bool (*BufferGetContent)(int32_t buffer, void** block, int32_t* size);  // 51: free with slot 6
    int32_t (*BufferWriteContent)(int32_t buffer, int32_t offset, const void* data, int32_t size, bool grow,
                                  bool wrap);                          // 52
    int32_t (*CreateBuffer)(int32_t size, int32_t kind, int32_t alignment);  // 53
    int32_t* extensionData;                                            // 54: never read by the player
    int32_t* nextRequestId;                                            // 55: the id the next request takes
    int32_t (*DsListCreate)();                                         // 56
    void (*DsMapAddList)(int32_t map, const char* key, int32_t list);  // 57
    void (*DsListAddMap)(int32_t list, int32_t map);                   // 58
    void (*DsMapClear)(int32_t map);                                   // 59
    void (*DsListClear)(int32_t list);                                 // 60
    bool (*BundleFileExists)(const char* name);                        // 61
    bool (*ResolveBundlePath)(char* out, int32_t size, const char* name);  // 62
    bool (*SaveFileExists)(const char* name);                          // 63
    bool (*ResolveSavePath)(char* out, int32_t size, const char* name);  // 64
    // Base64 makes 4 characters of each 3 bytes begun, and the terminator needs one more: 10 bytes
    // give 16 characters, so out needs 17.
    bool (*Base64Encode)(const void* data, size_t length, char* out, size_t outSize);  // 65
    void (*DsListAddInt64)(int32_t list, int64_t value);               // 66
    bool (*WhitelistBundleDirectory)(const char* path);               // 67
    bool (*WhitelistBundleFile)(const char* path);                    // 68
    bool (*WhitelistSaveDirectory)(const char* path);                 // 69
    bool (*WhitelistSaveFile)(const char* path);                      // 70
    const char* (*KindName)(const RValue* value);                      // 71
    void (*DsMapAddBool)(int32_t map, const char* key, bool value);   // 72
    void (*DsMapAddValue)(int32_t map, const char* key, const RValue* value);  // 73
    void (*DsMapDestroy)(int32_t map);                                 // 74
    void (*CreateStruct)(RValue* value);                               // 75
    void (*StructAddBool)(RValue* object, const char* name, bool value);      // 76
    void (*StructAddReal)(RValue* object, const char* name, double value);    // 77
    // Takes 32 bits only: 3000000000 does not fit and goes through StructAddReal, which holds it
    // exactly.
    void (*StructAddInt)(RValue* object, const char* name, int32_t value);    // 78
    void (*StructAddValue)(RValue* object, const char* name, const RValue* value);  // 79
    void (*StructAddString)(RValue* object, const char* name, const char* text);    // 80
};

// 81 slots of 8 bytes. With 4-byte pointers the struct would take 324, so a 32-bit build stops at
// the assertion below.
inline constexpr size_t kKQCorvaneInterfaceSize = 648;
// Catches a slot added or removed without a change of the constant. Two slots swapped or a changed
// signature leave the size as it is and pass unnoticed, so the slot numbers have to be checked by
// eye.
static_assert(sizeof(KQCorvaneInterface) == kKQCorvaneInterfaceSize, "81 pointer slots");

// Calls into native libraries: a table of defined functions (library, symbol, signature) that
// scripts and extensions call by index. A library name is looked up in the game's bundle area, or
// as a bare name on the system's library path; a Windows-style "x.dll" is tried as "x.so" and
// its usual variants ("libx.so", "x_x64.so", ...). Libraries never load from the save area, where
// a game can download files. Every call goes through a typed thunk chosen from a fixed table by
// the function's signature (up to four reals or texts, or five to sixteen reals; a real or text
// result), so nothing outside the table is ever called. Main thread only.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;

inline constexpr int32_t kExternalMaxArgs = 16;

// Defines a function: loads the library when no entry holds it yet, finds the symbol (the plain
// name, then "_%s@%d", then the native form `void name(RValue&, CInstance*, CInstance*, int,
// RValue*)`) and answers its index; -1 when the signature is not allowed, the library does not
// load or the symbol is missing. The same library and name again reuse the entry with the new
// signature. A name containing "RegisterCallbacks" is called at once with the four callbacks
// extensions post events with. `callType` is accepted for the scripts' sake and not used.
int32_t DLL_Define(const char* library, const char* name, int32_t callType, int32_t argCount,
                   const int32_t* argIsString, bool resultIsString);
// Calls entry `index` with the script values; the result is the number 0 when the index is
// unknown, its library was freed or (for the plain forms) the argument count differs.
void CallExternalFunction(CInstance* self, CInstance* other, int32_t index, int32_t argCount, RValue* args,
                          RValue* result);
// Releases the library that `library` names (resolved as DLL_Define resolves it); calls through
// its entries then give 0.
void DLL_Free(const char* library);
void DLL_FreeAll();
// The number of entries defined so far.
int32_t DLL_Count();
// The address entry `index` was found at; null outside the table or once its library was freed.
void* DLL_EntryPoint(int32_t index);

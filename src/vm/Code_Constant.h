// The constants table: names of script constants and their values, in order of addition. Filled
// at start-up with the builtin constants (before the game file is read, so two conditional groups
// see the previous game's header flags), at game preparation with the option constants and by the
// extensions. Every lookup searches from the latest addition, so a name added again wins. The
// table takes no lock: it is filled before the game runs and only read afterwards.
#pragma once

#include <cstdint>

#include "runtime/RValue.h"

// Appends a copy of the name and of the value (a reference-holding value gains a reference).
void AddConstant(const char* name, const RValue* value);
void AddRealConstant(const char* name, double value);
// The builtin constants, then RegisterOsConstants.
void RegisterBuiltinConstants();
// The operating-system, device, browser, achievement, asset, data-structure and virtual-keyboard
// constants (called at the end of RegisterBuiltinConstants).
void RegisterOsConstants();

// "Code_Constant_Prepare": defines the constants named in the game's options (value 0 each);
// false, after the message box, at the first name that is not an identifier.
bool Code_Constant_Prepare();
// One constant of an extension: the same trimming and check; true when defined.
bool DefineExtensionConstant(const char* text);
// Asset of the name first (its index), else the constant of that exact name; out is -1 when
// neither exists.
bool ResolveConstantOrAsset(const char* name, RValue* out);
// The latest constant of that name, ASCII letters compared without case; null when none.
RValue* FindConstant(const char* name);
// Shutdown: frees every name, releases every value, empties the table.
void FreeConstants();

int32_t Constants_Count();
const char* Constants_Name(int32_t index);
const RValue* Constants_Value(int32_t index);

// What the constants need from the game loader: the option constants of the data file, and the
// two header flags as they stand when the registration runs. The game installs its own.
struct OptionConstant {
    const char* name;
    const char* value;  // not used: an option constant is always 0
};
void Constants_SetOptionConstants(const OptionConstant* entries, int32_t count);
void Constants_SetFlagSources(bool (*newerFormat)(), bool (*steam)());
// The asset lookup by name (AssetFindByName): the index, or -1. Default: no assets.
void Constants_SetAssetLookup(int32_t (*assetFindByName)(const char* name));

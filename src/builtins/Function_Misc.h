// The "Misc.." family: calendar dates, variables by name, the GIF writer, running events by hand,
// alarms, the collector's settings and the game speed. Builtins_RegisterMisc registers the whole family; the
// date and variable parts register through their own functions, which it calls in order.
// Main thread only.
#pragma once

#include <cstdint>
#include <ctime>

#include "builtins/BuiltinFamily.h"

struct RValue;
class CInstance;

// Registers the family (once per start-up pass, after the game's header is read: the collector
// builtins exist only for newer-format games).
void Builtins_RegisterMisc();

// ---- dates ----
void Builtins_RegisterDate();
// True: calendar fields are local wall-clock time; false: UTC. Starts true, kept across restarts.
extern bool g_DateLocalTime;
// The calendar record of the current time in the current mode, or null when it has none. The
// record is shared and stays valid until the next call.
const std::tm* Date_Now();
// A date value (days since 30 December 1899) to its whole second since the Unix epoch, and back.
int64_t Date_ToSeconds(double date);
double Date_FromSeconds(int64_t seconds);

// ---- variables by name ----
void Builtins_RegisterVariable();
// The exists and get handlers, which the layer-effect code calls with (struct, name).
BUILTIN(F_VariableInstanceExists);
BUILTIN(F_VariableInstanceGet);

// ---- the GIF writer ----
// gif_add_surface, gif_save, gif_save_buffer and gif_open (newer-format games: the caller decides).
void Builtins_RegisterGif();

// ---- external calls and extension options ----
// external_define, external_call and external_free, unless the external-call lock is on.
void Builtins_RegisterExternal(bool locked);
void Builtins_RegisterExtensionString();

// The JSON object of the script runtime (JSON.parse, JSON.stringify), which the ds family installs
// with its builtins.
#pragma once

#include "builtins/BuiltinFamily.h"

// Installs JSON.parse and JSON.stringify into the set-up of the standard objects (before a game's
// globals are made).
void JsonGlobal_Install();
BUILTIN(JS_JSON_Parse);
BUILTIN(JS_JSON_Stringify);

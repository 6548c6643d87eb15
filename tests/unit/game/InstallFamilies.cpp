// The start-up tests run the player's start-up as the program does: with every builtin family
// handed to the runner first.
#include "builtins/Builtins.h"

namespace {
const bool s_installed = (Builtins_Install(), true);
}  // namespace

// The runner's own builtin txl_release_mode, of the "Misc.." group: it switches the release mode
// (game/StartUp.h), which turns the checked modes of the data structures off. Main thread only.
#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "game/StartUp.h"

namespace {

// txl_release_mode(x): the checks stay on for x below 0.5 (and without an argument).
BUILTIN(F_TxlReleaseMode) { SetReleaseMode((HasArg(argc, 0) ? ParamReal(args, argc, 0) : 0.0) < 0.5); }

const BuiltinRow kRows[] = {
    {"txl_release_mode", F_TxlReleaseMode, 1},
};

}  // namespace

void Builtins_RegisterTxl() { RegisterRows(kRows); }

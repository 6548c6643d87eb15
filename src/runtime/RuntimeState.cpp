// See RuntimeState.h. Every value set here is the one its definition gives.
#include "runtime/RuntimeState.h"

#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_Runtime.h"
#include "runtime/Object.h"
#include "runtime/RValue.h"
#include "runtime/RuntimeServices.h"

void Runtime_ResetState() {
    CurrentArrayOwner = 0;
    g_RuntimeJSMode = false;
    g_RuntimeGameRunning = false;
    JS_ResetGlobals();  // the standard objects forgotten, no unwind pending
    // The shared prototypes hold members under the variable ids of the names they were made
    // with: a new variable table gives those ids to other names. The next struct or instance
    // makes them again (the old ones are the collector's).
    Runtime_ForgetSharedPrototypes();
    Instance_ForgetSharedPrototype();
    RuntimeServices_SetDefaults();
    RuntimeServices_ForgetDefaultNames();
    // Last: every object is freed here, after the runtime has let go of the ones it held. The
    // collector's root enumerators stay (each library adds its own once a process).
    GCResetState();
    // The game's class names went with its objects.
    ClassNames_ResetGame();
}

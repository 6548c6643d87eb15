// JSON.parse of outside text: every input either throws a SyntaxError or gives a value, never
// a crash or a read outside the text; a value it gives writes (JSON.stringify) to a text that
// parses again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "builtins/Function_JsonGlobal.h"
#include "ds/Json_Convert.h"
#include "runtime/GC.h"
#include "runtime/JS_Errors.h"
#include "runtime/Object.h"
#include "runtime/RuntimeServices.h"

namespace {

bool Caught(VMUnwindState*) { return true; }

void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    RuntimeServices_SetDefaults();
    GCSetGlobalObject(NewScriptObject(4, VALUE_UNSET, OBJECT_KIND_PLAIN, false));
    JsonGlobal_Install();
    JS_InitGlobals();
    g_JSVMHooks.selectHandler = Caught;
}

bool TakeThrown() {
    const bool thrown = JS_ExceptionPending;
    RValue_Free(&g_VMUnwindState.exception);
    g_VMUnwindState = VMUnwindState{};
    g_VMUnwindState.exception.kind = VALUE_UNDEFINED;
    JS_ExceptionPending = false;
    return thrown;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpOnce();
    RValue text{{0}, 0, VALUE_STRING};
    text.pRefString = RefString_CreateLen(reinterpret_cast<const char*>(data), int32_t(size));
    RValue parsed{{0}, 0, VALUE_UNDEFINED};
    JS_JSON_Parse(parsed, nullptr, nullptr, 1, &text);
    RValue_Free(&text);
    if (TakeThrown()) return 0;
    RValue written{{0}, 0, VALUE_UNDEFINED};
    JS_JSON_Stringify(written, nullptr, nullptr, 1, &parsed);
    RValue again{{0}, 0, VALUE_UNDEFINED};
    JS_JSON_Parse(again, nullptr, nullptr, 1, &written);
    if (TakeThrown()) std::abort();  // the player's own text must parse
    RValue_Free(&parsed);
    RValue_Free(&written);
    RValue_Free(&again);
    return 0;
}

// The JSON builtins of the file family: ds_maps (with their marked nested maps and lists) to JSON
// text and back, and any script value to JSON text and back. Parsing and printing are the shared
// conversions of the data structures; what is here is each builtin's handling of its argument and
// its answers for text that is not JSON.
#include <cstdio>
#include <cstring>

#include "builtins/BuiltinFamily.h"
#include "builtins/Function_File.h"
#include "ds/DS_Handles.h"
#include "ds/Json_Convert.h"
#include "platform/MemoryManager.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"

namespace {

void SetOwnedText(RValue& result, char* text, size_t length) { JsonSetTextResult(&result, text, length); }

BUILTIN(F_JsonEncode) {
    SetText(result, "");
    const int32_t id = ParamI32(args, argc, 0);
    DsLockScope ds;
    if (!g_DsMaps.Get(id)) return;
    char* text = nullptr;
    DsMapToJsonText(id, &text);
    SetOwnedText(result, text, text ? std::strlen(text) : 0);
}

BUILTIN(F_JsonDecode) {
    const RValue* arg = Arg(args, argc, 0);
    if (RValue_Kind(arg) == VALUE_STRING) {
        const RefString* s = arg->pRefString;
        const bool text = s && s->Text();
        SetReal(result, DsMapFromDecodedText(text ? s->Text() : "", text ? size_t(s->Length()) : 0));
        return;
    }
    // A number is read as its text with two decimals.
    char number[512];
    const int n = std::snprintf(number, sizeof number, "%.2f", ParamReal(args, argc, 0));
    SetReal(result, DsMapFromDecodedText(number, size_t(n > 0 ? n : 0)));
}

BUILTIN(F_JsonStringify) {
    if (argc < 1) {
        RaiseRuntimeError("json_stringify expects a parameter");
        return;
    }
    size_t length = 0;
    char* text = JsonTextOfValue(&args[0], &length);
    SetOwnedText(result, text, length);
}

BUILTIN(F_JsonParse) {
    if (argc < 1 || RValue_Kind(&args[0]) != VALUE_STRING) {
        RaiseRuntimeError("json_parse : expects a string argument");
        return;
    }
    RValue_Free(&result);
    result.v64 = 0;
    result.flags = 0;
    result.kind = VALUE_UNDEFINED;
    const RefString* s = args[0].pRefString;
    const char* bytes = s && s->Text() ? s->Text() : "";
    const size_t length = s && s->Text() ? size_t(s->Length()) : 0;
    if (JsonReadDirect(bytes, length, JsonValueForm::Structs, &result)) return;
    json_object* tree = JsonParseDocument(bytes, length);
    if (!tree) {
        RaiseRuntimeError("JSON parse error");
        return;
    }
    ValueFromJson(&result, tree);
    JsonRelease(tree);
}

}  // namespace

const BuiltinRow kRows[] = {
    {"json_encode", F_JsonEncode, 1},
    {"json_decode", F_JsonDecode, 1},
    {"json_stringify", F_JsonStringify, 1},
    {"json_parse", F_JsonParse, 1},
};

void Builtins_RegisterJson() { RegisterRows(kRows); }

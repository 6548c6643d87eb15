// JSON.parse and JSON.stringify of the script runtime. Parsing builds runtime objects (class
// "Object", members enumerable, configurable and writable) and Array objects; writing goes through
// JsonFromValue and the player's printer, so the two directions are not symmetric (a parsed null
// comes back as a null pointer, numbers print with their ".0").
#include <json-c/json_object.h>
#include <json-c/linkhash.h>

#include <cstdio>

#include "builtins/Function_JsonGlobal.h"
#include "ds/Json_Convert.h"
#include "platform/MemoryManager.h"
#include "runtime/JS_Array.h"
#include "runtime/JS_Builtins.h"
#include "runtime/JS_Convert.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_Object.h"
#include "runtime/Object.h"

namespace {

// Frees what out held before overwriting it, so out must already be a valid value on entry.
void SetNullPtr(RValue* out) {
    RValue_Free(out);
    out->ptr = nullptr;
    out->flags = 0;
    out->kind = VALUE_PTR;
}

// Trees from JsonParse are at most json-c's nesting limit deep.
void JS_ValueFromJsonTree(json_object* node, RValue* out) {
    // A JSON null inside a tree is a null node pointer in json-c, and the type query reports that
    // as json_type_null, so members and elements can recurse without a null check.
    switch (json_object_get_type(node)) {
        case json_type_null: SetNullPtr(out); return;
        case json_type_object: {
            KQObjectBase* obj = JS_NewPlainObjectRaw();
            RValue_SetObject(out, obj);
            json_object_object_foreach(node, key, member) {
                RValue v{{0}, 0, VALUE_UNDEFINED};
                JS_ValueFromJsonTree(member, &v);
                obj->AddValue(key, &v, kJSEnumerable | kJSConfigurable | kJSWritable);
                RValue_Free(&v);
            }
            return;
        }
        case json_type_array: {
            const size_t n = json_object_array_length(node);
            // The array is created at its final length and then filled by index: [7, 8] gives n =
            // 2 and writes slots 0 and 1, while [] skips the loop.
            JS_CreateArrayObject(out, nullptr, nullptr, int64_t(n));
            KQObjectBase* store = JS_ArrayElementStore(out->pObj);
            for (size_t i = 0; i < n; ++i) {
                RValue v{{0}, 0, VALUE_UNDEFINED};
                JS_ValueFromJsonTree(json_object_array_get_idx(node, i), &v);
                JS_ArrayStorePut(store, i, &v);
                RValue_Free(&v);
            }
            return;
        }
        // Booleans, numbers and strings end the recursion here.
        default: JsonScalarToValue(node, out); return;
    }
}

}  // namespace

BUILTIN(JS_JSON_Parse) {
    RValue text{{0}, 0, VALUE_UNSET};
    const int status = JS_ToString(&text, Arg(args, argc, 0));
    // The conversion has already raised its own exception, so this only cleans up and does not
    // throw a second one.
    if (status == JS_EXCEPTION) {
        RValue_Free(&text);
        return;
    }
    if (status != JS_DONE || RValue_Kind(&text) != VALUE_STRING) {
        RValue_Free(&text);
        return JS_ThrowTypeError("Could not convert JSON.parse argument to string before parsing");
    }
    const RefString* s = text.pRefString;
    const char* bytes = s && s->Text() ? s->Text() : "";
    const size_t length = s && s->Text() ? size_t(s->Length()) : 0;
    // When the direct reader succeeds, result is complete and no tree is built; otherwise the tree
    // parse below decides both the value and the error.
    if (JsonReadDirect(bytes, length, JsonValueForm::Objects, &result)) {
        RValue_Free(&text);
        return;
    }
    JsonParseResult parsed = JsonParse(bytes, length);
    // Tested before parsed.ok so that a stop inside the text is reported with its position:
    // stopping at 3 of 5 bytes gives "pos 3".
    if (parsed.stopOffset < length) {
        JsonRelease(parsed.tree);
        RValue_Free(&text);
        char message[96];
        std::snprintf(message, sizeof message, "JSON.parse - unexpected non-whitespace character at pos %d of input",
                      int(parsed.stopOffset));
        return JS_ThrowSyntaxError(message);
    }
    // bytes points into text, so text has to outlive both parse attempts and bytes must not be
    // used after this.
    RValue_Free(&text);
    // Catches failures that leave no earlier stop position, such as one on empty text, where
    // length is 0.
    if (!parsed.ok) return JS_ThrowSyntaxError("JSON.parse - error parsing input data");
    JS_ValueFromJsonTree(parsed.tree, &result);
    JsonRelease(parsed.tree);
}

BUILTIN(JS_JSON_Stringify) {
    size_t length = 0;
    char* printed = JsonTextOfValue(Arg(args, argc, 0), &length);
    // The printed buffer is not freed here but handed on with its length, as json_stringify does.
    JsonSetTextResult(&result, printed, length);
}

// Only fills two slots of g_JSGlobalsSetup, so it must run before they are read.
void JsonGlobal_Install() {
    g_JSGlobalsSetup.jsonParse = JS_JSON_Parse;
    g_JSGlobalsSetup.jsonStringify = JS_JSON_Stringify;
}

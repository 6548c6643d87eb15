// The String constructor and prototype of the JavaScript-style runtime, and RegExp with the String
// methods that take a regular expression. Texts are UTF-8; the character-counting methods see a
// UTF-16 view (a supplementary code point is two units), while everything regular-expression
// based counts bytes. A String object keeps its text, its own UTF-16 form and one enumerable
// placeholder per index whose value comes from the get-own hook. Main thread only.
#pragma once

#include <cstdint>

#include "runtime/JS_Runtime.h"

extern KQObjectBase* g_JSStringPrototype;
extern KQObjectBase* g_JSRegExpPrototype;

// ---- shared by the String and RegExp methods ----
// A string value's text ("" for anything else).
const char* JS_TextOf(const RValue* v);
// A temporary value released at the end of its scope.
struct JSHeldValue {
    RValue v{{0}, 0, VALUE_UNSET};
    JSHeldValue() = default;
    JSHeldValue(const JSHeldValue&) = delete;
    JSHeldValue& operator=(const JSHeldValue&) = delete;
    ~JSHeldValue() { RValue_Free(&v); }
    const char* Text() const { return JS_TextOf(&v); }
    int32_t Length() const {
        return RValue_Kind(&v) == VALUE_STRING && v.pRefString ? v.pRefString->Length() : 0;
    }
};
// A value's text in *out: false after a throw (TypeError "NoMessage" when it has none).
bool JS_TextArgument(const RValue* value, JSHeldValue* out);
// Argument i, undefined past the count.
const RValue* JS_ArgOrUndefined(const RValue* args, int argc, int i);
// Self as text in *text: JS_DONE, or JS_EXCEPTION after a throw (TypeError "NoMessage" when the
// conversion fails).
int JS_StringSelfText(CInstance* self, RValue* text);
// Appends at the Array object's current length (attribute flags 7); false when it cannot.
bool JS_ArrayAppend(KQObjectBase* array, const RValue* value);
bool JS_ArrayAppendText(KQObjectBase* array, const char* text, int32_t length);

// The set-up of a standard type: its prototype (a plain object of that class name, kept by the
// object container) and its constructor (prototype in slot 0 with `slotFlags`, the prototype's
// "constructor" and the global object's `name`, both flags 0).
KQObjectBase* JS_NewStandardPrototype(KQObjectBase** place, const char* className);
CScriptRef* JS_NewStandardConstructor(const char* name, BuiltinHandler call, JSConstructHook construct, int length,
                                      KQObjectBase* proto, uint32_t slotFlags);

// ---- String ----
void JS_InitString();
void JS_String_Construct(RValue* out, KQObjectBase* function, CInstance* other, int argc, RValue* args);
void JS_String_GetOwnProperty(KQObjectBase* obj, RValue* out, const char* name);
void JS_String_ToString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_String_FromCharCode(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_String_CharAt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_String_CharCodeAt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_String_Concat(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_String_IndexOf(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_String_LastIndexOf(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_String_LocaleCompare(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_String_Slice(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_String_Substring(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_String_ToLowerCase(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_String_ToUpperCase(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_String_Trim(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_String_Split(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// ---- RegExp ----
void JS_InitRegExp();
// The constructor's construct operation; the call operation (RegExp(...)) does the same.
void JS_RegExp_Construct(RValue* out, KQObjectBase* function, CInstance* other, int argc, RValue* args);
void JS_RegExp_Call(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_RegExp_Exec(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_RegExp_Test(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_RegExp_ToString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// A RegExp object: class "RegExp" with a compiled pattern (the prototype has none).
bool JS_IsRegExpObject(const RValue* value);

// The execution loop: searches `re` over subject[0, length) from `start`; on a match writes the
// pairs into offsets (up to `pairs`), the match count into *count, stores the match end in
// "lastIndex" (a throwing store) and returns that end; otherwise "lastIndex" becomes 0 and the
// result is -1. -2: the store threw (an exception is pending).
int32_t JS_RegExpExecLoop(KQObjectBase* re, const char* subject, int32_t length, int32_t* offsets, int32_t pairs,
                          int32_t* count, int32_t start);

// The String methods that take a regular expression; split's RegExp separator is served by
// JS_String_Split.
void JS_String_Match(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_String_Replace(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_String_Search(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The split of a text by a RegExp separator into the Array object `array` (limit as split's).
void JS_RegExpSplit(KQObjectBase* array, KQObjectBase* re, const char* text, int32_t length, uint32_t limit);

// Calls between native code and script functions through function objects: argument padding,
// bound self and scope, the arguments object, accessor getters and setters, the construct hook of
// script functions; and the text operations that string building uses (appending a value's text,
// the replacement loop of replace). Script code runs through the machine's hooks (JS_Runtime.h).
// Main thread only.
#pragma once

#include <cstdint>

#include "runtime/JS_Convert.h"
#include "runtime/PropertyMap.h"
#include "runtime/RuntimeServices.h"

// 0, or 2 when a script exception is propagating afterwards.
// A function's declared argument count ("length" in its own map; 0 when unset or out of range):
// calls pad their arguments to it.
int32_t JS_DeclaredLength(KQObjectBase* fn);
int JS_Call(KQObjectBase* self, KQObjectBase* other, RValue* result, KQObjectBase* function, int argc, RValue* args);
// JS_EXCEPTION when an exception thrown since the serial was read is propagating, else JS_DONE.
[[gnu::always_inline]] inline int JS_PendingSince(uint32_t serialBefore) {
    return g_VMUnwindState.pending && g_JSThrowSerial != serialBefore ? JS_EXCEPTION : JS_DONE;
}
// A "length" cell's count as calls pad to it (0 when not a number in range).
[[gnu::always_inline]] inline int32_t JS_LengthOfCell(const RValue* cell) {
    double n;
    switch (cell->kind & kKindMask) {
        case VALUE_REAL: n = cell->val; break;
        case VALUE_INT32: n = cell->v32; break;
        case VALUE_INT64: n = double(cell->v64); break;
        case VALUE_BOOL: n = cell->val; break;
        default: return 0;
    }
    return n > 0 && n < 65536 ? int32_t(n) : 0;
}
// The copies a caller of repeated calls owns (a comparator's pair, a callback's arguments, the
// answer): JS_CopyIntoEmpty copies into a value that holds nothing yet (its reference taken,
// nothing released), JS_ReleaseOwned lets go of what one holds (a text, an array or an owned
// pointer: the kinds RValue_Free looks at, in one test, the copies being mostly numbers).
[[gnu::always_inline]] inline void JS_CopyIntoEmpty(RValue* v, const RValue* source) {
    *v = *source;
    if (RValue_IsRefKind(v->kind)) RValue_TakeReference(v->kind, v->ptr);
}
[[gnu::always_inline]] inline void JS_ReleaseOwned(RValue* v) {
    static_assert(VALUE_STRING == 1 && VALUE_ARRAY == 2 && VALUE_PTR == 3, "the kinds RValue_Free releases");
    if ((v->kind & kKindMask) - VALUE_STRING < 3u) RValue_Free(v);
}
// Calls made over and over from one native caller (a sort's comparisons, the callbacks of forEach,
// map or reduce): each Call does what JS_Call does, while the machine keeps its run's value-stack
// block and what it asks once per code between the calls. Not copyable; main thread only.
class JSRepeatedCalls {
public:
    JSRepeatedCalls() = default;
    ~JSRepeatedCalls();
    JSRepeatedCalls(const JSRepeatedCalls&) = delete;
    JSRepeatedCalls& operator=(const JSRepeatedCalls&) = delete;
    // The common call (the last call's function again, going straight to the held run) inline in
    // the caller's loop; every other through SlowCall.
    // A function SlowCall ran with no members at all (no "length" to pad to) is noted with
    // kNoDeclaredLength as its length cell: its next calls go inline while it still has none.
    [[gnu::always_inline]] int Call(KQObjectBase* self, KQObjectBase* other, RValue* result, KQObjectBase* function,
                                    int argc, RValue* args) {
        if (function && function == m_last.fn && function->m_slots == m_last.slots &&
            m_last.epoch == g_PropertyCellFreeCount && m_last.generation == g_VariableNamesGeneration) [[likely]] {
            auto* fn = static_cast<CScriptRef*>(function);
            const bool memberless = m_last.lengthCell == &kNoDeclaredLength;
            if (fn->m_script && ((fn->m_boundSelf.kind & kKindMask) != VALUE_OBJECT || !fn->m_boundSelf.pObj) &&
                argc >= JS_LengthOfCell(m_last.lengthCell) && g_JSVMHooks.runHeld &&
                (!memberless || HasNoMembers(function))) [[likely]] {
                const uint32_t serial = g_JSThrowSerial;
                if (g_JSVMHooks.runHeld(&m_held, fn->m_script, self, other, result, argc, args)) [[likely]]
                    return JS_PendingSince(serial);
                return FullCall(self, other, result, function, argc, args);
            }
            if (memberless) return SlowCall(self, other, result, function, argc, args);
            return FullCall(self, other, result, function, argc, args);
        }
        return SlowCall(self, other, result, function, argc, args);
    }

private:
    // No own slots and no members (SlowCall's condition for the held run without padding).
    [[gnu::always_inline]] static bool HasNoMembers(const KQObjectBase* function) {
        const PropertyMap* map = function->m_propertyMap;
        return !function->m_slots && (!map || map->Count() == 0);
    }
    static const RValue kNoDeclaredLength;
    [[gnu::noinline]] int SlowCall(KQObjectBase* self, KQObjectBase* other, RValue* result, KQObjectBase* function,
                                   int argc, RValue* args);
    // The call in full, noting the function for the next.
    [[gnu::noinline]] int FullCall(KQObjectBase* self, KQObjectBase* other, RValue* result, KQObjectBase* function,
                                   int argc, RValue* args);
    JSHeldRun m_held;
    // The function of the last call when a later call may go straight to the held run: a script
    // function with no bound self, and its "length" cell while that stays its cell (the same
    // slots, no property cell freed, the same names).
    struct LastFunction {
        KQObjectBase* fn;
        RValue* slots;
        RValue* lengthCell;
        uint32_t epoch;
        uint32_t generation;
    };
    LastFunction m_last{};
};
// 1 without calling when the value is not a function object; else JS_Call(self, self, ...).
int JS_CallMethodValue(KQObjectBase* self, RValue* result, const RValue* function, int argc, RValue* args);
void JS_CallGetter(KQObjectBase* self, RValue* result, const RValue* accessor);
void JS_CallSetter(KQObjectBase* self, const RValue* value, const RValue* accessor);
// The construct hook of script function objects.
void JS_ScriptConstruct(RValue* out, KQObjectBase* function, CInstance* other, int argc, RValue* args);
void JS_CreateArgumentsObject(RValue* out, KQObjectBase* function, int argc, RValue* args, bool strict);

// Appends a value's text; undefined raises "unable to add undefined to a string". Returns the
// status of the text conversion.
int JS_AppendValueText(JSTextBuilder* text, const RValue* value);

// One match of a regular expression: capture 0 is the whole match; a capture that did not take
// part has start -1.
struct JSMatch {
    int32_t captureCount;  // capture 0 included
    const int32_t* starts; // byte offsets into the subject
    const int32_t* ends;
};
// The replacement loop of replace: appends to text the subject from `searchStart` with each match
// replaced by the replacer's result (a function value) or the expanded replacement text. Returns
// the status of the replacer calls.
int JS_ReplaceMatches(JSTextBuilder* text, bool functionReplacer, const RValue* replacer, const RValue* subject,
                      int32_t searchStart, const JSMatch* matches, int32_t matchCount);
// The replacement text for one match (the "$" codes).
void JS_ExpandReplacement(JSTextBuilder* text, const char* replacement, const char* subject, int32_t subjectLength,
                          int32_t searchStart, const JSMatch* match);

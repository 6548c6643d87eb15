// The call protocol of function objects. Script functions run through the machine's hooks; the
// argument array is padded to the declared "length" so that code may read every declared argument,
// and a function's bound self wins over the caller's self. Getters and setters run with the
// object as the current owner, so values they store pass the write barrier of that object.
#include "runtime/JS_Call.h"

#include <cstring>

#include "platform/MemoryManager.h"
#include "platform/NativeStack.h"
#include "runtime/JS_Builtins.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_Object.h"
#include "runtime/PropertyMap.h"
#include "runtime/RuntimeServices.h"

namespace {

inline uint32_t Kind(const RValue* v) { return v->kind & kKindMask; }

inline bool IsSet(const RValue* v) { return v && Kind(v) != VALUE_UNSET && Kind(v) != VALUE_UNDEFINED; }

inline KQObjectBase* StructObject(const RValue& v) { return Kind(&v) == VALUE_OBJECT ? v.pObj : nullptr; }

}  // namespace

namespace {
// The cell of a function's own "length", or null.
RValue* DeclaredLengthCell(KQObjectBase* fn) {
    static int32_t s_lengthId = -1;
    static uint32_t s_lengthGeneration = 0;
    // The cell of the last function asked about (one comparator or constructor is called over and
    // over): it stays that function's cell while no property cell is freed (cells never move
    // while in their map), the names are the same and the function has the same slots. Only a
    // found cell is kept; its value is read every time.
    static struct {
        KQObjectBase* fn;
        RValue* slots;
        RValue* cell;
        uint32_t epoch;
    } s_last{};
    if (s_lengthId < 0 || s_lengthGeneration != g_VariableNamesGeneration) {
        s_lengthId = VariableIdMake("length");
        s_lengthGeneration = g_VariableNamesGeneration;
        s_last.fn = nullptr;
    }
    RValue* cell;
    if (fn && s_last.fn == fn && s_last.slots == fn->m_slots && s_last.epoch == g_PropertyCellFreeCount) {
        cell = s_last.cell;
    } else {
        cell = JS_FindInternal(fn, s_lengthId);
        if (cell) s_last = {fn, fn->m_slots, cell, g_PropertyCellFreeCount};
    }
    return cell;
}
}  // namespace

int32_t JS_DeclaredLength(KQObjectBase* fn) {
    const RValue* cell = DeclaredLengthCell(fn);
    return cell ? JS_LengthOfCell(cell) : 0;
}

namespace {

// Runs a script function's code: arguments object when its code asks for one. `held`: what the
// machine keeps between repeated calls (null for a single call).
[[gnu::always_inline]] inline void RunScript(CScriptRef* fn, KQObjectBase* self, KQObjectBase* other, RValue* result,
                                             int argc, RValue* args, JSHeldRun* held = nullptr) {
    if (!g_JSVMHooks.executeScript) {
        RValue_SetUndefined(result);
        return;
    }
    uint32_t flags = g_JSVMHooks.scriptCodeFlags ? g_JSVMHooks.scriptCodeFlags(fn->m_script) : 0;
    RValue argumentsObject{};
    argumentsObject.kind = VALUE_UNDEFINED;
    if (flags & 1) JS_CreateArgumentsObject(&argumentsObject, fn, argc, args, false);
    if (held && g_JSVMHooks.executeScriptHeld)
        g_JSVMHooks.executeScriptHeld(held, fn->m_script, self, other, result, StructObject(fn->m_scope), argc, args,
                                      &argumentsObject);
    else
        g_JSVMHooks.executeScript(fn->m_script, self, other, result, StructObject(fn->m_scope), argc, args,
                              &argumentsObject);
    RValue_Free(&argumentsObject);
}

// The function object in an accessor's cell (0 getter, 1 setter), or null.
CScriptRef* AccessorFunction(const RValue* accessor, int32_t id) {
    KQObjectBase* acc = JS_AccessorObject(accessor);
    RValue* cell = acc ? JS_FindInternal(acc, id) : nullptr;
    if (!IsSet(cell)) return nullptr;
    const uint32_t k = Kind(cell);
    if ((k != VALUE_ACCESSOR && k != VALUE_OBJECT) || !JS_IsFunctionObject(cell->pObj)) return nullptr;
    return static_cast<CScriptRef*>(cell->pObj);
}

// The elements of a bound function's "[[BoundArgs]]" (null when it has none).
const RValue* BoundArguments(KQObjectBase* fn, int32_t* count) {
    *count = 0;
    if (!fn->m_propertyMap) return nullptr;
    const int32_t id = VariableIdOf("[[BoundArgs]]");
    RValue* cell = id >= 0 ? JS_FindInternal(fn, id) : nullptr;
    if (!cell || Kind(cell) != VALUE_OBJECT) return nullptr;
    KQObjectBase* store = JS_ArrayElementStore(cell->pObj);
    if (!store || !store->m_slots || store->m_slotCount <= 0) return nullptr;
    *count = store->m_slotCount;
    return store->m_slots;
}

void* CppBuiltin(KQObjectBase* fn) {
    RValue* cell = fn->GetPropertyRefByName("[[Call_Cpp_Builtin]]");
    return cell && Kind(cell) == VALUE_PTR ? cell->ptr : nullptr;
}

}  // namespace

namespace {
[[gnu::always_inline]] inline int Call(JSHeldRun* held, KQObjectBase* self, KQObjectBase* other, RValue* result,
                                       KQObjectBase* function, int argc, RValue* args) {
    if (!JS_IsFunctionObject(function)) return JS_DONE;
    if (NativeStack_Low()) [[unlikely]] {
        // Native methods calling each other without end (an array that holds itself asks its own
        // text): an error at the stack's reserve, as a script's own runaway recursion gets.
        g_pRaiseRuntimeError(kNativeStackOverflowText);
        return JS_DONE;
    }
    auto* fn = static_cast<CScriptRef*>(function);
    const uint32_t serial = g_JSThrowSerial;
    if (argc < 0) argc = 0;
    RValue* withBound = nullptr;
    if (KQObjectBase* bound = StructObject(fn->m_boundSelf)) {
        self = bound;
        // A bound function's own arguments follow its bound ones, as in the call instruction.
        // The copies share the references of their owners; the array is freed, never released.
        int32_t boundCount = 0;
        if (const RValue* boundArgs = BoundArguments(fn, &boundCount)) {
            withBound = static_cast<RValue*>(MemAlloc(uint64_t(boundCount + argc) * sizeof(RValue), MEM_SITE, false));
            if (withBound) {
                std::memcpy(withBound, boundArgs, size_t(boundCount) * sizeof(RValue));
                if (argc > 0) std::memcpy(withBound + boundCount, args, size_t(argc) * sizeof(RValue));
                args = withBound;
                argc += boundCount;
            }
        }
    }
    struct FreeBound {
        RValue* p;
        ~FreeBound() {
            if (p) [[unlikely]] MemFree(p);
        }
    } freeBound{withBound};
    if (fn->m_script) {
        int32_t n = JS_DeclaredLength(fn);
        RValue local[8];
        RValue* padded = nullptr;
        if (n > argc) {
            padded = n <= 8 ? local : static_cast<RValue*>(MemAlloc(uint64_t(n) * sizeof(RValue), MEM_SITE, true));
            if (padded) {
                for (int i = 0; i < n; ++i) {
                    padded[i].v64 = 0;
                    padded[i].flags = 0;
                    padded[i].kind = VALUE_UNDEFINED;
                }
                // The copies share the caller's references: the padded array is freed, never
                // released, so neither side loses one.
                if (argc > 0) std::memcpy(padded, args, size_t(argc) * sizeof(RValue));
                args = padded;
                argc = n;
            }
        }
        RunScript(fn, self, other, result, argc, args, held);
        if (padded && padded != local) [[unlikely]] MemFree(padded);
        return JS_PendingSince(serial);
    }
    if (fn->m_nativeFunction) {
        GCOwnerScope owner(self);
        fn->m_nativeFunction(*result, JS_AsInstance(self), JS_AsInstance(other), argc, args);
        return JS_PendingSince(serial);
    }
    if (fn->m_nativePointerFunction) {
        GCOwnerScope owner(self);
        RValue** pointers = argc > 0 ? static_cast<RValue**>(MemAlloc(uint64_t(argc) * sizeof(RValue*), MEM_SITE, true))
                                     : nullptr;
        if (argc > 0 && !pointers) return JS_DONE;
        for (int i = 0; i < argc; ++i) pointers[i] = &args[i];
        reinterpret_cast<JSPointerFunction>(fn->m_nativePointerFunction)(JS_AsInstance(self), JS_AsInstance(other),
                                                                          result, argc, pointers);
        MemFree(pointers);
        return JS_PendingSince(serial);
    }
    return JS_DONE;
}

}  // namespace

int JS_Call(KQObjectBase* self, KQObjectBase* other, RValue* result, KQObjectBase* function, int argc, RValue* args) {
    return Call(nullptr, self, other, result, function, argc, args);
}

JSRepeatedCalls::~JSRepeatedCalls() {
    if (g_JSVMHooks.releaseHeldRun) g_JSVMHooks.releaseHeldRun(&m_held);
}

int JSRepeatedCalls::SlowCall(KQObjectBase* self, KQObjectBase* other, RValue* result, KQObjectBase* function,
                              int argc, RValue* args) {
    // A script function that needs no padding of the arguments: what Call does for it, the run the
    // machine holds from the earlier calls taking it (else the whole call): a function with no
    // members (no declared length and no bound arguments; its bound self wins). The last call's
    // function again (its "length" cell still its own) is Call's inline case.
    auto* fn = static_cast<CScriptRef*>(function);
    const bool plain = JS_IsFunctionObject(function) && fn->m_script && argc >= 0 && HasNoMembers(function);
    if (plain) {
        KQObjectBase* bound = StructObject(fn->m_boundSelf);
        if (bound) self = bound;
        if (g_JSVMHooks.runHeld) {
            const uint32_t serial = g_JSThrowSerial;
            if (g_JSVMHooks.runHeld(&m_held, fn->m_script, self, other, result, argc, args)) {
                // Called again while it has no members and no bound self, Call runs it inline.
                if (!bound)
                    m_last = {function, nullptr, const_cast<RValue*>(&kNoDeclaredLength), g_PropertyCellFreeCount,
                              g_VariableNamesGeneration};
                return JS_PendingSince(serial);
            }
        }
    }
    return FullCall(self, other, result, function, argc, args);
}

const RValue JSRepeatedCalls::kNoDeclaredLength = [] {
    RValue v{};
    v.kind = VALUE_UNSET;
    return v;
}();

int JSRepeatedCalls::FullCall(KQObjectBase* self, KQObjectBase* other, RValue* result, KQObjectBase* function,
                              int argc, RValue* args) {
    auto* fn = static_cast<CScriptRef*>(function);
    const int status = ::Call(&m_held, self, other, result, function, argc, args);
    m_last.fn = nullptr;
    if (JS_IsFunctionObject(function) && fn->m_script && !StructObject(fn->m_boundSelf) && g_JSVMHooks.runHeld) {
        if (RValue* cell = DeclaredLengthCell(function))
            m_last = {function, function->m_slots, cell, g_PropertyCellFreeCount, g_VariableNamesGeneration};
    }
    return status;
}

int JS_CallMethodValue(KQObjectBase* self, RValue* result, const RValue* function, int argc, RValue* args) {
    if (!RValue_IsFunctionObject(function)) return JS_FAILED;
    return JS_Call(self, self, result, function->pObj, argc, args);
}

void JS_CallGetter(KQObjectBase* self, RValue* result, const RValue* accessor) {
    KQObjectBase* acc = JS_AccessorObject(accessor);
    if (!acc) return;
    CScriptRef* getter = AccessorFunction(accessor, 0);
    if (!getter) {
        RValue* cell = JS_FindInternal(acc, 0);
        if (!cell || Kind(cell) == VALUE_UNSET) RValue_SetUndefined(result);
        return;
    }
    GCOwnerScope owner(self);
    if (getter->m_script) {
        RunScript(getter, self, self, result, 0, nullptr);
    } else if (getter->m_nativeFunction) {
        getter->m_nativeFunction(*result, JS_AsInstance(self), JS_AsInstance(self), 0, nullptr);
    } else if (void* cpp = CppBuiltin(getter)) {
        reinterpret_cast<JSCppBuiltinGetter>(cpp)(JS_AsInstance(self), 0, result);
    }
}

void JS_CallSetter(KQObjectBase* self, const RValue* value, const RValue* accessor) {
    CScriptRef* setter = AccessorFunction(accessor, 1);
    if (!setter) return;  // without a setter the write has no effect
    RValue arg{};
    arg.kind = VALUE_UNDEFINED;
    RValue_Copy(&arg, value);
    RValue scratch{};
    scratch.kind = VALUE_UNDEFINED;
    {
        GCOwnerScope owner(self);
        if (setter->m_script) {
            RunScript(setter, self, self, &scratch, 1, &arg);
        } else if (setter->m_nativeFunction) {
            setter->m_nativeFunction(scratch, JS_AsInstance(self), JS_AsInstance(self), 1, &arg);
        } else if (void* cpp = CppBuiltin(setter)) {
            reinterpret_cast<JSCppBuiltinSetter>(cpp)(JS_AsInstance(self), 0, &arg);
        }
    }
    RValue_Free(&scratch);
    RValue_Free(&arg);
}

void JS_ScriptConstruct(RValue* out, KQObjectBase* function, CInstance* other, int argc, RValue* args) {
    if (!JS_IsFunctionObject(function)) return JS_NewPlainObject(out);
    RValue* proto = JS_FindInternal(function, 0);
    KQObjectBase* obj = JS_NewPlainObjectWithPrototype(proto && Kind(proto) == VALUE_OBJECT ? proto->pObj : nullptr);
    RValue_SetObject(out, obj);
    if (static_cast<CScriptRef*>(function)->m_script) {
        RValue scratch{};
        scratch.kind = VALUE_UNDEFINED;
        JS_Call(obj, JS_AsObject(other), &scratch, function, argc, args);
        RValue_Free(&scratch);
    }
}

void JS_CreateArgumentsObject(RValue* out, KQObjectBase* function, int argc, RValue* args, bool strict) {
    if (argc < 0) argc = 0;
    KQObjectBase* obj = JS_NewPlainObjectRaw();
    RValue_SetObject(out, obj);
    GCOwnerScope owner(obj);
    obj->m_flags |= OBJFLAG_EXTENSIBLE;
    if (g_JSVMHooks.argumentsGetOwn) obj->SetGetOwnHook(g_JSVMHooks.argumentsGetOwn);
    obj->SetClassName("Arguments");
    obj->AddReal("length", double(argc), kJSConfigurable | kJSWritable);

    RValue lengthValue{};
    lengthValue.kind = VALUE_UNSET;
    if (function) JS_GetProperty(function, &lengthValue, "length");
    int32_t declared = 0;
    if (Kind(&lengthValue) == VALUE_REAL && lengthValue.val > 0 && lengthValue.val < 65536) declared = int32_t(lengthValue.val);
    RValue_Free(&lengthValue);

    KQObjectBase* backing = NewScriptObject(declared > argc ? declared : argc, VALUE_UNDEFINED, OBJECT_KIND_PLAIN, false);
    JS_SetInternalObject(obj, 1, backing, 0);
    for (int i = argc - 1; i >= 0; --i) {
        GCOwnerScope backingOwner(backing);
        RValue* cell = backing->FindOrAllocProperty(i);
        if (!cell) continue;
        RValue_Copy(cell, &args[i]);
        cell->flags = kJSEnumerable | kJSConfigurable | kJSWritable;
    }
    if (!strict && function) {
        RValue callee{};
        callee.kind = VALUE_UNDEFINED;
        RValue_SetObject(&callee, function);
        callee.flags = kJSConfigurable | kJSWritable;
        JS_FindDefineHook(obj)(obj, "callee", &callee, false);
    }
}

// ---- text ----

int JS_AppendValueText(JSTextBuilder* text, const RValue* value) {
    if (Kind(value) == VALUE_UNDEFINED) {
        JS_RaiseError("unable to add undefined to a string");
        return JS_FAILED;
    }
    RValue s{};
    s.kind = VALUE_UNSET;
    int status = JS_ToString(&s, value);
    if (status == JS_DONE && Kind(&s) == VALUE_STRING && s.pRefString && s.pRefString->Text())
        text->Append(s.pRefString->Text(), s.pRefString->Length());
    RValue_Free(&s);
    return status;
}

namespace {
// A capture's byte range clipped to the subject (false when it did not take part).
bool CaptureRange(const JSMatch* m, int32_t i, int32_t subjectLength, int32_t* start, int32_t* end) {
    if (i < 0 || i >= m->captureCount) return false;
    int32_t s = m->starts[i], e = m->ends[i];
    if (s < 0 || e < s) return false;
    if (s > subjectLength) s = subjectLength;
    if (e > subjectLength) e = subjectLength;
    *start = s;
    *end = e;
    return true;
}

// JSTextBuilder::Append where the room is already there (the usual case of a replace, whose
// text is made as large as the subject first): no call per piece.
inline void AppendText(JSTextBuilder* text, const char* piece, int32_t n) {
    if (n > 0 && text->data && int64_t(text->capacity) - text->length - 1 >= n) {
        std::memcpy(text->data + text->length, piece, size_t(n));
        text->length += n;
        text->data[text->length] = 0;
    } else {
        text->Append(piece, n);
    }
}

void AppendRange(JSTextBuilder* text, const char* subject, int32_t subjectLength, int32_t from, int32_t to) {
    if (from < 0) from = 0;
    if (to > subjectLength) to = subjectLength;
    if (to > from) AppendText(text, subject + from, to - from);
}
}  // namespace

void JS_ExpandReplacement(JSTextBuilder* text, const char* replacement, const char* subject, int32_t subjectLength,
                          int32_t searchStart, const JSMatch* match) {
    int32_t ms = 0, me = 0;
    CaptureRange(match, 0, subjectLength, &ms, &me);
    for (const char* p = replacement; p && *p; ++p) {
        if (*p != '$') {
            // A run of plain characters at once.
            const char* run = p;
            p = strchrnul(p, '$');
            AppendText(text, run, int32_t(p - run));
            if (!*p) break;
        }
        const char c = p[1];
        if (c == 0) {
            text->Append("$", 1);
            break;
        }
        ++p;
        if (c == '$') {
            text->Append("$", 1);
        } else if (c == '&') {
            AppendRange(text, subject, subjectLength, ms, me);
        } else if (c == '`') {
            AppendRange(text, subject, subjectLength, searchStart, ms);
        } else if (c == '\'') {
            AppendRange(text, subject, subjectLength, me, subjectLength);
        } else if (c >= '0' && c <= '9') {
            int32_t n = c - '0';
            if (match->captureCount >= 10 && p[1] >= '0' && p[1] <= '9') {
                n = n * 10 + (p[1] - '0');
                ++p;
            }
            int32_t cs, ce;
            if (CaptureRange(match, n, subjectLength, &cs, &ce)) AppendRange(text, subject, subjectLength, cs, ce);
        } else {
            char pair[2] = {'$', c};
            text->Append(pair, 2);
        }
    }
}

int JS_ReplaceMatches(JSTextBuilder* text, bool functionReplacer, const RValue* replacer, const RValue* subject,
                      int32_t searchStart, const JSMatch* matches, int32_t matchCount) {
    const bool hasText = Kind(subject) == VALUE_STRING && subject->pRefString && subject->pRefString->Text();
    const char* subj = hasText ? subject->pRefString->Text() : "";
    // The whole text, a 0 inside it included.
    const int32_t subjectLength = hasText ? subject->pRefString->Length() : 0;
    const char* replacementText = nullptr;
    // One argument block for every call, as large as the match with the most captures needs.
    RValue* args = nullptr;
    if (functionReplacer) {
        int32_t most = 1;
        for (int32_t i = 0; i < matchCount; ++i)
            if (matches[i].captureCount > most) most = matches[i].captureCount;
        args = static_cast<RValue*>(MemAlloc(uint64_t(most + 2) * sizeof(RValue), MEM_SITE, true));
        if (!args) return JS_FAILED;
    }
    struct ArgsBlock {
        RValue* p;
        ~ArgsBlock() { MemFree(p); }
    } argsBlock{args};
    if (!functionReplacer)
        replacementText = Kind(replacer) == VALUE_STRING && replacer->pRefString ? replacer->pRefString->Text() : "";
    for (int32_t i = 0; i < matchCount; ++i) {
        const JSMatch* m = &matches[i];
        int32_t ms = searchStart, me = searchStart;
        CaptureRange(m, 0, subjectLength, &ms, &me);
        if (i == 0) AppendRange(text, subj, subjectLength, searchStart, ms);
        if (functionReplacer) {
            const int32_t captures = m->captureCount > 0 ? m->captureCount : 1;
            const int32_t argc = captures + 2;
            for (int32_t c = 0; c < captures; ++c) {
                int32_t cs = 0, ce = 0;
                RValue& a = args[c];
                a.flags = 0;
                if (CaptureRange(m, c, subjectLength, &cs, &ce)) {
                    a.pRefString = RefString_CreateLen(subj + cs, ce - cs);
                    a.kind = VALUE_STRING;
                } else {
                    a.v64 = 0;
                    a.kind = VALUE_UNDEFINED;
                    RValue_SetString(&a, "");
                }
            }
            args[captures] = RValue{{0}, 0, VALUE_REAL};
            args[captures].val = double(ms);
            args[captures + 1] = RValue{{0}, 0, VALUE_UNDEFINED};
            RValue_Copy(&args[captures + 1], subject);
            RValue result{};
            result.kind = VALUE_UNDEFINED;
            int status = JS_DONE;
            if (RValue_IsFunctionObject(replacer))
                status = JS_Call(g_JSGlobalObject, g_JSGlobalObject, &result, replacer->pObj, argc, args);
            for (int32_t c = 0; c < argc; ++c) RValue_Free(&args[c]);
            if (status == JS_EXCEPTION) {
                RValue_Free(&result);
                return status;
            }
            // A text answer is appended as it is; anything else through its conversion.
            if (Kind(&result) == VALUE_STRING && result.pRefString && result.pRefString->Text())
                AppendText(text, result.pRefString->Text(), result.pRefString->Length());
            else
                status = JS_AppendValueText(text, &result);
            RValue_Free(&result);
            if (status != JS_DONE) return status;
        } else {
            JS_ExpandReplacement(text, replacementText, subj, subjectLength, searchStart, m);
        }
        int32_t next = subjectLength;
        if (i + 1 < matchCount) {
            int32_t ns = next, ne = next;
            if (CaptureRange(&matches[i + 1], 0, subjectLength, &ns, &ne)) next = ns;
        }
        AppendRange(text, subj, subjectLength, me, next);
    }
    return JS_DONE;
}

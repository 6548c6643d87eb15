// RegExp objects and the String methods that take one. Every offset is a byte offset into the
// UTF-8 text. A search from one start looks at every later start too; for most patterns one run
// of the library already does that, so a failed run ends the search instead of being repeated
// from each later offset (which made a failing search quadratic in the text length). Execution
// failures (the match limit among them) are reported on the debug console and count as no match.
// A global replace replaces every match. With a replacement text it builds the result as it finds
// the matches; a replacer function is called once every match has been found.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "runtime/GC.h"
#include "runtime/JS_Array.h"
#include "runtime/JS_Builtins.h"
#include "runtime/JS_Call.h"
#include "runtime/JS_Convert.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_Object.h"
#include "runtime/JS_String.h"
#include "runtime/RegExpEngine.h"
#include "runtime/RuntimeServices.h"

KQObjectBase* g_JSRegExpPrototype = nullptr;

namespace {

inline uint32_t Kind(const RValue* v) { return v->kind & kKindMask; }

const RValue kUndefined = {{0}, 0, VALUE_UNDEFINED};
inline const RValue* Arg(const RValue* args, int argc, int i) { return JS_ArgOrUndefined(args, argc, i); }


const char* const kUnknownExec = "unkown error\n";
const char* const kUnknownSearch = "unknown error\n";

bool HasClass(const KQObjectBase* o, const char* name) {
    return o && o->ClassName() && std::strcmp(o->ClassName(), name) == 0;
}

bool IsRegExpClass(const RValue* v) { return Kind(v) == VALUE_OBJECT && HasClass(v->pObj, "RegExp"); }

KQObjectBase* SelfRegExp(CInstance* self) {
    KQObjectBase* o = JS_AsObject(self);
    if (!HasClass(o, "RegExp")) {
        JS_ThrowTypeError("NoMessage");
        return nullptr;
    }
    return o;
}

bool BoolProperty(KQObjectBase* o, const char* name) {
    RValue v{{0}, 0, VALUE_UNSET};
    JS_GetValue(o, &v, name);
    const bool b = Kind(&v) != VALUE_UNSET && JS_ToBoolean(&v);
    RValue_Free(&v);
    return b;
}

void FlagsText(KQObjectBase* o, char out[4]) {
    int n = 0;
    if (BoolProperty(o, "global")) out[n++] = 'g';
    if (BoolProperty(o, "ignoreCase")) out[n++] = 'i';
    if (BoolProperty(o, "multiline")) out[n++] = 'm';
    out[n] = 0;
}

// A store of a number into "lastIndex": the runtime status (a refused throwing store throws).
int PutLastIndex(KQObjectBase* re, double value, bool throwing) {
    RValue v{{0}, 0, VALUE_REAL};
    v.val = value;
    const int status = JS_PutValue(re, &v, "lastIndex", throwing);
    if (status == JS_EXCEPTION) return status;
    if (status == JS_FAILED && throwing) {
        JS_ThrowTypeError("NoMessage");
        return JS_EXCEPTION;
    }
    return JS_DONE;
}

// The "lastIndex" stores of one global search loop. No script code runs inside the loop, so once a
// store went through the generic path and left a plain writable number in the object's own cell,
// the later stores write that cell directly (the same result without a name lookup per match).
struct LastIndexStore {
    explicit LastIndexStore(KQObjectBase* object) : re(object) {}
    int Put(double value, bool throwing) {
        if (cell) {
            cell->val = value;
            return JS_DONE;
        }
        const int status = PutLastIndex(re, value, throwing);
        if (status == JS_DONE && (!re->GetOwnHook() || re->GetOwnHook() == JS_DefaultGetOwnProperty)) {
            const int32_t id = VariableIdOf("lastIndex");
            RValue* own = id >= 0 ? re->FindProperty(id) : nullptr;
            if (own && Kind(own) == VALUE_REAL && (own->flags & kJSWritable)) cell = own;
        }
        return status;
    }
    KQObjectBase* re;
    RValue* cell = nullptr;
};

const char* ErrorText(int rc, const char* unknownText) {
    switch (rc) {
        case REGEXP_ERROR_NULL: return "PCRE_ERROR_NULL error\n";
        case REGEXP_ERROR_BADOPTION: return "PCRE_ERROR_BADOPTION error\n";
        case REGEXP_ERROR_BADMAGIC: return "PCRE_ERROR_BADMAGIC error\n";
        case REGEXP_ERROR_UNKNOWN_NODE: return "PCRE_ERROR_UNKNOWN_NODE error\n";
        case REGEXP_ERROR_NOMEMORY: return "PCRE_ERROR_NOMEMORY error\n";
        default: return unknownText;
    }
}

// The search of exec, test, search and split: the first match from any start offset s, s+1, ...
// up to the length. The match count, or -1 (no match, or an error reported on the console).
int Search(KQObjectBase* re, const char* subject, int32_t length, int32_t start, int32_t* offsets, int32_t pairs,
           const char* unknownText) {
    const bool oneRun = RegExp_FailureCoversLaterStarts(re->PatternExtra());
    for (int32_t i = start; i >= 0 && i <= length; ++i) {
        const int rc = RegExp_Run(re->PatternCode(), re->PatternExtra(), subject, length, i, offsets, pairs);
        if (rc > 0) return rc;
        if (rc == REGEXP_NOMATCH) {
            if (oneRun) return -1;
            continue;
        }
        if (g_DebugConsole) g_DebugConsole->Output("%s", ErrorText(rc, unknownText));
        return -1;
    }
    return -1;
}

// Room for every pair of a pattern: the whole match and each group.
struct Offsets {
    explicit Offsets(KQObjectBase* re) : pairs(RegExp_CaptureCount(re->PatternExtra()) + 1), data(size_t(pairs) * 2, -1) {}
    int32_t pairs;
    std::vector<int32_t> data;
    int32_t* p() { return data.data(); }
};

// The RegExp argument of match, search (and split's test): the argument itself when it is one,
// else one made from it alone. Null when none came of it (an exception may be pending).
KQObjectBase* RegExpArgument(int argc, RValue* args, CInstance* other, RValue* made) {
    const RValue* a = Arg(args, argc, 0);
    if (IsRegExpClass(a)) return a->pObj;
    RValue arg{{0}, 0, VALUE_UNDEFINED};
    RValue_Copy(&arg, a);
    JS_RegExp_Construct(made, nullptr, other, 1, &arg);
    RValue_Free(&arg);
    return Kind(made) == VALUE_OBJECT && made->pObj && !g_VMUnwindState.pending ? made->pObj : nullptr;
}

void SetNull(RValue& result) {
    RValue_Free(&result);
    result.v64 = 0;
    result.flags = 0;
    result.kind = VALUE_NULL;
}

void SetText(RValue& result, const JSTextBuilder& text) {
    RValue_Free(&result);
    result.pRefString = RefString_CreateLen(text.CStr(), text.length);
    result.flags = 0;
    result.kind = VALUE_STRING;
}

}  // namespace

bool JS_IsRegExpObject(const RValue* value) { return IsRegExpClass(value) && value->pObj->HasPattern(); }

namespace {
int32_t ExecLoop(LastIndexStore* store, const char* subject, int32_t length, int32_t* offsets, int32_t pairs,
                 int32_t* count, int32_t start) {
    const int rc = Search(store->re, subject, length, start, offsets, pairs, kUnknownExec);
    if (rc > 0) {
        const int32_t end = offsets[1];
        if (store->Put(double(end), true) != JS_DONE) return -2;
        *count = rc;
        return end;
    }
    store->Put(0.0, false);
    return -1;
}
}  // namespace

int32_t JS_RegExpExecLoop(KQObjectBase* re, const char* subject, int32_t length, int32_t* offsets, int32_t pairs,
                          int32_t* count, int32_t start) {
    LastIndexStore store(re);
    return ExecLoop(&store, subject, length, offsets, pairs, count, start);
}

// ---- the constructor ----

void JS_RegExp_Construct(RValue* out, KQObjectBase*, CInstance*, int argc, RValue* args) {
    const RValue* pattern = Arg(args, argc, 0);
    const RValue* flags = Arg(args, argc, 1);
    JSHeldValue source;
    char flagText[4] = {0};
    JSHeldValue flagValue;
    const char* flagChars = "";
    if (IsRegExpClass(pattern)) {
        if (Kind(flags) != VALUE_UNDEFINED) {
            JS_ThrowTypeError("flags is not undefined at RegExp construction");
            return;
        }
        RValue v{{0}, 0, VALUE_UNSET};
        JS_GetValue(pattern->pObj, &v, "source");
        const int status = JS_ToString(&source.v, &v);
        RValue_Free(&v);
        if (status != JS_DONE) {
            if (status == JS_FAILED) JS_ThrowTypeError("Could not convert pattern argument to a string in new RegExp");
            return;
        }
        FlagsText(pattern->pObj, flagText);
        flagChars = flagText;
    } else {
        if (Kind(pattern) == VALUE_UNDEFINED) {
            RValue_SetString(&source.v, "");
        } else {
            const int status = JS_ToString(&source.v, pattern);
            if (status == JS_EXCEPTION) return;
            if (status != JS_DONE || Kind(&source.v) != VALUE_STRING) {
                JS_ThrowTypeError("Could not convert pattern argument to a string in new RegExp");
                return;
            }
        }
        if (Kind(flags) != VALUE_UNDEFINED) {
            const int status = JS_ToString(&flagValue.v, flags);
            if (status == JS_EXCEPTION) return;
            if (status != JS_DONE || Kind(&flagValue.v) != VALUE_STRING) {
                JS_ThrowTypeError("Could not convert flags argument to a string in new RegExp");
                return;
            }
            flagChars = flagValue.Text();
        }
    }
    bool global = false, ignoreCase = false, multiline = false;
    for (const char* f = flagChars; *f; ++f) {
        bool* seen = *f == 'g' ? &global : *f == 'i' ? &ignoreCase : *f == 'm' ? &multiline : nullptr;
        if (!seen || *seen) {
            JS_ThrowSyntaxError("malformed flags in RegExp");
            return;
        }
        *seen = true;
    }
    void* code = nullptr;
    void* extra = nullptr;
    char error[256];
    if (!RegExp_Compile(source.Text(), ignoreCase, multiline, &code, &extra, error, sizeof error)) {
        JS_ThrowSyntaxError(error);
        return;
    }
    KQObjectBase* re = JS_NewPlainObjectRaw();
    RValue_SetObject(out, re);
    re->SetPrototype(g_JSRegExpPrototype);
    GCWriteBarrier(re, g_JSRegExpPrototype);
    re->SetClassName("RegExp");
    re->SetPattern(code, extra);
    GCOwnerScope owner(re);
    re->AddValue("source", &source.v, 0);
    re->AddBool("global", global, 0);
    re->AddBool("ignoreCase", ignoreCase, 0);
    re->AddBool("multiline", multiline, 0);
    re->AddReal("lastIndex", 0.0, kJSWritable);
}

void JS_RegExp_Call(RValue& result, CInstance*, CInstance* other, int argc, RValue* args) {
    JS_RegExp_Construct(&result, nullptr, other, argc, args);
}

// ---- the prototype's methods ----

namespace {
// The subject text of exec and test: false after a throw.
bool SubjectText(int argc, RValue* args, JSHeldValue* text) {
    const int status = JS_ToString(&text->v, Arg(args, argc, 0));
    if (status == JS_EXCEPTION) return false;
    if (status != JS_DONE || Kind(&text->v) != VALUE_STRING) {
        JS_ThrowTypeError("Could not convert pattern argument to a string in new RegExp");
        return false;
    }
    return true;
}

// The search start; false when reading or converting "lastIndex" threw (nothing is searched,
// "lastIndex" is not written).
bool StartOffset(KQObjectBase* re, int32_t* start) {
    *start = 0;
    if (!BoolProperty(re, "global")) return true;
    const uint32_t serial = g_JSThrowSerial;
    RValue v{{0}, 0, VALUE_UNSET}, n{{0}, 0, VALUE_UNSET};
    JS_GetValue(re, &v, "lastIndex");
    JS_ToInt32(&n, &v);
    if (Kind(&n) == VALUE_REAL) *start = int32_t(n.val);
    RValue_Free(&v);
    RValue_Free(&n);
    return !(g_VMUnwindState.pending && g_JSThrowSerial != serial);
}
}  // namespace

void JS_RegExp_Exec(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    KQObjectBase* re = SelfRegExp(self);
    JSHeldValue text;
    if (!re || !SubjectText(argc, args, &text)) return;
    int32_t start;
    if (!StartOffset(re, &start)) return;
    Offsets o(re);
    int32_t count = 0;
    const int32_t end = JS_RegExpExecLoop(re, text.Text(), text.Length(), o.p(), o.pairs, &count, start);
    if (end == -2) return;
    if (end < 0) {
        SetNull(result);
        return;
    }
    JS_CreateArrayObject(&result, self, other, o.pairs);
    KQObjectBase* array = result.pObj;
    GCOwnerScope owner(array);
    array->AddReal("index", double(o.data[0]), kJSEnumerable | kJSConfigurable | kJSWritable);
    array->AddValue("input", &text.v, kJSEnumerable | kJSConfigurable | kJSWritable);
    for (int32_t i = 0; i < o.pairs; ++i) {
        const int32_t s = o.data[2 * size_t(i)], e = o.data[2 * size_t(i) + 1];
        if (i < count && s >= 0 && e >= s) JS_ArrayAppendText(array, text.Text() + s, e - s);
        else JS_ArrayAppend(array, &kUndefined);
    }
}

void JS_RegExp_Test(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    KQObjectBase* re = SelfRegExp(self);
    JSHeldValue text;
    if (!re || !SubjectText(argc, args, &text)) return;
    int32_t start;
    if (!StartOffset(re, &start)) return;
    int32_t pair[2];
    const bool found = Search(re, text.Text(), text.Length(), start, pair, 1, kUnknownExec) > 0;
    RValue_Free(&result);
    result.val = found ? 1.0 : 0.0;
    result.flags = 0;
    result.kind = VALUE_BOOL;
}

void JS_RegExp_ToString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    KQObjectBase* re = SelfRegExp(self);
    if (!re) return;
    RValue v{{0}, 0, VALUE_UNSET};
    JSHeldValue source;
    JS_GetValue(re, &v, "source");
    const int status = JS_ToString(&source.v, &v);
    RValue_Free(&v);
    if (status != JS_DONE) {
        if (status == JS_FAILED) JS_ThrowTypeError("NoMessage");
        return;
    }
    char flags[4];
    FlagsText(re, flags);
    JSTextBuilder text;
    text.Append("/");
    text.Append(source.Text(), source.Length());
    text.Append("/");
    text.Append(flags);
    SetText(result, text);
    text.Free();
}

// ---- the String methods ----

void JS_String_Match(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    JSHeldValue s, made;
    if (JS_StringSelfText(self, &s.v) != JS_DONE) return;
    KQObjectBase* re = RegExpArgument(argc, args, other, &made.v);
    if (!re) return;
    if (!BoolProperty(re, "global")) {
        JS_RegExp_Exec(result, JS_AsInstance(re), other, 1, &s.v);
        return;
    }
    LastIndexStore store(re);
    if (store.Put(0.0, true) != JS_DONE) return;
    const char* text = s.Text();
    const int32_t length = s.Length();
    KQObjectBase* array = nullptr;
    int32_t pair[2];
    for (int32_t start = 0;;) {
        int32_t count = 0;
        const int32_t end = ExecLoop(&store, text, length, pair, 1, &count, start);
        if (end == -2) return;
        if (end < 0) break;
        // An empty match moves the next search a byte further on, so that it is not found twice.
        start = end;
        if (pair[0] == end) {
            if (store.Put(double(end) + 1, true) != JS_DONE) return;
            start = end + 1;
        }
        if (!array) {
            JS_CreateArrayObject(&result, self, other, 8);
            array = result.pObj;
        }
        JS_ArrayAppendText(array, text + pair[0], pair[1] - pair[0]);
    }
    if (!array) {
        SetNull(result);
    }
}

void JS_String_Search(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    JSHeldValue s, made;
    if (JS_StringSelfText(self, &s.v) != JS_DONE) return;
    KQObjectBase* re = RegExpArgument(argc, args, other, &made.v);
    if (!re) return;
    int32_t pair[2];
    const int rc = Search(re, s.Text(), s.Length(), 0, pair, 1, kUnknownSearch);
    RValue_SetReal(&result, rc > 0 ? double(pair[0]) : -1.0);
}

namespace {

// replace with a text pattern: only the first occurrence, at a character boundary.
void ReplaceText(RValue& result, const JSHeldValue& s, const RValue* patternArg, const RValue* replacement) {
    JSHeldValue pattern;
    if (!JS_TextArgument(patternArg, &pattern)) return;
    const char* text = s.Text();
    const int32_t length = s.Length();
    const char* pat = pattern.Text();
    const int32_t patLength = pattern.Length();
    int32_t at = -1;
    for (int32_t i = 0; i + patLength <= length; ++i) {
        if ((uint8_t(text[i]) & 0xC0) == 0x80) continue;
        if (std::memcmp(text + i, pat, size_t(patLength)) == 0) {
            at = i;
            break;
        }
    }
    if (at < 0) {
        RValue_Copy(&result, &s.v);
        return;
    }
    const int32_t after = at + patLength;
    JSTextBuilder out;
    out.Append(text, at);
    if (JS_IsCallable(replacement)) {
        RValue callArgs[3] = {{{0}, 0, VALUE_UNDEFINED}, {{0}, 0, VALUE_REAL}, {{0}, 0, VALUE_UNDEFINED}};
        RValue_Copy(&callArgs[0], &pattern.v);
        callArgs[1].val = double(at);
        RValue_Copy(&callArgs[2], &s.v);
        RValue r{{0}, 0, VALUE_UNDEFINED};
        int status = JS_DONE;
        if (RValue_IsFunctionObject(replacement))
            status = JS_Call(JS_GlobalObject(), JS_GlobalObject(), &r, replacement->pObj, 3, callArgs);
        for (RValue& a : callArgs) RValue_Free(&a);
        JSHeldValue rt;
        if (status == JS_DONE) status = JS_ToString(&rt.v, &r);
        RValue_Free(&r);
        if (status != JS_DONE) {
            if (status == JS_FAILED) JS_ThrowTypeError("NoMessage");
            out.Free();
            return;
        }
        out.Append(rt.Text(), rt.Length());
    } else {
        JSHeldValue rep;
        if (!JS_TextArgument(replacement, &rep)) {
            out.Free();
            return;
        }
        for (const char* p = rep.Text(); *p; ++p) {
            if (*p != '$' || p[1] == 0) {
                out.Append(p, 1);
                continue;
            }
            const char c = *++p;
            if (c == '$') out.Append("$", 1);
            else if (c == '&') out.Append(pat, patLength);
            else if (c == '`') out.Append(text, at);
            else if (c == '\'') out.Append(text + after, length - after);
            else {
                const char pairText[2] = {'$', c};
                out.Append(pairText, 2);
            }
        }
    }
    out.Append(text + after, length - after);
    SetText(result, out);
    out.Free();
}

}  // namespace

namespace {

// The searches of replace, one after another, as exec makes them: each from the previous end (one
// further after an empty match), "lastIndex" 0 after the last. onMatch sees each match's pairs
// (the library's, valid until the next search) and its count; it returns false to stop the scan.
// False after a throw or a stop.
template <class OnMatch>
bool ScanMatches(LastIndexStore& store, bool global, const char* text, int32_t length, OnMatch&& onMatch) {
    KQObjectBase* re = store.re;
    void* code = re->PatternCode();
    void* extra = re->PatternExtra();
    const bool oneRun = RegExp_FailureCoversLaterStarts(extra);
    // No script code runs during the scan, so once "lastIndex" is a plain number cell nobody can
    // see the ends stored between the first store and the last: only the last is made.
    const bool storeEachEnd = !global || !store.cell;
    for (int32_t start = 0;;) {
        const size_t* ov = nullptr;
        int rc = REGEXP_NOMATCH;
        for (int32_t i = start; i >= 0 && i <= length; ++i) {
            rc = RegExp_RunPairs(code, extra, text, length, i, &ov);
            if (rc != REGEXP_NOMATCH || oneRun) break;
        }
        if (rc <= 0) {
            if (rc != REGEXP_NOMATCH && g_DebugConsole)
                g_DebugConsole->Output("%s", ErrorText(rc, kUnknownExec));
            store.Put(0.0, false);
            return true;
        }
        const int32_t end = int32_t(ov[1]);
        if (storeEachEnd && store.Put(double(end), true) != JS_DONE) return false;
        if (!onMatch(ov, rc)) return false;
        if (!global) return true;
        // After an empty match the next search starts a byte further on (else it would find the
        // same empty match again).
        start = int32_t(ov[0]) == end ? end + 1 : end;
    }
}

// The text of a replace, built where its string will keep it: a large one is handed over as it
// is, a small one (or one with much room to spare) copied into a record of its own.
struct ReplaceOutput {
    JSTextBuilder text;
    // Room for `bytes` and the 0 after them, not cleared: every byte is written before it is read.
    void Expect(int32_t bytes) {
        text.data = static_cast<char*>(MemAlloc(uint64_t(bytes) + 1, MEM_SITE, false));
        if (!text.data) return;
        text.capacity = bytes + 1;
        text.data[0] = 0;
    }
    // False, with a RangeError thrown, when the text could not be built whole.
    bool Whole() const {
        if (text.failed) JS_ThrowRangeError("NoMessage");
        return !text.failed;
    }
    void SetResult(RValue& result) {
        RValue_Free(&result);
        result.flags = 0;
        result.kind = VALUE_STRING;
        if (text.length > 4096 && text.capacity - text.length < text.length / 4) {
            result.pRefString = RefString_Adopt(text.data, text.length);
            text.data = nullptr;
            text.capacity = text.length = 0;
        } else {
            result.pRefString = RefString_CreateLen(text.CStr(), text.length);
        }
    }
};

// The records of a replace's matches, one after another in one block grown as they come (not
// cleared: each is written whole).
struct MatchRecords {
    int32_t* data = nullptr;
    int64_t size = 0, capacity = 0;
    MatchRecords() = default;
    MatchRecords(const MatchRecords&) = delete;
    MatchRecords& operator=(const MatchRecords&) = delete;
    ~MatchRecords() { MemFree(data); }
    // Room for n more; null (the records freed) when no more can be had.
    int32_t* Add(int64_t n) {
        if (size + n > capacity) {
            const int64_t wanted = std::max<int64_t>(256, std::max(capacity * 2, size + n));
            void* grown = wanted <= INT32_MAX / int64_t(sizeof(int32_t))
                              ? MemReallocUncleared(data, uint64_t(wanted) * sizeof(int32_t), MEM_SITE)
                              : nullptr;
            if (!grown) {
                MemFree(data);
                data = nullptr;
                size = capacity = 0;
                return nullptr;
            }
            data = static_cast<int32_t*>(grown);
            capacity = wanted;
        }
        int32_t* at = data + size;
        size += n;
        return at;
    }
};

// The match's pairs in the int32 form of the match records (-1 for a group that took no part).
void MatchRecord(const size_t* ov, int count, int32_t* starts, int32_t* ends) {
    for (int i = 0; i < count; ++i) {
        const bool set = ov[2 * i] != kRegExpUnset;
        starts[i] = set ? int32_t(ov[2 * i]) : -1;
        ends[i] = set ? int32_t(ov[2 * i + 1]) : -1;
    }
}

}  // namespace

void JS_String_Replace(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    JSHeldValue s;
    if (JS_StringSelfText(self, &s.v) != JS_DONE) return;
    const RValue* pattern = Arg(args, argc, 0);
    const RValue* replacement = Arg(args, argc, 1);
    if (!IsRegExpClass(pattern)) {
        ReplaceText(result, s, pattern, replacement);
        return;
    }
    KQObjectBase* re = pattern->pObj;
    const bool global = BoolProperty(re, "global");
    const bool function = JS_IsCallable(replacement);
    JSHeldValue replacementText;
    if (!function && !JS_TextArgument(replacement, &replacementText)) return;
    const char* text = s.Text();
    const int32_t length = s.Length();
    LastIndexStore store(re);
    if (global && store.Put(0.0, true) != JS_DONE) return;
    ReplaceOutput out;

    if (!function) {
        // Each match replaced as it is found: the text since the previous match, then the
        // expanded replacement.
        const char* rep = replacementText.Text();
        const bool plain = std::strchr(rep, '$') == nullptr;
        const int32_t repLength = int32_t(std::strlen(rep));
        int32_t copied = 0, found = 0;
        std::vector<int32_t> record;
        out.Expect(length);
        const bool scanned = ScanMatches(store, global, text, length, [&](const size_t* ov, int count) {
            const int32_t ms = int32_t(ov[0]), me = int32_t(ov[1]);
            ++found;
            if (ms > copied) out.text.Append(text + copied, ms - copied);
            if (plain) {
                out.text.Append(rep, repLength);
            } else {
                record.resize(size_t(count) * 2);
                MatchRecord(ov, count, record.data(), record.data() + count);
                const JSMatch m{count, record.data(), record.data() + count};
                JS_ExpandReplacement(&out.text, rep, text, length, 0, &m);
            }
            if (me > copied) copied = me;
            return !out.text.failed;
        });
        if (!out.Whole() || !scanned) return;
        if (found == 0) {
            RValue_Copy(&result, &s.v);
            result.flags = 0;
            return;
        }
        out.text.Append(text + copied, length - copied);
        if (out.Whole()) out.SetResult(result);
        return;
    }

    // A function is called only after every match is found (it may change the expression). Each
    // match's record: its count, its starts, then its ends.
    MatchRecords records;
    int32_t found = 0;
    bool tooMany = false;
    const bool scanned = ScanMatches(store, global, text, length, [&](const size_t* ov, int count) {
        int32_t* r = records.Add(1 + 2 * count);
        if (!r) {
            tooMany = true;
            return false;
        }
        r[0] = count;
        MatchRecord(ov, count, r + 1, r + 1 + count);
        ++found;
        return true;
    });
    if (tooMany) JS_ThrowRangeError("NoMessage");
    if (!scanned) return;
    if (found == 0) {
        RValue_Copy(&result, &s.v);
        result.flags = 0;
        return;
    }
    std::vector<JSMatch> matches;
    matches.reserve(size_t(found));
    for (int64_t at = 0; at < records.size;) {
        const int32_t count = records.data[at];
        matches.push_back({count, records.data + at + 1, records.data + at + 1 + count});
        at += 1 + 2 * int64_t(count);
    }
    out.Expect(length);
    const int status =
        JS_ReplaceMatches(&out.text, true, replacement, &s.v, 0, matches.data(), int32_t(matches.size()));
    if (status == JS_DONE && out.Whole()) out.SetResult(result);
}

void JS_RegExpSplit(KQObjectBase* array, KQObjectBase* re, const char* text, int32_t length, uint32_t limit) {
    Offsets o(re);
    if (length == 0) {
        if (Search(re, "", 0, 0, o.p(), o.pairs, kUnknownExec) <= 0) JS_ArrayAppendText(array, "", 0);
        return;
    }
    uint32_t count = 0;
    int32_t piece = 0;
    for (int32_t i = 0; i < length;) {
        const int rc = Search(re, text, length, i, o.p(), o.pairs, kUnknownExec);
        if (rc <= 0) break;
        const int32_t ms = o.data[0], me = o.data[1];
        if (me == piece) {
            ++i;
            continue;
        }
        JS_ArrayAppendText(array, text + piece, ms - piece);
        if (++count >= limit) return;
        for (int g = 1; g < rc; ++g) {
            const int32_t gs = o.data[2 * size_t(g)], ge = o.data[2 * size_t(g) + 1];
            if (gs >= 0 && ge >= gs) JS_ArrayAppendText(array, text + gs, ge - gs);
            else JS_ArrayAppend(array, &kUndefined);
            if (++count >= limit) return;
        }
        piece = i = me;
    }
    JS_ArrayAppendText(array, text + piece, length - piece);
}

// ---- set-up ----

void JS_InitRegExp() {
    KQObjectBase* proto = JS_NewStandardPrototype(&g_JSRegExpPrototype, "RegExp");
    JS_AddMethod(proto, "toString", JS_RegExp_ToString, 0, kJSConfigurable | kJSWritable);
    JS_AddMethod(proto, "exec", JS_RegExp_Exec, 1, kJSConfigurable | kJSWritable);
    JS_AddMethod(proto, "test", JS_RegExp_Test, 1, kJSConfigurable | kJSWritable);
    JS_NewStandardConstructor("RegExp", JS_RegExp_Call, JS_RegExp_Construct, 2, proto, kJSConfigurable | kJSWritable);
}

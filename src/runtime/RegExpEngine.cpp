// PCRE2 behind the runtime's RegExp objects. The JavaScript-compatible mode is PCRE2's: \u
// escapes, an empty class "[]" that matches nothing and "[^]" that matches anything, and back
// references to unset groups that match the empty text. Match and depth limits stay at the
// library's defaults: game data is outside input, and a runaway pattern must end as an error.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "runtime/RegExpEngine.h"

#include <pcre2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

static_assert(sizeof(PCRE2_SIZE) == sizeof(size_t) && PCRE2_UNSET == kRegExpUnset,
              "the library's pairs are handed out as they are");

namespace {

struct PatternExtra {
    pcre2_match_data* matchData;
    int32_t captureCount;
    bool retryEachStart;
    bool jitted;  // runs take the JIT's direct entry
};

// \G or a "(*" verb anywhere (escapes skipped; a "(*" inside a class only costs speed).
bool NeedsRetryEachStart(const char* pattern) {
    for (const char* p = pattern; *p; ++p) {
        if (*p == '\\') {
            if (p[1] == 'G') return true;
            if (p[1] == 0) break;
            ++p;
        } else if (*p == '(' && p[1] == '*') {
            return true;
        }
    }
    return false;
}

int MapError(int rc) {
    switch (rc) {
        case PCRE2_ERROR_NOMATCH: return REGEXP_NOMATCH;
        case PCRE2_ERROR_NULL: return REGEXP_ERROR_NULL;
        case PCRE2_ERROR_BADOPTION: return REGEXP_ERROR_BADOPTION;
        case PCRE2_ERROR_BADMAGIC: return REGEXP_ERROR_BADMAGIC;
        case PCRE2_ERROR_INTERNAL: return REGEXP_ERROR_UNKNOWN_NODE;
        case PCRE2_ERROR_NOMEMORY: return REGEXP_ERROR_NOMEMORY;
        default: return REGEXP_ERROR_OTHER;
    }
}

}  // namespace

bool RegExp_Compile(const char* pattern, bool caseless, bool multiline, void** code, void** extra, char* error,
                    size_t errorSize) {
    *code = nullptr;
    *extra = nullptr;
    if (error && errorSize) error[0] = 0;
    uint32_t options = PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF;
    if (caseless) options |= PCRE2_CASELESS;
    if (multiline) options |= PCRE2_MULTILINE;
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* re = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern ? pattern : ""), PCRE2_ZERO_TERMINATED,
                                   options, &errorCode, &errorOffset, nullptr);
    if (!re) {
        if (error && errorSize) {
            if (pcre2_get_error_message(errorCode, reinterpret_cast<PCRE2_UCHAR*>(error), errorSize) < 0 && !error[0])
                std::snprintf(error, errorSize, "%s", "regular expression error");
        }
        return false;
    }
    // JIT is an optimisation only: where it is refused the interpreter runs the same pattern.
    const bool jitted = pcre2_jit_compile(re, PCRE2_JIT_COMPLETE) == 0;
    uint32_t captures = 0;
    pcre2_pattern_info(re, PCRE2_INFO_CAPTURECOUNT, &captures);
    auto* x = static_cast<PatternExtra*>(std::calloc(1, sizeof(PatternExtra)));
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(re, nullptr);
    if (!x || !md) {
        std::free(x);
        pcre2_match_data_free(md);
        pcre2_code_free(re);
        if (error && errorSize) std::snprintf(error, errorSize, "%s", "failed to get memory");
        return false;
    }
    x->matchData = md;
    x->captureCount = int32_t(captures);
    x->retryEachStart = NeedsRetryEachStart(pattern ? pattern : "");
    x->jitted = jitted;
    *code = re;
    *extra = x;
    return true;
}

void RegExp_Release(void* code, void* extra) {
    if (auto* x = static_cast<PatternExtra*>(extra)) {
        pcre2_match_data_free(x->matchData);
        std::free(x);
    }
    pcre2_code_free(static_cast<pcre2_code*>(code));
}

int32_t RegExp_CaptureCount(const void* extra) {
    return extra ? static_cast<const PatternExtra*>(extra)->captureCount : 0;
}

bool RegExp_FailureCoversLaterStarts(const void* extra) {
    return extra && !static_cast<const PatternExtra*>(extra)->retryEachStart;
}

int RegExp_RunPairs(void* code, void* extra, const char* subject, int32_t length, int32_t start,
                    const size_t** pairs) {
    auto* x = static_cast<PatternExtra*>(extra);
    if (!code || !x || !subject) return REGEXP_ERROR_NULL;
    if (start < 0 || start > length) return REGEXP_NOMATCH;
    auto* re = static_cast<pcre2_code*>(code);
    const auto* text = reinterpret_cast<PCRE2_SPTR>(subject);
    // The checks pcre2_match makes before it enters the JIT are made above (handles, offset), so a
    // compiled pattern goes straight in: a global replace runs once per match.
    int rc = x->jitted
                 ? pcre2_jit_match(re, text, PCRE2_SIZE(length), PCRE2_SIZE(start), 0, x->matchData, nullptr)
                 : pcre2_match(re, text, PCRE2_SIZE(length), PCRE2_SIZE(start), 0, x->matchData, nullptr);
    // The JIT's machine stack is small; the interpreter keeps its backtracking frames on the
    // heap (bounded by the heap limit), so a long subject that overflows the one fits the other.
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT || rc == PCRE2_ERROR_JIT_BADOPTION)
        rc =
            pcre2_match(re, text, PCRE2_SIZE(length), PCRE2_SIZE(start), PCRE2_NO_JIT, x->matchData, nullptr);
    if (rc <= 0) return rc == 0 ? REGEXP_ERROR_OTHER : MapError(rc);
    *pairs = pcre2_get_ovector_pointer(x->matchData);
    return rc;
}

int RegExp_Run(void* code, void* extra, const char* subject, int32_t length, int32_t start, int32_t* offsets,
               int32_t pairs) {
    const PCRE2_SIZE* ov = nullptr;
    const int rc = RegExp_RunPairs(code, extra, subject, length, start, &ov);
    if (rc <= 0) return rc;
    const int32_t have = int32_t(pcre2_get_ovector_count(static_cast<PatternExtra*>(extra)->matchData));
    for (int32_t i = 0; i < pairs; ++i) {
        const bool set = i < rc && i < have && ov[2 * i] != PCRE2_UNSET;
        offsets[2 * i] = set ? int32_t(ov[2 * i]) : -1;
        offsets[2 * i + 1] = set ? int32_t(ov[2 * i + 1]) : -1;
    }
    return rc;
}

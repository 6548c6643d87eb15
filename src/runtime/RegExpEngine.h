// The one adapter between the runtime's RegExp objects and the pattern library (PCRE2, 8-bit).
// Patterns and subjects are bytes: no UTF mode, so every offset is a byte offset into the UTF-8
// text. A compiled pattern is two opaque handles (the object model's pattern fields); the second
// carries match data sized from the pattern's capture count, so every group is reported. Results
// use the classic numbering the runtime reports (-1 no match, -2 .. -6 the named errors, anything
// below for every other failure, the match limit included). Release is safe on any thread.
#pragma once

#include <cstddef>
#include <cstdint>

enum RegExpResult : int {
    REGEXP_NOMATCH = -1,
    REGEXP_ERROR_NULL = -2,
    REGEXP_ERROR_BADOPTION = -3,
    REGEXP_ERROR_BADMAGIC = -4,
    REGEXP_ERROR_UNKNOWN_NODE = -5,
    REGEXP_ERROR_NOMEMORY = -6,
    REGEXP_ERROR_OTHER = -8,  // match limit, depth limit and anything else
};

// Compiles `pattern` (caseless for "i", multiline for "m"). On success fills both handles and
// returns true; otherwise writes the library's error text into `error` and returns false.
bool RegExp_Compile(const char* pattern, bool caseless, bool multiline, void** code, void** extra, char* error,
                    size_t errorSize);
// Frees both handles (either may be null).
void RegExp_Release(void* code, void* extra);
// The number of capturing groups (0 for a null handle).
int32_t RegExp_CaptureCount(const void* extra);

// One run of the pattern over subject[0, length) from `start`, looking at every later start as
// well. Returns the match count (1 + the highest group that took part) with the pairs written to
// `offsets` (start, end; -1 for a group that did not take part) up to `pairs` pairs, or a result
// code above.
int RegExp_Run(void* code, void* extra, const char* subject, int32_t length, int32_t start, int32_t* offsets,
               int32_t pairs);
// The same run without the copy: on a match (a count above 0) *pairs points at the library's own
// pairs (start, end for each of the count; kRegExpUnset for a group that did not take part), which
// stay valid until the pattern's next run or release.
int RegExp_RunPairs(void* code, void* extra, const char* subject, int32_t length, int32_t start,
                    const size_t** pairs);
inline constexpr size_t kRegExpUnset = ~size_t(0);
// True when a failed run from one start proves that no later start matches either. Patterns that
// assert the start offset (\G) or use backtracking verbs such as (*COMMIT) can fail from one
// start and still match from a later one: callers retry those from every offset.
bool RegExp_FailureCoversLaterStarts(const void* extra);

// The record of an Array object of the JavaScript-style runtime. Included by the object model's
// release and marking code and by the runtime's internal-entry access; everything else reaches an
// Array object through JS_ArrayElementStore and JS_FindInternal.
#pragma once

#include "runtime/Object.h"

// The object kind of Array objects (a kind of its own: they are not recycled as plain shells).
inline constexpr int32_t OBJECT_KIND_JS_ARRAY = 17;

// An Array object of the JavaScript-style runtime (JS_CreateArrayObject): a struct whose two
// internal entries are fields of its own, not members of its map, so that no member a script
// names reaches them (the builtin variables x and y have the ids 0 and 1, and a struct's x is its
// member of id 0): entry 0 the record whose "constructor" is the array, made when first asked for
// (JS_FindInternal), entry 1 the element store. Not recycled: it deletes itself when freed.
class JSArrayObject : public KQObjectBase {
public:
    JSArrayObject();
    bool Mark(uint32_t* bitmap, int32_t bitmapBits) override;
    void MarkOnlyChildren(uint32_t* bitmap, int32_t bitmapBits) override;
    void Free(bool keepSmallMap) override;
    void ThreadFree(bool keepSmallMap, GCDeferredRelease* deferred) override;

    // Unset until filled; each holds a struct (flags 0) once it is.
    RValue m_internal[2];
};
// The header and the two entries fill the allocator's 128-byte class.
static_assert(sizeof(JSArrayObject) <= 128, "an Array object fits 128 bytes");

// An Array object's entry 0 or 1, which JS_FindInternal answers for it (entry 0 made when it is
// still unset; null when that failed). JS_SetInternalObject writes the fields too.
RValue* JS_ArrayInternal(JSArrayObject* array, int32_t id);

// The Object constructor and prototype of the JavaScript-style runtime, the conversions between
// property attributes and descriptor objects, and the enumeration of an object's properties that
// for-in loops and the Object functions share. Main thread only.
#pragma once

#include <cstdint>

#include "runtime/JS_Runtime.h"

// Enumeration over an object's own properties (its property map, then its element store) and,
// with the recurse flag, its prototype chain. Internal entries (ids below the user names) and
// names beginning with "[[" are never produced unless asked for; a name that a nearer object
// shadows is produced once, by the nearest object that has it.
class PropertyIterator {
public:
    explicit PropertyIterator(KQObjectBase* obj, uint32_t requiredFlags = 1);
    ~PropertyIterator();
    PropertyIterator(const PropertyIterator&) = delete;
    PropertyIterator& operator=(const PropertyIterator&) = delete;

    // The next own name (a new string) and a bitwise copy of its cell; false when exhausted.
    bool NextOwn(RValue* name, RValue* value);
    // The next visible name (a new string in `name`); false at the end.
    bool Next(RValue* name);

    KQObjectBase* m_object;
    int32_t m_state = 0;       // 0 property map, 1 element store, 2 own properties exhausted
    uint32_t m_index = 0;      // position in the map's slots or the store
    uint32_t m_requiredFlags;  // 0 every property, 1 enumerable ones only
    bool m_recurse = false;
    bool m_internalNames = false;
    KQObjectBase* m_origin = nullptr;
    PropertyIterator* m_child = nullptr;
};

// The for-in loops' enumeration (enumerable names, prototype chain included).
void* JS_ForInBegin(KQObjectBase* obj);
bool JS_ForInNext(void* iterator, RValue* name);
void JS_ForInEnd(void* iterator);

// The descriptor object of a property value (its flags are the attributes), or undefined.
void JS_FromPropertyDescriptor(RValue* result, const RValue* current);
// 0 done, 1 not a valid descriptor. The result's flags carry the attributes; an accessor
// descriptor is a struct around a new accessor object.
int JS_ToPropertyDescriptor(RValue* result, const RValue* source);

// Object.prototype.toString: "[object " class name "]".
void JS_Object_ToString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Builds the Object prototype and constructor (a set-up step of the standard objects).
void JS_InitObject();

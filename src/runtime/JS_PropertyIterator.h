// The enumeration of an object's properties that for-in loops (and the Object functions) use: its
// property map in table order, then the elements of its element store, optionally followed by
// its prototype chain, where a name is given only when no nearer object shadows it. Internal
// names ("[[...]]", and the internal entries below the user names) are skipped unless asked for.
// The iterator copies values bitwise and holds no references: it lives while the loop runs, and
// the loop's objects are kept by the code that runs it. Main thread only.
#pragma once

#include <cstdint>

#include "runtime/RValue.h"

class KQObjectBase;

class PropertyIterator {
public:
    // requiredFlags: 0 every property, 1 enumerable ones only.
    PropertyIterator(KQObjectBase* object, uint32_t requiredFlags = 1);
    ~PropertyIterator();
    PropertyIterator(const PropertyIterator&) = delete;
    PropertyIterator& operator=(const PropertyIterator&) = delete;

    // The next own property: its name (a new string) and a bitwise copy of its cell; false when
    // the own properties are exhausted.
    bool NextOwn(RValue* name, RValue* value);
    // The next visible name (a new string in `name`); false at the end.
    bool Next(RValue* name);

    bool m_recurse = false;        // go on into the prototype chain
    bool m_internalNames = false;  // give names beginning with "[["

private:
    KQObjectBase* m_object;
    int32_t m_state;  // 0 property map, 1 element store, 2 exhausted
    int32_t m_index = 0;
    uint32_t m_required;
    KQObjectBase* m_origin = nullptr;  // the object the enumeration started from (prototype iterators)
    PropertyIterator* m_child = nullptr;
    // Where the index-th used entry was found, so that the walk need not start over each time
    // (valid while the map keeps its slot array).
    const void* m_cursorSlots = nullptr;
    uint32_t m_cursorSlot = 0;
};

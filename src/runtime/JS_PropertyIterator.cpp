#include "runtime/JS_PropertyIterator.h"

#include <cstdio>
#include <cstring>

#include "runtime/JS_Builtins.h"
#include "runtime/JS_Object.h"
#include "runtime/Object.h"
#include "runtime/PropertyMap.h"
#include "runtime/RuntimeServices.h"

namespace {

// Members carry user ids; the ids below them are the internal entries of runtime objects that
// keep those in their map (the "prototype" of a function, the element store of an Array).
constexpr int32_t kFirstUserId = 100000;

inline uint32_t Kind(const RValue* v) { return v->kind & kKindMask; }

void SetUndefined(RValue* v) {
    v->v64 = 0;
    v->flags = 0;
    v->kind = VALUE_UNDEFINED;
}

// A property read as a for-in loop would: the own hook, else through the prototypes.
void ReadThroughChain(KQObjectBase* obj, RValue* out, const char* name) {
    out->v64 = 0;
    out->flags = 0;
    out->kind = VALUE_UNSET;
    JS_GetProperty(obj, out, name);
}

}  // namespace

PropertyIterator::PropertyIterator(KQObjectBase* object, uint32_t requiredFlags)
    : m_object(object), m_state(object && object->m_propertyMap ? 0 : 2), m_required(requiredFlags) {
    // An object without a map may still have elements.
    if (object && m_state == 2 && JS_ArrayElementStore(object)) m_state = 1;
}

PropertyIterator::~PropertyIterator() { delete m_child; }

bool PropertyIterator::NextOwn(RValue* name, RValue* value) {
    while (m_state == 0) {
        const PropertyMap* map = m_object->m_propertyMap;
        const auto* slots = map ? map->Slots() : nullptr;
        const uint32_t slotCount = map ? map->SlotCount() : 0;
        if (!map || uint32_t(m_index) >= map->Count()) {
            m_state = 1;
            m_index = 0;
            break;
        }
        // The index-th used entry, in table order.
        uint32_t s = 0;
        int32_t used = 0;
        if (m_cursorSlots == slots && m_index > 0) {
            s = m_cursorSlot + 1;
            used = m_index;
        }
        for (; s < slotCount; ++s) {
            if (slots[s].hash == 0) continue;
            if (used == m_index) break;
            ++used;
        }
        ++m_index;
        if (s >= slotCount) {
            m_state = 1;
            m_index = 0;
            break;
        }
        m_cursorSlots = slots;
        m_cursorSlot = s;
        const int32_t id = slots[s].key;
        const char* text = id >= kFirstUserId ? VariableNameOf(id) : nullptr;
        if (!text) continue;  // an internal entry
        RValue_SetString(name, text);
        *value = *slots[s].value;
        return true;
    }
    if (m_state == 1) {
        KQObjectBase* store = JS_ArrayElementStore(m_object);
        if (store && store->m_slots && m_index < store->m_slotCount && m_index < store->m_slotCapacity) {
            char text[16];
            std::snprintf(text, sizeof text, "%d", m_index);
            RValue_SetString(name, text);
            *value = store->m_slots[m_index];
            if (++m_index >= store->m_slotCount) m_state = 2;
            return true;
        }
        m_state = 2;
    }
    return false;
}

bool PropertyIterator::Next(RValue* name) {
    while (m_state != 2) {
        RValue value;
        SetUndefined(&value);
        RValue_Free(name);
        SetUndefined(name);
        if (!NextOwn(name, &value)) break;
        const char* text = Kind(name) == VALUE_STRING && name->pRefString ? name->pRefString->Text() : nullptr;
        const bool skip = !text || (!m_internalNames && text[0] == '[' && text[1] == '[' && text[2] != 0) ||
                          (m_required != 0 && (value.flags & m_required) == 0) || Kind(&value) == VALUE_UNSET;
        if (skip) continue;
        if (!m_origin) return true;
        // A prototype's name counts only when the start object sees this very property.
        RValue nearer, own;
        ReadThroughChain(m_origin, &nearer, text);
        ReadThroughChain(m_object, &own, text);
        const bool same = Kind(&nearer) == Kind(&own) && nearer.v64 == own.v64;
        RValue_Free(&nearer);
        RValue_Free(&own);
        if (same) return true;
    }
    RValue_Free(name);
    SetUndefined(name);
    if (!m_recurse) return false;
    if (!m_child) {
        KQObjectBase* prototype = m_object ? m_object->m_prototype : nullptr;
        if (!prototype) return false;
        m_child = new PropertyIterator(prototype, m_required);
        m_child->m_recurse = true;
        m_child->m_internalNames = m_internalNames;
        m_child->m_origin = m_origin ? m_origin : m_object;
    }
    if (m_child->Next(name)) return true;
    delete m_child;
    m_child = nullptr;
    m_recurse = false;  // the chain is done: later calls end at once
    return false;
}

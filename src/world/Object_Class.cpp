// CObject's own storage. Events are freed only by the object that owns them (an inherited event
// is a shared pointer), and a replaced own event is freed with its code at once (records are
// added only while loading, before any event is shared).
#include "world/Object_Class.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "world/Event_Names.h"
#include "platform/MemoryManager.h"
#include "runtime/Instance.h"
#include "vm/Code_Main.h"

namespace {
// The event owns its code, so the two are freed together; a null event is accepted.
void FreeEvent(CEvent* ev) {
    if (!ev) return;
    delete ev->code;
    delete ev;
}
}  // namespace

uint64_t g_EventTableChanges = 0;

CObject::CObject(int32_t index) : m_index(index) {}

std::vector<CEvent*> CObject::OwnEvents() const {
    std::vector<CEvent*> own;
    for (const auto& slot : m_events) {
        if (slot.value && slot.value->ownerObject == m_index) own.push_back(slot.value);
    }
    // Sorting by address puts equal pointers side by side, as std::unique needs. An event held
    // under two keys would otherwise be freed twice by the destructor.
    std::sort(own.begin(), own.end());
    own.erase(std::unique(own.begin(), own.end()), own.end());
    return own;
}

CObject::~CObject() {
    // OwnEvents reads the owner of every event in the table, so inherited events must still be
    // alive or already removed when an object is destroyed.
    for (CEvent* ev : OwnEvents()) FreeEvent(ev);
    m_events.Destroy();
    m_children.Destroy();
    m_instances.Clear();
    m_instancesRecursive.Clear();
    MemFree(m_shapePoints);
    MemFree(m_name);
}

void CObject::SetName(const char* name) {
    // The old name is freed before the new one is read, so the argument must not point into the
    // current name.
    MemFree(m_name);
    m_name = nullptr;
    if (!name || !*name) return;
    const size_t length = std::strlen(name);
    m_name = static_cast<char*>(MemAlloc(length + 1, MEM_SITE, false));
    if (m_name) std::memcpy(m_name, name, length + 1);
}

CEvent* CObject::GetEvent(int32_t type, int32_t subtype) const {
    CEvent* const* found = m_events.FindValue(EventKey(type, subtype));
    return found ? *found : nullptr;
}

CEvent* CObject::GetOwnEvent(int32_t type, int32_t subtype) const {
    CEvent* ev = GetEvent(type, subtype);
    return ev && ev->ownerObject == m_index ? ev : nullptr;
}

void CObject::AddOwnEvent(int32_t type, int32_t subtype, CCode* code) {
    const uint64_t key = EventKey(type, subtype);
    auto* ev = new CEvent;
    ev->code = code;
    ev->ownerObject = m_index;
    if (CEvent** old = m_events.FindValue(key)) {
        // An inherited event under this key is only displaced, because its owner still holds it
        // and frees it.
        if (*old && (*old)->ownerObject == m_index) FreeEvent(*old);
        *old = ev;
        Event_TableChanged();
        return;
    }
    // An event the table did not take has no other holder, so it goes here with its code.
    if (!m_events.Insert(key, ev)) FreeEvent(ev);
}

void CObject::SetShapePoints(const PhysicsShapePoint* points, int32_t count) {
    MemFree(m_shapePoints);
    m_shapePoints = nullptr;
    // The count stays 0 until the copy is done, so it never promises points that a failed
    // allocation did not store.
    m_shapePointCount = 0;
    if (!points || count <= 0) return;
    m_shapePoints = MemAllocTyped<PhysicsShapePoint>(size_t(count));
    if (!m_shapePoints) return;
    std::memcpy(m_shapePoints, points, sizeof(PhysicsShapePoint) * size_t(count));
    m_shapePointCount = count;
}

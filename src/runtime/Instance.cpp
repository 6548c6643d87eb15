// CInstance's collected-object side. Its engine release (lists, collision tree, skeleton data,
// physics) is the game's and runs through the runtime services; every pointer it frees is cleared
// so that the release is safe to reach twice (PreFree, then the destructor).
#include "runtime/Instance.h"

#include "platform/List.h"
#include "runtime/GCState.h"
#include "runtime/JS_GlobalFunctions.h"
#include "runtime/RuntimeServices.h"

int32_t g_InstanceVariableCount = 0;
uint64_t g_EventPassCounter = 0;

namespace {
KQObjectBase* s_instancePrototype = nullptr;
}

void Instance_ForgetSharedPrototype() { s_instancePrototype = nullptr; }

KQObjectBase* Instance_SharedPrototype() {
    if (!s_instancePrototype) s_instancePrototype = Runtime_MakeSharedPrototype("[[Instance]]");
    return s_instancePrototype;
}

void Instance_FreePhysicsObject(KQObjectBase* obj) {
    CInstance* inst = Instance_Of(obj);
    if (inst && inst->m_pPhysicsObject) {
        g_RuntimeServices.freePhysicsObject(inst->m_pPhysicsObject);
        inst->m_pPhysicsObject = nullptr;
    }
}

CInstance::CInstance(float x, float y, int32_t id, int32_t objectIndex, bool /*objectSetupFlag*/)
    : KQObjectBase(g_InstanceVariableCount, VALUE_UNSET) {
    m_freeDeletes = true;
    m_x = m_xStart = m_xPrevious = x;
    m_y = m_yStart = m_yPrevious = y;
    m_id = id;
    m_objectIndex = objectIndex;
    m_creationStep = g_EventPassCounter;
    EnterCollector(OBJECT_KIND_INSTANCE);
    SetPrototype(Instance_SharedPrototype());
    // Used as an object, an instance reads and writes x, image_index and the other per-instance
    // builtin variables through their getters and setters.
    if (g_RuntimeJSMode) JS_AddInstanceVariableAccessors(this);
}

CInstance::~CInstance() {
    ReleaseEngineResources();
    if (m_tableSlot >= 0) GCObjectTable_Remove(this);
}

void CInstance::ReleaseEngineResources() {
    g_RuntimeServices.releaseInstance(this);
    // No object list may keep a freed instance, whatever release the runtime was given.
    InstanceList::RemoveEverywhere(this);
    delete m_pPathTimeline;
    m_pPathTimeline = nullptr;
    Instance_FreePhysicsObject(this);
}

bool CInstance::Mark(uint32_t* bitmap, int32_t bitmapBits) {
    if (!KQObjectBase::Mark(bitmap, bitmapBits)) return false;
    GCMarkObject(m_pEngineHeld, false);
    if (m_pSequenceInstance) GCMarkObject(m_pSequenceInstance, false);
    return true;
}

void CInstance::PreFree() {
    ReleaseEngineResources();
    KQObjectBase::PreFree();
}

void CInstance::Free(bool keepSmallMap) {
    PreFree();
    FreeContents(keepSmallMap, nullptr);
    delete this;
}

void CInstance::ThreadFree(bool keepSmallMap, GCDeferredRelease* deferred) {
    FreeContents(keepSmallMap, deferred);
    // Deleting touches the game's lists: the main thread does it with the deferred record.
    if (deferred) deferred->AddArray(this);
    else delete this;
}

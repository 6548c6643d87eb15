#include "room/Room_LayerScripts.h"

#include <cmath>

#include "world/Object_Main.h"
#include "gfx/Camera.h"
#include "room/Room_Layers.h"
#include "runtime/GC.h"
#include "runtime/GCState.h"
#include "runtime/Instance.h"
#include "vm/VM_Errors.h"

Layer_GCProxy::Layer_GCProxy(CLayer* layer) : KQObjectBase(0, VALUE_UNSET), m_pLayer(layer) {
    m_freeDeletes = true;
    EnterCollector(OBJECT_KIND_CONTAINER);
    GCContainer_Add(this);
}

void Layer_GCProxy::Detach() {
    m_pLayer = nullptr;
    GCContainer_Remove(this);
}

bool Layer_GCProxy::Mark(uint32_t* bitmap, int32_t bitmapBits) {
    if (!KQObjectBase::Mark(bitmap, bitmapBits)) return false;
    if (const CLayer* layer = m_pLayer) {
        GCMarkValue(&layer->m_beginScript);
        GCMarkValue(&layer->m_endScript);
        GCMarkValue(&layer->m_effect);
    }
    return true;
}

void Layer_GCProxy::Free(bool keepSmallMap) {
    KQObjectBase::Free(keepSmallMap);
    delete this;
}

void Layer_GCProxy::ThreadFree(bool keepSmallMap, GCDeferredRelease* deferred) {
    FreeContents(keepSmallMap, deferred);
    // Off the main thread the memory goes back there, with the rest of the collector's results.
    if (deferred) deferred->AddArray(this);
    else delete this;
}

namespace {

// The store rule: the proxy is made for the layer's first object value and stands as the owner
// (for the write barrier) while the slot's old content goes and the value is copied in.
void StoreValue(CLayer* layer, RValue* slot, const RValue* value) {
    if (RValue_Kind(value) == VALUE_OBJECT && !layer->m_gcProxy) layer->m_gcProxy = new Layer_GCProxy(layer);
    GCOwnerScope owner(layer->m_gcProxy);
    RValue_Copy(slot, value);
}

CInstance* s_scriptInstance = nullptr;
bool s_rootEnumeratorAdded = false;

void EnumerateScriptInstance(void*) {
    if (s_scriptInstance) GCAddRoot(s_scriptInstance);
}

}  // namespace

bool LayerValue_NamesScript(const RValue* value) {
    const uint32_t kind = RValue_Kind(value);
    if (kind == VALUE_OBJECT) return RValue_IsFunctionObject(value);
    switch (kind) {
        case VALUE_INT32: return value->v32 >= 0;
        case VALUE_INT64: return value->v64 >= 0 && value->v64 <= INT32_MAX;
        case VALUE_REAL:
        case VALUE_BOOL: {
            // Read as an int32: truncated towards zero, so -0.5 reads as 0.
            const double d = std::trunc(value->val);
            return d >= 0.0 && d <= double(INT32_MAX);
        }
        default: return false;
    }
}

void CLayer::SetBeginScript(const RValue* value) {
    if (ScriptRef_CheckValid(value, "layer_script_begin")) StoreValue(this, &m_beginScript, value);
}

void CLayer::SetEndScript(const RValue* value) {
    if (ScriptRef_CheckValid(value, "layer_script_end")) StoreValue(this, &m_endScript, value);
}

void CLayer::SetEffect(const RValue* value) { StoreValue(this, &m_effect, value); }

bool CLayer::HasBeginScript() const { return LayerValue_NamesScript(&m_beginScript); }
bool CLayer::HasEndScript() const { return LayerValue_NamesScript(&m_endScript); }

void Layer_DetachProxy(CLayer* layer) {
    if (!layer || !layer->m_gcProxy) return;
    layer->m_gcProxy->Detach();
    layer->m_gcProxy = nullptr;
}

void Layer_EnsureScriptInstance() {
    if (s_scriptInstance) return;
    if (!s_rootEnumeratorAdded) {
        GCAddRootEnumerator(EnumerateScriptInstance, nullptr);
        s_rootEnumeratorAdded = true;
    }
    s_scriptInstance = new CInstance(0.0f, 0.0f, 0, Object_InternalIndex(), false);
}

void Layer_ReleaseScriptInstance(bool collectorEnabled) {
    CInstance* inst = s_scriptInstance;
    s_scriptInstance = nullptr;
    // With the collector on, the instance is now unreachable and goes with its next sweep.
    if (inst && !collectorEnabled) inst->FreeNow(false);
}

CInstance* Layer_GetScriptInstance() { return s_scriptInstance; }

void Layer_NoteScripts(const CLayer* layer) {
    if (layer && (layer->HasBeginScript() || layer->HasEndScript())) Layer_EnsureScriptInstance();
}

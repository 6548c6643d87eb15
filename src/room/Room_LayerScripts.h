// A layer's three script values (begin script, end script, effect) and what keeps them alive.
// Layers are engine memory the collector cannot see, so a layer that is handed an object makes a
// Layer_GCProxy: a collected object in the keep-alive container whose Mark marks the layer's
// values. The proxy stays until the layer is freed, then forgets the layer and is left to the
// collector (on either thread); a detached proxy never reads its former layer. The layer-script
// instance is the one instance of the internal object that layers' scripts run as; it exists from
// the first layer with a script to the end of the room and is a collector root meanwhile.
// Main thread only, except the collector's freeing of a detached proxy.
#pragma once

#include <cstdint>

#include "runtime/Object.h"
#include "runtime/RValue.h"

class CInstance;
struct CLayer;

class Layer_GCProxy : public KQObjectBase {
public:
    explicit Layer_GCProxy(CLayer* layer);
    bool Mark(uint32_t* bitmap, int32_t bitmapBits) override;
    void Free(bool keepSmallMap) override;
    void ThreadFree(bool keepSmallMap, GCDeferredRelease* deferred) override;

    // Forgets the layer and leaves the keep-alive container.
    void Detach();

    CLayer* m_pLayer;
};

// ScriptRef_CheckValid, the kind check of stored script values, is the cameras' (gfx/Camera.h).
// Whether a stored value names a script: a number that reads as an int32 of 0 or more, or a
// function object.
bool LayerValue_NamesScript(const RValue* value);

// The layer's proxy, when it has one, forgets it; the layer forgets the proxy.
void Layer_DetachProxy(CLayer* layer);

// The layer-script instance: made when missing; released at room end (deleted at once while the
// collector is off, otherwise left to it).
void Layer_EnsureScriptInstance();
void Layer_ReleaseScriptInstance(bool collectorEnabled);
CInstance* Layer_GetScriptInstance();
// Makes the layer-script instance when the layer's begin or end value names a script.
void Layer_NoteScripts(const CLayer* layer);

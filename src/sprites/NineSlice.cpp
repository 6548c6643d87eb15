// The nine-slice object as a collected script object: its class, its six property accessors, its
// vertex cache and release; the proxy that keeps a sprite's object alive; and attaching an
// object to a sprite. Changing a slice width or a tile mode marks the cached geometry dirty;
// "enabled" does not, since it changes whether the geometry is used, not what it is.
#include "sprites/NineSlice.h"

#include <cstring>

#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "runtime/GC.h"
#include "runtime/GCState.h"
#include "runtime/RValue.h"
#include "sprites/Sprite_Class.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Errors.h"

namespace {

constexpr int32_t kTileModeCount = 5;

KQObjectBase* s_prototype = nullptr;  // "NineSlicePrototype", made with the first object
bool s_forgetHookAdded = false;

// The collector's globals go (a new game in the process): the next object makes its own.
void ForgetPrototype() { s_prototype = nullptr; }

CNineSliceData* Settings(void* store) { return static_cast<CNineSliceData*>(static_cast<KQObjectBase*>(store)); }

bool RefuseIndex(int32_t index) {
    if (index == kNoArrayIndex) return false;
    RaiseRuntimeError("trying to index a property which is not an array");
    return true;
}

// A slice width: read as a number, written as an integer that makes the geometry dirty.
template <int32_t CNineSliceData::*Field>
bool GetSlice(void* store, int32_t index, RValue* out) {
    if (!store) return false;  // a property read without an object to read
    if (RefuseIndex(index)) return false;
    RValue_SetReal(out, double(Settings(store)->*Field));
    return true;
}
template <int32_t CNineSliceData::*Field>
bool SetSlice(void* store, int32_t index, const RValue* value) {
    if (!store) return false;  // a property read without an object to read
    if (RefuseIndex(index)) return false;
    CNineSliceData* s = Settings(store);
    s->*Field = RValueToInt32(value);
    s->MarkDirty();
    return true;
}

bool GetEnabled(void* store, int32_t index, RValue* out) {
    if (!store) return false;  // a property read without an object to read
    if (RefuseIndex(index)) return false;
    RValue_SetReal(out, Settings(store)->enabled ? 1.0 : 0.0);
    return true;
}
bool SetEnabled(void* store, int32_t index, const RValue* value) {
    if (!store) return false;  // a property read without an object to read
    if (RefuseIndex(index)) return false;
    Settings(store)->enabled = RValueToBool(value);
    return true;
}

bool IndexOutOfRange(int32_t index) {
    if (index >= 0 && index < kTileModeCount) return false;
    RaiseRuntimeError("trying to access index %d from an array with %d elements", index, kTileModeCount);
    return true;
}

bool GetTileMode(void* store, int32_t index, RValue* out) {
    if (!store) return false;  // a property read without an object to read
    CNineSliceData* s = Settings(store);
    if (index == kNoArrayIndex) {
        RefDynamicArrayOfRValue* array = NewArrayObject();
        array->SetLength(kTileModeCount);
        for (int32_t i = 0; i < kTileModeCount; ++i) RValue_SetReal(&array->m_items[i], double(s->tileModes[i]));
        RValue_Free(out);
        out->pRefArray = array;
        out->flags = 0;
        out->kind = VALUE_ARRAY;
        array->IncRef();
        return true;
    }
    if (IndexOutOfRange(index)) return false;
    RValue_SetReal(out, double(s->tileModes[index]));
    return true;
}

// A whole array is checked mode by mode (a bad one becomes stretch, with a line saying so); one
// indexed item is stored as given.
bool SetTileMode(void* store, int32_t index, const RValue* value) {
    if (!store) return false;  // a property read without an object to read
    CNineSliceData* s = Settings(store);
    if (index != kNoArrayIndex) {
        if (IndexOutOfRange(index)) return false;
        s->tileModes[index] = RValueToInt32(value);
        s->MarkDirty();
        return true;
    }
    if (RValue_Kind(value) != VALUE_ARRAY) return true;
    const RefDynamicArrayOfRValue* array = value->pRefArray;
    const int32_t length = array ? array->m_length : 0;
    if (length >= 1 && !array->m_items) {
        RaiseRuntimeError("Invalid array passed to tilemode property");
        return false;
    }
    if (length < kTileModeCount) {
        RaiseRuntimeError("Array passed to tilemode property is too small - should have %d elements", kTileModeCount);
        return false;
    }
    for (int32_t i = 0; i < kTileModeCount; ++i) {
        int32_t mode = RValueToInt32(&array->m_items[i]);
        if (mode < NINESLICE_STRETCH || mode > NINESLICE_HIDE) {
            g_DebugConsole->Output("Invalid mode (%d) passed to tilemode property in nineslice, defaulting to stretch mode\n",
                                   mode);
            mode = NINESLICE_STRETCH;
        }
        s->tileModes[i] = mode;
        s->MarkDirty();
    }
    return true;
}

template <typename Fn>
BuiltinHandler AsHandler(Fn fn) {
    return reinterpret_cast<BuiltinHandler>(reinterpret_cast<void*>(fn));
}

}  // namespace

CNineSliceData::CNineSliceData() : KQObjectBase(0, VALUE_UNSET) {
    m_freeDeletes = true;
    EnterCollector(OBJECT_KIND_NINESLICE);
    const BuiltinPropertyRow rows[] = {
        {"left", AsHandler(&GetSlice<&CNineSliceData::left>), AsHandler(&SetSlice<&CNineSliceData::left>)},
        {"top", AsHandler(&GetSlice<&CNineSliceData::top>), AsHandler(&SetSlice<&CNineSliceData::top>)},
        {"right", AsHandler(&GetSlice<&CNineSliceData::right>), AsHandler(&SetSlice<&CNineSliceData::right>)},
        {"bottom", AsHandler(&GetSlice<&CNineSliceData::bottom>), AsHandler(&SetSlice<&CNineSliceData::bottom>)},
        {"enabled", AsHandler(&GetEnabled), AsHandler(&SetEnabled)},
        {"tilemode", AsHandler(&GetTileMode), AsHandler(&SetTileMode)},
    };
    if (!s_forgetHookAdded) {
        s_forgetHookAdded = true;
        GCAddReleaseGlobalsHook(ForgetPrototype);
    }
    SetupBuiltinClass(&s_prototype, "NineSlice", "NineSlicePrototype", rows, int(sizeof rows / sizeof rows[0]));
}

CNineSliceData::~CNineSliceData() {
    MemFree(positions);
    MemFree(texCoords);
    positions = texCoords = nullptr;
}

void CNineSliceData::Free(bool keepSmallMap) {
    FreeContents(keepSmallMap, nullptr);
    delete this;
}

void CNineSliceData::ThreadFree(bool keepSmallMap, GCDeferredRelease* deferred) {
    FreeContents(keepSmallMap, deferred);
    // The cache arrays and the object go back on the main thread with the collector's results.
    if (deferred) deferred->AddArray(this);
    else delete this;
}

void CNineSliceData::AddVertex(float x, float y, float u, float v) {
    if (vertexCount >= vertexCapacity) {
        const int32_t capacity = vertexCapacity > 0 ? vertexCapacity * 2 : 1;
        auto* p = static_cast<float*>(MemRealloc(positions, uint64_t(capacity) * 2 * sizeof(float), MEM_SITE));
        if (!p) return;
        positions = p;
        auto* t = static_cast<float*>(MemRealloc(texCoords, uint64_t(capacity) * 2 * sizeof(float), MEM_SITE));
        if (!t) return;
        texCoords = t;
        vertexCapacity = capacity;
    }
    positions[vertexCount * 2] = x;
    positions[vertexCount * 2 + 1] = y;
    texCoords[vertexCount * 2] = u;
    texCoords[vertexCount * 2 + 1] = v;
    ++vertexCount;
}

bool NineSlice_IsObject(const KQObjectBase* obj) { return obj && obj->m_objectKind == OBJECT_KIND_NINESLICE; }

// ---- the proxy ----

Sprite_GCProxy::Sprite_GCProxy(CSprite* sprite) : KQObjectBase(0, VALUE_UNSET), m_pSprite(sprite) {
    m_freeDeletes = true;
    EnterCollector(OBJECT_KIND_CONTAINER);
    GCContainer_Add(this);
}

void Sprite_GCProxy::Detach() {
    m_pSprite = nullptr;
    GCContainer_Remove(this);
}

bool Sprite_GCProxy::Mark(uint32_t* bitmap, int32_t bitmapBits) {
    if (!KQObjectBase::Mark(bitmap, bitmapBits)) return false;
    if (const CSprite* sprite = m_pSprite) {
        if (sprite->nineSlice) sprite->nineSlice->Mark(bitmap, bitmapBits);
    }
    return true;
}

void Sprite_GCProxy::Free(bool keepSmallMap) {
    FreeContents(keepSmallMap, nullptr);
    delete this;
}

void Sprite_GCProxy::ThreadFree(bool keepSmallMap, GCDeferredRelease* deferred) {
    FreeContents(keepSmallMap, deferred);
    if (deferred) deferred->AddArray(this);
    else delete this;
}

// ---- the sprite's side ----

bool CSprite::NineSliceEnabled() const { return nineSlice && nineSlice->enabled; }

void CSprite::SetNineSlice(CNineSliceData* settings) {
    nineSlice = settings;
    if (settings) {
        if (!scriptProxy) scriptProxy = new Sprite_GCProxy(this);
        GCWriteBarrier(scriptProxy, settings);
    } else if (scriptProxy) {
        scriptProxy->Detach();
        scriptProxy = nullptr;
    }
}

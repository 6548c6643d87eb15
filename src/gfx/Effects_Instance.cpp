// Effect instances and their hosts: making an instance of a described effect type, its parameter
// values on the host, the filter host's methods and its pass over the layer's target, the calls
// into hosts, and the texture log lines of the back end.
#include <cstdio>
#include <cstring>
#include <string>

#include "gfx/CameraManager.h"
#include "gfx/Effects.h"
#include "gfx/GR_Frame.h"
#include "gfx/GR_Surface.h"
#include "gfx/GR_Texture.h"
#include "gfx/RenderStateManager.h"
#include "gfx/Shader.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Matrix.h"
#include "gfx/gl/GR_D3D_Shader.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "platform/Console.h"
#include "platform/Matrix.h"
#include "platform/MemoryManager.h"
#include "platform/Timing.h"
#include "runtime/GC.h"
#include "runtime/GCState.h"
#include "runtime/Instance.h"
#include "runtime/JS_Call.h"
#include "runtime/RValue.h"
#include "sprites/Sprite_Class.h"
#include "sprites/Sprite_Main.h"
#include "vm/Code_Convert.h"
#include "vm/Script_Main.h"
#include "vm/VM_Errors.h"
#include "vm/VM_RuntimeBuiltins.h"

// Turns a description into a live EffectInstance, which pairs a host object with its EffectInfo.
// The parameter values are properties of the host, a script-made struct for an effect and a
// FilterHost with a shader for a filter. CreateEffectInstance makes the host, wraps it and then
// writes the defaults; the setters change the same properties later, and FilterHost::Apply reads
// them afresh on each pass. Host methods are called by name through Effects_CallHostMethod, and
// "layer_end" is the one that runs the filter pass. The texture log at the end shares nothing with
// the effects.
int32_t g_TextureLogLevel = 0;

namespace {

constexpr int32_t kEventDraw = 8;

// Shared by the filter hosts, each of which passes it to SetupBuiltinClass. It is forgotten when
// the collector's globals go, so that the next host does not use a stale object.
KQObjectBase* s_filterPrototype = nullptr;
bool s_forgetHookAdded = false;
void ForgetPrototype() { s_filterPrototype = nullptr; }

// These handlers are plain function objects that can be called with another self, so the object
// kind is checked before the cast. A null result makes the handler do nothing.
FilterHost* AsFilterHost(CInstance* self) {
    auto* obj = reinterpret_cast<KQObjectBase*>(self);
    return obj && obj->m_objectKind == OBJECT_KIND_FILTER_HOST ? static_cast<FilterHost*>(obj) : nullptr;
}

// Serves "cleanup", "room_end" and "@@Dispose@@" alike. More than one of them may run for a host,
// which works because FreeSurface marks the surface as gone.
void F_FilterCleanup(RValue&, CInstance* self, CInstance*, int, RValue*) {
    if (FilterHost* h = AsFilterHost(self)) h->FreeSurface();
}
void F_FilterStep(RValue&, CInstance* self, CInstance*, int, RValue*) {
    if (FilterHost* h = AsFilterHost(self)) h->Step();
}
// Nothing to prepare: the filter works on what the target already holds, so all of its drawing
// happens in "layer_end".
void F_FilterLayerBegin(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_FilterLayerEnd(RValue&, CInstance* self, CInstance*, int, RValue*) {
    if (FilterHost* h = AsFilterHost(self)) h->Apply();
}
void F_FilterRoomStart(RValue&, CInstance*, CInstance*, int, RValue*) {}

// The "@@Dispose@@" of an effect struct: its own "cleanup" when it has one.
void F_EffectStructDispose(RValue&, CInstance* self, CInstance*, int, RValue*) {
    Effects_CallHostMethod(reinterpret_cast<KQObjectBase*>(self), "cleanup", 0, nullptr);
}

void F_ParameterObjectToString(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_SetString(&result, "[[EffectParameterObject]]");
}

// The property is writable and configurable, so a script may replace the method. The barrier tells
// the collector that obj now refers to the new function object.
void AddMethod(KQObjectBase* obj, const char* name, BuiltinHandler fn) {
    KQObjectBase* f = NewNativeFunctionObject(fn);
    obj->AddObject(name, f, RVFLAG_CONFIGURABLE | RVFLAG_WRITABLE);
    GCWriteBarrier(obj, f);
}

// Names are compared exactly and the first match wins. Unnamed parameters are skipped, so they
// cannot be reached by name.
const EffectParameterInfo* FindParameter(const EffectInfo* info, const char* name) {
    if (!info || !name) return nullptr;
    for (int32_t i = 0; i < info->parameterCount; ++i)
        if (info->parameters[i].name && std::strcmp(info->parameters[i].name, name) == 0) return &info->parameters[i];
    return nullptr;
}

// One value of a block in its script form.
void ConvertValue(RValue* out, int32_t kind, const void* block, int32_t i) {
    switch (kind) {
        case EFFECT_PARAM_FLOAT: RValue_SetReal(out, double(static_cast<const float*>(block)[i])); break;
        case EFFECT_PARAM_INT:
        case EFFECT_PARAM_BOOL: {
            // Any non-zero byte of a bool becomes 1, and both kinds end up as a 32-bit integer
            // value.
            const int32_t v = kind == EFFECT_PARAM_INT ? static_cast<const int32_t*>(block)[i]
                                                       : (static_cast<const uint8_t*>(block)[i] ? 1 : 0);
            // The fields are written by hand below, so whatever the value held has to be released
            // first.
            RValue_Free(out);
            out->v32 = v;
            out->flags = 0;
            out->kind = VALUE_INT32;
            break;
        }
        case EFFECT_PARAM_SAMPLER: {
            const char* name = static_cast<const char* const*>(block)[i];
            RValue_Free(out);
            // The sprite name is resolved here, when the value is stored, and the property holds
            // the index from then on. A null name gives -1.
            out->v32 = name ? Sprite_Find(name) : -1;
            out->flags = 0;
            out->kind = VALUE_INT32;
            break;
        }
        default: break;
    }
}

// The host property named after the parameter becomes the values: one value below two, an array
// of them from two on.
void StoreValues(KQObjectBase* host, const char* name, int32_t kind, int32_t count, const void* block) {
    RValue* cell = host->GetOrCreatePropertyByName(name);
    if (!cell) return;
    // Clears the old value first, so a count of zero leaves the property undefined instead of
    // stale.
    RValue_SetUndefined(cell);
    if (count < 2) {
        if (count == 1) ConvertValue(cell, kind, block, 0);
        return;
    }
    // A count of 3 makes an array of three values, while a count of 1 was stored above as a bare
    // value. Apply tells the two forms apart by the kind of the property.
    RefDynamicArrayOfRValue* array = NewArrayValue(cell, count);
    GCWriteBarrier(host, array);
    for (int32_t i = 0; i < count; ++i) ConvertValue(&array->m_items[i], kind, block, i);
}

bool IsFunctionValue(const RValue* v) {
    return v && v->kind == VALUE_OBJECT && v->pObj && v->pObj->m_objectKind == OBJECT_KIND_FUNCTION;
}

// With all three matrices at identity, quad corners are given straight in clip space, which is why
// Apply can cover the whole target with a quad from -1 to 1.
void SetIdentity() {
    Matrix identity;
    Matrix_SetIdentity(identity);
    for (int m : {kMatrixWorld, kMatrixView, kMatrixProjection}) GR_D3D_SetMatrixAndInvalidate(m, identity);
}

void LogTexture(const D3DTexture* texture, const char* what) {
    // A texture in a group is logged at whatever level is set; one without a group only when the
    // level is above 1. An id of -1 means there is nothing to report.
    if (!texture || texture->textureId == -1) return;
    if (const TextureGroup* group = TextureGroup_FindByTexture(texture->textureId)) {
        g_ReleaseConsole->Output("Texture %s - Group: \"%s\", Texture ID: %d, Width: %d, Height %d\n", what,
                                 group->name ? group->name : "", texture->textureId, texture->width, texture->height);
    } else if (g_TextureLogLevel > 1) {
        g_ReleaseConsole->Output("Texture %s - Group: None, Texture ID: %d, Width: %d, Height %d\n", what,
                                 texture->textureId, texture->width, texture->height);
    }
}

}  // namespace

// ---- the filter host ----

FilterHost::FilterHost(Shader* shader, EffectInfo* info) : KQObjectBase(0, VALUE_UNSET), m_shader(shader), m_info(info) {
    m_freeDeletes = true;
    EnterCollector(OBJECT_KIND_FILTER_HOST);
    // The flag stays set for the life of the process, so the hook is registered once however many
    // hosts are made.
    if (!s_forgetHookAdded) {
        s_forgetHookAdded = true;
        GCAddReleaseGlobalsHook(ForgetPrototype);
    }
    SetupBuiltinClass(&s_filterPrototype, "FilterHost", "FilterHostPrototype", nullptr, 0);
    // The methods sit on the host itself under the names by which Effects_CallHostMethod looks
    // them up.
    AddMethod(this, "cleanup", F_FilterCleanup);
    AddMethod(this, "step", F_FilterStep);
    AddMethod(this, "layer_begin", F_FilterLayerBegin);
    AddMethod(this, "layer_end", F_FilterLayerEnd);
    AddMethod(this, "room_start", F_FilterRoomStart);
    AddMethod(this, "room_end", F_FilterCleanup);
    AddMethod(this, "@@Dispose@@", F_FilterCleanup);
    if (shader) {
        m_uTime = GR_D3D_GetUniformIndex(shader, "qv_vTime");
        m_uPTime = GR_D3D_GetUniformIndex(shader, "qv_pTime");
        m_uDimensions = GR_D3D_GetUniformIndex(shader, "qv_pSurfaceDimensions");
        m_uTexelSize = GR_D3D_GetUniformIndex(shader, "qv_pSurfaceTexelSize");
        m_uCamOffset = GR_D3D_GetUniformIndex(shader, "qv_pCamOffset");
    }
    if (shader && info && info->parameterCount > 0) {
        const size_t bytes = sizeof(int32_t) * size_t(info->parameterCount);
        // The three tables run parallel to info->parameters: entry i belongs to parameter i. They
        // are not cleared on allocation, so the loop has to write each entry of all three.
        m_handles = static_cast<int32_t*>(MemAlloc(bytes, MEM_SITE, false));
        m_dimensionHandles = static_cast<int32_t*>(MemAlloc(bytes, MEM_SITE, false));
        m_texelHandles = static_cast<int32_t*>(MemAlloc(bytes, MEM_SITE, false));
        for (int32_t i = 0; i < info->parameterCount; ++i) {
            const EffectParameterInfo& p = info->parameters[i];
            const char* name = p.name ? p.name : "";
            m_dimensionHandles[i] = m_texelHandles[i] = -1;
            if (p.kind == EFFECT_PARAM_SAMPLER) {
                // For a sampler the handle is a sampler index, for other kinds a uniform index, so
                // it must be used according to p.kind. A sampler "noise" also looks up the
                // uniforms "noiseDimensions" and "noiseTexelSize".
                m_handles[i] = GR_D3D_GetSamplerIndex(shader, name);
                m_dimensionHandles[i] = GR_D3D_GetUniformIndex(shader, (std::string(name) + "Dimensions").c_str());
                m_texelHandles[i] = GR_D3D_GetUniformIndex(shader, (std::string(name) + "TexelSize").c_str());
            } else {
                m_handles[i] = GR_D3D_GetUniformIndex(shader, name);
            }
        }
    }
}

// Frees only the handle tables; the surface is released through FreeSurface.
FilterHost::~FilterHost() {
    MemFree(m_handles);
    MemFree(m_dimensionHandles);
    MemFree(m_texelHandles);
}

void FilterHost::Free(bool keepSmallMap) {
    FreeContents(keepSmallMap, nullptr);
    delete this;
}

// With a deferred list the object is handed over to it and not deleted here; without one it is
// deleted on the spot.
void FilterHost::ThreadFree(bool keepSmallMap, GCDeferredRelease* deferred) {
    FreeContents(keepSmallMap, deferred);
    if (deferred) deferred->AddArray(this);
    else delete this;
}

// -1 stands for no surface, so calling this twice is fine. The next Apply makes a new surface when
// it needs one.
void FilterHost::FreeSurface() {
    if (m_surface >= 0) GR_Surface_Free(m_surface, false);
    m_surface = -1;
}

// The first call only starts the clock and a negative start time means it is not running yet. With
// calls at 5,000,000 and 5,016,000 microseconds the elapsed time is 16,000, which Apply passes on
// as 0.016 seconds.
void FilterHost::Step() {
    const int64_t now = TimeMicroseconds();
    if (m_startTime < 0) m_startTime = now;
    else m_elapsed = now - m_startTime;
}

// Runs only in the draw event with subtype 0; in other events the call returns at once. It also
// does nothing without a shader or a current target.
void FilterHost::Apply() {
    if (g_ErrorSite.eventType != kEventDraw || g_ErrorSite.eventSubtype != 0) return;
    const int32_t source = GR_Surface_GetTarget();
    if (source < 0 || !m_shader) return;
    const int32_t w = GR_Surface_GetWidth(source), h = GR_Surface_GetHeight(source);
    // The surface is made on first use, and again when it has been freed or lost; otherwise it
    // follows the size of the target. m_surfaceMade counts both creations and resizes.
    if (!GR_Surface_Exists(m_surface)) {
        m_surface = GR_Surface_Create(w, h, -1);
        ++m_surfaceMade;
    } else if (GR_Surface_GetWidth(m_surface) != w || GR_Surface_GetHeight(m_surface) != h) {
        GR_Surface_Resize(m_surface, w, h);
        ++m_surfaceMade;
    }
    // The last early exit: once the state is pushed below, control has to reach the restoring
    // lines at the end.
    if (m_surface < 0) return;

    RenderStateManager::PushState();
    Matrix saved[3];
    // PushState is paired with PopState for the render states; the matrices and the draw depth are
    // saved by hand beside it.
    GR_D3D_GetMatrix(kMatrixWorld, &saved[0]);
    GR_D3D_GetMatrix(kMatrixView, &saved[1]);
    GR_D3D_GetMatrix(kMatrixProjection, &saved[2]);
    const float savedDepth = GR_GetDrawDepth();
    float camX = 0.0f, camY = 0.0f;
    if (const CCamera* camera = g_CameraManager.GetActive()) {
        camX = camera->GetX();
        camY = camera->GetY();
    }

    // The filter draws into its own surface because the shader reads the source, and a surface
    // cannot be reliably read while it is being drawn to.
    GR_Surface_SetTarget(0, m_surface);
    Shader_SetPending(m_shader);
    // The shader is committed before any uniform is set, so that the values go to this shader and
    // not to the one used before.
    Shader_Commit();
    RenderStateManager::SetRenderState(RS_ZTESTENABLE, 0);
    RenderStateManager::SetRenderState(RS_ZWRITEENABLE, 0);
    // With blending off the shader's output replaces the pixels, alpha included. This also holds
    // for the copy back, since the states are not popped until then.
    RenderStateManager::SetRenderState(RS_BLENDENABLE, 0);
    RenderStateManager::SetRenderState(RS_COLORWRITEENABLE, -1);
    RenderStateManager::SetRenderState(RS_CULLMODE, 0);
    SetIdentity();

    // Microseconds to seconds: 1,500,000 becomes 1.5. Both time uniforms get the same value.
    const double seconds = double(m_elapsed) / 1000000.0;
    GR_D3D_SetUniformF(m_uTime, 1, seconds, 0, 0, 0);
    GR_D3D_SetUniformF(m_uPTime, 1, seconds, 0, 0, 0);
    GR_D3D_SetUniformF(m_uDimensions, 2, double(w), double(h), 0, 0);
    // The size of one pixel in texture coordinates: a 320 pixel wide target gives 1 / 320 =
    // 0.003125. The test keeps a zero size from dividing.
    GR_D3D_SetUniformF(m_uTexelSize, 2, w > 0 ? 1.0 / double(w) : 0.0, h > 0 ? 1.0 / double(h) : 0.0, 0, 0);
    GR_D3D_SetUniformF(m_uCamOffset, 2, double(camX), double(camY), 0, 0);

    if (m_info && m_handles) {
        for (int32_t i = 0; i < m_info->parameterCount; ++i) {
            const EffectParameterInfo& p = m_info->parameters[i];
            // The values come from the host's properties on each pass, so a change made by a
            // script takes effect without any notice to the filter.
            if (!p.name || !HasProperty(p.name)) continue;
            RValue* cell = GetPropertyRefByName(p.name);
            if (!cell) continue;
            if (RValue_Kind(cell) == VALUE_ARRAY) {
                RefDynamicArrayOfRValue* array = cell->pRefArray;
                // The length of the stored array decides how many values are sent, not the count
                // in the description. An empty array leaves the uniform as it was.
                const int32_t n = array ? array->m_length : 0;
                if (n <= 0) continue;
                if (p.kind == EFFECT_PARAM_FLOAT) {
                    auto* values = static_cast<float*>(MemAlloc(sizeof(float) * size_t(n), MEM_SITE, false));
                    for (int32_t k = 0; k < n; ++k) values[k] = float(ArgAsReal(array->m_items, k));
                    GR_D3D_SetUniformFArray(m_handles[i], n, values);
                    MemFree(values);
                } else if (p.kind == EFFECT_PARAM_INT || p.kind == EFFECT_PARAM_BOOL) {
                    auto* values = static_cast<int32_t*>(MemAlloc(sizeof(int32_t) * size_t(n), MEM_SITE, false));
                    for (int32_t k = 0; k < n; ++k) values[k] = ArgAsInt32(array->m_items, k);
                    GR_D3D_SetUniformIArray(m_handles[i], n, values);
                    MemFree(values);
                }
                // Arrays are finished here; one held by a sampler parameter is passed over without
                // effect.
                continue;
            }
            switch (p.kind) {
                case EFFECT_PARAM_FLOAT: GR_D3D_SetUniformF(m_handles[i], 1, ArgAsReal(cell, 0), 0, 0, 0); break;
                case EFFECT_PARAM_INT:
                case EFFECT_PARAM_BOOL: GR_D3D_SetUniformI(m_handles[i], 1, double(ArgAsInt32(cell, 0)), 0, 0, 0); break;
                case EFFECT_PARAM_SAMPLER: {
                    CSprite* sprite = Sprite_Get(ArgAsInt32(cell, 0));
                    // With no usable sprite the break leaves the switch only; the texture stays
                    // unbound and the loop goes on to the next parameter.
                    if (!sprite || sprite->kind == SPRITE_VECTOR || sprite->kind == SPRITE_SKELETAL) break;
                    const int32_t textureId = sprite->GetFrameTexture(0);
                    // Drawing already in the batch must go out before the texture changes, or it
                    // would be drawn with the new one.
                    GR_D3D_FlushBatch();
                    if (GR_Texture_Exists(textureId)) GR_D3D_SetTexture(m_handles[i], GR_Texture_GetHandle(textureId));
                    const int32_t sw = sprite->width, sh = sprite->height;
                    // The size comes from the sprite, not from the texture its frame lies on.
                    GR_D3D_SetUniformF(m_dimensionHandles[i], 2, double(sw), double(sh), 0, 0);
                    GR_D3D_SetUniformF(m_texelHandles[i], 2, sw > 0 ? 1.0 / sw : 0.0, sh > 0 ? 1.0 / sh : 0.0, 0, 0);
                    // A negative index means the shader has no such sampler, so there is no slot
                    // whose state could be set. "repeat" and "filter" come from the "options" text
                    // of the description.
                    if (m_handles[i] >= 0) {
                        const int32_t address = p.repeat ? 0 : 1;
                        const int32_t filter = p.filter ? 1 : 0;
                        RenderStateManager::SetSamplerState(m_handles[i], SS_ADDRESSU, address);
                        RenderStateManager::SetSamplerState(m_handles[i], SS_ADDRESSV, address);
                        RenderStateManager::SetSamplerState(m_handles[i], SS_MAGFILTER, filter);
                        RenderStateManager::SetSamplerState(m_handles[i], SS_MINFILTER, filter);
                    }
                    break;
                }
                default: break;
            }
        }
    }

    GR_SetDrawDepth(0.0f);
    // First pass: the source goes through the filter shader into m_surface. The quad starts at -1
    // and is 2 wide and high, so it spans -1 to 1 on both axes.
    GR_Surface_DrawStretched(source, -1.0f, -1.0f, 2.0f, 2.0f, 0xFFFFFF, 1.0f);
    // The quad must leave the batch while m_surface is still the target and the shader is still
    // bound.
    GR_D3D_FlushBatch();
    GR_Surface_ResetTarget();
    // Set once more after the target change, so that the second quad is placed in clip space as
    // well.
    SetIdentity();
    Shader_SetPending(nullptr);
    Shader_Commit();
    // Second pass: the filtered picture is copied without the filter shader over the target that
    // was current on entry.
    GR_Surface_DrawStretched(m_surface, -1.0f, -1.0f, 2.0f, 2.0f, 0xFFFFFF, 1.0f);
    // Flushed before the states and matrices are restored; otherwise the waiting quad would be
    // drawn with the caller's settings.
    GR_D3D_FlushBatch();

    RenderStateManager::PopState();
    GR_SetDrawDepth(savedDepth);
    GR_D3D_SetMatrixAndInvalidate(kMatrixWorld, saved[0]);
    GR_D3D_SetMatrixAndInvalidate(kMatrixView, saved[1]);
    GR_D3D_SetMatrixAndInvalidate(kMatrixProjection, saved[2]);
}

// ---- the effect instance ----

EffectInstance::EffectInstance(KQObjectBase* host, EffectInfo* info)
    : KQObjectBase(0, VALUE_UNSET), m_host(host), m_info(info) {
    m_freeDeletes = true;
    EnterCollector(OBJECT_KIND_EFFECT_INSTANCE);
    // The host is referenced from a C++ member, so the collector has to be told of the reference
    // here and led to it again in Mark.
    if (host) GCWriteBarrier(this, host);
}

bool EffectInstance::Mark(uint32_t* bitmap, int32_t bitmapBits) {
    // When the base returns false the visit ends and the host is not followed. Otherwise the host
    // is marked too, which keeps it alive as long as its instance.
    if (!KQObjectBase::Mark(bitmap, bitmapBits)) return false;
    if (m_host) m_host->Mark(bitmap, bitmapBits);
    return true;
}

void EffectInstance::Free(bool keepSmallMap) {
    PreFree();
    FreeContents(keepSmallMap, nullptr);
    delete this;
}

void EffectInstance::ThreadFree(bool keepSmallMap, GCDeferredRelease* deferred) {
    FreeContents(keepSmallMap, deferred);
    if (deferred) deferred->AddArray(this);
    else delete this;
}

// Only forgets the host; freeing it is the collector's business. With m_host null the parameter
// methods return early.
void EffectInstance::PreFree() {
    m_host = nullptr;
    KQObjectBase::PreFree();
}

// Overwrites what the host already has, but only for parameters that carry defaults. Others keep
// their value, such as one set by the script that built an effect struct.
void EffectInstance::ApplyDefaults() {
    if (!m_host || !m_info) return;
    for (int32_t i = 0; i < m_info->parameterCount; ++i) {
        const EffectParameterInfo& p = m_info->parameters[i];
        if (!p.name || !p.defaults) continue;
        StoreValues(m_host, p.name, p.kind, p.ValueCount(), p.defaults);
    }
}

// Unlike SetParameter this does not ask the description whether the name exists. The caller
// vouches that values holds count items in the native form of kind, for example int32_t for an int
// and one byte for a bool.
void EffectInstance::SetParameterFromData(const char* name, int32_t kind, int32_t count, const void* values) {
    if (!m_host || !name || !values) return;
    StoreValues(m_host, name, kind, count, values);
}

void EffectInstance::GetParameterNames(RValue* result) {
    if (!m_host || !m_info || m_info->parameterCount <= 0) return;
    // One entry per parameter, with an empty text for an unnamed one, so positions match the
    // description. When there are no parameters result is left as it came.
    RefDynamicArrayOfRValue* array = NewArrayValue(result, m_info->parameterCount);
    for (int32_t i = 0; i < m_info->parameterCount; ++i)
        RValue_SetString(&array->m_items[i], m_info->parameters[i].name ? m_info->parameters[i].name : "");
}

RValue* EffectInstance::GetParameter(const char* name) {
    if (!m_host || !m_info || m_info->parameterCount <= 0 || !FindParameter(m_info, name)) return nullptr;
    // Returns the host's own cell, not a copy, so writing to it changes the effect. A declared
    // parameter without a value gets its property created here.
    return m_host->GetOrCreatePropertyByName(name);
}

KQObjectBase* EffectInstance::GetParameters() {
    if (!m_host || !m_info || m_info->parameterCount <= 0) return nullptr;
    KQObjectBase* proto = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    proto->m_flags |= OBJFLAG_EXTENSIBLE;
    proto->SetClassName("[[EffectParameterObject]]");
    // The method lives on the prototype, so the object itself carries nothing but the parameters.
    AddMethod(proto, "toString", F_ParameterObjectToString);
    KQObjectBase* obj = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    obj->m_flags |= OBJFLAG_EXTENSIBLE;
    obj->SetClassName("EffectParameterObject");
    obj->SetPrototype(proto);
    GCWriteBarrier(obj, proto);
    for (int32_t i = 0; i < m_info->parameterCount; ++i) {
        const char* name = m_info->parameters[i].name;
        if (!name) continue;
        RValue* value = m_host->GetOrCreatePropertyByName(name);
        RValue* cell = obj->GetOrCreatePropertyByName(name);
        if (!value || !cell) continue;
        // Assigning to a property of the returned object does not touch the host; SetParameters
        // carries such changes back.
        RValue_Copy(cell, value);
        // The host's property may have been created just now and still be unset; the script gets
        // undefined instead.
        if (RValue_Kind(cell) == VALUE_UNSET) RValue_SetUndefined(cell);
        if (RValue_Kind(cell) == VALUE_OBJECT && cell->pObj) GCWriteBarrier(obj, cell->pObj);
        if (RValue_Kind(cell) == VALUE_ARRAY && cell->pRefArray) GCWriteBarrier(obj, cell->pRefArray);
    }
    return obj;
}

// Refuses names the description does not declare. The value is stored as given, with no conversion
// to the declared kind; for a filter, Apply converts it when it draws.
bool EffectInstance::SetParameter(const char* name, const RValue* value) {
    if (!m_host || !m_info || m_info->parameterCount <= 0 || !value) return false;
    if (!FindParameter(m_info, name)) return false;
    RValue* cell = m_host->GetOrCreatePropertyByName(name);
    if (!cell) return false;
    RValue_Copy(cell, value);
    // The copy may have put a collected object or array into the host, and the collector must
    // learn of that reference.
    if (RValue_Kind(cell) == VALUE_OBJECT && cell->pObj) GCWriteBarrier(m_host, cell->pObj);
    if (RValue_Kind(cell) == VALUE_ARRAY && cell->pRefArray) GCWriteBarrier(m_host, cell->pRefArray);
    return true;
}

// Walks the declared parameters, not the members of values: extra members are ignored and missing
// ones leave the host unchanged. The result is true even when nothing matched.
bool EffectInstance::SetParameters(KQObjectBase* values) {
    if (!m_host || !m_info || m_info->parameterCount <= 0 || !values) return false;
    for (int32_t i = 0; i < m_info->parameterCount; ++i) {
        const char* name = m_info->parameters[i].name;
        if (!name || !values->HasProperty(name)) continue;
        if (const RValue* v = values->GetPropertyRefByName(name)) SetParameter(name, v);
    }
    return true;
}

// ---- making instances ----

EffectInstance* EffectsManager::CreateEffectInstance(const char* name) {
    if (!name) return nullptr;
    // No null check is needed, as FindInfo makes up a description for an unknown name. The search
    // for a script or a shader below decides whether the effect exists.
    EffectInfo* info = FindInfo(name);
    KQObjectBase* host = nullptr;
    if (info->kind == EFFECT_KIND_EFFECT) {
        const int32_t id = Script_FindWithPrefix(info->targetName);
        if (id == -1) return nullptr;
        RValue result = RValue_Undefined();
        RValue arg;
        arg.v32 = id;
        arg.flags = 0;
        arg.kind = VALUE_INT32;
        // Runs the script as a constructor with the shared s_instance as self; its new struct
        // becomes the host.
        F_NewTXLObject(result, s_instance, nullptr, 1, &arg);
        if (RValue_Kind(&result) != VALUE_OBJECT || !result.pObj) {
            RValue_Free(&result);
            return nullptr;
        }
        host = result.pObj;
        AddMethod(host, "@@Dispose@@", F_EffectStructDispose);
        auto* instance = new EffectInstance(host, info);
        // Released only after the new instance refers to the host, so the struct is held by one or
        // the other throughout.
        RValue_Free(&result);
        // Comes after the script has run, so described defaults replace values the script gave to
        // the same names.
        instance->ApplyDefaults();
        return instance;
    }
    if (info->kind == EFFECT_KIND_FILTER) {
        Shader* shader = nullptr;
        for (int32_t i = 0; i < Shader_Count() && !shader; ++i) {
            Shader* s = Shader_Get(i);
            // The first shader with exactly the target name is taken. Without a match no host is
            // made and the caller gets null.
            if (s && s->name && info->targetName && std::strcmp(s->name, info->targetName) == 0) shader = s;
        }
        if (!shader) return nullptr;
        host = new FilterHost(shader, info);
        auto* instance = new EffectInstance(host, info);
        instance->ApplyDefaults();
        return instance;
    }
    // Reached when a description gave a type other than "filter" or "effect".
    return nullptr;
}

// ---- values and calls ----

EffectInstance* Effects_GetInstance(const RValue* value) {
    if (!value || RValue_Kind(value) != VALUE_OBJECT || !value->pObj) return nullptr;
    if (value->pObj->m_objectKind != OBJECT_KIND_EFFECT_INSTANCE) return nullptr;
    return static_cast<EffectInstance*>(value->pObj);
}

bool Effects_IsEffectInstance(const RValue* value) { return Effects_GetInstance(value) != nullptr; }

// Null stands both for a value that is no effect instance and for an instance that has dropped its
// host.
KQObjectBase* Effects_GetHost(const RValue* value) {
    EffectInstance* instance = Effects_GetInstance(value);
    return instance ? instance->m_host : nullptr;
}

void Effects_CallHostMethod(KQObjectBase* host, const char* method, int argc, RValue* args) {
    // A host need not have every method: a missing one, or a property that is no function, is
    // passed over without an error. This is how an effect struct without "cleanup" gets through
    // its disposal.
    if (!host || !method || !host->HasProperty(method)) return;
    RValue* cell = host->GetPropertyRefByName(method);
    if (!IsFunctionValue(cell)) return;
    RValue function = *cell;  // the host keeps the function alive meanwhile
    RValue result = RValue_Undefined();
    JS_CallMethodValue(host, &result, &function, argc, args);
    // The return value of the method is thrown away, but it still has to be released.
    RValue_Free(&result);
}

// ---- the texture log ----

void LogTextureFlushed(const D3DTexture* texture) { LogTexture(texture, "flushed"); }
void LogTextureUnpacked(const D3DTexture* texture) { LogTexture(texture, "unpacked"); }

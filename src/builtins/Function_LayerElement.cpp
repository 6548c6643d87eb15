#include "room/Room_ElementBuiltins.h"

#include "platform/Console.h"
#include "platform/MathUtil.h"
#include "room/Room_Class.h"
#include "runtime/Object.h"
#include "sequence/Sequence.h"
#include "sequence/Skeleton.h"
#include "sprites/Sprite_Main.h"

using namespace layer_args;

namespace {

// ---- shared forms ----

// A field setter: the value is read only once the element of that kind is found.
template <typename T, typename Apply>
void KindSetter(RValue& result, int argc, const RValue* args, double preset, int32_t kind, const char* name,
                Apply apply) {
    SetReal(result, preset);
    if (!CountIsStandard(argc, 2, name)) return;
    if (T* e = ElementOfKind<T>(args, 0, kind)) apply(e);
}

// A field getter: -1 until the count is right, then the preset that a missing element leaves.
template <typename T, typename Read>
void KindGetter(RValue& result, int argc, const RValue* args, double preset, int32_t kind, const char* name,
                Read read) {
    SetReal(result, -1);
    if (!CountIsStandard(argc, 1, name)) return;
    SetReal(result, preset);
    if (const T* e = ElementOfKind<T>(args, 0, kind)) SetReal(result, read(e));
}

// The creators' common steps: the preset, the count, then the layer in the target room or the
// creator's error.
CLayer* CreatorLayer(RValue& result, int argc, const RValue* args, int expected, const char* name,
                     const char* missing, CRoom** room) {
    SetReal(result, -1);
    if (!CountIsStandard(argc, expected, name)) return nullptr;
    *room = Layer_GetTargetRoom();
    CLayer* layer = LayerArg(*room, args, 0);
    if (!layer) RaiseRuntimeError("%s", missing);
    return layer;
}

// "_exists" with a layer: the layer's own list holds the id, and the element there has the kind.
void ExistsOnLayer(RValue& result, int argc, const RValue* args, int32_t kind, const char* name) {
    SetReal(result, 0);
    if (!CountIsStandard(argc, 2, name)) return;
    const CLayer* layer = LayerArg(Layer_GetTargetRoom(), args, 0);
    if (!layer) return;
    const CLayerElementBase* e = ElementOnLayer(layer, args);
    if (e && e->m_type == kind) SetReal(result, 1);
}

// The first named element of the layer whose name equals the text; its id when it has the kind.
void NamedElementId(RValue& result, const CLayer* layer, const char* name, int32_t kind) {
    for (const CLayerElementBase* e = layer->m_elements.head; e; e = e->m_pNext) {
        if (!e->m_pName || !Layer_NameEquals(e->m_pName, name)) continue;
        if (e->m_type == kind) SetReal(result, e->m_id);
        return;
    }
}

// ---- background elements ----

// Background setters and getters act only on a background element that has its data.
LayerBackgroundData* BackgroundData(const RValue* args) {
    auto* e = ElementOfKind<CLayerBackgroundElement>(args, 0, eLayerElement_Background);
    return e ? e->m_pBackground : nullptr;
}

template <typename Apply>
void BackgroundSetter(RValue& result, int argc, const RValue* args, const char* name, Apply apply) {
    SetReal(result, -1);
    if (!CountIsStandard(argc, 2, name)) return;
    if (LayerBackgroundData* d = BackgroundData(args)) apply(d);
}

template <typename Read>
void BackgroundGetter(RValue& result, int argc, const RValue* args, double preset, const char* name, Read read) {
    SetReal(result, -1);
    if (!CountIsStandard(argc, 1, name)) return;
    SetReal(result, preset);
    if (const LayerBackgroundData* d = BackgroundData(args)) SetReal(result, read(d));
}

// ---- sequence elements ----

CLayerSequenceElement* SequenceElement(const RValue* args) {
    return ElementOfKind<CLayerSequenceElement>(args, 0, eLayerElement_Sequence);
}

// The element setters warn about anything but a sequence element and then read nothing.
void SequenceFieldSetter(RValue& result, int argc, const RValue* args, const char* name,
                         float CLayerSequenceElement::*field, uint32_t changedBit) {
    SetReal(result, -1);
    if (!CountIsStandard(argc, 2, name)) return;
    CLayerSequenceElement* e = SequenceElement(args);
    if (!e) {
        g_DebugConsole->Output("%s() - invalid sequence element specified", name);
        return;
    }
    const float value = ArgAsFloat(args, 1);
    e->m_dirtyFlags |= changedBit;
    e->*field = value;
}

void SequenceFieldGetter(RValue& result, int argc, const RValue* args, const char* name,
                         float CLayerSequenceElement::*field) {
    SetReal(result, -1);
    if (!CountIsStandard(argc, 1, name)) return;
    if (const CLayerSequenceElement* e = SequenceElement(args)) SetReal(result, e->*field);
}

// The sequence instance that plays a sequence element.
CSequenceInstance* SequenceInstance(const RValue* args) {
    const CLayerSequenceElement* e = SequenceElement(args);
    return e ? SequenceManager::GetInstance(e->m_instanceIndex) : nullptr;
}

template <typename Act>
void InstanceBuiltin(RValue& result, int argc, const RValue* args, int expected, double preset, const char* name,
                     Act act) {
    SetReal(result, preset);
    if (!CountIsStandard(argc, expected, name)) return;
    if (CSequenceInstance* inst = SequenceInstance(args)) act(inst);
}

void SetHead(CSequenceInstance* inst, float head) {
    inst->m_headPosition = head;
    inst->m_lastHeadPosition = head;
}

// The manager owns the script objects; the result takes no reference.
void SetObjectResult(RValue& result, KQObjectBase* obj) {
    if (obj) RValue_SetObject(&result, obj);
}

}  // namespace

// ---- background elements ----

LAYER_BUILTIN(F_LayerBackgroundGetId) {
    SetReal(result, -1);
    if (!CountIsStandard(argc, 1, "layer_background_get_id")) return;
    const CLayer* layer = LayerArg(Layer_GetTargetRoom(), args, 0);
    if (layer && layer->m_pName) NamedElementId(result, layer, layer->m_pName, eLayerElement_Background);
}

LAYER_BUILTIN(F_LayerBackgroundExists) {
    ExistsOnLayer(result, argc, args, eLayerElement_Background, "layer_background_exists");
}

LAYER_BUILTIN(F_LayerBackgroundCreate) {
    CRoom* room = nullptr;
    CLayer* layer = CreatorLayer(result, argc, args, 2, "layer_background_create",
                                 "layer_background_create() - could not find specified layer in current room", &room);
    if (!layer) return;
    const int32_t sprite = ArgAsInt32(args, 1);
    auto* d = new LayerBackgroundData;
    d->visible = true;
    d->spriteIndex = sprite;
    d->blend = 0xFFFFFFFF;
    d->alpha = 1.0f;
    d->imageSpeed = 1.0f;
    CLayerBackgroundElement* e = Layer_NewBackgroundElement();
    e->m_pBackground = d;
    SetReal(result, AddCreatedElement(room, layer, e));
}

LAYER_BUILTIN(F_LayerBackgroundDestroy) { DestroyElement(result, argc, args, "layer_background_destroy"); }

LAYER_BUILTIN(F_LayerBackgroundVisible) {
    BackgroundSetter(result, argc, args, "layer_background_visible",
                     [&](LayerBackgroundData* d) { d->visible = ArgAsBool(args, 1); });
}
LAYER_BUILTIN(F_LayerBackgroundHTiled) {
    BackgroundSetter(result, argc, args, "layer_background_htiled",
                     [&](LayerBackgroundData* d) { d->htiled = ArgAsBool(args, 1); });
}
LAYER_BUILTIN(F_LayerBackgroundVTiled) {
    BackgroundSetter(result, argc, args, "layer_background_vtiled",
                     [&](LayerBackgroundData* d) { d->vtiled = ArgAsBool(args, 1); });
}
LAYER_BUILTIN(F_LayerBackgroundStretch) {
    BackgroundSetter(result, argc, args, "layer_background_stretch",
                     [&](LayerBackgroundData* d) { d->stretch = ArgAsBool(args, 1); });
}
LAYER_BUILTIN(F_LayerBackgroundXScale) {
    BackgroundSetter(result, argc, args, "layer_background_xscale",
                     [&](LayerBackgroundData* d) { d->xscale = ArgAsFloat(args, 1); });
}
LAYER_BUILTIN(F_LayerBackgroundYScale) {
    BackgroundSetter(result, argc, args, "layer_background_yscale",
                     [&](LayerBackgroundData* d) { d->yscale = ArgAsFloat(args, 1); });
}
LAYER_BUILTIN(F_LayerBackgroundBlend) {
    BackgroundSetter(result, argc, args, "layer_background_blend",
                     [&](LayerBackgroundData* d) { d->blend = uint32_t(ArgAsInt32(args, 1)); });
}
LAYER_BUILTIN(F_LayerBackgroundAlpha) {
    BackgroundSetter(result, argc, args, "layer_background_alpha",
                     [&](LayerBackgroundData* d) { d->alpha = ArgAsFloat(args, 1); });
}
LAYER_BUILTIN(F_LayerBackgroundIndex) {
    BackgroundSetter(result, argc, args, "layer_background_index",
                     [&](LayerBackgroundData* d) { d->imageIndex = ArgAsFloat(args, 1); });
}
LAYER_BUILTIN(F_LayerBackgroundSpeed) {
    BackgroundSetter(result, argc, args, "layer_background_speed",
                     [&](LayerBackgroundData* d) { d->imageSpeed = ArgAsFloat(args, 1); });
}
// One handler under two names: its count error names "layer_background_sprite" under both.
LAYER_BUILTIN(F_LayerBackgroundSprite) {
    BackgroundSetter(result, argc, args, "layer_background_sprite",
                     [&](LayerBackgroundData* d) { d->spriteIndex = ArgAsInt32(args, 1); });
}

LAYER_BUILTIN(F_LayerBackgroundGetVisible) {
    BackgroundGetter(result, argc, args, 1, "layer_background_get_visible",
                     [](const LayerBackgroundData* d) { return d->visible ? 1.0 : 0.0; });
}
LAYER_BUILTIN(F_LayerBackgroundGetSprite) {
    BackgroundGetter(result, argc, args, -1, "layer_background_get_sprite",
                     [](const LayerBackgroundData* d) { return double(d->spriteIndex); });
}
LAYER_BUILTIN(F_LayerBackgroundGetHTiled) {
    BackgroundGetter(result, argc, args, 0, "layer_background_get_htiled",
                     [](const LayerBackgroundData* d) { return d->htiled ? 1.0 : 0.0; });
}
LAYER_BUILTIN(F_LayerBackgroundGetVTiled) {
    BackgroundGetter(result, argc, args, 0, "layer_background_get_vtiled",
                     [](const LayerBackgroundData* d) { return d->vtiled ? 1.0 : 0.0; });
}
LAYER_BUILTIN(F_LayerBackgroundGetXScale) {
    BackgroundGetter(result, argc, args, 1, "layer_background_get_xscale",
                     [](const LayerBackgroundData* d) { return double(d->xscale); });
}
LAYER_BUILTIN(F_LayerBackgroundGetYScale) {
    BackgroundGetter(result, argc, args, 1, "layer_background_get_yscale",
                     [](const LayerBackgroundData* d) { return double(d->yscale); });
}
LAYER_BUILTIN(F_LayerBackgroundGetStretch) {
    BackgroundGetter(result, argc, args, 0, "layer_background_get_stretch",
                     [](const LayerBackgroundData* d) { return d->stretch ? 1.0 : 0.0; });
}
// Read as signed: a created element's 0xFFFFFFFF is -1, a data file's 24-bit colour positive.
LAYER_BUILTIN(F_LayerBackgroundGetBlend) {
    BackgroundGetter(result, argc, args, 0, "layer_background_get_blend",
                     [](const LayerBackgroundData* d) { return double(int32_t(d->blend)); });
}
LAYER_BUILTIN(F_LayerBackgroundGetAlpha) {
    BackgroundGetter(result, argc, args, 0, "layer_background_get_alpha",
                     [](const LayerBackgroundData* d) { return double(d->alpha); });
}
LAYER_BUILTIN(F_LayerBackgroundGetIndex) {
    BackgroundGetter(result, argc, args, -1, "layer_background_get_index",
                     [](const LayerBackgroundData* d) { return double(d->imageIndex); });
}
LAYER_BUILTIN(F_LayerBackgroundGetSpeed) {
    BackgroundGetter(result, argc, args, 0, "layer_background_get_speed",
                     [](const LayerBackgroundData* d) { return double(d->imageSpeed); });
}

// ---- sprite elements ----

LAYER_BUILTIN(F_LayerSpriteGetId) {
    SetReal(result, -1);
    if (!CountIsStandard(argc, 2, "layer_sprite_get_id")) return;
    const CLayer* layer = LayerArg(Layer_GetTargetRoom(), args, 0);
    if (layer) NamedElementId(result, layer, ArgAsString(args, 1), eLayerElement_Sprite);
}

LAYER_BUILTIN(F_LayerSpriteExists) {
    ExistsOnLayer(result, argc, args, eLayerElement_Sprite, "layer_sprite_exists");
}

LAYER_BUILTIN(F_LayerSpriteCreate) {
    CRoom* room = nullptr;
    CLayer* layer = CreatorLayer(result, argc, args, 4, "layer_sprite_create",
                                 "layer_sprite_create() - could not find specified layer in current room\n", &room);
    if (!layer) return;
    const int32_t sprite = ArgAsInt32(args, 3);
    const float x = ArgAsFloat(args, 1), y = ArgAsFloat(args, 2);
    CLayerSpriteElement* e = Layer_NewSpriteElement();
    e->m_spriteIndex = sprite;
    e->m_x = x;
    e->m_y = y;
    SetReal(result, AddCreatedElement(room, layer, e));
}

LAYER_BUILTIN(F_LayerSpriteDestroy) { DestroyElement(result, argc, args, "layer_sprite_destroy"); }

// The sprite changes under the element's image index, which is kept.
LAYER_BUILTIN(F_LayerSpriteChange) {
    KindSetter<CLayerSpriteElement>(result, argc, args, -1, eLayerElement_Sprite, "layer_sprite_change",
                                    [&](CLayerSpriteElement* e) { e->m_spriteIndex = ArgAsInt32(args, 1); });
}

// A sprite whose embedded sequence times its frames by sprite-frame keys also moves the element's
// sequence position to the key of the (wrapped) frame.
LAYER_BUILTIN(F_LayerSpriteIndex) {
    KindSetter<CLayerSpriteElement>(result, argc, args, 0, eLayerElement_Sprite, "layer_sprite_index",
                                    [&](CLayerSpriteElement* e) {
                                        float f = ArgAsFloat(args, 1);
                                        const CSprite* sprite = Sprite_Get(e->m_spriteIndex);
                                        const CSequence* seq = sprite ? sprite->sequence : nullptr;
                                        if (Sequence_HasSpriteFrameKeys(seq)) {
                                            f = PositiveFmod(f, float(seq->spriteFrames.size()));
                                            e->m_sequencePosition = Sequence_FrameForImage(seq, f);
                                        }
                                        e->m_imageIndex = f;
                                    });
}

#define SPRITE_FLOAT_SETTER(fn, name, field)                                                           \
    LAYER_BUILTIN(fn) {                                                                                \
        KindSetter<CLayerSpriteElement>(result, argc, args, -1, eLayerElement_Sprite, name,            \
                                        [&](CLayerSpriteElement* e) { e->field = ArgAsFloat(args, 1); }); \
    }
SPRITE_FLOAT_SETTER(F_LayerSpriteSpeed, "layer_sprite_speed", m_imageSpeed)
SPRITE_FLOAT_SETTER(F_LayerSpriteXScale, "layer_sprite_xscale", m_imageScaleX)
SPRITE_FLOAT_SETTER(F_LayerSpriteYScale, "layer_sprite_yscale", m_imageScaleY)
SPRITE_FLOAT_SETTER(F_LayerSpriteAngle, "layer_sprite_angle", m_imageAngle)
SPRITE_FLOAT_SETTER(F_LayerSpriteAlpha, "layer_sprite_alpha", m_imageAlpha)
SPRITE_FLOAT_SETTER(F_LayerSpriteX, "layer_sprite_x", m_x)
SPRITE_FLOAT_SETTER(F_LayerSpriteY, "layer_sprite_y", m_y)
#undef SPRITE_FLOAT_SETTER

LAYER_BUILTIN(F_LayerSpriteBlend) {
    KindSetter<CLayerSpriteElement>(result, argc, args, -1, eLayerElement_Sprite, "layer_sprite_blend",
                                    [&](CLayerSpriteElement* e) { e->m_imageBlend = uint32_t(ArgAsInt32(args, 1)); });
}

#define SPRITE_GETTER(fn, name, preset, expr)                                                            \
    LAYER_BUILTIN(fn) {                                                                                  \
        KindGetter<CLayerSpriteElement>(result, argc, args, preset, eLayerElement_Sprite, name,          \
                                        [](const CLayerSpriteElement* e) { return double(expr); });      \
    }
SPRITE_GETTER(F_LayerSpriteGetSprite, "layer_sprite_get_sprite", -1, e->m_spriteIndex)
SPRITE_GETTER(F_LayerSpriteGetIndex, "layer_sprite_get_index", -1, e->m_imageIndex)
SPRITE_GETTER(F_LayerSpriteGetSpeed, "layer_sprite_get_speed", 0, e->m_imageSpeed)
SPRITE_GETTER(F_LayerSpriteGetXScale, "layer_sprite_get_xscale", 1, e->m_imageScaleX)
SPRITE_GETTER(F_LayerSpriteGetYScale, "layer_sprite_get_yscale", 1, e->m_imageScaleY)
SPRITE_GETTER(F_LayerSpriteGetAngle, "layer_sprite_get_angle", 0, e->m_imageAngle)
// Read unsigned: a new element's blend is 4294967295.
SPRITE_GETTER(F_LayerSpriteGetBlend, "layer_sprite_get_blend", 0, e->m_imageBlend)
SPRITE_GETTER(F_LayerSpriteGetAlpha, "layer_sprite_get_alpha", 0, e->m_imageAlpha)
SPRITE_GETTER(F_LayerSpriteGetX, "layer_sprite_get_x", 0, e->m_x)
SPRITE_GETTER(F_LayerSpriteGetY, "layer_sprite_get_y", 0, e->m_y)
#undef SPRITE_GETTER

// ---- sequence elements ----

LAYER_BUILTIN(F_LayerSequenceCreate) {
    CRoom* room = nullptr;
    CLayer* layer = CreatorLayer(result, argc, args, 4, "layer_sequence_create",
                                 "layer_sequence_create() - could not find specified layer in current room", &room);
    if (!layer) return;
    const CSequence* seq = SequenceFromArgument(&args[3]);
    if (!seq) {
        RaiseRuntimeError("layer_sequence_create() - couldn't find specified sequence\n");
        return;
    }
    const float x = ArgAsFloat(args, 1), y = ArgAsFloat(args, 2);
    CLayerSequenceElement* e = Layer_NewSequenceElement();
    e->m_sequenceIndex = seq->index;
    e->m_x = x;
    e->m_y = y;
    // Activation (in the current room) makes the sequence instance and runs its create event.
    SetReal(result, AddCreatedElement(room, layer, e));
}

// The destroy event runs before the element's destruction runs the clean-up and frees the
// sequence instance; an element of another kind is destroyed without events.
LAYER_BUILTIN(F_LayerSequenceDestroy) {
    SetReal(result, -1);
    if (!CountIsStandard(argc, 1, "layer_sequence_destroy")) return;
    const int32_t id = ArgAsInt32(args, 0);
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    const CLayerElementBase* e = Layer_FindElement(room, id);
    if (e && e->m_type == eLayerElement_Sequence) {
        const auto* se = static_cast<const CLayerSequenceElement*>(e);
        if (CSequenceInstance* inst = SequenceManager::GetInstance(se->m_instanceIndex))
            SequenceManager::CallSequenceEvent(inst, kSequenceEventDestroy, 0);
    }
    Layer_DestroyElement(room, id, true, false);
}

LAYER_BUILTIN(F_LayerSequenceExists) {
    ExistsOnLayer(result, argc, args, eLayerElement_Sequence, "layer_sequence_exists");
}

// The changed-property bits tell the sequence evaluation to apply position, scale or angle to
// the instances its tracks drive, also when the value did not change.
constexpr uint32_t kSequenceChangedPosition = 0x4000;
constexpr uint32_t kSequenceChangedScale = 0x8000;
constexpr uint32_t kSequenceChangedAngle = 0x80000;

LAYER_BUILTIN(F_LayerSequenceX) {
    SequenceFieldSetter(result, argc, args, "layer_sequence_x", &CLayerSequenceElement::m_x, kSequenceChangedPosition);
}
LAYER_BUILTIN(F_LayerSequenceY) {
    SequenceFieldSetter(result, argc, args, "layer_sequence_y", &CLayerSequenceElement::m_y, kSequenceChangedPosition);
}
LAYER_BUILTIN(F_LayerSequenceXScale) {
    SequenceFieldSetter(result, argc, args, "layer_sequence_xscale", &CLayerSequenceElement::m_scaleX,
                        kSequenceChangedScale);
}
LAYER_BUILTIN(F_LayerSequenceYScale) {
    SequenceFieldSetter(result, argc, args, "layer_sequence_yscale", &CLayerSequenceElement::m_scaleY,
                        kSequenceChangedScale);
}
LAYER_BUILTIN(F_LayerSequenceAngle) {
    SequenceFieldSetter(result, argc, args, "layer_sequence_angle", &CLayerSequenceElement::m_angle,
                        kSequenceChangedAngle);
}

LAYER_BUILTIN(F_LayerSequenceGetX) {
    SequenceFieldGetter(result, argc, args, "layer_sequence_get_x", &CLayerSequenceElement::m_x);
}
LAYER_BUILTIN(F_LayerSequenceGetY) {
    SequenceFieldGetter(result, argc, args, "layer_sequence_get_y", &CLayerSequenceElement::m_y);
}
LAYER_BUILTIN(F_LayerSequenceGetXScale) {
    SequenceFieldGetter(result, argc, args, "layer_sequence_get_xscale", &CLayerSequenceElement::m_scaleX);
}
LAYER_BUILTIN(F_LayerSequenceGetYScale) {
    SequenceFieldGetter(result, argc, args, "layer_sequence_get_yscale", &CLayerSequenceElement::m_scaleY);
}
LAYER_BUILTIN(F_LayerSequenceGetAngle) {
    SequenceFieldGetter(result, argc, args, "layer_sequence_get_angle", &CLayerSequenceElement::m_angle);
}

// Not above 0 (NaN included) is 0; at or past the sequence's end, the length itself.
LAYER_BUILTIN(F_LayerSequenceHeadPos) {
    InstanceBuiltin(result, argc, args, 2, -1, "layer_sequence_headpos", [&](CSequenceInstance* inst) {
        float p = ArgAsFloat(args, 1);
        if (!(p > 0.0f)) p = 0.0f;
        if (const CSequence* seq = SequenceManager::GetSequence(inst->m_sequenceIndex))
            if (!(p < seq->length)) p = seq->length;
        SetHead(inst, p);
    });
}

// 0 or NaN keeps the direction.
LAYER_BUILTIN(F_LayerSequenceHeadDir) {
    InstanceBuiltin(result, argc, args, 2, -1, "layer_sequence_headdir", [&](CSequenceInstance* inst) {
        const float d = ArgAsFloat(args, 1);
        if (d > 0.0f) inst->m_headDirection = 1.0f;
        else if (d < 0.0f) inst->m_headDirection = -1.0f;
    });
}

LAYER_BUILTIN(F_LayerSequenceSpeedScale) {
    InstanceBuiltin(result, argc, args, 2, -1, "layer_sequence_speedscale",
                    [&](CSequenceInstance* inst) { inst->m_speedScale = ArgAsFloat(args, 1); });
}

LAYER_BUILTIN(F_LayerSequencePause) {
    InstanceBuiltin(result, argc, args, 1, -1, "layer_sequence_pause", [](CSequenceInstance* inst) { inst->Pause(); });
}

// A finished instance starts again from the end it plays away from.
LAYER_BUILTIN(F_LayerSequencePlay) {
    InstanceBuiltin(result, argc, args, 1, -1, "layer_sequence_play", [](CSequenceInstance* inst) {
        inst->Play();
        if (!inst->m_finished) return;
        if (inst->m_headDirection < 0.0f) {
            if (const CSequence* seq = SequenceManager::GetSequence(inst->m_sequenceIndex)) SetHead(inst, seq->length - 1.0f);
        } else {
            SetHead(inst, 0.0f);
        }
        inst->m_finished = false;
    });
}

#define INSTANCE_GETTER(fn, name, preset, expr)                                                          \
    LAYER_BUILTIN(fn) {                                                                                  \
        InstanceBuiltin(result, argc, args, 1, preset, name,                                             \
                        [&](CSequenceInstance* inst) { SetReal(result, double(expr)); });                \
    }
INSTANCE_GETTER(F_LayerSequenceGetHeadPos, "layer_sequence_get_headpos", -1, inst->m_headPosition)
INSTANCE_GETTER(F_LayerSequenceGetHeadDir, "layer_sequence_get_headdir", 1, inst->m_headDirection)
INSTANCE_GETTER(F_LayerSequenceGetSpeedScale, "layer_sequence_get_speedscale", -1, inst->m_speedScale)
INSTANCE_GETTER(F_LayerSequenceIsPaused, "layer_sequence_is_paused", -1, inst->m_paused ? 1 : 0)
INSTANCE_GETTER(F_LayerSequenceIsFinished, "layer_sequence_is_finished", -1, inst->m_finished ? 1 : 0)
#undef INSTANCE_GETTER

LAYER_BUILTIN(F_LayerSequenceGetLength) {
    InstanceBuiltin(result, argc, args, 1, -1, "layer_sequence_get_length", [&](CSequenceInstance* inst) {
        if (const CSequence* seq = SequenceManager::GetSequence(inst->m_sequenceIndex)) SetReal(result, seq->length);
    });
}

LAYER_BUILTIN(F_LayerSequenceGetSequence) {
    InstanceBuiltin(result, argc, args, 1, -1, "layer_sequence_get_sequence", [&](CSequenceInstance* inst) {
        SetObjectResult(result, SequenceManager::ScriptObjectOf(SequenceManager::GetSequence(inst->m_sequenceIndex)));
    });
}

LAYER_BUILTIN(F_LayerSequenceGetInstance) {
    InstanceBuiltin(result, argc, args, 1, -1, "layer_sequence_get_instance", [&](CSequenceInstance* inst) {
        SetObjectResult(result, SequenceManager::ScriptObjectOf(inst));
    });
}

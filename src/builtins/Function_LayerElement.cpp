// The element families on layers: background elements (layer_background_*), sprite elements
// (layer_sprite_*) and sequence elements with the sequence instances that play them
// (layer_sequence_*, sequence_instance_exists): creating, finding, changing, reading and
// destroying those elements on the layers of the target room. They follow the layer builtins'
// common rules (LayerArgs.h); Builtins_RegisterLayer registers them in the table's fixed order.
// Main thread only.
#include "builtins/BuiltinFamily.h"
#include "builtins/Function_Layer.h"
#include "builtins/LayerArgs.h"
#include "platform/Console.h"
#include "platform/MathUtil.h"
#include "room/Room_Class.h"
#include "runtime/Object.h"
#include "sequence/Sequence.h"
#include "sequence/SequenceObjects.h"
#include "motion/Path_Registry.h"
#include "sequence/Skeleton.h"
#include "sprites/Sprite_Main.h"
#include "sprites/Sprite_Main.h"

namespace {

// ---- shared forms ----

// A field setter: the value is read only once the element of that kind is found.
template <typename T, typename Apply>
void KindSetter(RValue& result, int argc, const RValue* args, double preset, int32_t kind, const char* name,
                Apply apply) {
    // The preset is also the result after a successful change, since no caller's function writes
    // to the result. It is -1 for the sprite setters except layer_sprite_index, which uses 0.
    SetReal(result, preset);
    if (!CountIs(argc, 2, name)) return;
    if (T* e = ElementOfKind<T>(args, argc, 0, kind)) apply(e);
}

// A field getter: -1 until the count is right, then the preset that a missing element leaves.
template <typename T, typename Read>
void KindGetter(RValue& result, int argc, const RValue* args, double preset, int32_t kind, const char* name,
                Read read) {
    // Two failure values are possible. For layer_sprite_get_xscale a wrong argument count gives
    // -1, while an element that is missing or of another kind gives the preset 1.
    SetReal(result, -1);
    if (!CountIs(argc, 1, name)) return;
    SetReal(result, preset);
    if (const T* e = ElementOfKind<T>(args, argc, 0, kind)) SetReal(result, read(e));
}

// The creators' common steps: the preset, the count, then the layer in the target room or the
// creator's error.
CLayer* CreatorLayer(RValue& result, int argc, const RValue* args, int expected, const char* name,
                     const char* missing, CRoom** room) {
    SetReal(result, -1);
    if (!CountIs(argc, expected, name)) return nullptr;
    *room = Layer_GetTargetRoom();
    // The room is handed back along with the layer, so the creator adds its element to the same
    // room the layer was found in.
    CLayer* layer = LayerArg(*room, args, argc, 0);
    // The error is raised only for a missing layer, because a wrong count has already returned.
    // Callers just stop on null, and -1 stays as the result.
    if (!layer) RaiseRuntimeError("%s", missing);
    return layer;
}

// "_exists" with a layer: the layer's own list holds the id, and the element there has the kind.
void ExistsOnLayer(RValue& result, int argc, const RValue* args, int32_t kind, const char* name) {
    SetReal(result, 0);
    if (!CountIs(argc, 2, name)) return;
    const CLayer* layer = LayerArg(Layer_GetTargetRoom(), args, argc, 0);
    if (!layer) return;
    // The search is limited to this layer, so an element that exists on another layer of the room
    // gives 0.
    const CLayerElementBase* e = ElementOnLayer(layer, args, argc);
    if (e && e->m_type == kind) SetReal(result, 1);
}

// The first named element of the layer whose name equals the text; its id when it has the kind.
void NamedElementId(RValue& result, const CLayer* layer, const char* name, int32_t kind) {
    for (const CLayerElementBase* e = layer->m_elements.head; e; e = e->m_pNext) {
        // Unnamed elements are skipped before the comparison, which needs a text on both sides.
        if (!e->m_pName || !Layer_NameEquals(e->m_pName, name)) continue;
        if (e->m_type == kind) SetReal(result, e->m_id);
        // The search ends at the first match even when its kind is wrong. If a sprite named "sky"
        // comes before a background named "sky", asking for the background leaves the caller's
        // preset, -1.
        return;
    }
}

// ---- background elements ----

// Background setters and getters act only on a background element that has its data.
LayerBackgroundData* BackgroundData(const RValue* args, int argc) {
    // A missing element, an element of another kind and a background without data all come back as
    // null, so the helpers below need one test.
    auto* e = ElementOfKind<CLayerBackgroundElement>(args, argc, 0, eLayerElement_Background);
    return e ? e->m_pBackground : nullptr;
}

// Works like KindSetter but hands over the background's data, not the element, so the functions
// passed in can write fields without a null test. The result is -1 in every case.
template <typename Apply>
void BackgroundSetter(RValue& result, int argc, const RValue* args, const char* name, Apply apply) {
    SetReal(result, -1);
    if (!CountIs(argc, 2, name)) return;
    if (LayerBackgroundData* d = BackgroundData(args, argc)) apply(d);
}

// As in KindGetter, a wrong count gives -1 and missing data gives the preset. The presets below
// differ from field to field, so a script sees a plausible neutral value for a missing background.
template <typename Read>
void BackgroundGetter(RValue& result, int argc, const RValue* args, double preset, const char* name,
                      Read read) {
    SetReal(result, -1);
    if (!CountIs(argc, 1, name)) return;
    SetReal(result, preset);
    if (const LayerBackgroundData* d = BackgroundData(args, argc)) SetReal(result, read(d));
}

// ---- sequence elements ----

CLayerSequenceElement* SequenceElement(const RValue* args, int argc) {
    // Null covers both a missing element and one of another kind, so the sequence builtins treat
    // the two alike.
    return ElementOfKind<CLayerSequenceElement>(args, argc, 0, eLayerElement_Sequence);
}

// The element setters warn about anything but a sequence element and then read nothing.
void SequenceFieldSetter(RValue& result, int argc, const RValue* args, const char* name,
                         float CLayerSequenceElement::*field, uint32_t changedBit) {
    SetReal(result, -1);
    if (!CountIs(argc, 2, name)) return;
    CLayerSequenceElement* e = SequenceElement(args, argc);
    if (!e) {
        g_DebugConsole->Output("%s() - invalid sequence element specified", name);
        return;
    }
    const float value = ParamF32(args, argc, 1);
    // The bit is added to those already set. Changing x and then the angle before the next
    // evaluation leaves 0x4000 and 0x80000 both set, 0x84000 together.
    e->m_dirtyFlags |= changedBit;
    e->*field = value;
}

// Unlike the setters, the getters print nothing for a wrong element. They leave -1, which is also
// the result of a wrong count.
void SequenceFieldGetter(RValue& result, int argc, const RValue* args, const char* name,
                         float CLayerSequenceElement::*field) {
    SetReal(result, -1);
    if (!CountIs(argc, 1, name)) return;
    if (const CLayerSequenceElement* e = SequenceElement(args, argc)) SetReal(result, e->*field);
}

// The sequence instance that plays a sequence element.
CSequenceInstance* SequenceInstance(const RValue* args, int argc) {
    // The element stores only an index, and the manager turns it into the instance. Callers get
    // null both when the element is missing and when the manager has no instance for the index.
    const CLayerSequenceElement* e = SequenceElement(args, argc);
    return e ? SequenceManager::GetInstance(e->m_instanceIndex) : nullptr;
}

// Serves the setters and the getters of sequence instances. The preset is the result for a wrong
// count and a missing instance alike, and it also stays on success unless the function passed in
// writes a result itself.
template <typename Act>
void InstanceBuiltin(RValue& result, int argc, const RValue* args, int expected, double preset,
                     const char* name, Act act) {
    SetReal(result, preset);
    if (!CountIs(argc, expected, name)) return;
    if (CSequenceInstance* inst = SequenceInstance(args, argc)) act(inst);
}

void SetHead(CSequenceInstance* inst, float head) {
    // Both positions are set to the same value, so a jump leaves no stretch between the last and
    // the current position that could pass for playback.
    inst->headPosition = head;
    inst->lastHeadPosition = head;
}

// The manager owns the script objects; the result takes no reference.
void SetObjectResult(RValue& result, KQObjectBase* obj) {
    // A null object leaves the caller's preset in place, so the script gets -1 and not an empty
    // object.
    if (obj) RValue_SetObject(&result, obj);
}

// ---- background elements ----

BUILTIN(F_LayerBackgroundGetId) {
    SetReal(result, -1);
    if (!CountIs(argc, 1, "layer_background_get_id")) return;
    const CLayer* layer = LayerArg(Layer_GetTargetRoom(), args, argc, 0);
    // A background is found by carrying the same name as its layer. A layer may have no name, so
    // this is tested before the name is used for the search.
    if (layer && layer->m_pName) NamedElementId(result, layer, layer->m_pName, eLayerElement_Background);
}

BUILTIN(F_LayerBackgroundExists) {
    ExistsOnLayer(result, argc, args, eLayerElement_Background, "layer_background_exists");
}

BUILTIN(F_LayerBackgroundCreate) {
    CRoom* room = nullptr;
    CLayer* layer =
        CreatorLayer(result, argc, args, 2, "layer_background_create",
                     "layer_background_create() - could not find specified layer in current room", &room);
    if (!layer) return;
    // The sprite index is stored as given. The sprite is not looked up here.
    const int32_t sprite = ParamI32(args, argc, 1);
    // The visible state, the sprite, the blend, the alpha and the image speed are set here. The
    // other fields, such as tiling and scale, keep what the type gives them.
    auto* d = new LayerBackgroundData;
    d->visible = true;
    d->spriteIndex = sprite;
    d->blend = 0xFFFFFFFF;
    d->alpha = 1.0f;
    d->imageSpeed = 1.0f;
    CLayerBackgroundElement* e = Layer_NewBackgroundElement();
    // The data is attached before the element joins the layer, because the setters and getters
    // reach it only through this pointer and ignore a background without it.
    e->m_pBackground = d;
    // The -1 from CreatorLayer is replaced by the new element's id only here, after the element
    // has been added.
    SetReal(result, AddCreatedElement(room, layer, e));
}

BUILTIN(F_LayerBackgroundDestroy) { DestroyElement(result, argc, args, "layer_background_destroy"); }

// The functions passed to BackgroundSetter read the second argument themselves, so it is converted
// only when there is a background to change.
BUILTIN(F_LayerBackgroundVisible) {
    BackgroundSetter(result, argc, args, "layer_background_visible",
                     [&](LayerBackgroundData* d) { d->visible = ParamFlag(args, argc, 1); });
}
BUILTIN(F_LayerBackgroundHTiled) {
    BackgroundSetter(result, argc, args, "layer_background_htiled",
                     [&](LayerBackgroundData* d) { d->htiled = ParamFlag(args, argc, 1); });
}
BUILTIN(F_LayerBackgroundVTiled) {
    BackgroundSetter(result, argc, args, "layer_background_vtiled",
                     [&](LayerBackgroundData* d) { d->vtiled = ParamFlag(args, argc, 1); });
}
BUILTIN(F_LayerBackgroundStretch) {
    BackgroundSetter(result, argc, args, "layer_background_stretch",
                     [&](LayerBackgroundData* d) { d->stretch = ParamFlag(args, argc, 1); });
}
BUILTIN(F_LayerBackgroundXScale) {
    BackgroundSetter(result, argc, args, "layer_background_xscale",
                     [&](LayerBackgroundData* d) { d->xscale = ParamF32(args, argc, 1); });
}
BUILTIN(F_LayerBackgroundYScale) {
    BackgroundSetter(result, argc, args, "layer_background_yscale",
                     [&](LayerBackgroundData* d) { d->yscale = ParamF32(args, argc, 1); });
}
// A negative number keeps its bit pattern: -1 is stored as 0xFFFFFFFF, and
// layer_background_get_blend reads it back as -1.
BUILTIN(F_LayerBackgroundBlend) {
    BackgroundSetter(result, argc, args, "layer_background_blend",
                     [&](LayerBackgroundData* d) { d->blend = uint32_t(ParamI32(args, argc, 1)); });
}
BUILTIN(F_LayerBackgroundAlpha) {
    BackgroundSetter(result, argc, args, "layer_background_alpha",
                     [&](LayerBackgroundData* d) { d->alpha = ParamF32(args, argc, 1); });
}
// The image index is stored as given, without being wrapped to the sprite's frames.
// layer_sprite_index differs here for sprites with frame keys.
BUILTIN(F_LayerBackgroundIndex) {
    BackgroundSetter(result, argc, args, "layer_background_index",
                     [&](LayerBackgroundData* d) { d->imageIndex = ParamF32(args, argc, 1); });
}
BUILTIN(F_LayerBackgroundSpeed) {
    BackgroundSetter(result, argc, args, "layer_background_speed",
                     [&](LayerBackgroundData* d) { d->imageSpeed = ParamF32(args, argc, 1); });
}
// One handler under two names: its count error names "layer_background_sprite" under both.
BUILTIN(F_LayerBackgroundSprite) {
    // Only the sprite is replaced. The image index, speed and scale of the background stay as they
    // were.
    BackgroundSetter(result, argc, args, "layer_background_sprite",
                     [&](LayerBackgroundData* d) { d->spriteIndex = ParamI32(args, argc, 1); });
}

// A missing background reads as visible, since the preset is 1. Only a wrong count gives -1.
BUILTIN(F_LayerBackgroundGetVisible) {
    BackgroundGetter(result, argc, args, 1, "layer_background_get_visible",
                     [](const LayerBackgroundData* d) { return d->visible ? 1.0 : 0.0; });
}
// Here the preset equals the value for a wrong count, so both failures read as -1.
BUILTIN(F_LayerBackgroundGetSprite) {
    BackgroundGetter(result, argc, args, -1, "layer_background_get_sprite",
                     [](const LayerBackgroundData* d) { return double(d->spriteIndex); });
}
BUILTIN(F_LayerBackgroundGetHTiled) {
    BackgroundGetter(result, argc, args, 0, "layer_background_get_htiled",
                     [](const LayerBackgroundData* d) { return d->htiled ? 1.0 : 0.0; });
}
BUILTIN(F_LayerBackgroundGetVTiled) {
    BackgroundGetter(result, argc, args, 0, "layer_background_get_vtiled",
                     [](const LayerBackgroundData* d) { return d->vtiled ? 1.0 : 0.0; });
}
// The scale getters use 1 as their preset, so a calculation that multiplies by the scale of a
// missing background is not disturbed.
BUILTIN(F_LayerBackgroundGetXScale) {
    BackgroundGetter(result, argc, args, 1, "layer_background_get_xscale",
                     [](const LayerBackgroundData* d) { return double(d->xscale); });
}
BUILTIN(F_LayerBackgroundGetYScale) {
    BackgroundGetter(result, argc, args, 1, "layer_background_get_yscale",
                     [](const LayerBackgroundData* d) { return double(d->yscale); });
}
BUILTIN(F_LayerBackgroundGetStretch) {
    BackgroundGetter(result, argc, args, 0, "layer_background_get_stretch",
                     [](const LayerBackgroundData* d) { return d->stretch ? 1.0 : 0.0; });
}
// Read as signed: a created element's 0xFFFFFFFF is -1, a data file's 24-bit colour positive.
BUILTIN(F_LayerBackgroundGetBlend) {
    BackgroundGetter(result, argc, args, 0, "layer_background_get_blend",
                     [](const LayerBackgroundData* d) { return double(int32_t(d->blend)); });
}
// A missing background reads as alpha 0, although a created one starts with alpha 1.
BUILTIN(F_LayerBackgroundGetAlpha) {
    BackgroundGetter(result, argc, args, 0, "layer_background_get_alpha",
                     [](const LayerBackgroundData* d) { return double(d->alpha); });
}
// The index is returned with its fraction, so 2.5 reads as 2.5 and not as a whole frame number.
BUILTIN(F_LayerBackgroundGetIndex) {
    BackgroundGetter(result, argc, args, -1, "layer_background_get_index",
                     [](const LayerBackgroundData* d) { return double(d->imageIndex); });
}
BUILTIN(F_LayerBackgroundGetSpeed) {
    BackgroundGetter(result, argc, args, 0, "layer_background_get_speed",
                     [](const LayerBackgroundData* d) { return double(d->imageSpeed); });
}

// ---- sprite elements ----

BUILTIN(F_LayerSpriteGetId) {
    SetReal(result, -1);
    if (!CountIs(argc, 2, "layer_sprite_get_id")) return;
    const CLayer* layer = LayerArg(Layer_GetTargetRoom(), args, argc, 0);
    // The name comes from the second argument, unlike in layer_background_get_id, which uses the
    // layer's own name. A sprite element must therefore have been given a name to be found this
    // way.
    if (layer) NamedElementId(result, layer, ParamText(args, argc, 1), eLayerElement_Sprite);
}

BUILTIN(F_LayerSpriteExists) {
    ExistsOnLayer(result, argc, args, eLayerElement_Sprite, "layer_sprite_exists");
}

BUILTIN(F_LayerSpriteCreate) {
    CRoom* room = nullptr;
    CLayer* layer =
        CreatorLayer(result, argc, args, 4, "layer_sprite_create",
                     "layer_sprite_create() - could not find specified layer in current room\n", &room);
    if (!layer) return;
    const int32_t sprite = ParamI32(args, argc, 3);
    const float x = ParamF32(args, argc, 1), y = ParamF32(args, argc, 2);
    // The element gets its sprite and position before AddCreatedElement puts it on the layer, so
    // the room does not see it half filled in.
    CLayerSpriteElement* e = Layer_NewSpriteElement();
    e->m_spriteIndex = sprite;
    e->m_x = x;
    e->m_y = y;
    SetReal(result, AddCreatedElement(room, layer, e));
}

BUILTIN(F_LayerSpriteDestroy) { DestroyElement(result, argc, args, "layer_sprite_destroy"); }

// The sprite changes under the element's image index, which is kept.
BUILTIN(F_LayerSpriteChange) {
    KindSetter<CLayerSpriteElement>(result, argc, args, -1, eLayerElement_Sprite, "layer_sprite_change",
                                    [&](CLayerSpriteElement* e) { e->m_spriteIndex = ParamI32(args, argc, 1); });
}

// A sprite whose embedded sequence times its frames by sprite-frame keys also moves the element's
// sequence position to the key of the (wrapped) frame.
BUILTIN(F_LayerSpriteIndex) {
    // The result is 0 here, on success as well as when the element is missing. The other sprite
    // setters leave -1.
    KindSetter<CLayerSpriteElement>(result, argc, args, 0, eLayerElement_Sprite, "layer_sprite_index",
                                    [&](CLayerSpriteElement* e) {
                                        float f = ParamF32(args, argc, 1);
                                        const CSprite* sprite = Sprite_Get(e->m_spriteIndex);
                                        const CSequence* seq = sprite ? sprite->sequence : nullptr;
                                        // Without sprite-frame keys the index is stored as given:
                                        // it is not wrapped, and the sequence position stays as it
                                        // was.
                                        if (Sequence_HasSpriteFrameKeys(seq)) {
                                            // The index is wrapped before it is turned into a
                                            // position. With 4 keyframes, 5.5 becomes 1.5 and -1
                                            // becomes 3, so the lookup below stays within the
                                            // existing keys.
                                            f = PositiveFmod(f, float(Sequence_SpriteFramesStore(seq)->GetNumKeyframes()));
                                            e->m_sequencePosition = Sequence_FrameForImage(seq, f);
                                        }
                                        // The wrapped index is what gets stored, so
                                        // layer_sprite_get_index gives 1.5 after a script set 5.5
                                        // on a sprite with 4 keys.
                                        e->m_imageIndex = f;
                                    });
}

// Each use makes one complete handler. The field is pasted into the function body as a bare member
// name, so it has to be a float member of CLayerSpriteElement.
#define SPRITE_FLOAT_SETTER(fn, name, field)                                                             \
    BUILTIN(fn) {                                                                                        \
        KindSetter<CLayerSpriteElement>(result, argc, args, -1, eLayerElement_Sprite, name,              \
                                        [&](CLayerSpriteElement* e) { e->field = ParamF32(args, argc, 1); }); \
    }
// The order of these lines has no effect on the builtin ids. Only the rows of kSpriteRows decide
// them.
SPRITE_FLOAT_SETTER(F_LayerSpriteSpeed, "layer_sprite_speed", m_imageSpeed)
SPRITE_FLOAT_SETTER(F_LayerSpriteXScale, "layer_sprite_xscale", m_imageScaleX)
SPRITE_FLOAT_SETTER(F_LayerSpriteYScale, "layer_sprite_yscale", m_imageScaleY)
SPRITE_FLOAT_SETTER(F_LayerSpriteAngle, "layer_sprite_angle", m_imageAngle)
SPRITE_FLOAT_SETTER(F_LayerSpriteAlpha, "layer_sprite_alpha", m_imageAlpha)
SPRITE_FLOAT_SETTER(F_LayerSpriteX, "layer_sprite_x", m_x)
SPRITE_FLOAT_SETTER(F_LayerSpriteY, "layer_sprite_y", m_y)
#undef SPRITE_FLOAT_SETTER

BUILTIN(F_LayerSpriteBlend) {
    // The blend is written out apart from the float setters because it has to travel as a 32-bit
    // integer. A float holds only 24 bits exactly and would round a value such as 0xFFFFFFFF.
    KindSetter<CLayerSpriteElement>(
        result, argc, args, -1, eLayerElement_Sprite, "layer_sprite_blend",
        [&](CLayerSpriteElement* e) { e->m_imageBlend = uint32_t(ParamI32(args, argc, 1)); });
}

// The expression is pasted into a function whose parameter is called e, so each use must name the
// element that way. The conversion to double lets integer and float fields share one form.
#define SPRITE_GETTER(fn, name, preset, expr)                                                       \
    BUILTIN(fn) {                                                                                   \
        KindGetter<CLayerSpriteElement>(result, argc, args, preset, eLayerElement_Sprite, name,     \
                                        [](const CLayerSpriteElement* e) { return double(expr); }); \
    }
// The third value is what a missing element reads as, for example 1 for a scale and 0 for a
// position. A wrong count gives -1 for every one of these getters.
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

BUILTIN(F_LayerSequenceCreate) {
    CRoom* room = nullptr;
    CLayer* layer =
        CreatorLayer(result, argc, args, 4, "layer_sequence_create",
                     "layer_sequence_create() - could not find specified layer in current room", &room);
    if (!layer) return;
    // The argument is passed on as a whole value, not as a number, so SequenceFromArgument decides
    // which kinds it accepts.
    const CSequence* seq = SequenceFromArgument(Arg(args, argc, 3));
    // The sequence is checked before an element is taken, so a failure leaves nothing behind to
    // give back.
    if (!seq) {
        RaiseRuntimeError("layer_sequence_create() - couldn't find specified sequence\n");
        return;
    }
    const float x = ParamF32(args, argc, 1), y = ParamF32(args, argc, 2);
    CLayerSequenceElement* e = Layer_NewSequenceElement();
    // The index is taken from the sequence found and not from the argument, which need not be a
    // number. sequence_instance_exists later compares against this field.
    e->m_sequenceIndex = seq->sequenceIndex;
    e->m_x = x;
    e->m_y = y;
    // Activation (in the current room) makes the sequence instance and runs its create event.
    SetReal(result, AddCreatedElement(room, layer, e));
}

// The destroy event runs before the element's destruction runs the clean-up and frees the
// sequence instance; an element of another kind is destroyed without events.
BUILTIN(F_LayerSequenceDestroy) {
    SetReal(result, -1);
    if (!CountIs(argc, 1, "layer_sequence_destroy")) return;
    const int32_t id = ParamI32(args, argc, 0);
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    const CLayerElementBase* e = Layer_FindElement(room, id);
    // The kind is tested before the cast. For another kind the event is skipped, but the element
    // is still destroyed below.
    if (e && e->m_type == eLayerElement_Sequence) {
        const auto* se = static_cast<const CLayerSequenceElement*>(e);
        // The element may have no playing instance, for example when its room is not the current
        // one. There is then nothing to send the event to.
        if (CSequenceInstance* inst = SequenceManager::GetInstance(se->m_instanceIndex))
            SequenceManager::CallSequenceEvent(inst, kSequenceEventDestroy, 0);
    }
    // The element is destroyed by id and not through the pointer found above, because the destroy
    // event may already have removed it. The result is -1 on success as well.
    Layer_DestroyElement(room, id, true, false);
}

BUILTIN(F_LayerSequenceExists) {
    ExistsOnLayer(result, argc, args, eLayerElement_Sequence, "layer_sequence_exists");
}

// The changed-property bits tell the sequence evaluation to apply position, scale or angle to
// the instances its tracks drive, also when the value did not change.
constexpr uint32_t kSequenceChangedPosition = 0x4000;
// Horizontal and vertical scale share this bit, just as x and y share the position bit. Changing
// one of a pair therefore marks both for evaluation.
constexpr uint32_t kSequenceChangedScale = 0x8000;
// The angle has its own bit, so a rotation alone does not mark position or scale as changed.
constexpr uint32_t kSequenceChangedAngle = 0x80000;

// The position is written to the element, not to the sequence instance, so this also works for an
// element that has no instance yet.
BUILTIN(F_LayerSequenceX) {
    SequenceFieldSetter(result, argc, args, "layer_sequence_x", &CLayerSequenceElement::m_x,
                        kSequenceChangedPosition);
}
BUILTIN(F_LayerSequenceY) {
    SequenceFieldSetter(result, argc, args, "layer_sequence_y", &CLayerSequenceElement::m_y,
                        kSequenceChangedPosition);
}
BUILTIN(F_LayerSequenceXScale) {
    SequenceFieldSetter(result, argc, args, "layer_sequence_xscale", &CLayerSequenceElement::m_scaleX,
                        kSequenceChangedScale);
}
BUILTIN(F_LayerSequenceYScale) {
    SequenceFieldSetter(result, argc, args, "layer_sequence_yscale", &CLayerSequenceElement::m_scaleY,
                        kSequenceChangedScale);
}
BUILTIN(F_LayerSequenceAngle) {
    SequenceFieldSetter(result, argc, args, "layer_sequence_angle", &CLayerSequenceElement::m_angle,
                        kSequenceChangedAngle);
}

// These getters read the element's own fields, so they return what the setters stored even before
// a sequence instance exists. The head and speed getters further down need the instance.
BUILTIN(F_LayerSequenceGetX) {
    SequenceFieldGetter(result, argc, args, "layer_sequence_get_x", &CLayerSequenceElement::m_x);
}
BUILTIN(F_LayerSequenceGetY) {
    SequenceFieldGetter(result, argc, args, "layer_sequence_get_y", &CLayerSequenceElement::m_y);
}
BUILTIN(F_LayerSequenceGetXScale) {
    SequenceFieldGetter(result, argc, args, "layer_sequence_get_xscale", &CLayerSequenceElement::m_scaleX);
}
BUILTIN(F_LayerSequenceGetYScale) {
    SequenceFieldGetter(result, argc, args, "layer_sequence_get_yscale", &CLayerSequenceElement::m_scaleY);
}
BUILTIN(F_LayerSequenceGetAngle) {
    SequenceFieldGetter(result, argc, args, "layer_sequence_get_angle", &CLayerSequenceElement::m_angle);
}

// Not above 0 (NaN included) is 0; at or past the sequence's end, the length itself.
BUILTIN(F_LayerSequenceHeadPos) {
    InstanceBuiltin(result, argc, args, 2, -1, "layer_sequence_headpos", [&](CSequenceInstance* inst) {
        float p = ParamF32(args, argc, 1);
        // The test is written as a negation because every comparison with NaN is false, so NaN
        // ends up at 0 too.
        if (!(p > 0.0f)) p = 0.0f;
        // The upper limit comes from the sequence the instance plays. With a length of 60, -5
        // gives 0, 30 stays 30 and 72.5 gives 60. If the sequence is not found, only the lower
        // limit applies.
        if (const CSequence* seq = SequenceManager::GetSequence(inst->sequenceIndex))
            if (!(p < seq->length)) p = seq->length;
        SetHead(inst, p);
    });
}

// 0 or NaN keeps the direction.
BUILTIN(F_LayerSequenceHeadDir) {
    InstanceBuiltin(result, argc, args, 2, -1, "layer_sequence_headdir", [&](CSequenceInstance* inst) {
        // Only the sign of the argument counts: 2.5 gives 1 and -0.3 gives -1. The speed itself is
        // set through layer_sequence_speedscale.
        const float d = ParamF32(args, argc, 1);
        if (d > 0.0f)
            inst->headDirection = 1.0f;
        else if (d < 0.0f)
            inst->headDirection = -1.0f;
    });
}

// The factor is stored as given, without limits, and the head direction is left alone.
BUILTIN(F_LayerSequenceSpeedScale) {
    InstanceBuiltin(result, argc, args, 2, -1, "layer_sequence_speedscale",
                    [&](CSequenceInstance* inst) { inst->speedScale = ParamF32(args, argc, 1); });
}

BUILTIN(F_LayerSequencePause) {
    InstanceBuiltin(result, argc, args, 1, -1, "layer_sequence_pause",
                    [](CSequenceInstance* inst) { inst->Pause(); });
}

// A finished instance starts again from the end it plays away from.
BUILTIN(F_LayerSequencePlay) {
    InstanceBuiltin(result, argc, args, 1, -1, "layer_sequence_play", [](CSequenceInstance* inst) {
        inst->Play();
        // An instance that was merely paused keeps its head position and goes on from there. Only
        // a finished one is rewound below.
        if (!inst->finished) return;
        // Backward playback starts near the end: a length of 60 puts the head at 59. If the
        // sequence is not found, the head stays where it is and the finished mark is still
        // cleared.
        if (inst->headDirection < 0.0f) {
            if (const CSequence* seq = SequenceManager::GetSequence(inst->sequenceIndex))
                SetHead(inst, seq->length - 1.0f);
        } else {
            SetHead(inst, 0.0f);
        }
        // Clearing the mark makes layer_sequence_is_finished report 0 again. Left set, the next
        // call of layer_sequence_play would rewind the running sequence.
        inst->finished = false;
    });
}

// One preset serves for a wrong count and a missing instance alike, unlike in the sprite getters.
// The expression is pasted into a function whose parameter is called inst, so each use must go
// through that name.
#define INSTANCE_GETTER(fn, name, preset, expr)                                           \
    BUILTIN(fn) {                                                                         \
        InstanceBuiltin(result, argc, args, 1, preset, name,                              \
                        [&](CSequenceInstance* inst) { SetReal(result, double(expr)); }); \
    }
// The direction is the exception among these presets: it reads as 1, forward, when there is no
// instance, while the others read as -1.
INSTANCE_GETTER(F_LayerSequenceGetHeadPos, "layer_sequence_get_headpos", -1, inst->headPosition)
INSTANCE_GETTER(F_LayerSequenceGetHeadDir, "layer_sequence_get_headdir", 1, inst->headDirection)
INSTANCE_GETTER(F_LayerSequenceGetSpeedScale, "layer_sequence_get_speedscale", -1, inst->speedScale)
INSTANCE_GETTER(F_LayerSequenceIsPaused, "layer_sequence_is_paused", -1, inst->paused ? 1 : 0)
INSTANCE_GETTER(F_LayerSequenceIsFinished, "layer_sequence_is_finished", -1, inst->finished ? 1 : 0)
#undef INSTANCE_GETTER

BUILTIN(F_LayerSequenceGetLength) {
    InstanceBuiltin(result, argc, args, 1, -1, "layer_sequence_get_length", [&](CSequenceInstance* inst) {
        // The length belongs to the sequence, not to the playing instance, so a second lookup is
        // needed. If it fails, -1 stays.
        if (const CSequence* seq = SequenceManager::GetSequence(inst->sequenceIndex))
            SetReal(result, seq->length);
    });
}

BUILTIN(F_LayerSequenceGetSequence) {
    InstanceBuiltin(result, argc, args, 1, -1, "layer_sequence_get_sequence", [&](CSequenceInstance* inst) {
        // On success the result changes from a number to an object, so a script can tell a failure
        // by the plain -1. The object is the sequence itself, so other instances playing it refer
        // to the same one.
        SetObjectResult(result,
                        SequenceManager::GetSequence(inst->sequenceIndex));
    });
}

BUILTIN(F_LayerSequenceGetInstance) {
    InstanceBuiltin(result, argc, args, 1, -1, "layer_sequence_get_instance", [&](CSequenceInstance* inst) {
        // Returns the playing instance with its own head position and speed, in contrast to
        // layer_sequence_get_sequence, which returns the sequence it plays.
        SetObjectResult(result, inst);
    });
}

// Whether an element of the target room plays the sequence.
BUILTIN(F_SequenceInstanceExists) {
    SetReal(result, 0);
    if (!CountIs(argc, 1, "sequence_instance_exists")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return;
    // The argument is a sequence index, which is compared with the index the element stores. No
    // instance is looked up, so an element that has not been activated counts as well.
    const int32_t sequence = ParamI32(args, argc, 0);
    for (int32_t i = 0; i < room->m_SequenceElements.count; ++i) {
        // The room's list holds element ids, not pointers. Each id is looked up again, and one
        // that no longer leads to an element is passed over.
        const CLayerElementBase* e = Layer_FindElement(room, room->m_SequenceElements.items[i]);
        // The kind is tested before the cast, since m_sequenceIndex exists only in a sequence
        // element.
        if (e && e->m_type == eLayerElement_Sequence &&
            static_cast<const CLayerSequenceElement*>(e)->m_sequenceIndex == sequence) {
            SetReal(result, 1);
            return;
        }
    }
}

// The order fixes the builtin ids.
const BuiltinRow kBackgroundRows[] = {
    {"layer_background_get_id", F_LayerBackgroundGetId, 1},
    {"layer_background_exists", F_LayerBackgroundExists, 2},
    {"layer_background_create", F_LayerBackgroundCreate, 2},
    {"layer_background_destroy", F_LayerBackgroundDestroy, 1},
    {"layer_background_visible", F_LayerBackgroundVisible, 2},
    {"layer_background_htiled", F_LayerBackgroundHTiled, 2},
    {"layer_background_vtiled", F_LayerBackgroundVTiled, 2},
    {"layer_background_xscale", F_LayerBackgroundXScale, 2},
    {"layer_background_yscale", F_LayerBackgroundYScale, 2},
    {"layer_background_stretch", F_LayerBackgroundStretch, 2},
    {"layer_background_blend", F_LayerBackgroundBlend, 2},
    {"layer_background_alpha", F_LayerBackgroundAlpha, 2},
    {"layer_background_index", F_LayerBackgroundIndex, 2},
    {"layer_background_speed", F_LayerBackgroundSpeed, 2},
    {"layer_background_sprite", F_LayerBackgroundSprite, 2},
    {"layer_background_change", F_LayerBackgroundSprite, 2},  // the same handler
    {"layer_background_get_visible", F_LayerBackgroundGetVisible, 1},
    {"layer_background_get_sprite", F_LayerBackgroundGetSprite, 1},
    {"layer_background_get_htiled", F_LayerBackgroundGetHTiled, 1},
    {"layer_background_get_vtiled", F_LayerBackgroundGetVTiled, 1},
    {"layer_background_get_xscale", F_LayerBackgroundGetXScale, 1},
    {"layer_background_get_yscale", F_LayerBackgroundGetYScale, 1},
    {"layer_background_get_stretch", F_LayerBackgroundGetStretch, 1},
    {"layer_background_get_blend", F_LayerBackgroundGetBlend, 1},
    {"layer_background_get_alpha", F_LayerBackgroundGetAlpha, 1},
    {"layer_background_get_index", F_LayerBackgroundGetIndex, 1},
    {"layer_background_get_speed", F_LayerBackgroundGetSpeed, 1},
};

// The number in each row repeats the argument count that the handler checks for itself, so the two
// have to be changed together. The order differs from that of the handlers above, and only this
// order matters for the ids.
const BuiltinRow kSpriteRows[] = {
    {"layer_sprite_get_id", F_LayerSpriteGetId, 2},
    {"layer_sprite_exists", F_LayerSpriteExists, 2},
    {"layer_sprite_create", F_LayerSpriteCreate, 4},
    {"layer_sprite_destroy", F_LayerSpriteDestroy, 1},
    {"layer_sprite_change", F_LayerSpriteChange, 2},
    {"layer_sprite_index", F_LayerSpriteIndex, 2},
    {"layer_sprite_speed", F_LayerSpriteSpeed, 2},
    {"layer_sprite_xscale", F_LayerSpriteXScale, 2},
    {"layer_sprite_yscale", F_LayerSpriteYScale, 2},
    {"layer_sprite_angle", F_LayerSpriteAngle, 2},
    {"layer_sprite_blend", F_LayerSpriteBlend, 2},
    {"layer_sprite_alpha", F_LayerSpriteAlpha, 2},
    {"layer_sprite_x", F_LayerSpriteX, 2},
    {"layer_sprite_y", F_LayerSpriteY, 2},
    {"layer_sprite_get_sprite", F_LayerSpriteGetSprite, 1},
    {"layer_sprite_get_index", F_LayerSpriteGetIndex, 1},
    {"layer_sprite_get_speed", F_LayerSpriteGetSpeed, 1},
    {"layer_sprite_get_xscale", F_LayerSpriteGetXScale, 1},
    {"layer_sprite_get_yscale", F_LayerSpriteGetYScale, 1},
    {"layer_sprite_get_angle", F_LayerSpriteGetAngle, 1},
    {"layer_sprite_get_blend", F_LayerSpriteGetBlend, 1},
    {"layer_sprite_get_alpha", F_LayerSpriteGetAlpha, 1},
    {"layer_sprite_get_x", F_LayerSpriteGetX, 1},
    {"layer_sprite_get_y", F_LayerSpriteGetY, 1},
};

// These rows are the last ones Builtins_RegisterLayer registers. A row added at the end therefore
// leaves the ids of the other layer builtins as they are, while one added higher up moves those
// after it.
const BuiltinRow kSequenceRows[] = {
    {"layer_sequence_create", F_LayerSequenceCreate, 4},
    {"layer_sequence_destroy", F_LayerSequenceDestroy, 1},
    {"layer_sequence_exists", F_LayerSequenceExists, 2},
    {"layer_sequence_x", F_LayerSequenceX, 2},
    {"layer_sequence_y", F_LayerSequenceY, 2},
    {"layer_sequence_angle", F_LayerSequenceAngle, 2},
    {"layer_sequence_xscale", F_LayerSequenceXScale, 2},
    {"layer_sequence_yscale", F_LayerSequenceYScale, 2},
    {"layer_sequence_headpos", F_LayerSequenceHeadPos, 2},
    {"layer_sequence_headdir", F_LayerSequenceHeadDir, 2},
    {"layer_sequence_pause", F_LayerSequencePause, 1},
    {"layer_sequence_play", F_LayerSequencePlay, 1},
    {"layer_sequence_speedscale", F_LayerSequenceSpeedScale, 2},
    {"layer_sequence_get_x", F_LayerSequenceGetX, 1},
    {"layer_sequence_get_y", F_LayerSequenceGetY, 1},
    {"layer_sequence_get_angle", F_LayerSequenceGetAngle, 1},
    {"layer_sequence_get_xscale", F_LayerSequenceGetXScale, 1},
    {"layer_sequence_get_yscale", F_LayerSequenceGetYScale, 1},
    {"layer_sequence_get_headpos", F_LayerSequenceGetHeadPos, 1},
    {"layer_sequence_get_headdir", F_LayerSequenceGetHeadDir, 1},
    {"layer_sequence_get_sequence", F_LayerSequenceGetSequence, 1},
    {"layer_sequence_get_instance", F_LayerSequenceGetInstance, 1},
    {"layer_sequence_is_paused", F_LayerSequenceIsPaused, 1},
    {"layer_sequence_is_finished", F_LayerSequenceIsFinished, 1},
    {"layer_sequence_get_speedscale", F_LayerSequenceGetSpeedScale, 1},
    {"layer_sequence_get_length", F_LayerSequenceGetLength, 1},
    {"sequence_instance_exists", F_SequenceInstanceExists, 1},
};

}  // namespace

// The tables are local to this source file, so these three functions are how
// Builtins_RegisterLayer reaches them. They are separate because rows of other families are
// registered between them.
void Builtins_RegisterLayerBackground() { RegisterRows(kBackgroundRows); }
void Builtins_RegisterLayerSprite() { RegisterRows(kSpriteRows); }
void Builtins_RegisterLayerSequence() { RegisterRows(kSequenceRows); }

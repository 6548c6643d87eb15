// The particle and effect builtins (part_type_*, part_system_*, part_particles_*, part_emitter_*,
// effect_*): each reads its arguments and calls one operation of the particles, which print their
// own messages; none raises an error of its own. Each color/colour pair is one handler. The three
// layer builtins exist only in newer-format games. Main thread only.
#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "motion/Particle_Effects.h"
#include "motion/Particles.h"
#include "room/Room_Class.h"
#include "room/Room_Layers.h"
#include "room/Room_ParticleElements.h"
#include "runtime/RValue.h"
#include "vm/Code_Function.h"
#include "world/GameHeader.h"

namespace {

// A text names a layer of the layer builtins' target room (in any letter case), anything else is
// a layer id there.
CLayer* LayerArg(const RValue* args, int argc, int i) {
    // Null stands for no target room as well as no such layer, so callers have to test it before
    // they read m_id.
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return nullptr;
    // The kind of the value decides, not its content: the text "12" is looked up as a layer name,
    // while the number 12 is looked up as an id.
    if (ArgKind(args, argc, i) == VALUE_STRING) return Layer_FindByName(room, ParamText(args, argc, i));
    return Layer_FindById(room, ParamI32(args, argc, i));
}

// ---- types ----

BUILTIN(F_TypeCreate) { SetReal(result, ParticleType_Create()); }
// The handlers keep no pointer to a type: each passes the id on as it was read and leaves the
// lookup to the particle code. Those that answer nothing leave result untouched.
BUILTIN(F_TypeDestroy) { ParticleType_Destroy(ParamI32(args, argc, 0)); }
BUILTIN(F_TypeExists) { SetFlag(result, ParticleType_Exists(ParamI32(args, argc, 0))); }
BUILTIN(F_TypeClear) { ParticleType_Clear(ParamI32(args, argc, 0)); }
BUILTIN(F_TypeShape) { ParticleType_SetShape(ParamI32(args, argc, 0), ParamI32(args, argc, 1)); }
BUILTIN(F_TypeSprite) {
    // Type and sprite are integers and arguments 2 to 4 are flags, which makes the five arguments
    // in the row.
    ParticleType_SetSprite(ParamI32(args, argc, 0), ParamI32(args, argc, 1), ParamFlag(args, argc, 2), ParamFlag(args, argc, 3),
                           ParamFlag(args, argc, 4));
}

// The setters of four reals after the id.
template <void (*Set)(int32_t, float, float, float, float)>
BUILTIN(F_TypeFour) {
    // Size, speed and direction share this body because their setters have the same signature. The
    // function is chosen at compile time in the row, so a setter with other parameter types will
    // not compile here.
    Set(ParamI32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2), ParamF32(args, argc, 3), ParamF32(args, argc, 4));
}

BUILTIN(F_TypeScale) { ParticleType_SetScale(ParamI32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2)); }
// Life, step and death are passed as integers, unlike the reals of size and speed, so a fraction
// given by the script does not reach these setters.
BUILTIN(F_TypeLife) { ParticleType_SetLife(ParamI32(args, argc, 0), ParamI32(args, argc, 1), ParamI32(args, argc, 2)); }
BUILTIN(F_TypeStep) { ParticleType_SetStep(ParamI32(args, argc, 0), ParamI32(args, argc, 1), ParamI32(args, argc, 2)); }
BUILTIN(F_TypeDeath) { ParticleType_SetDeath(ParamI32(args, argc, 0), ParamI32(args, argc, 1), ParamI32(args, argc, 2)); }
BUILTIN(F_TypeOrientation) {
    // Orientation takes the same four reals as F_TypeFour and then a flag at argument 5. That
    // extra parameter is why it cannot use the template.
    ParticleType_SetOrientation(ParamI32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2),
                                ParamF32(args, argc, 3), ParamF32(args, argc, 4), ParamFlag(args, argc, 5));
}
BUILTIN(F_TypeGravity) {
    ParticleType_SetGravity(ParamI32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2));
}

BUILTIN(F_TypeColourMix) {
    // Colours are carried as one integer each here, while the alpha handlers further down pass
    // floats.
    ParticleType_SetColourMix(ParamI32(args, argc, 0), ParamI32(args, argc, 1), ParamI32(args, argc, 2));
}
// The RGB and HSV ranges: six integers after the id.
template <void (*Set)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)>
BUILTIN(F_TypeColourRange) {
    // Six integers follow the id, so the rows list seven arguments. All the parameters have one
    // type, so the compiler would not notice two of them being swapped; the order here has to
    // match the setter's.
    Set(ParamI32(args, argc, 0), ParamI32(args, argc, 1), ParamI32(args, argc, 2), ParamI32(args, argc, 3), ParamI32(args, argc, 4),
        ParamI32(args, argc, 5), ParamI32(args, argc, 6));
}
// The digit in the name is the number of colours taken, and the row counts one more for the id:
// colour1 has 2 arguments and colour3 has 4.
BUILTIN(F_TypeColour1) { ParticleType_SetColour1(ParamI32(args, argc, 0), ParamI32(args, argc, 1)); }
BUILTIN(F_TypeColour2) {
    ParticleType_SetColour2(ParamI32(args, argc, 0), ParamI32(args, argc, 1), ParamI32(args, argc, 2));
}
BUILTIN(F_TypeColour3) {
    ParticleType_SetColour3(ParamI32(args, argc, 0), ParamI32(args, argc, 1), ParamI32(args, argc, 2), ParamI32(args, argc, 3));
}
// The alpha setters follow the same pattern as the colours, one to three values after the id, but
// as floats.
BUILTIN(F_TypeAlpha1) { ParticleType_SetAlpha1(ParamI32(args, argc, 0), ParamF32(args, argc, 1)); }
BUILTIN(F_TypeAlpha2) { ParticleType_SetAlpha2(ParamI32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2)); }
BUILTIN(F_TypeAlpha3) {
    ParticleType_SetAlpha3(ParamI32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2), ParamF32(args, argc, 3));
}
BUILTIN(F_TypeBlend) { ParticleType_SetBlend(ParamI32(args, argc, 0), ParamFlag(args, argc, 1)); }

// ---- systems ----

BUILTIN(F_SystemCreate) { SetReal(result, ParticleSystem_Create(-1, true)); }
BUILTIN(F_SystemDestroy) { ParticleSystem_Destroy(ParamI32(args, argc, 0)); }
BUILTIN(F_SystemExists) { SetFlag(result, ParticleSystem_Exists(ParamI32(args, argc, 0))); }
// The second argument is fixed to true here; a script cannot choose it, as the builtin takes just
// the system id.
BUILTIN(F_SystemClear) { ParticleSystem_Clear(ParamI32(args, argc, 0), true); }
BUILTIN(F_SystemDrawOrder) { ParticleSystem_SetDrawOrder(ParamI32(args, argc, 0), ParamFlag(args, argc, 1)); }
// The depth is read as a float, so a fractional depth is handed on as such and is not cut to an
// integer first.
BUILTIN(F_SystemDepth) { ParticleSystem_SetDepth(ParamI32(args, argc, 0), ParamF32(args, argc, 1)); }
BUILTIN(F_SystemPosition) {
    ParticleSystem_SetPosition(ParamI32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2));
}
// Automatic update and automatic draw are separate switches, so a script can turn off one and keep
// the other. The update and drawit builtins below each act on one system when called.
BUILTIN(F_SystemAutomaticUpdate) {
    ParticleSystem_SetAutomaticUpdate(ParamI32(args, argc, 0), ParamFlag(args, argc, 1));
}
BUILTIN(F_SystemAutomaticDraw) { ParticleSystem_SetAutomaticDraw(ParamI32(args, argc, 0), ParamFlag(args, argc, 1)); }
BUILTIN(F_SystemUpdate) { ParticleSystem_Update(ParamI32(args, argc, 0)); }
BUILTIN(F_SystemDrawIt) { ParticleSystem_DrawIt(ParamI32(args, argc, 0)); }

BUILTIN(F_SystemCreateLayer) {
    CLayer* layer = LayerArg(args, argc, 0);
    // The count is tested first so that a call with one argument does not read a second. The flag
    // is then false, whereas part_system_create passes true for the same parameter.
    const bool persistent = argc >= 2 && ParamFlag(args, argc, 1);
    // Without a layer no system is created and the script gets -1. Otherwise the layer's own id is
    // passed, so a layer given by name and the same layer given by id lead to the same call.
    SetReal(result, layer ? ParticleSystem_Create(layer->m_id, persistent) : -1);
}
BUILTIN(F_SystemGetLayer) { SetReal(result, ParticleSystem_GetLayer(ParamI32(args, argc, 0))); }
BUILTIN(F_SystemLayer) {
    // The layer is looked up before the system id is read, and an unknown layer leaves the system
    // where it is. The answer is -1 in both cases, so it does not tell a script whether the move
    // took place.
    if (CLayer* layer = LayerArg(args, argc, 1)) ParticleSystem_SetLayer(ParamI32(args, argc, 0), layer->m_id);
    SetReal(result, -1);
}

// ---- particles ----

BUILTIN(F_ParticlesCreate) {
    // The system id is followed by two reals and then two integers. The colour variant below keeps
    // these five places and adds its colour as a sixth argument, so the two can be changed
    // together.
    ParticleSystem_CreateParticles(ParamI32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2),
                                   ParamI32(args, argc, 3), ParamI32(args, argc, 4));
}
BUILTIN(F_ParticlesCreateColour) {
    ParticleSystem_CreateParticlesColour(ParamI32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2),
                                         ParamI32(args, argc, 3), ParamI32(args, argc, 4), ParamI32(args, argc, 5));
}
BUILTIN(F_ParticlesClear) { ParticleSystem_ClearParticles(ParamI32(args, argc, 0)); }
BUILTIN(F_ParticlesCount) { SetReal(result, ParticleSystem_CountParticles(ParamI32(args, argc, 0))); }

// ---- emitters ----

BUILTIN(F_EmitterCreate) { SetReal(result, ParticleEmitter_Create(ParamI32(args, argc, 0))); }
// An emitter is addressed by two ids, the system first and the emitter second. Create and
// destroy-all are the exceptions that take the system alone.
BUILTIN(F_EmitterDestroy) { ParticleEmitter_Destroy(ParamI32(args, argc, 0), ParamI32(args, argc, 1)); }
BUILTIN(F_EmitterDestroyAll) { ParticleEmitter_DestroyAll(ParamI32(args, argc, 0)); }
BUILTIN(F_EmitterExists) { SetFlag(result, ParticleEmitter_Exists(ParamI32(args, argc, 0), ParamI32(args, argc, 1))); }
BUILTIN(F_EmitterClear) { ParticleEmitter_Clear(ParamI32(args, argc, 0), ParamI32(args, argc, 1)); }
BUILTIN(F_EmitterRegion) {
    // Arguments 2 to 5 are the reals and 6 and 7 are integers, after the two ids, which gives the
    // eight arguments in the row.
    ParticleEmitter_SetRegion(ParamI32(args, argc, 0), ParamI32(args, argc, 1), ParamF32(args, argc, 2), ParamF32(args, argc, 3),
                              ParamF32(args, argc, 4), ParamF32(args, argc, 5), ParamI32(args, argc, 6), ParamI32(args, argc, 7));
}
// Burst and stream: system, emitter, type, number.
template <void (*Op)(int32_t, int32_t, int32_t, int32_t)>
BUILTIN(F_EmitterEmit) {
    // Both operations take four integers, so a mix-up in their order would still compile. The
    // order must stay the same as in the two emitter functions.
    Op(ParamI32(args, argc, 0), ParamI32(args, argc, 1), ParamI32(args, argc, 2), ParamI32(args, argc, 3));
}

// ---- effects ----

template <bool Above>
BUILTIN(F_EffectCreate) {
    // Above comes from the row and not from the script, so the script's arguments start at 0
    // although Effect_Create takes Above first. The below builtin uses false and the above builtin
    // true.
    Effect_Create(Above, ParamI32(args, argc, 0), ParamF32(args, argc, 1), ParamF32(args, argc, 2), ParamI32(args, argc, 3),
                  ParamI32(args, argc, 4));
}
BUILTIN(F_EffectClear) { Effect_Clear(); }

// Registration order is part of the builtin table's layout.
const BuiltinRow kTypeRows[] = {
    {"part_type_create", F_TypeCreate, 0},
    {"part_type_destroy", F_TypeDestroy, 1},
    {"part_type_exists", F_TypeExists, 1},
    {"part_type_clear", F_TypeClear, 1},
    {"part_type_shape", F_TypeShape, 2},
    {"part_type_sprite", F_TypeSprite, 5},
    {"part_type_size", F_TypeFour<ParticleType_SetSize>, 5},
    {"part_type_scale", F_TypeScale, 3},
    {"part_type_life", F_TypeLife, 3},
    {"part_type_step", F_TypeStep, 3},
    {"part_type_death", F_TypeDeath, 3},
    {"part_type_speed", F_TypeFour<ParticleType_SetSpeed>, 5},
    {"part_type_direction", F_TypeFour<ParticleType_SetDirection>, 5},
    {"part_type_orientation", F_TypeOrientation, 6},
    {"part_type_gravity", F_TypeGravity, 3},
};
// Each under "color", then again under "colour".
const BuiltinRow kColourRows[] = {
    {"part_type_color_mix", F_TypeColourMix, 3},
    {"part_type_color_rgb", F_TypeColourRange<ParticleType_SetColourRGB>, 7},
    {"part_type_color_hsv", F_TypeColourRange<ParticleType_SetColourHSV>, 7},
    {"part_type_color1", F_TypeColour1, 2},
    {"part_type_color2", F_TypeColour2, 3},
    {"part_type_color3", F_TypeColour3, 4},
    {"part_type_colour_mix", F_TypeColourMix, 3},
    {"part_type_colour_rgb", F_TypeColourRange<ParticleType_SetColourRGB>, 7},
    {"part_type_colour_hsv", F_TypeColourRange<ParticleType_SetColourHSV>, 7},
    {"part_type_colour1", F_TypeColour1, 2},
    {"part_type_colour2", F_TypeColour2, 3},
    {"part_type_colour3", F_TypeColour3, 4},
};
// The alpha and blend rows stand here and not with the other type rows because the colour rows are
// registered in between. Moving them into kTypeRows would change the order of registration.
const BuiltinRow kSystemRows[] = {
    {"part_type_alpha1", F_TypeAlpha1, 2},
    {"part_type_alpha2", F_TypeAlpha2, 3},
    {"part_type_alpha3", F_TypeAlpha3, 4},
    {"part_type_blend", F_TypeBlend, 2},
    {"part_system_create", F_SystemCreate, 0},
    {"part_system_destroy", F_SystemDestroy, 1},
    {"part_system_exists", F_SystemExists, 1},
    {"part_system_clear", F_SystemClear, 1},
    {"part_system_draw_order", F_SystemDrawOrder, 2},
    {"part_system_depth", F_SystemDepth, 2},
    {"part_system_position", F_SystemPosition, 3},
    {"part_system_automatic_update", F_SystemAutomaticUpdate, 2},
    {"part_system_automatic_draw", F_SystemAutomaticDraw, 2},
    {"part_system_update", F_SystemUpdate, 1},
    {"part_system_drawit", F_SystemDrawIt, 1},
};
// Newer-format games only.
const BuiltinRow kLayerRows[] = {
    {"part_system_create_layer", F_SystemCreateLayer, 2},
    {"part_system_get_layer", F_SystemGetLayer, 1},
    {"part_system_layer", F_SystemLayer, 2},
};
// These rows come after the optional layer rows, so their places depend on the game's format.
const BuiltinRow kParticleRows[] = {
    {"part_particles_create", F_ParticlesCreate, 5},
    {"part_particles_create_color", F_ParticlesCreateColour, 6},
    {"part_particles_create_colour", F_ParticlesCreateColour, 6},
    {"part_particles_clear", F_ParticlesClear, 1},
    {"part_particles_count", F_ParticlesCount, 1},
    {"part_emitter_create", F_EmitterCreate, 1},
    {"part_emitter_destroy", F_EmitterDestroy, 2},
    {"part_emitter_destroy_all", F_EmitterDestroyAll, 1},
    {"part_emitter_exists", F_EmitterExists, 2},
    {"part_emitter_clear", F_EmitterClear, 2},
    {"part_emitter_region", F_EmitterRegion, 8},
    {"part_emitter_burst", F_EmitterEmit<ParticleEmitter_Burst>, 4},
    {"part_emitter_stream", F_EmitterEmit<ParticleEmitter_Stream>, 4},
    {"effect_create_below", F_EffectCreate<false>, 5},
    {"effect_create_above", F_EffectCreate<true>, 5},
    {"effect_clear", F_EffectClear, 0},
};

}  // namespace

void Builtins_RegisterParticle() {
    // The order of these calls fixes the order of the rows. The first three tables hold 15, 12 and
    // 15 rows, so part_particles_create is the 43rd row registered here in an older-format game
    // and the 46th once the three layer rows are added.
    RegisterRows(kTypeRows);
    RegisterRows(kColourRows);
    RegisterRows(kSystemRows);
    // The format flag is read once, at this point, so the game header must be filled in before
    // registration. In an older-format game the three layer names are not registered by this
    // function.
    if (g_GameHeader.newerFormat) RegisterRows(kLayerRows);
    RegisterRows(kParticleRows);
}

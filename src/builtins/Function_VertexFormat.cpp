// The vertex format family (vertex_format_*): scripts build a format element by element between
// vertex_format_begin and vertex_format_end (the builder in gfx/VertexFormat.h) and delete it by
// its id. Main thread only.
#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "gfx/VertexFormat.h"

namespace {

BUILTIN(F_Begin) {
    if (argc != 0) {
        RaiseRuntimeError("vertex_format_begin(): Illegal argument count");
        return;
    }
    // Only one format can be under construction at a time; a second begin is refused and the first
    // goes on.
    if (!VertexFormat_Begin()) {
        RaiseRuntimeError("vertex_format_begin(): Can't start a new format, still creating another one.");
        return;
    }
    // No id exists until vertex_format_end, so there is none to return here.
    SetReal(result, -1.0);
}

BUILTIN(F_End) {
    const int32_t id = VertexFormat_End();
    // The id is given only when a format was open; on -1 the result isn't written.
    if (id == -1) {
        RaiseRuntimeError("vertex_format_end(): Can't end format, you haven't started one yet.");
        return;
    }
    SetReal(result, double(id));
}

BUILTIN(F_Delete) {
    // A call without arguments is ignored without an error, and the outcome of the delete isn't
    // reported either.
    if (argc < 1) return;
    VertexFormat_Delete(ParamU32(args, argc, 0));
}

template <int32_t Type, int32_t Usage, const char* const* Name>
BUILTIN(F_AddTyped) {
    // The add returns 1 when no format is open and 2 when the format is full; other values count
    // as success.
    switch (VertexFormat_Add(Type, Usage)) {
        case 1: RaiseRuntimeError("%s(): haven't started a new format.", *Name); break;
        case 2: RaiseRuntimeError("%s(): Too many elements", *Name); break;
        default: break;
    }
}

BUILTIN(F_AddCustom) {
    const int32_t type = ParamI32(args, argc, 0);
    int32_t usage = ParamI32(args, argc, 1);
    // Both ranges are tested on the script's own numbers, before any remapping, so an illegal
    // value never reaches the builder.
    if (type < 1 || type > 6) {
        RaiseRuntimeError("vertex_format_add_custom(): illegal types");
        return;
    }
    if (usage < 1 || usage > 14) {
        RaiseRuntimeError("vertex_format_add_custom(): illegal usage");
        return;
    }
    // Blend weights and indices reach shaders as texture coordinates.
    if (usage == kUsageBlendWeight || usage == kUsageBlendIndices) usage = kUsageTexcoord;
    // Outside a format, or past 32 elements, nothing is added: the typed adds' texts apply.
    switch (VertexFormat_Add(type, usage)) {
        case 1: RaiseRuntimeError("vertex_format_add_custom(): haven't started a new format."); break;
        case 2: RaiseRuntimeError("vertex_format_add_custom(): Too many elements"); break;
        default: break;
    }
}

constexpr const char* kPosition = "vertex_format_add_position";
constexpr const char* kPosition3d = "vertex_format_add_position_3d";
// Both spellings, colour and color, are bound to this one text, so an error raised through either
// names the colour form.
constexpr const char* kColour = "vertex_format_add_colour";
constexpr const char* kNormal = "vertex_format_add_normal";
// Likewise shared: vertex_format_add_texcoord reports its errors under the textcoord name.
constexpr const char* kTextcoord = "vertex_format_add_textcoord";

// The order fixes the builtin ids.
const BuiltinRow kRows[] = {
    {"vertex_format_begin", F_Begin, 0},
    {"vertex_format_delete", F_Delete, 1},
    {"vertex_format_end", F_End, 0},
    {"vertex_format_add_position", F_AddTyped<kVertexTypeFloat2, kUsagePosition, &kPosition>, 0},
    {"vertex_format_add_position_3d", F_AddTyped<kVertexTypeFloat3, kUsagePosition, &kPosition3d>, 0},
    {"vertex_format_add_colour", F_AddTyped<kVertexTypeColour, kUsageColour, &kColour>, 0},
    {"vertex_format_add_color", F_AddTyped<kVertexTypeColour, kUsageColour, &kColour>, 0},
    {"vertex_format_add_normal", F_AddTyped<kVertexTypeFloat3, kUsageNormal, &kNormal>, 0},
    {"vertex_format_add_textcoord", F_AddTyped<kVertexTypeFloat2, kUsageTexcoord, &kTextcoord>, 0},
    {"vertex_format_add_texcoord", F_AddTyped<kVertexTypeFloat2, kUsageTexcoord, &kTextcoord>, 0},
    {"vertex_format_add_custom", F_AddCustom, 2},
};

}  // namespace

void Builtins_RegisterVertexFormat() { RegisterRows(kRows); }

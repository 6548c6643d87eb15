// The text builtins: drawing text with the current font and alignment (plain, coloured and
// transformed, each with and without separation and wrap width), measuring it, and setting and
// reading the font and both alignments. Any script value draws as its text form (reals with two
// decimals); the measures read a string argument. The text front end does the rest. Main thread
// only. Prefixes held here: draw_text*, string_width*/string_height* (text measures), and the
// font and alignment builtins draw_set/get_font, draw_set/get_halign and draw_set/get_valign.
#include "builtins/BuiltinFamily.h"
#include "builtins/Function_Graphics.h"
#include "gfx/GR_Text.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"

namespace {

// The text form of argument 2, as every drawing builtin takes its text.
struct TextArg {
    ValueText text;
    TextArg(const RValue* args, int argc) { ValueToString(text, Arg(args, argc, 2)); }
    const char* c_str() const { return text.CStr(); }
};

// The layout arguments of a builtin: separation and width (when it has them), then its
// transform and colours from `at`.
struct Layout {
    int32_t separation = -1, width = -1;
    int at = 3;
    Layout(const RValue* args, int argc, bool ext) {
        if (!ext) return;
        separation = ParamI32(args, argc, 3);
        width = ParamI32(args, argc, 4);
        at = 5;
    }
};

template <bool Ext>
BUILTIN(DrawText) {
    const TextArg text(args, argc);
    const Layout l(args, argc, Ext);
    GR_Text_Draw(ParamF32(args, argc, 0), ParamF32(args, argc, 1), text.c_str(), l.separation, l.width);
}

template <bool Ext>
BUILTIN(DrawTextColour) {
    const TextArg text(args, argc);
    const Layout l(args, argc, Ext);
    GR_Text_DrawColour(ParamF32(args, argc, 0), ParamF32(args, argc, 1), text.c_str(), l.separation, l.width,
                       ParamColour(args, argc, l.at), ParamColour(args, argc, l.at + 1), ParamColour(args, argc, l.at + 2),
                       ParamColour(args, argc, l.at + 3), ParamF32(args, argc, l.at + 4));
}

template <bool Ext>
BUILTIN(DrawTextTransformed) {
    const TextArg text(args, argc);
    const Layout l(args, argc, Ext);
    GR_Text_DrawTransformed(ParamF32(args, argc, 0), ParamF32(args, argc, 1), text.c_str(), l.separation, l.width,
                            ParamF32(args, argc, l.at), ParamF32(args, argc, l.at + 1), ParamF32(args, argc, l.at + 2));
}

template <bool Ext>
BUILTIN(DrawTextTransformedColour) {
    const TextArg text(args, argc);
    const Layout l(args, argc, Ext);
    GR_Text_DrawTransformedColour(ParamF32(args, argc, 0), ParamF32(args, argc, 1), text.c_str(), l.separation, l.width,
                                  ParamF32(args, argc, l.at), ParamF32(args, argc, l.at + 1), ParamF32(args, argc, l.at + 2),
                                  ParamColour(args, argc, l.at + 3), ParamColour(args, argc, l.at + 4),
                                  ParamColour(args, argc, l.at + 5), ParamColour(args, argc, l.at + 6),
                                  ParamF32(args, argc, l.at + 7));
}

const char* StringArg(const RValue* args, int argc) {
    const char* s = ParamText(args, argc, 0);
    return s ? s : "";
}

BUILTIN(StringWidth) { SetReal(result, double(GR_Text_StringWidth(StringArg(args, argc), -1, -1))); }
BUILTIN(StringWidthExt) {
    const char* text = StringArg(args, argc);
    SetReal(result, double(GR_Text_StringWidth(text, ParamI32(args, argc, 1), ParamI32(args, argc, 2))));
}
BUILTIN(StringHeight) { SetReal(result, double(GR_Text_StringHeight(StringArg(args, argc), -1, -1))); }
BUILTIN(StringHeightExt) {
    const char* text = StringArg(args, argc);
    SetReal(result, double(GR_Text_StringHeight(text, ParamI32(args, argc, 1), ParamI32(args, argc, 2))));
}

BUILTIN(DrawSetFont) { GR_Text_SetFont(ParamI32(args, argc, 0)); }
BUILTIN(DrawGetFont) { SetReal(result, GR_Text_GetFont()); }
BUILTIN(DrawSetHAlign) { GR_Text_SetHAlign(ParamI32(args, argc, 0)); }
BUILTIN(DrawGetHAlign) { SetReal(result, GR_Text_GetHAlign()); }
BUILTIN(DrawSetVAlign) { GR_Text_SetVAlign(ParamI32(args, argc, 0)); }
BUILTIN(DrawGetVAlign) { SetReal(result, GR_Text_GetVAlign()); }

const BuiltinRow kRows[] = {
    {"draw_text", DrawText<false>, 3},
    {"draw_text_ext", DrawText<true>, 5},
    {"draw_text_colour", DrawTextColour<false>, 8},
    {"draw_text_color", DrawTextColour<false>, 8},
    {"draw_text_ext_colour", DrawTextColour<true>, 10},
    {"draw_text_ext_color", DrawTextColour<true>, 10},
    {"draw_text_transformed", DrawTextTransformed<false>, 6},
    {"draw_text_ext_transformed", DrawTextTransformed<true>, 8},
    {"draw_text_transformed_colour", DrawTextTransformedColour<false>, 11},
    {"draw_text_transformed_color", DrawTextTransformedColour<false>, 11},
    {"draw_text_ext_transformed_colour", DrawTextTransformedColour<true>, 13},
    {"draw_text_ext_transformed_color", DrawTextTransformedColour<true>, 13},
    {"string_width", StringWidth, 1},
    {"string_width_ext", StringWidthExt, 3},
    {"string_height", StringHeight, 1},
    {"string_height_ext", StringHeightExt, 3},
    {"draw_set_font", DrawSetFont, 1},
    {"draw_get_font", DrawGetFont, 0},
    {"draw_set_halign", DrawSetHAlign, 1},
    {"draw_get_halign", DrawGetHAlign, 0},
    {"draw_set_valign", DrawSetVAlign, 1},
    {"draw_get_valign", DrawGetVAlign, 0},
};

}  // namespace

void Builtins_RegisterText() { RegisterRows(kRows); }

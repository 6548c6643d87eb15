// The font builtins: adding fonts from TrueType files and from sprite frames, replacing sprite
// fonts, deleting fonts and reading their properties, the anti-aliasing switch for fonts added
// later, and the font's texture, texture coordinates, glyph table and glyph-cache positions. The
// font table does the work; these read the arguments, raise the refusals and shape the answers.
// Main thread only.
#include <string>

#include "builtins/BuiltinFamily.h"
#include "builtins/Function_Graphics.h"
#include "gfx/Font.h"
#include "gfx/GR_Texture.h"
#include "platform/Utf8.h"
#include "runtime/Object.h"
#include "runtime/RValue.h"
#include "sprites/Sprite_Main.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Frames.h"

namespace {

// ParamText may give null, and the callers build a std::string from this result, which is
// undefined for a null pointer. Such a parameter therefore reads as empty text.
const char* Str(const RValue* args, int argc, int i) {
    const char* s = ParamText(args, argc, i);
    return s ? s : "";
}

// Shared by the members of the structs built below, so the answers of font_cache_glyph and
// font_get_info carry the same flags at each level.
constexpr uint32_t kFieldFlags = RVFLAG_ENUMERABLE | RVFLAG_CONFIGURABLE | RVFLAG_WRITABLE;

// Hands the six arguments on in script order and returns what Font_Add gives as a real. No error
// is raised here, so a failure shows only through that number.
BUILTIN(F_FontAdd) {
    const std::string file = Str(args, argc, 0);
    RValue_SetReal(&result, Font_Add(file.c_str(), ParamF32(args, argc, 1), ParamFlag(args, argc, 2),
                                     ParamFlag(args, argc, 3), ParamI32(args, argc, 4), ParamI32(args, argc, 5)));
}
BUILTIN(F_FontAddEnableAA) {
    g_FontAddAntiAlias = ParamFlag(args, argc, 0);
}
BUILTIN(F_FontAddGetEnableAA) {
    RValue_SetReal(&result, g_FontAddAntiAlias ? 1.0 : 0.0);
}

// One body serves two builtins that differ only in argument 1: a whole number for the plain form,
// a mapping text for the Ext form. Both are instantiated in kRows.
template <bool Ext>
BUILTIN(FontAddSprite) {
    // Set before the check, so that a refused sprite leaves -1 as the answer. RaiseRuntimeError
    // can come back to its caller, which is why the refusal also needs its own return.
    RValue_SetReal(&result, -1.0);
    const int32_t sprite = ParamI32(args, argc, 0);
    if (!Sprite_Exists(sprite)) {
        RaiseRuntimeError("Trying to create font from non-existing sprite.");
        return;
    }
    const bool proportional = ParamFlag(args, argc, 2);
    const int32_t separation = ParamI32(args, argc, 3);
    if (Ext) {
        const std::string mapping = Str(args, argc, 1);
        RValue_SetReal(&result, Font_AddSpriteExt(sprite, mapping.c_str(), proportional, separation));
    } else {
        RValue_SetReal(&result, Font_AddSprite(sprite, ParamI32(args, argc, 1), proportional, separation));
    }
}

// Same split as FontAddSprite, but the font to replace comes first and moves the rest up by one:
// sprite is argument 1, the number or mapping 2, the proportional flag 3 and the separation 4.
template <bool Ext>
BUILTIN(FontReplaceSprite) {
    RValue_SetReal(&result, 0.0);
    const int32_t font = ParamI32(args, argc, 0);
    // The table takes any index within its size, so a refused font still goes on to the sprite.
    if (!Font_Exists(font)) RaiseRuntimeError("Trying to replace non-existing font.");
    const int32_t sprite = ParamI32(args, argc, 1);
    if (!Sprite_Exists(sprite)) {
        RaiseRuntimeError("Trying to replace font from non-existing sprite.");
        return;
    }
    const bool proportional = ParamFlag(args, argc, 3);
    const int32_t separation = ParamI32(args, argc, 4);
    bool replaced;
    if (Ext) {
        const std::string mapping = Str(args, argc, 2);
        replaced = Font_ReplaceSpriteExt(font, sprite, mapping.c_str(), proportional, separation);
    } else {
        replaced = Font_ReplaceSprite(font, sprite, ParamI32(args, argc, 2), proportional, separation);
    }
    RValue_SetReal(&result, replaced ? 1.0 : 0.0);
}

// Answers 0 both when the font does not exist and when Font_Delete itself reports false; only the
// first case raises an error.
BUILTIN(F_FontDelete) {
    const int32_t font = ParamI32(args, argc, 0);
    RValue_SetReal(&result, 0.0);
    if (!Font_Exists(font)) {
        RaiseRuntimeError("Trying to delete non-existing font.");
        return;
    }
    RValue_SetReal(&result, Font_Delete(font) ? 1.0 : 0.0);
}
BUILTIN(F_FontExists) { RValue_SetReal(&result, Font_Exists(ParamI32(args, argc, 0)) ? 1.0 : 0.0); }
// No lookup is made here, so the answer for an unknown font is whatever Font_GetName returns for
// it.
BUILTIN(F_FontGetName) { SetResultString(&result, Font_GetName(ParamI32(args, argc, 0))); }
// This and the property getters after it raise no error for a missing font: Font_Get gives null
// and a fixed default is returned, here the empty text.
BUILTIN(F_FontGetFontName) {
    const CFontQV* f = Font_Get(ParamI32(args, argc, 0));
    SetResultString(&result, f ? f->GetFontName() : "");
}
BUILTIN(F_FontGetSize) {
    const CFontQV* f = Font_Get(ParamI32(args, argc, 0));
    RValue_SetReal(&result, f ? double(f->GetSize()) : 0.0);
}
BUILTIN(F_FontGetBold) {
    const CFontQV* f = Font_Get(ParamI32(args, argc, 0));
    RValue_SetReal(&result, f && f->GetBold() ? 1.0 : 0.0);
}
BUILTIN(F_FontGetItalic) {
    const CFontQV* f = Font_Get(ParamI32(args, argc, 0));
    RValue_SetReal(&result, f && f->GetItalic() ? 1.0 : 0.0);
}
// A missing font answers -1 here and in font_get_last, because 0 is itself a possible character
// code.
BUILTIN(F_FontGetFirst) {
    const CFontQV* f = Font_Get(ParamI32(args, argc, 0));
    RValue_SetReal(&result, f ? double(f->GetFirst()) : -1.0);
}
BUILTIN(F_FontGetLast) {
    const CFontQV* f = Font_Get(ParamI32(args, argc, 0));
    RValue_SetReal(&result, f ? double(f->GetLast()) : -1.0);
}
BUILTIN(F_FontSetCacheSize) {
    RValue_SetReal(&result, 0.0);
}

// ---- textures and glyphs ----

CFontQV* FontForTexture(const RValue* args, int argc) {
    // Raising the error does not end the builtin, so a caller still receives null and must handle
    // it before touching the font.
    CFontQV* f = Font_Get(ParamI32(args, argc, 0));
    if (!f) RaiseRuntimeError("trying to get texture from non-existing font");
    return f;
}

// The texture id glyphs are drawn from: the page entry's, else the glyph cache's.
int32_t FontTextureId(const CFontQV* f) {
    return f->GetTexturePage() ? TexturePageEntry::Read(f->GetTexturePage()).texture : f->GetTextureId();
}

BUILTIN(F_FontGetTexture) {
    RValue_SetReal(&result, -1.0);
    CFontQV* f = FontForTexture(args, argc);
    if (!f) return;
    // The kind and pointer are written by hand below, so whatever the result held is released
    // first.
    RValue_Free(&result);
    result.flags = 0;
    result.kind = VALUE_PTR;
    // The pointer value has two meanings: the address of a page entry or, without one, the bare
    // texture id widened to pointer size. An id of 5 becomes pointer value 5, which must not be
    // dereferenced.
    result.ptr = f->GetTexturePage() ? static_cast<void*>(f->GetTexturePage())
                                     : reinterpret_cast<void*>(intptr_t(f->GetTextureId()));
}

BUILTIN(F_FontGetUVs) {
    const CFontQV* f = FontForTexture(args, argc);
    double uvs[8];
    // A missing font goes on with a null entry, as does a font without a page, so an array is
    // still returned after the error. The buffer is not initialised here; the helper has to fill
    // it for null too.
    TexturePageEntryUVs(f ? f->GetTexturePage() : nullptr, uvs);
    // Only the first four of the eight values reach the script.
    CreateRealArray(&result, 4, uvs);
}

// A glyph's position on its texture: plus the page entry's source position when there is one.
void GlyphPosition(const CFontQV* f, const FontGlyph* g, double* x, double* y) {
    *x = g->x;
    *y = g->y;
    // With an entry whose sourceX is 100, a glyph at x 10 is reported at 110. Without an entry the
    // glyph's own position stands.
    if (f->GetTexturePage()) {
        const TexturePageEntry e = TexturePageEntry::Read(f->GetTexturePage());
        *x += e.sourceX;
        *y += e.sourceY;
    }
}

BUILTIN(F_FontCacheGlyph) {
    CFontQV* f = FontForTexture(args, argc);
    if (!f) return;
    // A character the font cannot supply gives null, and the result is then left as it was on
    // entry.
    const FontGlyph* g = f->FindGlyph(uint32_t(ParamI32(args, argc, 1)));
    if (!g) return;
    double x, y;
    GlyphPosition(f, g, &x, &y);
    RValue_Free(&result);
    InitStructValue(&result);
    if (!result.pObj) return;
    result.pObj->AddReal("x", x, kFieldFlags);
    result.pObj->AddReal("y", y, kFieldFlags);
}

// Takes over the caller's value: it is released once added, so the caller must not use it
// afterwards. It serves the kerning array as well as structs.
void AddStruct(KQObjectBase* to, const char* name, RValue* value) {
    to->AddValue(name, value, kFieldFlags);
    RValue_Free(value);
}

// Unlike the texture builtins, a missing font is passed over without an error and the result is
// left untouched.
BUILTIN(F_FontGetInfo) {
    CFontQV* f = Font_Get(ParamI32(args, argc, 0));
    if (!f) return;
    RValue_Free(&result);
    InitStructValue(&result);
    KQObjectBase* info = result.pObj;
    if (!info) return;
    info->AddInt("ascenderOffset", f->ascenderOffset, kFieldFlags);
    info->AddReal("size", double(f->GetSize()), kFieldFlags);
    info->AddInt("spriteIndex", f->spriteIndex, kFieldFlags);
    // Always a number here, whereas font_get_texture may answer with the page entry's address.
    info->AddInt("texture", FontTextureId(f), kFieldFlags);
    info->AddString("name", f->GetFontName(), kFieldFlags);
    info->AddBool("bold", f->GetBold(), kFieldFlags);
    info->AddBool("italic", f->GetItalic(), kFieldFlags);
    RValue glyphs{};
    InitStructValue(&glyphs);
    // If the glyph struct could not be created, the condition fails at once and no glyph is read.
    for (int32_t i = 0; glyphs.pObj && i < f->glyphCount; ++i) {
        const FontGlyph* g = f->glyphs[i];
        // Zero-filled, so the text stays terminated: a UTF-8 character takes at most four of the
        // eight bytes. The encoder gets a separate cursor to advance, and key keeps pointing at
        // the start.
        char key[8] = {};
        char* cursor = key;
        Utf8_EncodeChar(&cursor, g->ch);
        RValue glyph{};
        InitStructValue(&glyph);
        if (!glyph.pObj) continue;
        // Fonts with a sprite index get an entry with a single member; position, size, spacing and
        // kerning are given only for the others.
        if (f->spriteIndex >= 0) {
            glyph.pObj->AddInt("char", g->width, kFieldFlags);
        } else {
            double x, y;
            GlyphPosition(f, g, &x, &y);
            glyph.pObj->AddInt("char", g->ch, kFieldFlags);
            glyph.pObj->AddReal("x", x, kFieldFlags);
            glyph.pObj->AddReal("y", y, kFieldFlags);
            glyph.pObj->AddInt("w", g->width, kFieldFlags);
            glyph.pObj->AddInt("h", g->height, kFieldFlags);
            glyph.pObj->AddInt("shift", g->shift, kFieldFlags);
            glyph.pObj->AddInt("offset", g->offset, kFieldFlags);
            // The member is left out altogether when the glyph has no pairs, so scripts must test
            // for it.
            if (g->kerningCount > 0) {
                std::basic_string<double> pairs;
                for (int32_t k = 0; k < g->kerningCount; ++k) {
                    // Pairs are flattened into one array, other character first: (65, -1) and (86,
                    // -2) become 65, -1, 86, -2.
                    pairs.push_back(g->Pairs()[k].other);
                    pairs.push_back(g->Pairs()[k].amount);
                }
                RValue kerning{};
                CreateRealArray(&kerning, int32_t(pairs.size()), pairs.data());
                AddStruct(glyph.pObj, "kerning", &kerning);
            }
        }
        AddStruct(glyphs.pObj, key, &glyph);
    }
    // Has to follow the loop, since AddStruct releases the glyph struct that the loop fills.
    AddStruct(info, "glyphs", &glyphs);
}

// Each row's number covers the highest argument index its body reads: font_add reads 0 to 5 and
// has 6.
const BuiltinRow kRows[] = {
    {"font_add", F_FontAdd, 6},
    {"font_add_enable_aa", F_FontAddEnableAA, 1},
    {"font_add_get_enable_aa", F_FontAddGetEnableAA, 0},
    {"font_add_sprite", FontAddSprite<false>, 4},
    {"font_add_sprite_ext", FontAddSprite<true>, 4},
    {"font_replace_sprite", FontReplaceSprite<false>, 5},
    {"font_replace_sprite_ext", FontReplaceSprite<true>, 5},
    {"font_delete", F_FontDelete, 1},
    {"font_exists", F_FontExists, 1},
    {"font_get_name", F_FontGetName, 1},
    {"font_get_fontname", F_FontGetFontName, 1},
    {"font_get_size", F_FontGetSize, 1},
    {"font_get_bold", F_FontGetBold, 1},
    {"font_get_italic", F_FontGetItalic, 1},
    {"font_get_first", F_FontGetFirst, 1},
    {"font_get_last", F_FontGetLast, 1},
    {"font_set_cache_size", F_FontSetCacheSize, 2},
};
// The graphics family's font information builtins, registered after the sprite ones.
const BuiltinRow kInfoRows[] = {
    {"font_get_info", F_FontGetInfo, 1},
    {"font_get_texture", F_FontGetTexture, 1},
    {"font_get_uvs", F_FontGetUVs, 2},
    {"font_cache_glyph", F_FontCacheGlyph, 2},
};

}  // namespace

void Builtins_RegisterFont() { RegisterRows(kRows); }
void Builtins_RegisterFontInfo() { RegisterRows(kInfoRows); }

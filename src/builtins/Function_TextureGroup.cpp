// The texture residency builtins (texture_prefetch, texture_flush, texture_is_ready,
// texture_debug_messages) and the texture-group lists (texturegroup_*): a texture id or the name
// of a "TGIN" group moves textures on and off the GPU. Newer-format games only.
#include "builtins/BuiltinFamily.h"
#include "gfx/Effects.h"
#include "gfx/GR_Texture.h"
#include "gfx/gl/GR_D3D_Texture.h"
#include "platform/Console.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Errors.h"
#include "world/GameHeader.h"

namespace {

D3DTexture* TextureOf(int32_t id) { return GR_Texture_Exists(id) ? GR_Texture_GetHandle(id) : nullptr; }

bool Resident(const D3DTexture* t) { return t && (t->flags & kTexAnnounced) != 0; }

// Calls `visit` on the texture the argument names, or on every texture of the group it names;
// false (after the console line) for a group name that matches no group.
template <typename Visit>
bool ForTextures(const RValue* args, int argc, const char* builtin, Visit visit) {
    if (ArgKind(args, argc, 0) == VALUE_STRING) {
        const char* name = ParamText(args, argc, 0);
        TextureGroup* group = TextureGroup_Find(name);
        if (!group) {
            g_DebugConsole->Output("%s(): Texture group %s not found\n", builtin, name);
            return false;
        }
        for (int32_t i = 0; i < group->textureCount; ++i) visit(TextureOf(group->textures[i]));
        return true;
    }
    visit(TextureOf(ParamI32(args, argc, 0)));
    return true;
}

BUILTIN(F_TexturePrefetch) {
    SetReal(result, -1);
    ForTextures(args, argc, "texture_prefetch", [](D3DTexture* t) {
        if (t) GR_D3D_PrefetchTexture(t);
    });
}

BUILTIN(F_TextureFlush) {
    SetReal(result, -1);
    ForTextures(args, argc, "texture_flush", [](D3DTexture* t) {
        if (t) GR_D3D_FlushTexture(t);
    });
}

BUILTIN(F_TextureIsReady) {
    bool ready = true;
    const bool found = ForTextures(args, argc, "texture_is_ready", [&ready](D3DTexture* t) { ready = ready && Resident(t); });
    SetReal(result, found && ready ? 1 : 0);
}

BUILTIN(F_TextureDebugMessages) {
    SetReal(result, -1);
    g_TextureLogLevel = ParamI32(args, argc, 0);
}

// One of the group's lists as a new array of reals; an unknown name gives an empty array.
template <int32_t TextureGroup::*Count, const int32_t* TextureGroup::*Items>
void GroupList(RValue& result, int argc, RValue* args, const char* builtin) {
    SetReal(result, -1);
    if (argc != 1) {
        RaiseRuntimeError("%s() - needs the name of the texture group", builtin);
        return;
    }
    const TextureGroup* group = TextureGroup_Find(ParamText(args, argc, 0));
    const int32_t count = group ? group->*Count : 0;
    const int32_t* items = group ? group->*Items : nullptr;
    RefDynamicArrayOfRValue* array = NewArrayValue(&result, count);
    for (int32_t i = 0; i < count && items; ++i) RValue_SetReal(&array->m_items[i], double(items[i]));
}

BUILTIN(F_TextureGroupGetTextures) {
    SetReal(result, -1);
    if (argc != 1) {
        RaiseRuntimeError("texturegroup_get_textures() - needs the name of the texture group");
        return;
    }
    const TextureGroup* group = TextureGroup_Find(ParamText(args, argc, 0));
    const int32_t count = group ? group->textureCount : 0;
    RefDynamicArrayOfRValue* array = NewArrayValue(&result, count);
    for (int32_t i = 0; i < count; ++i) RValue_SetReal(&array->m_items[i], double(group->textures[i]));
}
BUILTIN(F_TextureGroupGetSprites) {
    GroupList<&TextureGroup::spriteCount, &TextureGroup::sprites>(result, argc, args, "texturegroup_get_sprites");
}
BUILTIN(F_TextureGroupGetFonts) {
    GroupList<&TextureGroup::fontCount, &TextureGroup::fonts>(result, argc, args, "texturegroup_get_fonts");
}
BUILTIN(F_TextureGroupGetTilesets) {
    GroupList<&TextureGroup::tilesetCount, &TextureGroup::tilesets>(result, argc, args, "texturegroup_get_tilesets");
}

const BuiltinRow kTextureGroupRows[] = {
    {"texture_prefetch", F_TexturePrefetch, 1},
    {"texture_flush", F_TextureFlush, 1},
    {"texture_is_ready", F_TextureIsReady, 1},
    {"texture_debug_messages", F_TextureDebugMessages, 1},
    {"texturegroup_get_textures", F_TextureGroupGetTextures, 1},
    {"texturegroup_get_sprites", F_TextureGroupGetSprites, 1},
    {"texturegroup_get_fonts", F_TextureGroupGetFonts, 1},
    {"texturegroup_get_tilesets", F_TextureGroupGetTilesets, 1},
};

}  // namespace

void Builtins_RegisterTextureGroup() {
    if (g_GameHeader.newerFormat) RegisterRows(kTextureGroupRows);
}

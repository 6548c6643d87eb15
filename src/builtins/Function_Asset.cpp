// Assets by name and their tags: the lookup that turns a name into (index, asset type) for the
// scripts and the virtual machine's constants, the name of an (index, type) for the tag store, and
// the asset and tag builtins over the tag store. Registries are searched in a fixed order and the
// first hit wins, so a name an object and a sprite share is the object. Main thread only.
// Prefixes: asset_, tag_get_.
#include <cstring>
#include <vector>

#include "audio/Audio_Assets.h"
#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "gfx/Font.h"
#include "gfx/Shader.h"
#include "motion/Path_Registry.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "room/Room_Registry.h"
#include "runtime/Object.h"
#include "runtime/RValue.h"
#include "sequence/Sequence.h"
#include "sprites/Background.h"
#include "sprites/Sprite_Main.h"
#include "vm/Code_Constant.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/Script_Main.h"
#include "vm/VM_Errors.h"
#include "world/GameHeader.h"
#include "world/Object_Main.h"
#include "world/TagManager.h"
#include "world/TimeLine.h"

namespace {

// These numbers are visible to scripts: asset_get_type returns them as reals, and the tag builtins
// read them back from a type argument. Renumbering an entry changes what existing scripts mean.
enum AssetType : int32_t {
    kAssetUnknown = -1,
    kAssetObject = 0,
    kAssetSprite = 1,
    kAssetSound = 2,
    kAssetRoom = 3,
    kAssetBackground = 4,
    kAssetPath = 5,
    kAssetScript = 6,
    kAssetFont = 7,
    kAssetTimeline = 8,
    kAssetTiles = 9,
    kAssetShader = 10,
    kAssetSequence = 11,
    kAssetAnimationCurve = 12,
};

// One searchable kind of asset. The row's place in kSearchOrder, not its type number, decides who
// wins a shared name. Scripts, for instance, are number 6 but are searched before rooms, number 3.
struct Registry {
    int32_t type;
    // Must return a negative value for a miss, because 0 counts as a valid index.
    int32_t (*find)(const char* name);
};

// The search order of AssetFindByName.
const Registry kSearchOrder[] = {
    {kAssetObject, Object_FindByName},   {kAssetSprite, Sprite_Find},     {kAssetSound, Audio_FindByName},
    {kAssetBackground, Background_Find}, {kAssetPath, PathTable_FindByName}, {kAssetFont, Font_Find},
    {kAssetTimeline, TimeLine_FindByName}, {kAssetScript, Script_FindWithPrefix}, {kAssetRoom, Room_Find},
    {kAssetShader, Shader_FindByName},   {kAssetSequence, Sequence_Find}, {kAssetAnimationCurve, AnimCurve_Find},
};

// Adapts AssetFindByName to the one-argument lookup that the constants code takes. The type is
// thrown away, so it can stay unset when nothing is found.
int32_t FindForConstants(const char* name) {
    int32_t type;
    return AssetFindByName(name, &type);
}

// Puts a new, empty array in the result after releasing the old value. The returned pointer is the
// same array the result now holds, so callers fill it in place, and a caller that returns early
// leaves an empty array as its answer.
RefDynamicArrayOfRValue* SetNewArray(RValue& result) {
    RefDynamicArrayOfRValue* array = NewArrayObject();
    RValue_Free(&result);
    result.pRefArray = array;
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    return array;
}

bool IsString(const RValue* v) { return RValue_Kind(v) == VALUE_STRING; }

// The tags of a string or an array argument (non-string items skipped). Any other value, or an
// array without items, is reported on the debug console and gives false.
bool ReadTagList(const RValue* arg, const char* listName, int32_t argNumber, std::vector<const char*>* tags) {
    // The list receives bare pointers that are not freed here, so it is meant to be used only
    // within the builtin call that supplied the argument.
    if (IsString(arg)) {
        tags->push_back(GetStringOrEmpty(arg));
        return true;
    }
    // An array value with a null array pointer falls through to the type message at the end, while
    // an array of length 0 gets its own message.
    if (RValue_Kind(arg) == VALUE_ARRAY && arg->pRefArray) {
        const RefDynamicArrayOfRValue* array = arg->pRefArray;
        if (array->m_length <= 0) {
            g_DebugConsole->Output("%s: array parameter %d invalid\n", listName, argNumber);
            return false;
        }
        // Order and duplicates are kept. An array holding only numbers adds nothing yet still
        // gives true, so the caller goes on with a count of 0.
        for (int32_t i = 0; i < array->m_length; ++i)
            if (IsString(&array->m_items[i])) tags->push_back(GetStringOrEmpty(&array->m_items[i]));
        return true;
    }
    g_DebugConsole->Output("%s: parameter %d should be string or array of strings\n", listName, argNumber);
    return false;
}

// The asset of the six asset tag builtins: a name, or a number whose type is the last argument.
// False after raising the builtin's error (inside a try block the raise only marks it).
bool ReadAsset(const char* errorName, int argc, RValue* args, int least, int most, int32_t* index, int32_t* type) {
    // The count is tested first because args[0] is read right after it.
    if (argc < least || argc > most) {
        RaiseRuntimeError("%s() - wrong number of arguments", errorName);
        return false;
    }
    if (!IsString(&args[0])) {
        // A bare index is ambiguous between registries, so it needs the extra type argument. With
        // limits 2 and 3, asset_add_tags(5, "enemy", 1) has argc 3, giving index 5 and type
        // args[2] = 1, a sprite. Without the last argument argc equals least and the error is
        // raised.
        if (argc == least) {
            RaiseRuntimeError("%s() - asset type argument is required", errorName);
            return false;
        }
        *index = ParamI32(args, argc, 0);
        *type = ParamI32(args, argc, argc - 1);
        return true;
    }
    *type = kAssetUnknown;
    *index = AssetFindByName(GetStringOrEmpty(&args[0]), type);
    // An unknown name is not an error: it yields index -1 and type -1, and the tag store is still
    // asked. A type argument passed along with a name is ignored.
    return true;
}

BUILTIN(F_AssetGetIndex) {
    ResolveConstantOrAsset(ParamText(args, argc, 0), &result);
}

BUILTIN(F_AssetGetType) {
    int32_t type = kAssetUnknown;
    // A null or unknown name gives -1. A name found first among the sounds gives 2.
    if (AssetFindByName(ParamText(args, argc, 0), &type) < 0) type = kAssetUnknown;
    SetReal(result, double(type));
}

BUILTIN(F_AssetGetTags) {
    // The array is set before any check, so bad arguments, an asset without a tag list and an
    // empty list each answer with an empty array.
    RefDynamicArrayOfRValue* array = SetNewArray(result);
    int32_t index, type;
    if (!ReadAsset("asset_get_tags", argc, args, 1, 2, &index, &type)) return;
    const TagList* list = TagManager::GetAssetTags(index, type);
    if (!list || list->count == 0) return;
    array->SetLength(list->count);
    for (int32_t i = 0; i < list->count; ++i) RValue_SetString(&array->m_items[i], list->tags[i]);
}

// The four builtins that take an asset and a tag list and answer 1 or 0.
template <bool (*Operation)(int32_t, int32_t, const char**, int32_t)>
void AssetAndTags(RValue& result, int argc, RValue* args, const char* errorName, const char* listName) {
    // Zero is stored first so that either failed read below leaves 0 as the answer. It is replaced
    // only once the operation has run.
    SetReal(result, 0.0);
    int32_t index, type;
    if (!ReadAsset(errorName, argc, args, 2, 3, &index, &type)) return;
    std::vector<const char*> tags;
    if (!ReadTagList(&args[1], listName, 2, &tags)) return;
    SetReal(result, Operation(index, type, tags.data(), int32_t(tags.size())) ? 1.0 : 0.0);
}

// AssetHasTags takes a fifth argument that the template's Operation signature has no room for.
// This wrapper and the next fix it, true demanding the whole list and false accepting a single
// match.
bool HasAll(int32_t index, int32_t type, const char** tags, int32_t count) {
    return TagManager::AssetHasTags(index, type, tags, count, true);
}
bool HasAny(int32_t index, int32_t type, const char** tags, int32_t count) {
    return TagManager::AssetHasTags(index, type, tags, count, false);
}

BUILTIN(F_AssetAddTags) {
    AssetAndTags<TagManager::AddAssetTags>(result, argc, args, "asset_add_tags", "asset_add_tags");
}
BUILTIN(F_AssetRemoveTags) {
    AssetAndTags<TagManager::RemoveAssetTags>(result, argc, args, "asset_remove_tags", "asset_remove_tags");
}
BUILTIN(F_AssetHasTags) {
    AssetAndTags<HasAll>(result, argc, args, "asset_has_tag", "asset_has_tag");
}
BUILTIN(F_AssetHasAnyTag) {
    AssetAndTags<HasAny>(result, argc, args, "asset_has_any_tag", "asset_has_tag");
}

// Takes no tag list, so it calls ReadAsset directly, with limits 1 and 2: a name alone, or an
// index followed by its type.
BUILTIN(F_AssetClearTags) {
    SetReal(result, 0.0);
    int32_t index, type;
    if (!ReadAsset("asset_clear_tags", argc, args, 1, 2, &index, &type)) return;
    SetReal(result, TagManager::ClearAssetTags(index, type) ? 1.0 : 0.0);
}

BUILTIN(F_TagGetAssets) {
    RefDynamicArrayOfRValue* array = SetNewArray(result);
    if (argc != 1) {
        RaiseRuntimeError("tag_get_assets() - wrong number of arguments");
        return;
    }
    std::vector<const char*> tags;
    if (!ReadTagList(&args[0], "tag_get_assets", 1, &tags)) return;
    int32_t count = 0;
    // The returned block belongs to this function and is released after the copy loop. The strings
    // it points to are not freed here.
    const char** names = TagManager::GetAssetsWithTags(tags.data(), int32_t(tags.size()), &count);
    array->SetLength(count);
    for (int32_t i = 0; i < count; ++i) RValue_SetString(&array->m_items[i], names[i]);
    MemFree(names);
}

BUILTIN(F_TagGetAssetIds) {
    RefDynamicArrayOfRValue* array = SetNewArray(result);
    if (argc != 2) {
        RaiseRuntimeError("tag_get_asset_ids() - wrong number of arguments");
        return;
    }
    std::vector<const char*> tags;
    if (!ReadTagList(&args[0], "tag_get_asset_ids", 1, &tags)) return;
    int32_t count = 0;
    // The type filter comes second in this call, ahead of the tag count, although both are
    // integers and a swap would still compile.
    int32_t* ids = TagManager::GetAssetIdsWithTags(tags.data(), ParamI32(args, argc, 1), int32_t(tags.size()), &count);
    array->SetLength(count);
    // Indices are stored as reals, the same number form the other builtins here answer with.
    for (int32_t i = 0; i < count; ++i) RValue_SetReal(&array->m_items[i], double(ids[i]));
    MemFree(ids);
}

}  // namespace

// Writes the type only on a hit, so callers that read it afterwards set it to kAssetUnknown
// beforehand. A null name is a miss.
int32_t AssetFindByName(const char* name, int32_t* type) {
    if (!name) return -1;
    for (const Registry& r : kSearchOrder) {
        // With newerFormat set, a hit in the background registry is reported as type 9 instead of
        // 4. The index is unchanged.
        const int32_t index = r.find(name);
        if (index < 0) continue;
        *type = r.type == kAssetBackground && g_GameHeader.newerFormat ? kAssetTiles : r.type;
        return index;
    }
    return -1;
}

// Answers null for an unknown type or an index its registry lacks. Existence is tested before the
// name is fetched, except for sounds, where Audio_GetSoundName gets the index directly.
const char* AssetGetName(int32_t index, int32_t type) {
    switch (type) {
        case kAssetObject: return Object_Exists(index) ? Object_GetName(index) : nullptr;
        case kAssetSprite: return Sprite_Exists(index) ? Sprite_GetName(index) : nullptr;
        case kAssetSound: return Audio_GetSoundName(index);
        case kAssetRoom: return Room_Exists(index) ? Room_GetName(index) : nullptr;
        // Both types name the same registry, so a type from AssetFindByName leads back to the same
        // background in either format.
        case kAssetBackground:
        case kAssetTiles: return Background_Exists(index) ? Background_GetName(index) : nullptr;
        case kAssetPath: return PathTable_Exists(index) ? PathTable_GetName(index) : nullptr;
        case kAssetScript: return Script_Exists(index) ? Script_GetDisplayName(index) : nullptr;
        case kAssetFont: return Font_Exists(index) ? Font_GetName(index) : nullptr;
        case kAssetTimeline: return TimeLine_Exists(index) ? TimeLine_GetName(index) : nullptr;
        case kAssetShader: return Shader_Exists(index) ? Shader_GetName(index) : nullptr;
        case kAssetSequence: return Sequence_Exists(index) ? Sequence_GetName(index) : nullptr;
        case kAssetAnimationCurve: return AnimCurve_Exists(index) ? AnimCurve_GetName(index) : nullptr;
        default: return nullptr;
    }
}

// Hands this file's two lookups to the code that needs them: name to index for constants, and
// index with type to name for the tag store.
void Builtins_InstallAssetLookup() {
    Constants_SetAssetLookup(FindForConstants);
    TagManager::SetAssetNameLookup(AssetGetName);
}

// In the asset tag rows the number matches the least count given to ReadAsset, so the optional
// type argument is not included: asset_get_tags says 1 but accepts 2.
const BuiltinRow kRows[] = {
    {"asset_get_index", F_AssetGetIndex, 1},
    {"asset_get_type", F_AssetGetType, 1},
    {"asset_get_tags", F_AssetGetTags, 1},
    {"asset_add_tags", F_AssetAddTags, 2},
    {"asset_remove_tags", F_AssetRemoveTags, 2},
    {"asset_has_tags", F_AssetHasTags, 2},
    {"asset_has_any_tag", F_AssetHasAnyTag, 2},
    {"asset_clear_tags", F_AssetClearTags, 1},
    {"tag_get_assets", F_TagGetAssets, 1},
    {"tag_get_asset_ids", F_TagGetAssetIds, 2},
};

void Builtins_RegisterAsset() { RegisterRows(kRows); }

// An instance's skeleton as scripts change it: attachments made at run time from texture
// rectangles or sprite frames, putting attachments into slots, slot colours, and bones read and
// written through maps.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ds/DS_Handles.h"
#include "ds/DS_List.h"
#include "ds/DS_Locked.h"
#include "ds/DS_Map.h"
#include "gfx/GR_Texture.h"
#include "platform/Console.h"
#include "runtime/RValue.h"
#include "skeleton/Skeleton.h"
#include "skeleton/Skeleton_Sprite.h"
#include "skeleton/Skeleton_State.h"

namespace {

// Lets callers build region attachments at run time, hang them in slots, and read or write slot
// and bone values. An attachment made from a sprite frame is turned into texture coordinates first
// and then takes the same path as one made from a plain texture rectangle; both end in the
// instance's created list, which slot lookups search after the skins. Slot and bone calls find
// their target by name and do nothing, or return a fallback, when the name is unknown. Bone values
// travel through maps, which are looked up and used under one lock.
constexpr float kDegrees = 57.295776f;

float Limit01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// The number the map holds under key; `out` is left as it is when the key is absent or holds
// no number.
void DsMap_ReadReal(CDS_Map* map, const char* key, float* out) {
    // The temporary key is freed as soon as the lookup is done, before the early return, so an
    // absent key leaks nothing. The entry still belongs to the map and must be read while the
    // caller's lock is held.
    RValue k{};
    RValue_SetString(&k, key);
    const CDS_Map::Entry* e = map->Find(&k);
    RValue_Free(&k);
    if (!e) return;
    const RValue& v = e->value;
    switch (RValue_Kind(&v)) {
        case VALUE_REAL:
            *out = float(v.val);
            break;
        // Both kinds are read from the same 32-bit field, so a boolean arrives as a number.
        case VALUE_INT32:
        case VALUE_BOOL:
            *out = float(v.v32);
            break;
        case VALUE_INT64:
            *out = float(v.v64);
            break;
        default:
            break;
    }
}

// Only the key is released here, because the value is a plain number with no text behind it.
void PutReal(CDS_Map* map, const char* key, double value) {
    RValue k{}, v{};
    RValue_SetString(&k, key);
    RValue_SetReal(&v, value);
    map->Add(&k, &v);
    RValue_Free(&k);
}

// Key and value are both strings made here, so both are released once the map has been given them.
void PutText(CDS_Map* map, const char* key, const char* text) {
    RValue k{}, v{};
    RValue_SetString(&k, key);
    RValue_SetString(&v, text);
    map->Add(&k, &v);
    RValue_Free(&k);
    RValue_Free(&v);
}

}  // namespace

// ---- attachments ----

bool CSkeletonInstance::CreateAttachment(const char* name, const char* pageName, int32_t texture,
                                         int32_t width, int32_t height, float uLeft, float vTop, float uRight,
                                         float vBottom, float x, float y, float xscale, float yscale,
                                         float rotation, const float colour[4]) {
    // Nothing has been allocated at this point, so a refused call leaves the created lists
    // unchanged.
    if (!m_skeleton || !name) return false;
    auto page = std::make_unique<skeleton::AtlasPage>();
    page->name = pageName ? pageName : "";
    page->texture = texture;
    // Texture coordinates arrive in the texture's own (possibly padded) size: the page is that
    // size, so drawing maps them one to one.
    if (const TextureEntry* t = GR_Texture_Get(texture); t && t->texture) {
        // The size is recovered from its reciprocal by rounding: a recipWidth of 1/256 gives 256.
        // Rounding rather than truncating matters because the float reciprocal may land slightly
        // below the whole number. A reciprocal of zero falls back to the rectangle's size.
        page->width = t->recipWidth > 0 ? int32_t(std::lround(1.0f / t->recipWidth)) : width;
        page->height = t->recipHeight > 0 ? int32_t(std::lround(1.0f / t->recipHeight)) : height;
    }
    auto region = std::make_unique<skeleton::AtlasRegion>();
    region->name = name;
    region->width = region->originalWidth = width;
    region->height = region->originalHeight = height;
    region->u = uLeft;
    region->v = vTop;
    region->u2 = uRight;
    region->v2 = vBottom;
    // The region and the attachment keep raw pointers, taken before the unique_ptrs are moved.
    // They stay good because a move hands over ownership and leaves the page and region at their
    // heap addresses.
    region->page = page.get();
    const skeleton::AtlasRegion* placed = region.get();
    auto atlas = skeleton::Atlas::CreateSingle(std::move(page), std::move(region));
    auto* attachment = new skeleton::RegionAttachment;
    attachment->name = name;
    attachment->path = name;
    attachment->region = placed;
    attachment->width = float(width);
    attachment->height = float(height);
    attachment->x = x;
    attachment->y = y;
    attachment->scaleX = xscale;
    attachment->scaleY = yscale;
    attachment->rotation = rotation;
    attachment->colour = {Limit01(colour[0]), Limit01(colour[1]), Limit01(colour[2]), Limit01(colour[3])};
    // Called after the size, position, scale, rotation and region are set, since the offsets are
    // worked out from the fields as they stand; changing one of them later needs another call.
    attachment->UpdateOffset();
    // The instance keeps both halves: the attachment for lookup by name, and the atlas because it
    // owns the region and page the attachment points to. The atlas must live as long as the
    // attachment does.
    m_created.push_back(attachment);
    m_createdAtlases.push_back(atlas.release());
    return true;
}

// Turns one sprite frame into a texture rectangle and passes it to CreateAttachment, with the
// sprite's name as the page name. A missing sprite fails silently, while a sprite without usable
// frames or texture is reported on the release console.
bool CSkeletonInstance::CreateAttachmentFromSprite(const char* name, const CSprite* sprite, int32_t image,
                                                   float xorigin, float yorigin, float xscale, float yscale,
                                                   float rotation, uint32_t colour, float alpha) {
    if (!sprite) return false;
    const char* spriteName = sprite->name ? sprite->name : "";
    if (sprite->pageEntries.empty() || sprite->frameCount < 1) {
        if (g_ReleaseConsole)
            g_ReleaseConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n",
                                     spriteName);
        return false;
    }
    const int32_t count = int32_t(sprite->pageEntries.size());
    // Wraps the frame number in both directions. With 4 frames, 5 gives 1, and -1 gives (-1 + 4) %
    // 4 = 3; the added count is needed because % keeps the sign of a negative number.
    const int32_t shown = ((image % count) + count) % count;
    const TexturePageEntry* e = sprite->pageEntries[size_t(shown)];
    const TextureEntry* t = e ? GR_Texture_Get(e->texture) : nullptr;
    if (!t || !t->texture) {
        if (g_ReleaseConsole)
            g_ReleaseConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n",
                                     spriteName);
        return false;
    }
    const float rw = t->recipWidth, rh = t->recipHeight;
    // Source pixels times the reciprocal size give texture coordinates: a sourceX of 64 on a 256
    // wide texture gives 0.25.
    const float uLeft = float(e->sourceX) * rw, vTop = float(e->sourceY) * rh;
    const float uRight = float(e->sourceX + e->sourceWidth) * rw;
    const float vBottom = float(e->sourceY + e->sourceHeight) * rh;
    // A cropped frame only earns a warning and is still used, with the size of its cropped
    // rectangle.
    if (e->sourceWidth != e->boundingWidth || e->sourceHeight != e->boundingHeight) {
        if (g_DebugConsole)
            g_DebugConsole->Output(
                "WARNING: Sprite '%s' is cropped, sprites used by Spine must be uncropped\n", spriteName);
    }
    // Red is in the lowest byte and blue in the third, so 0x0000FF is pure red. The top byte is
    // ignored because alpha comes as its own argument.
    const float rgba[4] = {float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                           float((colour >> 16) & 0xFF) / 255.0f, alpha};
    // The origin is reduced by the frame's target offset, so an xorigin of 20 with a targetX of 4
    // passes 16.
    return CreateAttachment(name, spriteName, e->texture, e->sourceWidth, e->sourceHeight, uLeft, vTop,
                            uRight, vBottom, xorigin - float(e->targetX), yorigin - float(e->targetY), xscale,
                            yscale, rotation, rgba);
}

// Searches in creation order, so when a name was used twice the earliest attachment is found.
const skeleton::RegionAttachment* CSkeletonInstance::FindCreatedAttachment(const char* name) const {
    if (!name) return nullptr;
    for (const skeleton::RegionAttachment* a : m_created)
        if (a->name == name) return a;
    return nullptr;
}

// Looks through the skins in their stored order, then the created attachments. The text returned
// belongs to the attachment found and lasts only as long as that attachment; null means there is
// no match.
const char* CSkeletonInstance::FindSlotAttachment(const char* slotName, const char* attachment) const {
    if (!m_data || !slotName || !attachment) return nullptr;
    const int32_t slot = m_data->FindSlot(slotName);
    for (const auto& skin : m_data->skins)
        if (const skeleton::Attachment* a = skin->GetAttachment(slot, attachment)) return a->name.c_str();
    if (const skeleton::RegionAttachment* a = FindCreatedAttachment(attachment)) return a->name.c_str();
    return nullptr;
}

void CSkeletonInstance::SetSlotAttachment(const char* slotName, const char* attachment, bool createdOnly) {
    skeleton::Slot* slot = m_skeleton && slotName ? m_skeleton->FindSlot(slotName) : nullptr;
    if (!slot) return;
    // A null name empties the slot, whereas an unknown name further down leaves the slot as it
    // was.
    if (!attachment) {
        slot->SetAttachment(nullptr);
        return;
    }
    if (!createdOnly) {
        const int32_t index = slot->data->index;
        // The active skin is asked first so that its version of an attachment wins over one of the
        // same name in another skin. The loop then tries the remaining skins in order and stops at
        // the first hit.
        const skeleton::Attachment* found =
            m_skeleton->skin ? m_skeleton->skin->GetAttachment(index, attachment) : nullptr;
        for (size_t i = 0; !found && i < m_data->skins.size(); ++i) {
            const skeleton::Skin* skin = m_data->skins[i].get();
            if (skin != m_skeleton->skin) found = skin->GetAttachment(index, attachment);
        }
        if (found) {
            slot->SetAttachment(found);
            return;
        }
    }
    // Reached when no skin has the name, or directly when createdOnly is set, which lets a caller
    // pick a created attachment that shares its name with a skin's.
    if (const skeleton::RegionAttachment* created = FindCreatedAttachment(attachment))
        slot->SetAttachment(created);
}

// An unknown slot and an empty slot both give an empty string, so the result cannot tell them
// apart.
const char* CSkeletonInstance::GetAttachment(const char* slotName) const {
    const skeleton::Slot* slot = m_skeleton && slotName ? m_skeleton->FindSlot(slotName) : nullptr;
    return slot && slot->attachment ? slot->attachment->name.c_str() : "";
}

// ---- slots ----

float CSkeletonInstance::GetSlotAlpha(const char* slotName) const {
    const skeleton::Slot* slot = m_skeleton && slotName ? m_skeleton->FindSlot(slotName) : nullptr;
    return slot ? slot->colour.a : 1.0f;
}

void CSkeletonInstance::SetSlotAlpha(const char* slotName, float alpha) {
    skeleton::Slot* slot = m_skeleton && slotName ? m_skeleton->FindSlot(slotName) : nullptr;
    if (slot) slot->colour.a = Limit01(alpha);
}

// The result is 64 bits wide so that an opaque colour stays positive and cannot be mistaken for
// the -1 of an unknown slot. The top byte is fixed at 0xFF and does not carry the slot's alpha.
int64_t CSkeletonInstance::GetSlotColour(const char* slotName) const {
    const skeleton::Slot* slot = m_skeleton && slotName ? m_skeleton->FindSlot(slotName) : nullptr;
    if (!slot) return -1;
    // Clamps and then truncates: 0.5 becomes 127, so red 1, green 0.5 and blue 0 give 0xFF007FFF.
    auto byte = [](float v) { return uint32_t(Limit01(v) * 255.0f); };
    return int64_t(0xFF000000u | byte(slot->colour.b) << 16 | byte(slot->colour.g) << 8 |
                   byte(slot->colour.r));
}

// Takes the same byte order GetSlotColour returns, but leaves the slot's alpha alone; that is
// changed through SetSlotAlpha.
void CSkeletonInstance::SetSlotColour(const char* slotName, uint32_t colour) {
    skeleton::Slot* slot = m_skeleton && slotName ? m_skeleton->FindSlot(slotName) : nullptr;
    if (!slot) return;
    slot->colour.r = float(colour & 0xFF) / 255.0f;
    slot->colour.g = float((colour >> 8) & 0xFF) / 255.0f;
    slot->colour.b = float((colour >> 16) & 0xFF) / 255.0f;
}

void CSkeletonInstance::GetSlotData(CDS_List* list) const {
    if (!list || !m_skeleton) return;
    for (const skeleton::Slot& slot : m_skeleton->slots) {
        const char* attachment = slot.attachment ? slot.attachment->name.c_str() : "(none)";
        // Makes one new map per slot, in slot order, from three groups of key, number and text.
        // The list receives the map's id as a real number.
        const int32_t map =
            DsMap_CreateFromList(3, "name", 0.0, slot.data->name.c_str(), "bone", 0.0,
                                 slot.bone->data->name.c_str(), "attachment", 0.0, attachment);
        RValue v{};
        RValue_SetReal(&v, double(map));
        list->Add(&v);
    }
}

// ---- bones ----

bool CSkeletonInstance::GetBoneData(const char* boneName, int32_t mapId) const {
    const skeleton::Skeleton* s = m_skeleton;
    const skeleton::Bone* bone =
        s && boneName
            ? s->data->FindBone(boneName) >= 0 ? &s->bones[size_t(s->data->FindBone(boneName))] : nullptr
            : nullptr;
    if (!bone) return false;
    // Held until the method returns, so the map cannot be changed under the lock by another thread
    // between the lookup and the last write.
    DsLockScope lock;
    CDS_Map* map = DsMap_Get(mapId);
    if (!map) return false;
    map->Clear();
    const skeleton::BoneData& d = *bone->data;
    PutReal(map, "length", d.length);
    PutReal(map, "x", d.x);
    PutReal(map, "y", d.y);
    PutReal(map, "angle", d.rotation);
    PutReal(map, "xscale", d.scaleX);
    PutReal(map, "yscale", d.scaleY);
    // A negative parent index marks a root bone, which gets an empty text here; GetBoneState
    // leaves the key out instead.
    PutText(map, "parent", d.parent >= 0 ? s->data->bones[size_t(d.parent)].name.c_str() : "");
    return true;
}

// Keys missing from the map keep their present values, so a script may pass just the ones it wants
// to change. The parent entry written by GetBoneData is not read back.
bool CSkeletonInstance::SetBoneData(const char* boneName, int32_t mapId) {
    const int32_t index = m_skeleton && boneName ? m_data->FindBone(boneName) : -1;
    if (index < 0) return false;
    DsLockScope lock;
    CDS_Map* map = DsMap_Get(mapId);
    if (!map) return false;
    // The setup values belong to the sprite's data, shared by all its instances.
    auto& d = const_cast<skeleton::BoneData&>(m_data->bones[size_t(index)]);
    DsMap_ReadReal(map, "length", &d.length);
    DsMap_ReadReal(map, "x", &d.x);
    DsMap_ReadReal(map, "y", &d.y);
    DsMap_ReadReal(map, "angle", &d.rotation);
    DsMap_ReadReal(map, "xscale", &d.scaleX);
    DsMap_ReadReal(map, "yscale", &d.scaleY);
    return true;
}

bool CSkeletonInstance::GetBoneState(const char* boneName, int32_t mapId) const {
    skeleton::Bone* bone = m_skeleton && boneName ? m_skeleton->FindBone(boneName) : nullptr;
    if (!bone) return false;
    DsLockScope lock;
    CDS_Map* map = DsMap_Get(mapId);
    if (!map) return false;
    map->Clear();
    PutReal(map, "x", bone->x);
    PutReal(map, "y", bone->y);
    PutReal(map, "angle", bone->rotation);
    PutReal(map, "xscale", bone->scaleX);
    PutReal(map, "yscale", bone->scaleY);
    PutReal(map, "worldX", bone->worldX);
    PutReal(map, "worldY", bone->worldY);
    // The columns (a, c) and (b, d) are where the bone's x and y axes point in the world, so their
    // directions give the angles and their lengths the scales. With a = 0 and c = 2, worldAngleX
    // is 90 and worldScaleX is 2. An unturned bone has a worldAngleY of 90.
    PutReal(map, "worldAngleX", std::atan2(bone->c, bone->a) * kDegrees);
    PutReal(map, "worldAngleY", std::atan2(bone->d, bone->b) * kDegrees);
    PutReal(map, "worldScaleX", std::sqrt(bone->a * bone->a + bone->c * bone->c));
    PutReal(map, "worldScaleY", std::sqrt(bone->b * bone->b + bone->d * bone->d));
    PutReal(map, "appliedAngle", bone->arotation);
    if (bone->parent) PutText(map, "parent", bone->parent->data->name.c_str());
    return true;
}

bool CSkeletonInstance::SetBoneState(const char* boneName, int32_t mapId) {
    skeleton::Bone* bone = m_skeleton && boneName ? m_skeleton->FindBone(boneName) : nullptr;
    if (!bone) return false;
    DsLockScope lock;
    CDS_Map* map = DsMap_Get(mapId);
    if (!map) return false;
    DsMap_ReadReal(map, "angle", &bone->rotation);
    DsMap_ReadReal(map, "xscale", &bone->scaleX);
    DsMap_ReadReal(map, "yscale", &bone->scaleY);
    // Starting from the current world position makes absent keys count as no movement.
    float wx = bone->worldX, wy = bone->worldY;
    DsMap_ReadReal(map, "worldX", &wx);
    DsMap_ReadReal(map, "worldY", &wy);
    // Decides whether the local or the world position is applied. A map filled by GetBoneState and
    // passed back with only x changed still holds the old worldX and worldY, so x and y are used.
    // Once either world value differs by 0.01 or more, the world position wins and x and y are
    // ignored.
    if (std::fabs(wx - bone->worldX) < 0.01f && std::fabs(wy - bone->worldY) < 0.01f) {
        DsMap_ReadReal(map, "x", &bone->x);
        DsMap_ReadReal(map, "y", &bone->y);
        return true;
    }
    if (bone->parent) {
        // A child's position is stored relative to its parent, so the world point is converted
        // through the parent's transform.
        bone->parent->WorldToLocal(wx, wy, &bone->x, &bone->y);
        return true;
    }
    // A root bone is placed through the skeleton's own transform (position, flips and the
    // y-down mirror), so that its world position lands on the point.
    const float sx = m_skeleton->scaleX, sy = m_skeleton->yDown ? -m_skeleton->scaleY : m_skeleton->scaleY;
    // Undoes offset and scale: with the skeleton at x = 100 and a scale of 2, a worldX of 140
    // gives 20. A scale of zero cannot be undone, so the old value stays.
    bone->x = sx != 0 ? (wx - m_skeleton->x) / sx : bone->x;
    bone->y = sy != 0 ? (wy - m_skeleton->y) / sy : bone->y;
    return true;
}

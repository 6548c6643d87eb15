// The skeleton of a skeletal sprite: its JSON reader, skeleton data and atlas, read from a pair
// of files ("<name>.json" with "<name>.atlas" beside it) or from the skeleton block of a sprite
// record, and the list queries the sprite builtins make of it. The sprite owns it; every skeleton
// instance of the sprite shares its data. Page textures belong to the sprite's atlas and are
// freed only when the sprite lets its skeleton go. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "skeleton/Skeleton_Atlas.h"
#include "skeleton/Skeleton_Data.h"
#include "skeleton/Skeleton_Json.h"

class CDS_List;
class CInstance;
class CSprite;
class CSkeletonInstance;
struct SkeletonPose;
namespace skeleton {
class Skeleton;
class SkeletonBounds;
class SkeletonClipping;
}  // namespace skeleton

// Whether slots draw with their own blend modes (draw_enable_skeleton_blendmodes); off at start.
extern bool g_SkeletonBlendModes;

// Forgets the shader the tint-black uniform was looked up in (the next draw looks again).
void SkeletonDraw_ResetTintBlack();
// The drawing's state back to start: blend-mode switch off, tint black forgotten, the vertex
// scratch freed (Skeleton_ResetState calls it).
void SkeletonDraw_ResetState();
// The loaders' state back to start: pending page images freed, the last file error cleared
// (Skeleton_ResetState calls it).
void SkeletonSprite_ResetState();

// The page images of a sprite record's skeleton block, handed to the atlas reader in page order.
// The arrays grow to the largest count seen and never shrink; a count of 0 makes pages read
// their images from files.
struct PendingPageTexturesList {
    int32_t count = 0;
    int32_t current = 0;
    int32_t capacity = 0;
    const uint8_t** data = nullptr;
    uint32_t* size = nullptr;
    int32_t* width = nullptr;
    int32_t* height = nullptr;
    void Reserve(int32_t wanted);
};
extern PendingPageTexturesList PendingPageTextures;
// True only while a skeletal sprite is being destroyed: page textures are freed then alone.
extern bool DisposeAtlasTexturesFlag;

class CSkeletonSprite {
public:
    CSkeletonSprite();
    ~CSkeletonSprite();
    CSkeletonSprite(const CSkeletonSprite&) = delete;
    CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

    // "<dir><name>.json": reads the atlas and the JSON beside it (pages from files).
    bool LoadFromFile(const char* path);
    bool LoadFiles(const char* name, const char* dir);
    // The texts of a skeleton block, still scrambled, and the page images that follow them.
    bool LoadFromChunkV1(const uint8_t* block, uint32_t jsonLength, uint32_t atlasLength,
                         uint32_t textureSize, uint32_t width, uint32_t height);
    // `pages` points at the first page record {width, height, size, image} after the texts;
    // `pagesEnd` is the end of the block, which no record may pass.
    bool LoadFromChunk(const uint8_t* block, uint32_t jsonLength, uint32_t atlasLength, uint32_t pageCount,
                       const uint8_t* blockEnd);
    bool IsValid() const { return m_json && m_data && m_atlas; }
    // Why the last load failed ("" when it did not).
    const char* LastError() const { return m_error.c_str(); }

    void ListAnimations(CDS_List* list) const;
    void ListSkins(CDS_List* list) const;
    void ListBones(CDS_List* list) const;
    void ListSlots(CDS_List* list) const;
    void GetSlotData(CDS_List* list) const;
    int32_t GetNumTexturePages() const;
    int32_t GetTexturePage(int32_t n) const;
    bool IsPremultiplied() const { return m_premultiplied; }
    void SetPremultiplied(bool premultiplied) { m_premultiplied = premultiplied; }

    // ---- drawing (every road poses y down; `drawn`, the instance whose own sprite is being
    // drawn, hears the animation events the pose passes) ----
    // The sprite drawing of a skeletal sprite: the drawn instance's own skeleton when it has one
    // (posed for the frame, drawn, its bounds outlined when it asks), else the default pose.
    void Draw(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
              float alpha, CInstance* drawn, CSkeletonInstance* drawnSkeleton);
    // A pose of an animation (null: the first) and skin (null: the default) at a frame, on the
    // instance's skeleton when one is given, else on a temporary one.
    void DrawPose(const char* animation, const char* skin, float frame, float x, float y, float xscale,
                  float yscale, float angle, uint32_t colour, float alpha, CSkeletonInstance* instance,
                  CInstance* drawn);
    // The same at a time in seconds, on a temporary skeleton.
    void DrawAtTime(const char* animation, const char* skin, float time, float x, float y, float xscale,
                    float yscale, float angle, uint32_t colour, float alpha, CInstance* drawn);
    // A copy of the source posed anew, showing the source's created attachments.
    void DrawInstance(const CSkeletonInstance& source, const char* animation, const char* skin, float frame,
                      float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha,
                      CInstance* drawn);
    // The bounding boxes of a pose outlined in the draw colour (`colour` is not used).
    void DrawCollision(const char* animation, float frame, float x, float y, float xscale, float yscale,
                       float angle, uint32_t colour, const CSprite* sprite, CInstance* drawn);
    // The names of the slots whose attachment (bounding box, mesh or region) holds the point,
    // topmost first, into the list (cleared first). On the instance's skeleton when one is given
    // (animation and skin switched when named), else on a temporary one; `owner` is the instance
    // whose animation-update event runs while posing (null: none).
    void FindSlotAtPoint(CSkeletonInstance* instance, const char* animation, const char* skin,
                         const SkeletonPose& pose, CInstance* owner, float px, float py, CDS_List* list);
    // Emits a posed skeleton's region and mesh attachments into the vertex batch.
    void DrawSkeleton(const skeleton::Skeleton& skeleton, uint32_t colour, float alpha);
    static void DrawBounds(const skeleton::SkeletonBounds& bounds);
    static void DrawBoundsLine(float x1, float y1, float x2, float y2);

    const skeleton::SkeletonData* Data() const { return m_data.get(); }
    skeleton::SkeletonData* Data() { return m_data.get(); }
    const skeleton::Atlas* GetAtlas() const { return m_atlas.get(); }

private:
    // Builds atlas, reader and data from plain texts; false with the reader's error kept.
    bool Build(const char* json, size_t jsonLength, const char* atlas, size_t atlasLength, const char* dir,
               bool announce);

    std::unique_ptr<skeleton::SkeletonJson> m_json;
    std::unique_ptr<skeleton::SkeletonData> m_data;
    std::unique_ptr<skeleton::Atlas> m_atlas;
    bool m_premultiplied = false;
    std::string m_error;
    std::unique_ptr<skeleton::SkeletonClipping> m_clipper;
};

// A skeleton read from "<dir><name>.json" and its atlas; null (nothing kept) when it is not
// valid. The error of the last failed load stays in SkeletonSprite_LastError.
CSkeletonSprite* SkeletonSprite_LoadFromFile(const char* path);
const char* SkeletonSprite_LastError();

// Adds each texture group's skeletal sprites' atlas pages to the group's textures, after its own,
// in the group's sprite order and page order; the game calls it once the groups are loaded.
void SkeletonSprite_AddTextureGroupPages();

// The whole file from the save area when it is there, else from the bundle area (MemAlloc'd,
// 0-terminated, freed with MemFree); null when neither has it.
char* Spine_ReadFile(const char* path, uint32_t* length);

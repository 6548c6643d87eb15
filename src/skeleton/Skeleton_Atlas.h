// The texture atlas of a skeleton, read from its atlas text: pages (one image each, with size,
// format, filters and wrap modes) and named regions on them. The text is a list of pages, each a
// name line, its "key: value" lines, then its regions, each a name line and indented
// "key: value" lines; a blank line ends a page. Once the whole text has been read, every page asks
// for its texture (Spine_CreateAtlasPageTexture) in page order; disposing the atlas
// hands each page back (Spine_DisposeAtlasPageTexture). A text that cannot be read makes no atlas
// and no texture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace skeleton {

enum class AtlasFilter : uint8_t {
    Nearest,
    Linear,
    MipMap,
    MipMapNearestNearest,
    MipMapLinearNearest,
    MipMapNearestLinear,
    MipMapLinearLinear
};
enum class AtlasWrap : uint8_t { ClampToEdge, Repeat };

struct AtlasPage {
    std::string name;
    std::string format = "RGBA8888";
    AtlasFilter minFilter = AtlasFilter::Nearest, magFilter = AtlasFilter::Nearest;
    AtlasWrap uWrap = AtlasWrap::ClampToEdge, vWrap = AtlasWrap::ClampToEdge;
    int32_t width = 0, height = 0;
    int32_t texture = -1;  // texture-table id; -1 without a texture
};

struct AtlasRegion {
    std::string name;
    AtlasPage* page = nullptr;
    int32_t x = 0, y = 0, width = 0, height = 0;  // on the page; width and height unrotated
    float u = 0, v = 0, u2 = 0, v2 = 0;           // texture coordinates of the page rectangle
    float offsetX = 0, offsetY = 0;               // whitespace trimmed at the left and bottom
    int32_t originalWidth = 0, originalHeight = 0;
    int32_t index = -1;
    bool rotate = false;  // stored turned 90 degrees clockwise on the page
    std::vector<int32_t> splits, pads;
};

class Atlas {
public:
    ~Atlas();
    Atlas(const Atlas&) = delete;
    Atlas& operator=(const Atlas&) = delete;

    // Reads the text; page images are named relative to `directory` (which ends in a separator or
    // is empty). Null with the reason in `error` when the text is not an atlas.
    static std::unique_ptr<Atlas> Create(const char* text, size_t length, const std::string& directory,
                                         std::string* error);
    // An atlas of one page and one region made in code (attachments built at run time); its page
    // texture is not the atlas's to free.
    static std::unique_ptr<Atlas> CreateSingle(std::unique_ptr<AtlasPage> page,
                                               std::unique_ptr<AtlasRegion> region);

    const AtlasRegion* FindRegion(const std::string& regionName) const;
    const std::vector<std::unique_ptr<AtlasPage>>& Pages() const { return m_pages; }
    const std::vector<std::unique_ptr<AtlasRegion>>& Regions() const { return m_regions; }

private:
    Atlas() = default;
    std::vector<std::unique_ptr<AtlasPage>> m_pages;
    std::vector<std::unique_ptr<AtlasRegion>> m_regions;
    bool m_ownsTextures = true;
};

}  // namespace skeleton

// Defined with the skeletal sprite (Skeleton_Sprite.cpp): a page's texture from its image (a
// sprite record's pending image, else its file), and its release.
void Spine_CreateAtlasPageTexture(skeleton::AtlasPage* page, const char* path);
void Spine_DisposeAtlasPageTexture(skeleton::AtlasPage* page);

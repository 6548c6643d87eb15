// The reader of skeleton JSON text (the 3.7/3.8 line of the format: dark slot colours, clipping
// attachments, no flip flags; skins as a list or as an object keyed by name; curves as an array
// of four numbers or as "curve", "c2", "c3", "c4" keys). Every reference is resolved while
// reading: a parent bone must come before its child, and slots, bones, constraints, skins,
// attachments, events and atlas regions must exist where they are named, mesh triangles must
// index existing vertices and weights existing bones. A text that breaks any of this makes no
// data; the error text names the entry or the byte where reading stopped.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "skeleton/Skeleton_Data.h"

namespace skeleton {

class Atlas;

// Makes the attachments of a skin, binding those that draw (regions and meshes) to the atlas
// region their path names.
class AtlasAttachmentLoader {
public:
    explicit AtlasAttachmentLoader(const Atlas* atlas) : m_atlas(atlas) {}
    // A new attachment of the kind; null with the reason in `error` when its region is missing.
    std::unique_ptr<Attachment> NewAttachment(AttachmentKind kind, const std::string& name,
                                              const std::string& path, std::string* error) const;

private:
    const Atlas* m_atlas;
};

class SkeletonJson {
public:
    explicit SkeletonJson(const Atlas* atlas, float scale = 1.0f) : m_loader(atlas), m_scale(scale) {}
    // The data the text describes; null on failure, with the reason in GetError.
    std::unique_ptr<SkeletonData> ReadSkeletonData(const char* text, size_t length);
    const std::string& GetError() const { return m_error; }

private:
    AtlasAttachmentLoader m_loader;
    float m_scale;
    std::string m_error;
};

}  // namespace skeleton

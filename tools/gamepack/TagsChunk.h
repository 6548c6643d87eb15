// Writer of the asset tags chunk ("TAGS") and its description block: version, the tag names
// (one string each), then one record offset per tagged asset; a record is {key (type << 24 |
// index), tag count, the tags' string offsets}. Every distinct tag text is one string, so a tag
// in a record has the same offset as its name in the list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gamepack/FormWriter.h"
#include "gamepack/Text.h"

namespace gamepack {

struct TaggedAsset {
    uint32_t key = 0;
    std::vector<std::string> tags;
};

struct TagsRecord {
    int32_t version = 1;
    std::vector<std::string> names;
    std::vector<TaggedAsset> assets;
};

void WriteTagsChunk(FormWriter& form, const TagsRecord& tags);

// The lines of one "tags" block (README); Finish writes the chunk.
class TagsBlock {
public:
    explicit TagsBlock(int32_t version) { m_tags.version = version; }
    void Line(const std::vector<Token>& tokens);
    void Finish(FormWriter& form) { WriteTagsChunk(form, m_tags); }

private:
    void AddName(const std::string& name);
    TagsRecord m_tags;
};

}  // namespace gamepack

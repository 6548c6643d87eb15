// The atlas text reader: one pass over the lines, each trimmed of surrounding blanks (and a
// carriage return). A line without a colon names a page (first line, or after a blank line) or
// a region; "key: value" lines set the fields of the page or region named last. Numbers are whole
// decimal numbers; anything else in a numeric field fails the read with its line number.
#include "skeleton/Skeleton_Atlas.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace skeleton {

namespace {

// A half-open stretch [begin, end) of the atlas text, not a copy, so it is usable only while the
// caller's text lives. Text() makes the copy that names, keys and values are kept as.
struct Line {
    const char* begin;
    const char* end;
    std::string Text() const { return std::string(begin, size_t(end - begin)); }
    bool Empty() const { return begin == end; }
};

// The newline is absent because Next already cuts there. The carriage return is listed so that
// text with CRLF line ends reads the same as text with plain ones.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// A stretch of blanks alone comes back empty, which is how a line of spaces counts as a blank
// line. Testing e > b first keeps e[-1] from reading before the stretch.
Line Trim(const char* b, const char* e) {
    while (b < e && IsBlank(*b)) ++b;
    while (e > b && IsBlank(e[-1])) --e;
    return {b, e};
}

class AtlasReader {
public:
    AtlasReader(const char* text, size_t length) : m_at(text), m_end(text + length) {}

    // The last line needs no newline, and a newline at the very end adds no extra empty line:
    // "a\n" gives one line, "a\n\n" gives two. Blank lines are counted too, so Number() is the
    // 1-based line just read.
    bool Next(Line* line) {
        if (m_at >= m_end) return false;
        const char* nl = static_cast<const char*>(std::memchr(m_at, '\n', size_t(m_end - m_at)));
        const char* stop = nl ? nl : m_end;
        *line = Trim(m_at, stop);
        m_at = nl ? nl + 1 : m_end;
        ++m_number;
        return true;
    }
    int32_t Number() const { return m_number; }

private:
    const char* m_at;
    const char* m_end;
    int32_t m_number = 0;
};

// "key: v1, v2, ..." split at the first colon and at commas, each piece trimmed.
bool SplitField(const Line& line, std::string* key, std::vector<std::string>* values) {
    // Only the first colon splits, so later colons stay in the values. A name line holding a colon
    // is therefore taken for a field.
    const char* colon = static_cast<const char*>(std::memchr(line.begin, ':', size_t(line.end - line.begin)));
    if (!colon) return false;
    *key = Trim(line.begin, colon).Text();
    values->clear();
    const char* p = colon + 1;
    // Every comma yields a further piece, empty ones included: "xy: 2, 4" gives {"2", "4"}, "2,"
    // gives {"2", ""} and a bare "xy:" gives {""}. Callers rely on the count of pieces to reject
    // malformed fields.
    for (;;) {
        const char* comma = static_cast<const char*>(std::memchr(p, ',', size_t(line.end - p)));
        const char* stop = comma ? comma : line.end;
        values->push_back(Trim(p, stop).Text());
        if (!comma) break;
        p = comma + 1;
    }
    return true;
}

bool ParseInt(const std::string& text, int32_t* out) {
    if (text.empty()) return false;
    // strtol sets errno on overflow but never clears it, so an earlier ERANGE would fail a good
    // number.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // The end check rejects trailing characters, as in "12a". The explicit range is needed where
    // long is wider than 32 bits, as strtol then accepts 3000000000 without ERANGE. On failure the
    // output is left alone.
    if (*end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
    *out = int32_t(v);
    return true;
}

bool ParseFilter(const std::string& text, AtlasFilter* out) {
    static const char* const kNames[] = {"Nearest",
                                         "Linear",
                                         "MipMap",
                                         "MipMapNearestNearest",
                                         "MipMapLinearNearest",
                                         "MipMapNearestLinear",
                                         "MipMapLinearLinear"};
    // The position in the table becomes the enum value, so the names must stay in the order of
    // AtlasFilter. The match is case-sensitive.
    for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) {
        if (text == kNames[i]) {
            *out = AtlasFilter(i);
            return true;
        }
    }
    return false;
}

}  // namespace

Atlas::~Atlas() {
    // Pages are disposed of here only once Create has handed them over to texture creation; an
    // atlas dropped by a failed read, or made by CreateSingle, leaves textures alone.
    if (!m_ownsTextures) return;
    for (auto& page : m_pages) Spine_DisposeAtlasPageTexture(page.get());
}

std::unique_ptr<Atlas> Atlas::CreateSingle(std::unique_ptr<AtlasPage> page,
                                           std::unique_ptr<AtlasRegion> region) {
    std::unique_ptr<Atlas> atlas(new Atlas);
    atlas->m_ownsTextures = false;
    // The region's raw pointer is taken before the page is moved. It stays valid afterwards
    // because moving a unique_ptr does not move the page itself.
    region->page = page.get();
    atlas->m_pages.push_back(std::move(page));
    atlas->m_regions.push_back(std::move(region));
    return atlas;
}

std::unique_ptr<Atlas> Atlas::Create(const char* text, size_t length, const std::string& directory,
                                     std::string* error) {
    std::unique_ptr<Atlas> atlas(new Atlas);
    atlas->m_ownsTextures = false;  // until the pages have their textures
    // Null text reads as empty text, which gives an atlas without pages rather than an error.
    AtlasReader reader(text ? text : "", text ? length : 0);
    AtlasPage* page = nullptr;
    AtlasRegion* region = nullptr;
    bool pageEnded = true;  // the next name line starts a page
    std::string key;
    std::vector<std::string> values;
    Line line{};
    // Writes the message and yields null for the caller to return; the half-built atlas is then
    // freed on the way out. The error string is untouched when the read succeeds.
    auto fail = [&](const std::string& why) {
        *error = "atlas line " + std::to_string(reader.Number()) + ": " + why;
        return nullptr;
    };
    // Demands exactly `count` numbers. A failure midway can leave `out` partly written, so fields
    // go through the scratch array v and are copied only after the check.
    auto ints = [&](size_t count, int32_t* out) {
        if (values.size() != count) return false;
        for (size_t i = 0; i < count; ++i) {
            if (!ParseInt(values[i], &out[i])) return false;
        }
        return true;
    };
    while (reader.Next(&line)) {
        // The region is dropped too, so a field after a blank line cannot reach the previous
        // page's region. Several blank lines in a row act as one.
        if (line.Empty()) {
            pageEnded = true;
            region = nullptr;
            continue;
        }
        if (!SplitField(line, &key, &values)) {
            if (pageEnded) {
                atlas->m_pages.push_back(std::make_unique<AtlasPage>());
                page = atlas->m_pages.back().get();
                page->name = line.Text();
                pageEnded = false;
                region = nullptr;
            } else {
                // Regions point at their page by raw pointer; the pages are held by unique_ptr, so
                // growing the page list does not move them.
                atlas->m_regions.push_back(std::make_unique<AtlasRegion>());
                region = atlas->m_regions.back().get();
                region->name = line.Text();
                region->page = page;
            }
            continue;
        }
        // This also guarantees that `page` is set for everything below, since pageEnded turns
        // false only when a page is made.
        if (pageEnded) return fail("\"" + key + "\" comes before any page name");
        int32_t v[4];
        // Until the first region name, fields belong to the page. That decides what "size" means,
        // as both pages and regions have it.
        if (!region) {
            if (key == "size") {
                if (!ints(2, v) || v[0] < 0 || v[1] < 0)
                    return fail("a page size is two whole numbers, not negative");
                page->width = v[0];
                page->height = v[1];
            } else if (key == "format") {
                page->format = values.empty() ? "" : values[0];
            } else if (key == "filter") {
                if (values.size() != 2 || !ParseFilter(values[0], &page->minFilter) ||
                    !ParseFilter(values[1], &page->magFilter))
                    return fail("unknown page filter");
            } else if (key == "repeat") {
                // A wrong number of values becomes "?", which matches no accepted word and so
                // fails below.
                const std::string r = values.size() == 1 ? values[0] : "?";
                if (r != "none" && r != "x" && r != "y" && r != "xy")
                    return fail("unknown page repeat \"" + r + "\"");
                // Each axis is judged by its own letter: "x" repeats across and clamps down, "xy"
                // repeats both, and "none" holds neither letter.
                page->uWrap = r.find('x') != std::string::npos ? AtlasWrap::Repeat : AtlasWrap::ClampToEdge;
                page->vWrap = r.find('y') != std::string::npos ? AtlasWrap::Repeat : AtlasWrap::ClampToEdge;
            }
            // Other page keys (a premultiplied-alpha mark, ...) carry nothing this layer uses.
            continue;
        }
        if (key == "rotate") {
            const std::string r = values.size() == 1 ? values[0] : "?";
            if (r == "true" || r == "90")
                region->rotate = true;
            else if (r == "false" || r == "0")
                region->rotate = false;
            else
                return fail("unknown region rotation \"" + r + "\"");
        } else if (key == "xy") {
            if (!ints(2, v) || v[0] < 0 || v[1] < 0)
                return fail("a region's xy is two whole numbers, not negative");
            region->x = v[0];
            region->y = v[1];
        } else if (key == "size") {
            if (!ints(2, v) || v[0] < 0 || v[1] < 0)
                return fail("a region's size is two whole numbers, not negative");
            region->width = v[0];
            region->height = v[1];
        } else if (key == "orig") {
            if (!ints(2, v) || v[0] < 0 || v[1] < 0)
                return fail("a region's orig is two whole numbers, not negative");
            region->originalWidth = v[0];
            region->originalHeight = v[1];
        } else if (key == "offset") {
            // Unlike position and size, an offset may be negative.
            if (!ints(2, v)) return fail("a region's offset is two whole numbers");
            region->offsetX = float(v[0]);
            region->offsetY = float(v[1]);
        } else if (key == "index") {
            if (!ints(1, v)) return fail("a region's index is a whole number");
            region->index = v[0];
        } else if (key == "split" || key == "pad") {
            if (!ints(4, v)) return fail("a region's " + key + " is four whole numbers");
            (key == "split" ? region->splits : region->pads).assign(v, v + 4);
        } else {
            // Unknown region fields fail the read, whereas unknown page fields are skipped.
            return fail("unknown region field \"" + key + "\"");
        }
    }
    for (auto& r : atlas->m_regions) {
        // An untrimmed region gives no orig line: its original size is its size.
        if (r->originalWidth == 0 && r->originalHeight == 0) {
            r->originalWidth = r->width;
            r->originalHeight = r->height;
        }
    }
    // Set only after the last possible parse failure and before the textures are made, so from
    // here the destructor disposes of them.
    atlas->m_ownsTextures = true;
    // The directory is put before the page name as it stands, with no separator added.
    for (auto& p : atlas->m_pages) Spine_CreateAtlasPageTexture(p.get(), (directory + p->name).c_str());
    // Texture coordinates use the page size as it stands once the page has its image.
    for (auto& r : atlas->m_regions) {
        // A page without a positive size leaves its regions' coordinates as they were, which
        // avoids dividing by zero.
        const float pw = r->page->width > 0 ? float(r->page->width) : 0.0f;
        const float ph = r->page->height > 0 ? float(r->page->height) : 0.0f;
        // A rotated region lies on the page with its sides swapped. With width 30, height 10 and
        // xy 20, 40 on a 100 by 100 page, u runs from 0.2 to 0.3 and v from 0.4 to 0.7.
        const int32_t w = r->rotate ? r->height : r->width, h = r->rotate ? r->width : r->height;
        if (pw > 0) {
            r->u = float(r->x) / pw;
            r->u2 = (float(r->x) + float(w)) / pw;
        }
        if (ph > 0) {
            r->v = float(r->y) / ph;
            r->v2 = (float(r->y) + float(h)) / ph;
        }
    }
    return atlas;
}

// Searches in file order, so the first of several regions sharing a name wins. The atlas keeps
// ownership of the result, which is null when no name matches exactly.
const AtlasRegion* Atlas::FindRegion(const std::string& regionName) const {
    for (const auto& r : m_regions) {
        if (r->name == regionName) return r.get();
    }
    return nullptr;
}

}  // namespace skeleton

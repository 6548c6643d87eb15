#include "ds/CSV.h"

#include <cstring>
#include <vector>

#include "ds/DsGrid.h"
#include "platform/Files.h"
#include "platform/MemoryManager.h"

namespace {

struct LineSpan {
    const char* start;
    size_t length;
};

// Splits one line into fields and hands each to `sink` (column, bytes, length), which answers
// false to stop. The quote rules: a quote opening a field starts a quoted field; inside one, a
// quote followed by a comma or the line's end closes it; every other quote is one of a pair
// whose first is dropped and whose second is kept, the pairing running across the whole line.
// `field` must hold at least `length` bytes.
template <typename Sink>
bool SplitLine(const char* line, size_t length, char* field, Sink&& sink) {
    bool quoted = false;
    bool atFieldStart = true;
    bool quotePending = false;
    int32_t column = 0;
    size_t used = 0;
    for (size_t i = 0; i < length; ++i) {
        char c = line[i];
        if (c == ',') {
            if (quoted) {
                field[used++] = c;
                atFieldStart = false;
                continue;
            }
            if (!sink(column, field, used)) return false;
            ++column;
            used = 0;
            atFieldStart = true;
            continue;
        }
        if (c == '"') {
            if (quoted && (i + 1 == length || line[i + 1] == ',')) {
                quoted = false;
            } else if (atFieldStart) {
                quoted = true;
            } else if (quotePending) {
                field[used++] = '"';
                quotePending = false;
            } else {
                quotePending = true;
            }
            atFieldStart = false;
            continue;
        }
        field[used++] = c;
        atFieldStart = false;
    }
    return sink(column, field, used);
}

}  // namespace

int32_t LoadCsvTextToGrid(const char* text, size_t length) {
    if (!text || length == 0) return -1;

    std::vector<LineSpan> lines;
    size_t longest = 0;
    for (size_t i = 0; i < length;) {
        if (text[i] == '\r' || text[i] == '\n') {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < length && text[i] != '\r' && text[i] != '\n') ++i;
        // A line is a terminated string: an embedded NUL ends its text.
        const void* nul = std::memchr(text + start, '\0', i - start);
        size_t lineLength = nul ? size_t(static_cast<const char*>(nul) - (text + start)) : i - start;
        lines.push_back({text + start, lineLength});
        if (lineLength > longest) longest = lineLength;
    }
    if (lines.empty() || lines.size() > size_t(INT32_MAX)) return -1;

    char* field = static_cast<char*>(MemAlloc(longest + 1, MEM_SITE, false));
    if (!field) return -1;

    int64_t columns = 0;
    SplitLine(lines[0].start, lines[0].length, field, [&](int32_t, const char*, size_t) {
        ++columns;
        return true;
    });
    if (columns > INT32_MAX) {
        MemFree(field);
        return -1;
    }
    const int32_t width = int32_t(columns);
    const int32_t height = int32_t(lines.size());
    int32_t handle = DsGrid_Create(width, height);
    if (handle < 0) {
        MemFree(field);
        return -1;
    }

    bool filled = true;
    for (int32_t row = 0; row < height && filled; ++row) {
        filled = SplitLine(lines[size_t(row)].start, lines[size_t(row)].length, field,
                           [&](int32_t column, const char* bytes, size_t used) {
                               if (column >= width) return true;  // beyond the first line's width
                               return DsGrid_SetString(handle, column, row, bytes, used);
                           });
    }
    MemFree(field);
    if (!filled) {
        DsGrid_Destroy(handle);
        return -1;
    }
    return handle;
}

int32_t LoadCsvToGrid(const char* path) {
    if (!path || !*path) return -1;
    uint32_t size = 0;
    char* text = SaveFileExists(path) ? ReadSaveFile(path, &size) : ReadBundleFile(path, &size);
    if (!text) return -1;
    int32_t handle = LoadCsvTextToGrid(text, size);
    MemFree(text);
    return handle;
}

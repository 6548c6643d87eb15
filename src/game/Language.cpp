/*
 * Turns the language chunk into a table of text pointers and answers lookups from it. Loading
 * selects language 0, and a later selection by name and region may move that index. The table
 * holds pointers, not copies, so the chunk's texts must outlive it; only the current name and
 * region are handed out as copies.
 */
#include "game/Language.h"

#include <cstring>
#include <vector>

#include "vm/DataReader.h"
#include "platform/MemoryManager.h"

namespace {

struct LanguageRecord {
    const char* name;
    const char* region;
    std::vector<const char*> texts;
};

struct LanguageTable {
    std::vector<const char*> entryNames;
    std::vector<LanguageRecord> languages;
    int32_t current = -1;
} s_table;

char* Copy(const char* text) {
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MemAlloc(n, MEM_SITE, false));
    std::memcpy(copy, text, n);
    return copy;
}

}  // namespace

void LANG_Load(const DataReader& chunk) {
    Language_Clear();
    const uint32_t languages = chunk.U32(4);
    const uint32_t entries = chunk.U32(8);
    // The signed view also turns away counts of 2^31 and above, which become negative.
    if (int32_t(languages) < 1 || int32_t(entries) < 1) return;
    // Every count is bounded by the chunk: the entry names and the L records of E + 2 words.
    const uint64_t recordBytes = (uint64_t(entries) + 2) * 4;
    // Three entries and two languages need 12 bytes of names and two 20-byte records after offset
    // 12, so the body ends at 64. Language 1's record starts at 12 + 12 + 20 = 44.
    if (!chunk.HasBody(12, uint64_t(entries) * 4 + recordBytes * languages))
        chunk.Fail("%u languages of %u entries do not fit in the chunk", languages, entries);
    // Filled locally and moved in at the end, so a failure midway leaves the table empty, not half
    // built.
    LanguageTable table;
    table.entryNames.resize(entries);
    for (uint32_t e = 0; e < entries; ++e) table.entryNames[e] = chunk.String(chunk.U32(12 + 4ull * e));
    table.languages.resize(languages);
    for (uint32_t l = 0; l < languages; ++l) {
        const uint64_t at = 12 + 4ull * entries + recordBytes * l;
        LanguageRecord& r = table.languages[l];
        // Name and region later go to strcmp and strlen, which cannot take null, so a missing one
        // must read as empty.
        r.name = chunk.StringOrEmpty(chunk.U32(at));
        r.region = chunk.StringOrEmpty(chunk.U32(at + 4));
        r.texts.resize(entries);
        for (uint32_t e = 0; e < entries; ++e) r.texts[e] = chunk.String(chunk.U32(at + 8 + 4ull * e));
    }
    table.current = 0;
    s_table = std::move(table);
}

void Language_Clear() { s_table = LanguageTable{}; }

// The caller owns both copies and has to free them.
void Language_GetCurrent(char** name, char** region) {
    if (!name || !region) return;
    const int32_t c = s_table.current;
    if (c < 0 || c >= int32_t(s_table.languages.size())) {
        *name = nullptr;
        *region = nullptr;
        return;
    }
    *name = Copy(s_table.languages[size_t(c)].name);
    *region = Copy(s_table.languages[size_t(c)].region);
}

void Language_Select(const char* name, const char* region) {
    if (!name || !region || s_table.languages.empty()) return;
    int32_t fallback = -1;
    for (size_t i = 0; i < s_table.languages.size(); ++i) {
        const LanguageRecord& r = s_table.languages[i];
        if (std::strcmp(r.name, name) != 0) continue;
        if (std::strcmp(r.region, region) == 0) {
            s_table.current = int32_t(i);
            return;
        }
        // For regions "US", "" and "GB" under one name, asking for "AU" first keeps 0, then the
        // empty region replaces it with 1, and "GB" no longer can.
        if (fallback < 0 || r.region[0] == 0) fallback = int32_t(i);
    }
    s_table.current = fallback >= 0 ? fallback : 0;
}

int32_t Language_Current() { return s_table.current; }
int32_t Language_Count() { return int32_t(s_table.languages.size()); }
int32_t Language_EntryCount() { return int32_t(s_table.entryNames.size()); }

const char* Language_Text(int32_t language, int32_t entry) {
    // An index of -1, as Language_Current gives for an empty table, ends here as null.
    if (language < 0 || language >= Language_Count() || entry < 0 || entry >= Language_EntryCount()) return nullptr;
    return s_table.languages[size_t(language)].texts[size_t(entry)];
}

const char* Language_EntryName(int32_t entry) {
    return entry >= 0 && entry < Language_EntryCount() ? s_table.entryNames[size_t(entry)] : nullptr;
}

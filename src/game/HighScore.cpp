/*
 * Keeps a fixed ranking of names and values in memory and carries it to and from a save file.
 * Adding an entry sets a shared changed flag, without which saving writes nothing; loading and
 * saving both clear it. The table needs its defaults before a load, because places the file does
 * not supply keep what they held.
 */
#include "game/HighScore.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/Bytes.h"
#include "platform/FileAreas.h"
#include "platform/MemoryManager.h"

namespace {

constexpr const char* kFileName = "hiscore.dat";
constexpr const char* kDefaultName = "<nobody>";
constexpr uint32_t kLongestName = 256;
constexpr uint8_t kPadding = 0xF0;

struct Entry {
    bool hasName = true;
    std::string name;
    int32_t value = 0;
};

Entry s_table[kHighscorePlaces];
bool s_changed = false;

// Bytes up to the next multiple of four: length 5 gives 3, and the outer modulo turns length 8's 4
// into 0.
uint32_t PaddingFor(uint32_t length) { return (4 - length % 4) % 4; }

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

}  // namespace

void HighscoreReset() {
    for (Entry& e : s_table) e = Entry{true, kDefaultName, 0};
}

void HighscoreClear() { HighscoreReset(); }

// Equal values stay above the newcomer: with 50, 30, 30, 0, adding 30 lands fourth. Adding 0 to
// the default table finds no place and leaves the flag alone.
void HighscoreAdd(const char* name, int32_t value) {
    int32_t place = 0;
    while (place < kHighscorePlaces && s_table[place].value >= value) ++place;
    if (place == kHighscorePlaces) return;
    for (int32_t i = kHighscorePlaces - 1; i > place; --i) s_table[i] = s_table[i - 1];
    s_table[place] = Entry{name != nullptr, name ? name : "", value};
    s_changed = true;
}

const char* HighscoreGetName(int32_t place) {
    if (place < 1 || place > kHighscorePlaces) return nullptr;
    const Entry& e = s_table[place - 1];
    return e.hasName ? e.name.c_str() : nullptr;
}

int32_t HighscoreGetValue(int32_t place) { return place >= 1 && place <= kHighscorePlaces ? s_table[place - 1].value : 0; }

bool HighscoreChanged() { return s_changed; }

void Highscore_Forget() {
    HighscoreReset();
    // Otherwise a later HighscoreSave could write the defaults over the file.
    s_changed = false;
}

void HighscoreLoadBytes(const uint8_t* bytes, size_t size) {
    s_changed = false;
    if (size < 8 || std::memcmp(bytes, "HISC", 4) != 0 || ReadU32(bytes + 4) > size) return;
    uint64_t at = 8;
    for (Entry& e : s_table) {
        if (at + 4 > size) break;
        const uint32_t length = ReadU32(bytes + at);
        if (length > kLongestName) break;
        // For an 8-byte name in the first entry, the value sits at 8 + 4 + 8 + 0 = 20 and the next
        // entry starts at 24.
        const uint64_t valueAt = at + 4 + length + PaddingFor(length);
        // A cut entry ends the reading as an overlong name does: it and the places after it keep
        // what they held.
        if (valueAt + 4 > size) break;
        e.hasName = length != 0;
        e.name.assign(reinterpret_cast<const char*>(bytes + at + 4), length);
        e.value = int32_t(ReadU32(bytes + valueAt));
        at = valueAt + 4;
    }
}

void HighscoreLoad() {
    s_changed = false;
    uint32_t size = 0;
    char* file = FileArea_ReadSaveFile(kFileName, &size);
    if (!file) return;
    HighscoreLoadBytes(reinterpret_cast<const uint8_t*>(file), size);
    MemFree(file);
}

void HighscoreSave() {
    if (!s_changed) return;
    std::vector<uint8_t> out{'H', 'I', 'S', 'C', 0, 0, 0, 0};
    for (const Entry& e : s_table) {
        const uint32_t length = e.hasName ? uint32_t(e.name.size()) : 0;
        PutU32(out, length);
        out.insert(out.end(), e.name.begin(), e.name.begin() + length);
        out.insert(out.end(), PaddingFor(length), kPadding);
        // An entry without a name keeps its value, so a read-back table is the one written.
        PutU32(out, uint32_t(e.value));
    }
    // The total is known only once the entries are written, so it now replaces the four zero bytes
    // after the tag.
    const uint32_t total = uint32_t(out.size());
    std::memcpy(out.data() + 4, &total, 4);
    WriteSaveFile(kFileName, out.data(), out.size());
    s_changed = false;
}

/*
 * Keeps two name tables, one per supported asset type, and answers the find, exists and name
 * lookups from them. An asset's index is its place in its table; slots are only appended, so an
 * index holds until AssetStandIn_Clear empties both tables. Adding picks the table by type number
 * through TableOf, while each lookup goes to its own table directly.
 */
#include "standins/Asset_StandIns.h"

#include <cstring>
#include <string>
#include <vector>

#include "sequence/Sequence.h"

namespace {

// A slot without a name is a freed asset: it exists for no lookup.
struct NamedTable {
    std::vector<std::string> names;
    std::vector<bool> used;

    bool Exists(int32_t index) const { return index >= 0 && size_t(index) < names.size() && used[size_t(index)]; }
    const char* Name(int32_t index) const { return Exists(index) ? names[size_t(index)].c_str() : "<undefined>"; }
    int32_t FindFirst(const char* name) const {
        if (!name) return -1;
        for (size_t i = 0; i < names.size(); ++i)
            if (used[i] && names[i] == name) return int32_t(i);
        return -1;
    }
    // Names may repeat: with one name at 0 and 2, FindFirst gives 0 and this gives 2.
    int32_t FindLast(const char* name) const {
        if (!name) return -1;
        for (size_t i = names.size(); i-- > 0;)
            if (used[i] && names[i] == name) return int32_t(i);
        return -1;
    }
};

NamedTable s_sequences, s_curves;

NamedTable* TableOf(int32_t assetType) {
    switch (assetType) {
        case 11: return &s_sequences;
        case 12: return &s_curves;
        default: return nullptr;
    }
}

}  // namespace

int32_t AssetStandIn_Add(int32_t assetType, const char* name) {
    NamedTable* table = TableOf(assetType);
    if (!table) return -1;
    // Both vectors must grow together, since Exists checks the index against names alone before it
    // reads used.
    table->names.emplace_back(name ? name : "");
    table->used.push_back(name != nullptr);
    return int32_t(table->names.size() - 1);
}

void AssetStandIn_Clear() {
    for (NamedTable* t : {&s_sequences, &s_curves}) *t = NamedTable{};
}




int32_t Sequence_Find(const char* name) { return s_sequences.FindFirst(name); }
bool Sequence_Exists(int32_t index) { return s_sequences.Exists(index); }
const char* Sequence_GetName(int32_t index) { return s_sequences.Name(index); }

int32_t AnimCurve_Find(const char* name) { return s_curves.FindFirst(name); }
bool AnimCurve_Exists(int32_t index) { return s_curves.Exists(index); }
const char* AnimCurve_GetName(int32_t index) { return s_curves.Name(index); }

// The asset tags of a game: the set of known tag names and, per asset, its list of tags. The data
// file's "TAGS" chunk fills both tables at load; the tag and asset builtins query and change them
// for the rest of the run. Tag names are interned: each distinct text exists once in the name
// table and every list refers to those texts, so two tags are the same tag exactly when they are
// the same pointer and the list operations never compare texts. Assets are keyed by
// (type << 24 | index & 0xFFFFFF). Main thread only.
#pragma once

#include <cstdint>

class DataReader;

struct TagList {
    int32_t count;
    int32_t capacity;
    const char** tags;  // interned texts
};

namespace TagManager {

// Replaces both tables with the chunk's. False (both tables left empty, a line on the release
// console) for a version other than 1. A record that does not fit the file throws the reader's
// DataFileError, so the load fails rather than guessing.
bool Load(const DataReader& chunk);
// Empties both tables: the state of a game whose data file has no tags.
void Reset();

// Looks the texts up in the name table and writes the interned texts found back over the front
// of the array, in order; with `add`, a text not yet known (and not empty) is copied in first.
// Returns how many were written.
int32_t LookupTags(const char** texts, int32_t count, bool add);

// True when at least one tag was appended; the asset gets an entry even when none is. A
// negative index gives false.
bool AddAssetTags(int32_t index, int32_t type, const char** texts, int32_t count);
// False without an entry; the all flag when no text is a known tag; else whether the list holds
// all (all) or any (not all) of the known tags.
bool AssetHasTags(int32_t index, int32_t type, const char** texts, int32_t count, bool all);
// The asset's entry, or null.
const TagList* GetAssetTags(int32_t index, int32_t type);
// Empties the asset's list, keeping the entry and its array; false without an entry.
bool ClearAssetTags(int32_t index, int32_t type);
// Removes each known tag the list holds, the last tag moving into its place; true when any went.
bool RemoveAssetTags(int32_t index, int32_t type, const char** texts, int32_t count);
// The names of the existing assets whose lists hold any of the tags, in the table's order, as a
// new MemAlloc'd array the caller frees (not the names); null and 0 when no text is a known tag.
const char** GetAssetsWithTags(const char** texts, int32_t count, int32_t* outCount);
// As GetAssetsWithTags, the indices (low 24 bits of the key) of the entries of the type (-1: of
// every type), whether or not the asset still exists.
int32_t* GetAssetIdsWithTags(const char** texts, int32_t typeFilter, int32_t count, int32_t* outCount);

// The name of an asset by index and type, or null when it does not exist; the builtins install the
// asset registries' lookup (GetAssetsWithTags lists nothing until then).
void SetAssetNameLookup(const char* (*assetGetName)(int32_t index, int32_t type));

}  // namespace TagManager

// The chunk walk's loader of "TAGS"; its result is TagManager::Load's, which the walk ignores.
bool TAGS_Load(const DataReader& chunk);

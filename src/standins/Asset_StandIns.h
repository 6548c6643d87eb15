// The named registries the asset lookup searches whose modules have not landed yet (sequences,
// animation curves): each is a table of names that only tests fill, so a game sees
// none of these assets until the real module loads them. The lookups themselves are declared at
// the headers their modules keep.
#pragma once

#include <cstdint>

// Appends an asset of the type (11 sequence, 12 animation curve) and returns its
// index; a null name leaves a freed slot. -1 for any other type.
int32_t AssetStandIn_Add(int32_t assetType, const char* name);
// Empties every table.
void AssetStandIn_Clear();

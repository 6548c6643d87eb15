// The texture chunk ("TXTR") and the texture-page list ("TPAG") it rebinds. Each TXTR record
// names an image blob (PNG or "RAW ") inside the chunk; the blobs go to the texture table, and
// every texture page item's texture field, which the file gives as a record index, becomes the
// texture id the table gave that record. TPAG must come before TXTR. Page items that name no
// record stay as they are. All offsets go through the checked reader.
#pragma once

#include <cstdint>

class DataReader;

// Bytes of a texture page item (eleven 16-bit fields); the texture field is the eleventh.
inline constexpr uint32_t kTexturePageItemSize = 22;
inline constexpr uint32_t kTexturePageTextureField = 20;

// Keeps the page list (count and item offsets), checking every item lies inside the file.
void TPAG_Keep(const DataReader& chunk);
void TPAG_Clear();
uint32_t TPAG_Count();
// The image offset of page item i (0 outside the list).
uint32_t TPAG_ItemOffset(uint32_t i);

// Creates a texture per record and rebinds the page items; true. Throws DataFileError.
bool TXTR_Load(const DataReader& chunk, bool newerFormat);

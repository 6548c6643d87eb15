// What the buffer modules share and nothing else needs: one encoded value in passage.
#pragma once

#include <cstdint>

#include "runtime/RValue.h"

struct BufferEncoded {
    uint8_t local[8];
    const uint8_t* bytes = local;  // `local`, or the text of a text type (valid until the next reader call)
    int32_t count = 0;
};

// Encodes a value by the table of data types; false for a type outside 1 to 13 or a text the
// reader cannot supply. `fillForm` reads types 3 to 6 as signed (the fill's rule).
bool BufferEncode(int32_t type, const RValue* value, bool fillForm, BufferEncoded* out);

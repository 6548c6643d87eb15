// "hiscore.dat" from outside: any bytes are read without a crash and without a read outside them,
// and no name read is longer than the table allows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/HighScore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact-size copy, so a read past the end is the sanitizers' to see.
    std::vector<uint8_t> bytes(data, data + size);
    HighscoreReset();
    HighscoreLoadBytes(bytes.data(), bytes.size());
    for (int32_t place = 1; place <= kHighscorePlaces; ++place) {
        const char* name = HighscoreGetName(place);
        if (name && std::strlen(name) > 256) std::abort();
    }
    return 0;
}

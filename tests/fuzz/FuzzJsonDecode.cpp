// Outside text through json_decode's and json_parse's readers: json_decode always gives a map
// (any non-empty text) whose JSON text reads back as a map when the text was UTF-8 (other bytes
// are kept as they came, and the reader refuses them); a value json_parse's reader makes prints
// as text that parses again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ds/DS_Handles.h"
#include "ds/Json_Convert.h"
#include "platform/MemoryManager.h"
#include "runtime/GC.h"
#include "runtime/Object.h"
#include "runtime/RuntimeServices.h"

namespace {

void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    RuntimeServices_SetDefaults();
    GCSetGlobalObject(NewScriptObject(4, VALUE_UNSET, OBJECT_KIND_PLAIN, false));
}

// Well-formed UTF-8 without zero bytes (overlong forms and surrogates are not looked for).
bool PlainUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t n = c == 0 ? 0 : c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += n;
    }
    return true;
}

void Destroy(int32_t map) {
    DsLockScope lock;
    DsMap_DestroyHandle(map);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpOnce();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const int32_t map = DsMapFromDecodedText(input.data(), input.size());
    if ((map < 0) != input.empty()) std::abort();
    if (map >= 0) {
        char* text = nullptr;
        DsMapToJsonText(map, &text);
        if (!text) std::abort();
        const int32_t back = DsMapFromJsonText(text);
        MemFree(text);
        if (back < 0 && PlainUtf8(input)) std::abort();  // the player's own text must read back
        if (back >= 0) Destroy(back);
        Destroy(map);
    }

    json_object* tree = JsonParseDocument(input.c_str(), input.size());
    if (!tree) return 0;
    RValue value{{0}, 0, VALUE_UNDEFINED};
    ValueFromJson(&value, tree);
    JsonRelease(tree);
    size_t length = 0;
    char* written = JsonTextOfValue(&value, &length);
    json_object* again = JsonParseDocument(written, length);
    const bool isNull = std::strcmp(written, "null") == 0;
    MemFree(written);
    if (!again && !isNull) std::abort();
    JsonRelease(again);
    RValue_Free(&value);
    return 0;
}

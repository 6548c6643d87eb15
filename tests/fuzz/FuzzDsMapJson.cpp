// JSON text into maps: an input either gives no map (-1, nothing left behind) or a map whose
// JSON text reads back into maps whose text settles.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ds/DS_Handles.h"
#include "ds/Json_Convert.h"
#include "platform/MemoryManager.h"

namespace {

std::string TextOf(int32_t map) {
    char* text = nullptr;
    DsMapToJsonText(map, &text);
    if (!text) std::abort();
    std::string s = text;
    MemFree(text);
    return s;
}

void Destroy(int32_t map) {
    DsLockScope lock;
    DsMap_DestroyHandle(map);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    int32_t slots = 0;
    const int32_t live = DsMap_CountLive(&slots);
    const int32_t map = DsMapFromJsonText(input.c_str());
    if (map < 0) {
        if (DsMap_CountLive(&slots) != live) std::abort();  // a refusal left a map behind
        return 0;
    }
    // The first text may still change once: a 64-bit integer small enough for an int node reads
    // back as a number. From then on the text stays.
    const std::string once = TextOf(map);
    const int32_t back = DsMapFromJsonText(once.c_str());
    if (back < 0) std::abort();
    const std::string twice = TextOf(back);
    const int32_t again = DsMapFromJsonText(twice.c_str());
    if (again < 0 || TextOf(again) != twice) std::abort();
    Destroy(map);
    Destroy(back);
    Destroy(again);
    return 0;
}

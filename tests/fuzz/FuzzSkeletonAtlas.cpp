// Atlas text from outside: any bytes give an atlas whose regions all lie on its pages, or a
// reader error text naming the line; never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "skeleton/Skeleton_Atlas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    std::unique_ptr<skeleton::Atlas> atlas =
        skeleton::Atlas::Create(reinterpret_cast<const char*>(data), size, "dir/", &error);
    if (!atlas) {
        if (error.empty()) std::abort();
        return 0;
    }
    for (const auto& region : atlas->Regions()) {
        if (!region->page || atlas->FindRegion(region->name) == nullptr) std::abort();
    }
    return 0;
}

// CSV text from outside: any bytes must give a grid or -1, never a crash.
#include <cstddef>
#include <cstdint>

#include "ds/CSV.h"
#include "ds/DsGrid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int32_t grid = LoadCsvTextToGrid(reinterpret_cast<const char*>(data), size);
    DsGrid_Destroy(grid);
    return 0;
}

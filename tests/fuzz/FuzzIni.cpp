// INI text from outside: any bytes parse to some entries; flushing them never fails.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/MemoryManager.h"
#include "services/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    IniFile ini;
    IniFile_Init(&ini);
    IniFile_ParseString(&ini, text.c_str());
    IniFile_ReadString(&ini, "a", "x", "");
    IniFile_WriteString(&ini, "a", "x", "\"quoted\"");
    char* flushed = IniFile_Flush(&ini);
    MemFree(flushed);
    IniFile_Free(&ini);
    return 0;
}

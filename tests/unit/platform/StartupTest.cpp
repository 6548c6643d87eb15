// The platform's globals must hold their start values before any code runs, whatever order the
// linker gives the static initialisers. These probes run from this file's own initialisers,
// before main, and record what they find.
#include <gtest/gtest.h>

#include <string>

#include "platform/Checksum.h"
#include "platform/Console.h"
#include "platform/Hash.h"
#include "platform/MemoryManager.h"
#include "platform/Random.h"
#include "support/StdCapture.h"

namespace {

struct EarlyProbe {
    uint32_t crcOfAbc = 0;
    uint32_t firstRandom = 0;
    bool mapWorked = false;
    bool blockWasLarge = false;
    void* block = nullptr;

    EarlyProbe() {
        crcOfAbc = Crc32_String("abc");  // no Crc32_InitTable has run
        firstRandom = WellRandom();
        // A constant-initialised map allocates at its first insert, even this early.
        static CHashTable<int32_t, int32_t> s_map;
        s_map.Insert(7, 49);
        int32_t* v = s_map.FindValue(7);
        mapWorked = v && *v == 49;
        block = MemAlloc(24, MEM_SITE, true);
        uint32_t g1, g2;
        std::memcpy(&g1, static_cast<uint8_t*>(block) - 20, 4);
        std::memcpy(&g2, static_cast<uint8_t*>(block) - 16, 4);
        blockWasLarge = g1 == 0xDEADC0DE && g2 == 0xBAADB00B;
        // The consoles are usable too (nothing is written: the trace console discards).
        g_TraceConsole->Output("early %d\n", 1);
    }
};

EarlyProbe g_probe;

}  // namespace

TEST(Startup, GlobalsHoldStartValuesBeforeMain) {
    EXPECT_EQ(g_probe.crcOfAbc, 0xCADBBE3Du);
    EXPECT_TRUE(g_probe.mapWorked);
    // Every block made before the pools are enabled is a large block, freed correctly later.
    EXPECT_TRUE(g_probe.blockWasLarge);
    MemoryManager_Init();
    MemFree(g_probe.block);
}

TEST(Startup, RandomSequenceAtStartEqualsSeedZero) {
    SeedRandom(0);
    EXPECT_EQ(WellRandom(), g_probe.firstRandom);
}

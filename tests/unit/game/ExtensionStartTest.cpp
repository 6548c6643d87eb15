// Extension start-up over the test library beside a game in a temporary directory: the id tables,
// calls and questions by id, what the library's initialisation export receives; and the entries of
// the interface table that the extension layer supplies itself.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "../services/FileAreasFixture.h"
#include "ds/Buffer.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Locked.h"
#include "ds/DS_Map.h"
#include "game/Extension_Start.h"
#include "gamepack/Description.h"
#include "platform/Files.h"
#include "platform/Thread.h"
#include "runtime/RValue.h"
#include "services/AsyncQueue.h"
#include "services/Extension_Class.h"
#include "services/Http.h"
#include "services/Extension_Main.h"
#include "services/ExternalCalls.h"
#include "services/KQCorvaneInterface.h"
#include "sprites/Sprite_Main.h"
#include "support/ChunkFinder.h"
#include "support/LineConsole.h"
#include "vm/Code_Convert.h"
#include "vm/DataReader.h"

namespace {

// The tests start extension functions from a real shared library, call them by id, and try the
// entries of the interface table directly. The fixture copies the library into the game directory
// and fills the table; a test that needs functions then calls LoadPackages, Extension_Prepare and
// Call, in that order, since the ids can be called only once start-up has built its tables. The
// other tests work on the filled table alone. Whitelists, consoles, packages and libraries are
// global, so tests compare counts before and after, and TearDown drops what was loaded.
int32_t CountEntries(WhitelistEntry* list) {
    int32_t n = 0;
    for (; list; list = list->next) ++n;
    return n;
}

class ExtensionStartTest : public FileAreasTest {
protected:
    void SetUp() override {
        FileAreasTest::SetUp();
        FileAreas_Install();
        // The descriptions name "extsig.dll" while the copy is called libextsig_x64.so, so the
        // tests also depend on the loader turning the one name into the other.
        std::ifstream in(TARVEX_EXTENSION_LIB, std::ios::binary);
        std::ofstream out(game + "/libextsig_x64.so", std::ios::binary);
        // Both streams close when SetUp returns, so the copy is completely written before a test
        // loads it.
        out << in.rdbuf();
        Extension_FillInterface(&table);
    }
    // The base fixture goes last, after the packages, the libraries and the installed file area
    // that were set up on top of it.
    void TearDown() override {
        Extension_FreeAll();
        DLL_FreeAll();
        FileArea_Install(nullptr);
        FileAreasTest::TearDown();
    }
    // Packs the extensions block and loads its chunk.
    void LoadPackages(const std::string& block) {
        // The bytes are kept in a member and not a local, so they are still there when
        // Extension_Prepare runs later in the test.
        image = gamepack::BuildFromDescription("extensions\n" + block + "end\nstrings\n", ".").bytes;
        LoadExtensionChunk(DataReader(image.data(), image.size(), FindChunk(image, "EXTN")));
    }
    // The two negative results tell failures apart: -999 when the call is refused, -998 when it is
    // accepted but the result is not a real. The result starts undefined, so a plain 0 means that
    // the callee side really wrote a number.
    static double Call(int32_t id, std::vector<double> reals = {}) {
        std::vector<RValue> args(reals.size());
        for (size_t i = 0; i < reals.size(); ++i) RValue_SetReal(&args[i], reals[i]);
        RValue result;
        RValue_SetUndefined(&result);
        if (!CallExtensionFunction(nullptr, nullptr, id, int32_t(args.size()), args.data(), &result)) return -999;
        return RValue_Kind(&result) == VALUE_REAL ? result.val : -998;
    }

    KQCorvaneInterface table;
    std::vector<uint8_t> image;
};

}  // namespace

TEST_F(ExtensionStartTest, TablesByIdCallsAndQuestions) {
    LoadPackages(
        "  package \"A\"\n"
        "  file \"extsig.dll\"\n"
        "  function \"sum2\" external \"sig_111\" id 3 args 2 2\n"
        "  function \"size\" external \"ext_init_size\" id 7\n"
        "  function \"request\" external \"ext_init_request_id\" id 2\n"
        "  function \"vague\" external \"sig_1\" id 1 args\n"
        "  package \"B\"\n"
        "  file \"extsig.dll\"\n"
        "  function \"sum2\" external \"sig_1\" id 5\n");
    // A count of -1 is what the model keeps for "undefined".
    Extension_GetPackage(0)->GetFile(0)->FindFunctionByName("vague")->SetArgCount(-1);
    // This has to come before Extension_Prepare, because the library's export reads the counter
    // during start-up; Call(2) below gives back the 41 it saw then.
    g_HttpRequestCount = 41;
    Extension_Prepare(&table);

    // The ids of both packages share one table. 7 is the highest, and 0, 4 and 6 are gaps with
    // dispatch kind -1 and no library.
    EXPECT_EQ(Extension_MaxId(), 7);
    for (int32_t id = 0; id <= 7; ++id) {
        const bool has = id == 1 || id == 2 || id == 3 || id == 5 || id == 7;
        EXPECT_EQ(Extension_DispatchKind(id), has ? 0 : -1) << id;
        EXPECT_EQ(Extension_LibraryIndex(id) >= 0, has) << id;
    }
    // The result fits the first argument plus twice the second, 2 + 2 * 3 = 8; swapped arguments
    // would give 7.
    EXPECT_EQ(Call(3, {2, 3}), 8);
    EXPECT_EQ(Call(3, {2}), 0);  // another argument count: nothing called
    EXPECT_EQ(Call(8), -999);    // M + 1
    EXPECT_EQ(Call(4), -999);    // an id no function has
    RValue args[2];
    RValue_SetReal(&args[0], 4);
    RValue_SetReal(&args[1], 1);
    RValue byId;
    RValue_SetUndefined(&byId);
    // The id here is 500000 plus the function's own, so this is function 3 again: 4 + 2 * 1 = 6.
    EXPECT_TRUE(CallExtensionFunctionById(nullptr, nullptr, 500003, 2, args, &byId));
    EXPECT_EQ(byId.val, 6);
    // Each kept file called the export with the table's size; it read the next request's id.
    EXPECT_EQ(Call(7), 648);
    EXPECT_EQ(Call(2), 41);

    EXPECT_EQ(ExtensionFunctionIdByName("sum2"), 3);  // the first package's
    EXPECT_EQ(ExtensionFunctionIdByName("nothing"), -1);
    EXPECT_EQ(ExtensionFunctionArgCount(3), 2);
    EXPECT_EQ(ExtensionFunctionArgCount(1), -1);
    // No function has id 6, and -100 keeps that apart from the -1 of a function whose count is
    // undefined.
    EXPECT_EQ(ExtensionFunctionArgCount(6), -100);
}

TEST_F(ExtensionStartTest, TheMakersOwnPackageIsDroppedButNotItsNameInOtherCase) {
    LoadPackages(
        "  package \"OndrelGames\"\n"
        "  file \"dropped.dll\"\n"
        "  function \"f\" id 1\n"
        "  package \"ondrelgames\"\n"
        "  file \"extsig.dll\"\n"
        "  function \"calls\" external \"ext_init_calls\" id 2\n");
    // The console is captured before start-up, so a message naming the dropped package's file
    // would be found in its text.
    LineConsole release(&g_ReleaseConsole);
    const int32_t defined = DLL_Count();
    Extension_Prepare(&table);
    EXPECT_EQ(Extension_GetPackage(0), nullptr);
    ASSERT_NE(Extension_GetPackage(1), nullptr);
    EXPECT_EQ(release.text.find("dropped"), std::string::npos) << release.text;
    EXPECT_EQ(Extension_DispatchKind(1), -1);
    EXPECT_GT(DLL_Count(), defined);
    // Both failure values of Call are negative, so a result of at least 1 also proves that the
    // function was found and answered with a number.
    EXPECT_GE(Call(2), 1);
}

TEST_F(ExtensionStartTest, EntriesOfTheTable) {
    EXPECT_EQ(table.unused31, nullptr);
    // Downloads into sprites go through the sprites' own callbacks.
    EXPECT_EQ(table.SpriteLoadProcess, &Sprite_AsyncLoadProcess);
    EXPECT_EQ(table.SpriteLoadCleanup, &Sprite_AsyncLoadCleanup);
    EXPECT_NE(table.PrepareSpriteLoad, nullptr);
    EXPECT_NE(table.HttpRequest, nullptr);
    EXPECT_EQ(table.extensionData, &g_ExtensionData);
    // Only the addresses are compared, as void pointers, to show that the library and the game
    // count requests in the same variable.
    EXPECT_EQ(static_cast<void*>(table.nextRequestId), static_cast<void*>(&g_HttpRequestCount));
    EXPECT_EQ(table.HttpGet, &HttpGet);
    EXPECT_EQ(table.HttpPost, &HttpPost);
    EXPECT_EQ(table.HttpRequest, &HttpRequest);

    // Base64 needs room for the text and its terminator.
    char out[16] = {};
    const uint8_t three[3] = {1, 2, 3};
    // Three bytes encode to four characters, five with the terminator, yet 7 is refused and 8
    // accepted. Callers have to leave more room than the text itself takes.
    EXPECT_FALSE(table.Base64Encode(three, 3, out, 7));
    EXPECT_EQ(out[0], 0);
    EXPECT_TRUE(table.Base64Encode(three, 3, out, 8));
    EXPECT_STREQ(out, "AQID");

    // Buffers: an empty one gives no block; a handle of none gives false.
    const int32_t buffer = CreateBuffer(16, kBufferKindGrow, 1);
    // The block and the size start at values the call must overwrite, so the null and the 0 below
    // cannot be leftovers.
    void* block = reinterpret_cast<void*>(1);
    int32_t size = 5;
    EXPECT_TRUE(table.BufferGetContent(buffer, &block, &size));
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_FALSE(table.BufferGetContent(buffer + 100, &block, &size));
    const uint8_t bytes[4] = {9, 8, 7, 6};
    EXPECT_GE(table.BufferWriteContent(buffer, 0, bytes, 4, true, false), 0);
    DeleteBuffer(buffer);

    // Whitelists grow only by what they do not cover yet.
    const int32_t saves = CountEntries(g_SaveWhitelist);
    EXPECT_TRUE(table.WhitelistSaveFile((root + "/outside/a.txt").c_str()));
    EXPECT_TRUE(table.WhitelistSaveFile((root + "/outside/a.txt").c_str()));
    EXPECT_EQ(CountEntries(g_SaveWhitelist), saves + 1);
    const int32_t bundles = CountEntries(g_BundleWhitelist);
    EXPECT_TRUE(table.WhitelistBundleDirectory((root + "/elsewhere").c_str()));
    // The file lies in the directory allowed just before, so the call succeeds without adding an
    // entry: two calls, one more in the list.
    EXPECT_TRUE(table.WhitelistBundleFile((root + "/elsewhere/b.txt").c_str()));
    EXPECT_EQ(CountEntries(g_BundleWhitelist), bundles + 1);

    // An existing key keeps its value.
    const int32_t map = DsMap_Create();
    EXPECT_TRUE(table.DsMapAddInt64(map, "k", 5));
    EXPECT_FALSE(table.DsMapAddInt64(map, "k", 6));
    RValue key;
    InitStringValue(&key, "k");
    EXPECT_EQ(RValueToInt64(&DsMap_Get(map)->Find(&key)->value), 5);
    RValue_Free(&key);
    table.DsMapDestroy(map);

    // Paths that do not fit the caller's room are a failure, not a cut text.
    char small[8];
    // "file.txt" needs nine bytes with its terminator, so eight are too few even before the save
    // directory is put in front.
    EXPECT_FALSE(table.ResolveSavePath(small, sizeof small, "file.txt"));
    char full[1024];
    EXPECT_TRUE(table.ResolveSavePath(full, sizeof full, "file.txt"));
    EXPECT_EQ(std::string(full), saveRoot + "file.txt");
}

TEST_F(ExtensionStartTest, ValuesAndStructsReleaseWhatTheyReplace) {
    RValue value;
    InitStringValue(&value, "old");
    RefString* old = value.pRefString;
    // The extra reference keeps the string alive after the value lets go of it, so its count can
    // still be read: 2 before SetRealArray, 1 after.
    RefString_AddRef(old);
    const double numbers[3] = {1, 2, 3};
    table.SetRealArray(&value, 3, numbers);
    EXPECT_EQ(old->RefCount(), 1);
    EXPECT_EQ(table.ValueKind(&value), VALUE_ARRAY);
    table.CreateStruct(&value);  // the array goes too
    EXPECT_EQ(table.ValueKind(&value), VALUE_OBJECT);
    table.StructAddString(&value, "name", "x");
    table.FreeValue(&value);
    EXPECT_EQ(value.kind, uint32_t(VALUE_UNDEFINED));
    // This gives up the test's own reference, the last one left.
    RefString_Release(old);
}

TEST_F(ExtensionStartTest, OutputIsCutOnACharacterBoundary) {
    std::string text;
    for (int i = 0; i < 600; ++i) text += "\xC3\xA9";  // 1200 bytes of two-byte characters
    LineConsole debug(&g_DebugConsole);
    table.WriteOutput("%s", text.c_str());
    ASSERT_EQ(debug.lines.size(), 1u);
    // The limit is 1023 bytes, an odd number, so a cut there would split a two-byte character; the
    // text ends one byte earlier. The single-byte text below uses all 1023.
    EXPECT_EQ(debug.lines[0].size(), 1022u);
    table.WriteOutput("%s", std::string(2000, 'a').c_str());
    EXPECT_EQ(debug.lines[1].size(), 1023u);
    LineConsole release(&g_ReleaseConsole);
    table.WriteDebugMessage("%s!", text.c_str());
    // The debug message is not cut: all 1200 bytes arrive, and the "!" after them.
    EXPECT_EQ(release.text, text + "!");
}

TEST_F(ExtensionStartTest, ABufferCallFromAnotherThreadWaitsForTheFrameToEnd) {
    const int32_t buffer = CreateBuffer(4, kBufferKindGrow, 1);
    std::atomic<bool> returned{false};
    // Holding the lock on this thread stands for a frame in progress; the library thread must then
    // wait inside BufferGetContent.
    Buffer_FrameLock().Lock();  // the frame
    std::thread library([&] {
        void* block = nullptr;
        int32_t size = 0;
        table.BufferGetContent(buffer, &block, &size);
        // The block belongs to the caller, who returns it through the table's own Free.
        table.Free(block);
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned.load());
    // The unlock must come before the join, or this thread would wait for one that is itself
    // waiting for the lock.
    Buffer_FrameLock().Unlock();
    library.join();
    EXPECT_TRUE(returned.load());
    DeleteBuffer(buffer);
}

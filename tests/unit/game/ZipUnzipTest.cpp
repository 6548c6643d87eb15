// zip_unzip: archives written here byte by byte (stored entries), extracted into the save area.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "../services/FileAreasFixture.h"
#include "game/Run_Requests.h"
#include "game/ZipLibrary.h"
#include "platform/Checksum.h"

namespace {

// Writes zip archives in memory, extracts them with Command_ZipUnzip and checks its answer, the
// lines it prints and the files it leaves. Archive turns Entry values into bytes, which a test
// stores below saveRoot with Put before running the command under a StdCapture. Contents then
// reads the results back, giving "<missing>" for a file that isn't there. The answer counts the
// archive's entries, including folders and skipped ones, so the tests look at the files as well.
struct Entry {
    std::string name;
    std::string data;
    uint64_t claimedSize = 0;  // when set, the size both headers claim (a zip64 field), not the data's
    bool deflated = false;     // stored compressed (raw deflate), as archivers write big entries
};

std::string RawDeflate(const std::string& data) {
    z_stream z{};
    // The negative window size asks zlib for a bare deflate stream, without the zlib header and
    // trailer, which is the form zip entries hold.
    deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH can complete;
    // the string is cut to the real length afterwards.
    std::string out(deflateBound(&z, uLong(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Writes the low byte first, as zip requires whatever the host's byte order, and drops bits above
// 16.
void U16(std::string& out, uint32_t v) {
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}
void U32(std::string& out, uint32_t v) {
    // Low half first: 0x04034b50 becomes the bytes 50 4b 03 04.
    U16(out, v & 0xFFFF);
    U16(out, v >> 16);
}

// A zip archive of stored entries with a central directory.
std::string Archive(const std::vector<Entry>& entries) {
    // The local entries and the central directory grow side by side, and the directory is appended
    // once all entries are placed.
    std::string out, central;
    for (const Entry& e : entries) {
        // The checksum starts from all ones and is inverted at the end, as zip defines it. It
        // covers the uncompressed data, even for a deflated entry.
        const uint32_t crc = Crc32_Update(0xFFFFFFFFu, e.data.data(), e.data.size()) ^ 0xFFFFFFFFu;
        // Taken before the local header is appended, because the directory must point at that
        // header's first byte.
        const uint32_t offset = uint32_t(out.size());
        const std::string stored = e.deflated ? RawDeflate(e.data) : e.data;
        const uint32_t method = e.deflated ? 8 : 0;
        U32(out, 0x04034b50);
        U16(out, 20);
        U16(out, 0);
        U16(out, method);
        U32(out, 0);
        // The zip64 field: the claimed uncompressed size (its 32-bit field then says 0xFFFFFFFF).
        std::string extra;
        if (e.claimedSize) {
            // Field id 1, then a length of 8, then the 64-bit size with its low word first. A
            // claim of 1 << 62 is written as the words 0 and 0x40000000.
            U16(extra, 1);
            U16(extra, 8);
            U32(extra, uint32_t(e.claimedSize));
            U32(extra, uint32_t(e.claimedSize >> 32));
        }
        const uint32_t size = e.claimedSize ? 0xFFFFFFFFu : uint32_t(e.data.size());
        U32(out, crc);
        // The stored size is always the true one; only the uncompressed size can be made to lie.
        U32(out, uint32_t(stored.size()));
        U32(out, size);
        U16(out, uint32_t(e.name.size()));
        U16(out, uint32_t(extra.size()));
        out += e.name + extra + stored;
        U32(central, 0x02014b50);
        U16(central, 20);
        U16(central, 20);
        U16(central, 0);
        U16(central, method);
        U32(central, 0);
        U32(central, crc);
        U32(central, uint32_t(stored.size()));
        U32(central, size);
        U16(central, uint32_t(e.name.size()));
        U16(central, uint32_t(extra.size()));
        // No entry comment; the two zero words after it cover the disk number and the file
        // attributes.
        U16(central, 0);
        U32(central, 0);
        U32(central, 0);
        U32(central, offset);
        central += e.name + extra;
    }
    const uint32_t at = uint32_t(out.size());
    out += central;
    U32(out, 0x06054b50);
    // Two 16-bit disk numbers, both 0 for an archive in one piece. The entry count follows twice,
    // for this disk and in total.
    U32(out, 0);
    U16(out, uint32_t(entries.size()));
    U16(out, uint32_t(entries.size()));
    U32(out, uint32_t(central.size()));
    U32(out, at);
    U16(out, 0);
    return out;
}

class ZipUnzipTest : public FileAreasTest {
protected:
    void SetUp() override {
        FileAreasTest::SetUp();
        // The base fixture has to run first, since it sets saveRoot. The result is ignored, so an
        // existing folder is fine.
        mkdir(saveRoot.c_str(), 0777);
    }
};

// Whether this process maps a file whose name holds `part`.
bool Mapped(const char* part) {
    // Linux lists a process's mappings here, one per line, with the file's path at the end.
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

}  // namespace

// libzip is not linked: the first extraction opens it, and later ones use the same table.
TEST_F(ZipUnzipTest, TheFirstExtractionOpensLibzip) {
    // An earlier test in the same process may already have opened the library, in which case the
    // absence check would fail for no reason.
    if (!Zip_Loaded()) {
        EXPECT_FALSE(Mapped("libzip.so")) << "mapped before any extraction";
    }
    Put(saveRoot + "one.zip", Archive({{"a.txt", "alpha"}}));
    StdCapture out;
    EXPECT_EQ(Command_ZipUnzip("one.zip", "out", 0, 0, nullptr), 1);
    out.Stop();
    EXPECT_TRUE(Zip_Loaded());
    EXPECT_TRUE(Mapped("libzip.so"));
    const ZipFunctions* first = Zip_Load();
    ASSERT_NE(first, nullptr);
    // The same pointer again shows that the table is kept, not built anew.
    EXPECT_EQ(Zip_Load(), first);
    EXPECT_EQ(Contents(saveRoot + "out/a.txt"), "alpha");
}

TEST_F(ZipUnzipTest, FolderEntryAndTwoFilesAnswerThreeAndWriteBothFiles) {
    // The folder entry writes no file but counts in the answer and takes a name slot.
    Put(saveRoot + "pack.zip", Archive({{"dir/", ""}, {"a.txt", "alpha"}, {"dir/b.txt", "bravo"}}));
    char names[3][32] = {};
    StdCapture out;
    // Two slots of 32 bytes are offered although three exist, so the zeroed third one shows
    // whether the command writes past the count.
    EXPECT_EQ(Command_ZipUnzip("pack.zip", "out", 2, 32, &names[0][0]), 3);
    out.Stop();
    EXPECT_EQ(Contents(saveRoot + "out/a.txt"), "alpha");
    EXPECT_EQ(Contents(saveRoot + "out/dir/b.txt"), "bravo");
    // Only the first `count` slots are written.
    EXPECT_STREQ(names[0], "out/dir/");
    EXPECT_STREQ(names[1], "out/a.txt");
    EXPECT_STREQ(names[2], "");
}

TEST_F(ZipUnzipTest, NameSlotsAreCutToTheStride) {
    Put(saveRoot + "pack.zip", Archive({{"a_long_name.txt", "x"}}));
    // Filled with a visible character, so a terminator in the slot must come from the command.
    // Eight bytes hold seven characters of "out/a_long_name.txt" and the terminator.
    char names[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
    StdCapture out;
    EXPECT_EQ(Command_ZipUnzip("pack.zip", "out", 1, 8, names), 1);
    out.Stop();
    EXPECT_STREQ(names, "out/a_l");
}

TEST_F(ZipUnzipTest, EntriesLeavingTheFolderAreSkippedWithADebugLine) {
    // The third name starts inside the folder but climbs out: out/sub/../../up.txt is up.txt in
    // the save root. Looking only at how a name begins would miss it.
    Put(saveRoot + "pack.zip",
        Archive(
            {{"../escaped.txt", "no"}, {"/abs.txt", "no"}, {"sub/../../up.txt", "no"}, {"ok.txt", "yes"}}));
    StdCapture out;
    // Four entries are answered although only ok.txt is written.
    EXPECT_EQ(Command_ZipUnzip("pack.zip", "out", 0, 0, nullptr), 4);
    const std::string text = out.Stop();
    EXPECT_NE(text.find("UNZIP: Skipping entry outside the destination folder: ../escaped.txt"),
              std::string::npos);
    EXPECT_NE(text.find("UNZIP: Skipping entry outside the destination folder: /abs.txt"), std::string::npos);
    EXPECT_NE(text.find("UNZIP: Skipping entry outside the destination folder: sub/../../up.txt"),
              std::string::npos);
    EXPECT_EQ(Contents(saveRoot + "escaped.txt"), "<missing>");
    EXPECT_EQ(Contents(saveRoot + "up.txt"), "<missing>");
    EXPECT_EQ(Contents(saveRoot + "out/ok.txt"), "yes");
}

// If entries were looked up by name without regard to case, both files would get the same text.
TEST_F(ZipUnzipTest, NamesDifferingOnlyInCaseAreTwoEntries) {
    Put(saveRoot + "pack.zip", Archive({{"A.txt", "upper"}, {"a.txt", "lower"}}));
    StdCapture out;
    EXPECT_EQ(Command_ZipUnzip("pack.zip", "out", 0, 0, nullptr), 2);
    out.Stop();
    EXPECT_EQ(Contents(saveRoot + "out/A.txt"), "upper");
    EXPECT_EQ(Contents(saveRoot + "out/a.txt"), "lower");
}

// An entry may claim any size: one the heap cannot give is skipped with the failure line, and the
// entries after it are still written.
TEST_F(ZipUnzipTest, AnEntryClaimingMoreThanTheHeapGivesIsSkipped) {
    // The entry really holds four bytes; only its headers claim 1 << 62, so memory reserved from
    // the claim can't be had.
    Put(saveRoot + "pack.zip", Archive({{"huge.bin", "tiny", uint64_t(1) << 62}, {"ok.txt", "yes"}}));
    StdCapture out;
    EXPECT_EQ(Command_ZipUnzip("pack.zip", "out", 0, 0, nullptr), 2);
    const std::string text = out.Stop();
    EXPECT_NE(text.find("UNZIP: Failed to write compressed file entry :o"), std::string::npos) << text;
    EXPECT_EQ(Contents(saveRoot + "out/huge.bin"), "<missing>");
    EXPECT_EQ(Contents(saveRoot + "out/ok.txt"), "yes");
}

// An entry is written as it is read, never held whole: 128 MB of zeros (a 128 KB archive) extract
// in a child whose address space has only 48 MB to spare.
TEST_F(ZipUnzipTest, ABigEntryIsWrittenAsItIsReadInLittleMemory) {
#if defined(TARVEX_SANITIZE) || defined(TARVEX_TSAN)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#else
    constexpr size_t kBig = size_t(128) << 20;
    Put(saveRoot + "pack.zip", Archive({{"big.bin", std::string(kBig, '\0'), 0, true}, {"ok.txt", "yes"}}));
    // Runs in the child that EXPECT_EXIT starts and ends in std::exit, so the lowered limit never
    // reaches the test process.
    auto run = [&] {
        uint64_t spare = uint64_t(48) << 20, used = 0;
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmSize:", 0) == 0) used = std::strtoull(line.c_str() + 7, nullptr, 10) << 10;
        // The limit is set relative to what the child already uses. The 48 MB left are too few for
        // a 128 MB buffer, so holding the whole entry would fail.
        const rlimit limit{rlim_t(used + spare), rlim_t(used + spare)};
        setrlimit(RLIMIT_AS, &limit);
        const int32_t entries = Command_ZipUnzip("pack.zip", "out", 0, 0, nullptr);
        // Opened at its end, so tellg gives the file size without reading 128 MB back.
        std::ifstream big(saveRoot + "out/big.bin", std::ios::binary | std::ios::ate);
        std::exit(entries == 2 && big && size_t(big.tellg()) == kBig &&
                          Contents(saveRoot + "out/ok.txt") == "yes"
                      ? 0
                      : 1);
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
    // The child's files stay on disk after it exits, so the big one is removed here.
    std::remove((saveRoot + "out/big.bin").c_str());
#endif
}

// An entry whose data ends before the size it claims, or runs past it, leaves no file.
TEST_F(ZipUnzipTest, AnEntryShorterOrLongerThanItsClaimLeavesNoFile) {
    // "four" has 4 bytes: a claim of 5 runs out of data one byte early, and a claim of 3 leaves
    // one byte over.
    for (uint64_t claim : {uint64_t(5), uint64_t(3)}) {
        Put(saveRoot + "pack.zip", Archive({{"odd.bin", "four", claim}, {"ok.txt", "yes"}}));
        StdCapture out;
        EXPECT_EQ(Command_ZipUnzip("pack.zip", "out", 0, 0, nullptr), 2);
        // Both mismatches print the same failure line, and the entry after them is still
        // extracted.
        const std::string text = out.Stop();
        EXPECT_NE(text.find("UNZIP: Failed to write compressed file entry :o"), std::string::npos) << claim;
        EXPECT_EQ(Contents(saveRoot + "out/odd.bin"), "<missing>") << claim;
        EXPECT_EQ(Contents(saveRoot + "out/ok.txt"), "yes");
    }
}

TEST_F(ZipUnzipTest, MissingOrDamagedArchiveAnswersZero) {
    Put(saveRoot + "junk.zip", "not an archive at all");
    // An archive outside both areas is not opened by its name either.
    const std::string outside = root + "/outside/pack.zip";
    // This archive is well formed and does exist, so only its location can be the reason for the
    // refusal.
    Put(outside, Archive({{"a.txt", "alpha"}}));
    for (const char* name : {"nothing.zip", "junk.zip", outside.c_str()}) {
        StdCapture out;
        EXPECT_EQ(Command_ZipUnzip(name, "out", 0, 0, nullptr), 0);
        EXPECT_NE(out.Stop().find(std::string("Unable to open ") + name + " for decompression"),
                  std::string::npos);
    }
}

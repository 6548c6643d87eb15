// The high-score table and its file "hiscore.dat" in the save area: the order of additions, the
// byte layout written at shutdown, and files that are refused or cut short (outside input: the
// reads never leave the file).
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/HighScore.h"
#include "platform/FileAreas.h"
#include "support/StdCapture.h"

namespace {

// Drives the score table through its public calls, with the save area moved into a temporary
// directory. SetUp points the environment there before resetting the file areas, then resets the
// table and loads, so each test starts with default places and a clear changed flag. Table joins
// all places into one string that is compared whole, and WriteFile puts hand-made bytes where
// HighscoreLoad reads them.
class HighScores : public ::testing::Test {
protected:
    void SetUp() override {
        char real[PATH_MAX];
        ASSERT_NE(realpath(dir.Path().c_str(), real), nullptr);
        setenv("XDG_DATA_HOME", real, 1);
        FileAreas_Reset();
        FileAreas_SetGameFile((std::string(real) + "/data.win").c_str());
        FileAreas_SetProjectName("ScoreProj");
        {
            StdCapture quiet;
            file = std::string(FileAreas_SaveRoot()) + "/hiscore.dat";
        }
        HighscoreReset();
        HighscoreLoad();  // clears the changed flag
    }
    void TearDown() override {
        HighscoreReset();
        FileAreas_Reset();
        unsetenv("XDG_DATA_HOME");
    }

    void WriteFile(const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(WriteSaveFile("hiscore.dat", bytes.data(), bytes.size()));
    }
    static std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
    static void U32(std::vector<uint8_t>& out, uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    }
    static std::string Table() {
        std::string text;
        for (int32_t place = 1; place <= kHighscorePlaces; ++place) {
            const char* name = HighscoreGetName(place);
            // A place can hold a null name, and a std::string must not be built from a null
            // pointer.
            text += std::string(name ? name : "(none)") + "=" + std::to_string(HighscoreGetValue(place)) + " ";
        }
        return text;
    }

    TempDir dir;
    std::string file;
};

const std::string kReset =
    "<nobody>=0 <nobody>=0 <nobody>=0 <nobody>=0 <nobody>=0 <nobody>=0 <nobody>=0 <nobody>=0 <nobody>=0 <nobody>=0 ";

TEST_F(HighScores, AdditionsKeepTheTableInDescendingOrder) {
    EXPECT_EQ(Table(), kReset);
    HighscoreAdd("A", 0);  // no place holds less than 0
    EXPECT_EQ(Table(), kReset);
    EXPECT_FALSE(HighscoreChanged());
    HighscoreAdd("A", 5);
    HighscoreAdd("B", 9);
    HighscoreAdd("C", 3);
    HighscoreAdd("D", 3);  // equal to place 3: goes below it
    EXPECT_EQ(Table(), "B=9 A=5 C=3 D=3 <nobody>=0 <nobody>=0 <nobody>=0 <nobody>=0 <nobody>=0 <nobody>=0 ");
    EXPECT_TRUE(HighscoreChanged());
    // Ten additions, each above everything in the table, push out all earlier entries and leave 19
    // down to 10.
    for (int32_t v = 10; v < 20; ++v) HighscoreAdd("X", v);  // place 10 drops out each time
    EXPECT_EQ(HighscoreGetValue(1), 19);
    EXPECT_EQ(HighscoreGetValue(10), 10);
    // Places count from 1 to 10; outside them the name is null and the value 0.
    EXPECT_EQ(HighscoreGetName(0), nullptr);
    EXPECT_EQ(HighscoreGetValue(11), 0);
}

TEST_F(HighScores, TheFileReadsBackByteForByte) {
    HighscoreAdd("Alice", 7);  // 5 characters: three padding bytes
    HighscoreAdd("Bobo", 9);   // 4 characters: none
    HighscoreAdd(nullptr, 4);  // no name: its value is kept all the same
    HighscoreSave();
    EXPECT_FALSE(HighscoreChanged());
    const std::string written = ReadWholeFile(file);
    ASSERT_GE(written.size(), 8u);
    std::vector<uint8_t> expected = Bytes("HISC");
    // Room for the total length, which is filled in at offset 4 once all entries are there.
    U32(expected, 0);
    U32(expected, 4);
    for (uint8_t c : Bytes("Bobo")) expected.push_back(c);
    U32(expected, 9);
    U32(expected, 5);
    for (uint8_t c : Bytes("Alice")) expected.push_back(c);
    for (int i = 0; i < 3; ++i) expected.push_back(0xF0);
    U32(expected, 7);
    U32(expected, 0);
    U32(expected, 4);
    // Three scores leave seven default places, which are written too. "<nobody>" has 8 characters
    // and so needs no padding.
    for (int i = 0; i < 7; ++i) {
        U32(expected, 8);
        for (uint8_t c : Bytes("<nobody>")) expected.push_back(c);
        U32(expected, 0);
    }
    const uint32_t total = uint32_t(expected.size());
    std::memcpy(expected.data() + 4, &total, 4);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected);

    const std::string before = Table();
    HighscoreReset();
    HighscoreLoad();
    EXPECT_EQ(Table(), before);
    // The entry without a name comes back as a null name, not as an empty string.
    EXPECT_EQ(Table().substr(0, 23), "Bobo=9 Alice=7 (none)=4");
}

TEST_F(HighScores, NothingIsWrittenAfterAClearAlone) {
    HighscoreClear();
    // Saving writes only when the changed flag is set, and clearing the table does not set it.
    HighscoreSave();
    EXPECT_TRUE(ReadWholeFile(file).empty());
    HighscoreAdd("A", 1);
    HighscoreLoad();  // a read clears the changed flag as well
    HighscoreSave();
    EXPECT_TRUE(ReadWholeFile(file).empty());
}

// Files the table refuses or reads only in part; the places read keep their entries.
TEST_F(HighScores, RefusedAndCutFilesLeaveTheRestAsItWas) {
    auto entry = [](std::vector<uint8_t>& out, const std::string& name, uint32_t value) {
        U32(out, uint32_t(name.size()));
        for (char c : name) out.push_back(uint8_t(c));
        // Padding to a multiple of 4: three characters give 1 byte. The outer remainder turns the
        // 4 of a name that already fits into 0.
        out.insert(out.end(), (4 - name.size() % 4) % 4, 0xF0);
        U32(out, value);
    };
    auto build = [&](const char* magic, int64_t lengthDelta, auto&& entries) {
        std::vector<uint8_t> out = Bytes(magic);
        U32(out, 0);
        entries(out);
        // A delta of 1 stores a length one byte above the real size.
        const uint32_t length = uint32_t(int64_t(out.size()) + lengthDelta);
        std::memcpy(out.data() + 4, &length, 4);
        return out;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::string table;
    };
    // The two entries before the bad one are kept and the other places stay as the reset left
    // them.
    const std::string twoRead = "Zed=50 Amy=40 <nobody>=0 <nobody>=0 <nobody>=0 <nobody>=0 <nobody>=0 <nobody>=0 <nobody>=0 <nobody>=0 ";
    const Case cases[] = {
        {"not HISC", build("HISX", 0, [&](auto& o) { entry(o, "Zed", 50); }), kReset},
        {"stored length above the size", build("HISC", 1, [&](auto& o) { entry(o, "Zed", 50); }), kReset},
        {"shorter than a header", Bytes("HIS"), kReset},
        {"name above 256 bytes", build("HISC", 0, [&](auto& o) {
             entry(o, "Zed", 50);
             entry(o, "Amy", 40);
             // One byte above the longest name that is accepted.
             entry(o, std::string(257, 'x'), 30);
         }),
         twoRead},
        {"value cut off", build("HISC", 0, [&](auto& o) {
             entry(o, "Zed", 50);
             entry(o, "Amy", 40);
             // The entry is whole up to its value, of which only one byte of four is there, so Cat
             // must not appear at all.
             U32(o, 3);
             for (char c : std::string("Cat")) o.push_back(uint8_t(c));
             o.push_back(0xF0);
             o.push_back(1);
         }),
         twoRead},
        {"name runs past the end", build("HISC", 0, [&](auto& o) {
             entry(o, "Zed", 50);
             entry(o, "Amy", 40);
             // 200 is within the name limit, so it is the end of the file that has to stop this
             // read.
             U32(o, 200);
             o.push_back('C');
         }),
         twoRead},
    };
    for (const Case& c : cases) {
        HighscoreReset();
        WriteFile(c.bytes);
        // Makes a change first, so that the flag check below does not pass merely because nothing
        // had been added. It holds for refused files too.
        HighscoreAdd("A", 1);
        HighscoreReset();
        HighscoreLoad();
        EXPECT_EQ(Table(), c.table) << c.what;
        EXPECT_FALSE(HighscoreChanged()) << c.what;
    }
}

}  // namespace

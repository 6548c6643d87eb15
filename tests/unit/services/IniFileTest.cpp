/*
 * Drives the INI reader and writer through an IniFile, a linked list of sections that each hold a
 * linked list of keys. Text is parsed into the lists, entries are read and changed by section and
 * key name, and a flush turns them back into text and, if a path is set and something changed,
 * into a file in the save area. New entries go to the front, so lookups meet the newest first and
 * flushed text comes out in reverse order. IniFile_Init comes before the first use; after
 * IniFile_Free the object can be filled again.
 */
#include "services/IniFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "FileAreasFixture.h"
#include "platform/MemoryManager.h"

namespace {

class IniFileTest : public FileAreasTest {
protected:
    void SetUp() override {
        FileAreasTest::SetUp();
        IniFile_Init(&ini);
    }
    void TearDown() override {
        // Several tests have already freed the object, so freeing an empty one must do no harm.
        IniFile_Free(&ini);
        FileAreasTest::TearDown();
    }
    // The caller owns the returned text, so it is copied and then released with MemFree. The
    // length leaves out the terminator. If the flush never set it, the starting -1 would become a
    // huge size and the string constructor would throw.
    std::string Flush() {
        int32_t length = -1;
        char* text = IniFile_Flush(&ini, &length);
        std::string out(text, size_t(length));
        EXPECT_EQ(text[length], '\0');
        MemFree(text);
        return out;
    }
    IniFile ini;
};

// One lookup in one parsed text; several rows repeat a text to ask for another of its keys.
struct ReadCase {
    const char* text;
    const char* section;
    const char* key;
    const char* expected;  // null: the key is not found
};

// Unquoted values are trimmed and end at ';' or '#', while quotes keep both and run to the closing
// quote or the line's end. A key whose value is blank or only a comment is not stored, but "k=" at
// the very end of the text gives an empty value. Names are case-sensitive, and keys before the
// first section are dropped. The newest entry wins: a second [a] hides the first completely, so x
// is not found there although y is.
const ReadCase kReadCases[] = {
    {"[a]\nx=1\nx=2\n", "a", "x", "2"},
    {"[a]\n; note\nk = v  ; trailing\n", "a", "k", "v"},
    {"[a]\r\n; note\r\nk = v  ; trailing\r\n", "a", "k", "v"},
    {"[a]\n# note\nk\t=\tv\t# trailing\n", "a", "k", "v"},
    {"[a]\nk= \nj=1\n", "a", "k", nullptr},
    {"[a]\nk= \nj=1\n", "a", "j", "1"},
    {"[a]\nk=;only a comment\nj=1\n", "a", "k", nullptr},
    {"[a]\nc=\"#red\"\n", "a", "c", "#red"},
    {"[a]\nc=#red\nd=1\n", "a", "c", nullptr},
    {"[a]\nc=#red\nd=1\n", "a", "d", "1"},
    {"[a]\nq='say \"hi\"'\n", "a", "q", "say \"hi\""},
    {"[a]\nq=\" padded \" anything after\n", "a", "q", " padded "},
    {"[a]\nq=\"unterminated\nn=2\n", "a", "q", "unterminated"},
    {"[a]\nq=\"unterminated\nn=2\n", "a", "n", "2"},
    {"[a]\nk=v", "a", "k", "v"},
    {"[a]\nk=", "a", "k", ""},
    {"[a]\nk=a=b\n", "a", "k", "a=b"},
    {"x=1\n[a]\ny=2\n", "a", "x", nullptr},
    {"x=1\n[a]\ny=2\n", "a", "y", "2"},
    {"\xEF\xBB\xBF[a]\nk=v\n", "a", "k", "v"},
    {"; [fake]\n# more\n[real]\nk=v\n", "real", "k", "v"},
    {"; [fake]\n[real]\nk=v\n", "fake", "k", nullptr},
    {"[my section]\nk=v\n", "my section", "k", "v"},
    {"[A]\nk=v\n", "a", "k", nullptr},
    {"[a]\nK=v\n", "a", "k", nullptr},
    {"[a]\nx=1\n[a]\ny=2\n", "a", "x", nullptr},
    {"[a]\nx=1\n[a]\ny=2\n", "a", "y", "2"},
    {"[a]\nk=v\n[b", "a", "k", "v"},
    {"[a\nk=v\n", "a", "k", nullptr},
    {"no sections at all\nk=v\n", "", "k", nullptr},
    {"", "a", "k", nullptr},
    {"[a]\nx=1\n[b]\nx=2\n", "b", "x", "2"},
};

}  // namespace

TEST_F(IniFileTest, ParsesTheTableOfTexts) {
    for (const ReadCase& c : kReadCases) {
        IniFile_Init(&ini);
        IniFile_ParseString(&ini, c.text);
        const char* got = IniFile_ReadString(&ini, c.section, c.key, nullptr);
        if (c.expected) {
            EXPECT_STREQ(got, c.expected) << "text: " << c.text;
        } else {
            // The message is built only when the check fails, and then `got` is not null.
            EXPECT_EQ(got, nullptr) << "text: " << c.text << " gave " << got;
        }
        // The parsed text is not kept: the lists alone hold the result.
        EXPECT_EQ(ini.text, nullptr);
        IniFile_Free(&ini);
    }
}

TEST_F(IniFileTest, FlushWritesTheRegularLayoutNewestFirst) {
    IniFile_ParseString(&ini, "; comment\n[a]\nx=1\nx=2\n[b]\n  k = v ; c\n");
    // Parsing keeps both x entries, and the newer 2 comes out first. Comments are gone, values are
    // quoted, and lines end in carriage return and line feed whatever the input used.
    EXPECT_EQ(Flush(), "[b]\r\nk=\"v\"\r\n[a]\r\nx=\"2\"\r\nx=\"1\"\r\n");
}

TEST_F(IniFileTest, ValuesReadBackUnchangedAfterFlush) {
    // These need quoting to survive: outer blanks would be trimmed, '#' and ';' would start a
    // comment, and an unquoted empty value would drop its key. A value with double quotes is
    // wrapped in single ones, and one with an apostrophe in double ones.
    const char* values[] = {"plain", " spaced ", "#red", ";semi", "say \"hi\"", "it's", "", "ünï"};
    for (size_t i = 0; i < std::size(values); ++i) {
        std::string key = "k" + std::to_string(i);
        EXPECT_TRUE(IniFile_WriteString(&ini, "s", key.c_str(), values[i]));
    }
    std::string text = Flush();
    EXPECT_NE(text.find("k4='say \"hi\"'\r\n"), std::string::npos) << text;
    // A second object, so the values can come only from the flushed text and not from the entries
    // written above.
    IniFile reread;
    IniFile_Init(&reread);
    IniFile_ParseString(&reread, text.c_str());
    for (size_t i = 0; i < std::size(values); ++i) {
        std::string key = "k" + std::to_string(i);
        EXPECT_STREQ(IniFile_ReadString(&reread, "s", key.c_str(), nullptr), values[i]) << key;
    }
    IniFile_Free(&reread);
}

TEST_F(IniFileTest, WritesReadsAndDeletes) {
    EXPECT_FALSE(IniFile_WriteString(&ini, nullptr, "k", "v"));
    EXPECT_FALSE(IniFile_WriteString(&ini, "s", nullptr, "v"));
    EXPECT_TRUE(IniFile_WriteString(&ini, "s", "n", "42"));
    // Writing an existing key replaces its value in place, unlike parsing, which keeps duplicates.
    // The flush below therefore shows n once, still behind the newer key.
    EXPECT_TRUE(IniFile_WriteString(&ini, "s", "n", "-7 apples"));
    EXPECT_TRUE(IniFile_WriteString(&ini, "s", "empty", nullptr));
    EXPECT_TRUE(IniFile_WriteString(&ini, "t", "big", "99999999999"));
    // The number is read from the front of the text, so "-7 apples" gives -7. A value too large
    // for 32 bits is held at INT32_MAX, and a missing key gives the default.
    EXPECT_EQ(IniFile_ReadInt(&ini, "s", "n", 5), -7);
    EXPECT_EQ(IniFile_ReadInt(&ini, "s", "missing", 5), 5);
    EXPECT_EQ(IniFile_ReadInt(&ini, "t", "big", 0), INT32_MAX);
    EXPECT_STREQ(IniFile_ReadString(&ini, "s", "empty", "d"), "");
    EXPECT_STREQ(IniFile_ReadString(&ini, "s", "missing", "d"), "d");
    EXPECT_EQ(Flush(), "[t]\r\nbig=\"99999999999\"\r\n[s]\r\nempty=\"\"\r\nn=\"-7 apples\"\r\n");

    // The flush cleared the flag although no path is set; a successful delete sets it again.
    EXPECT_FALSE(ini.dirty);
    EXPECT_TRUE(IniFile_DeleteKey(&ini, "s", "n"));
    EXPECT_TRUE(ini.dirty);
    EXPECT_FALSE(IniFile_DeleteKey(&ini, "s", "n"));
    EXPECT_FALSE(IniFile_DeleteKey(&ini, "nosuch", "n"));
    EXPECT_TRUE(IniFile_DeleteSection(&ini, "t"));
    EXPECT_FALSE(IniFile_DeleteSection(&ini, "t"));
    EXPECT_EQ(IniFile_FindSection(&ini, "t"), nullptr);
    EXPECT_EQ(Flush(), "[s]\r\nempty=\"\"\r\n");
}

TEST_F(IniFileTest, FlushCommandWritesOnlyForUpperCaseNow) {
    IniFile_Open(&ini, "opts.ini", true);
    IniFile_WriteString(&ini, "g", "k", "v");
    StdCapture quiet;
    // Writes to this section are commands: they answer true but are never stored as entries, which
    // the lookups of the section confirm. Only this key with "NOW" in capitals writes the file.
    EXPECT_TRUE(IniFile_WriteString(&ini, "SYSTEM_COMMAND", "INI_FILE_FLUSH", "now"));
    EXPECT_TRUE(IniFile_WriteString(&ini, "SYSTEM_COMMAND", "OTHER", "NOW"));
    EXPECT_FALSE(Exists(saveRoot + "opts.ini"));
    EXPECT_EQ(IniFile_FindSection(&ini, "SYSTEM_COMMAND"), nullptr);
    EXPECT_TRUE(IniFile_WriteString(&ini, "SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"));
    EXPECT_EQ(ReadWholeFile(saveRoot + "opts.ini"), "[g]\r\nk=\"v\"\r\n");
    EXPECT_FALSE(Exists(game + "/opts.ini"));
    EXPECT_EQ(IniFile_FindSection(&ini, "SYSTEM_COMMAND"), nullptr);
}

TEST_F(IniFileTest, UnchangedObjectWritesNothingButReturnsItsText) {
    Put(game + "/opts.ini", "[a]\nk=v\n");
    IniFile_Open(&ini, "opts.ini", true);
    // Loading does not count as a change, so no file is written. The returned text is still in the
    // regular layout, while the bundle's copy keeps its plain line feeds.
    EXPECT_EQ(Flush(), "[a]\r\nk=\"v\"\r\n");
    EXPECT_FALSE(Exists(saveRoot + "opts.ini"));
    EXPECT_EQ(ReadWholeFile(game + "/opts.ini"), "[a]\nk=v\n");
}

TEST_F(IniFileTest, SaveAreaCopyWinsOverTheBundle) {
    Put(game + "/opts.ini", "[a]\nk=bundle\n");
    // The comma operator finishes the open before the read; as separate arguments their order
    // would not be fixed.
    EXPECT_STREQ((IniFile_Open(&ini, "opts.ini", true), IniFile_ReadString(&ini, "a", "k", nullptr)), "bundle");
    // Drops the bundle's entries, so that "save" can come only from the second open.
    IniFile_Free(&ini);
    mkdir(saveRoot.c_str(), 0777);
    Put(saveRoot + "opts.ini", "[a]\nk=save\n");
    IniFile_Open(&ini, "opts.ini", false);
    EXPECT_STREQ(IniFile_ReadString(&ini, "a", "k", nullptr), "save");
}

TEST_F(IniFileTest, MissingFileGivesAUsableObject) {
    IniFile_Open(&ini, "nothere.ini", true);
    EXPECT_EQ(ini.sections, nullptr);
    EXPECT_STREQ(IniFile_ReadString(&ini, "a", "k", "def"), "def");
    IniFile fresh;
    IniFile_Init(&fresh);
    EXPECT_FALSE(IniFile_Parse(&fresh));  // no text and no path
}

TEST_F(IniFileTest, FlushMakesDirectoriesOnlyInsideTheSaveArea) {
    IniFile_Open(&ini, "sub/dir/opts.ini", true);
    // Makes the object dirty; without a change the flush would write no file and make no
    // directories.
    IniFile_WriteString(&ini, "a", "k", "v");
    StdCapture quiet;
    // The length argument may be left out, but the returned text still has to be released.
    MemFree(IniFile_Flush(&ini));
    EXPECT_EQ(ReadWholeFile(saveRoot + "sub/dir/opts.ini"), "[a]\r\nk=\"v\"\r\n");
    EXPECT_FALSE(Exists(game + "/sub"));
    EXPECT_FALSE(ini.dirty);
}

TEST_F(IniFileTest, FlushOfARefusedPathCreatesNothing) {
    std::string outside = root + "/outside/new/opts.ini";
    {
        // This capture ends with the block, so the one below holds just the flush's own message
        // and can be compared as a single line.
        StdCapture quiet;  // the open is refused too
        IniFile_Open(&ini, outside.c_str(), true);
    }
    IniFile_WriteString(&ini, "a", "k", "v");
    StdCapture out;
    // A refused write does not cost the caller the text: the flush still returns it in full.
    EXPECT_EQ(Flush(), "[a]\r\nk=\"v\"\r\n");
    EXPECT_FALSE(Exists(root + "/outside/new"));
    EXPECT_EQ(out.Lines(),
              (std::vector<std::string>{"Error! not allowing file operation with filename '" + outside + "'."}));
}

TEST_F(IniFileTest, TrimCopyStringRemovesBlanksControlsAndHighBytes) {
    // The literals are split after \xA9 because a hex escape takes in every hex digit that
    // follows, and 'a', 'b' and 'c' are hex digits.
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"  abc \t", "abc"},     {"\xC3\xA9" "abc", "abc"}, {"abc\xC3\xA9", "abc"},
        {"a b", "a b"},          {" \r\n\x01 ", ""},        {"", ""},
        {"\xE2\x82\xAC", ""},    {"x", "x"},
    };
    char* out = nullptr;
    for (const Case& c : cases) {
        // `out` goes back in holding the previous result, and each call replaces it. Only the ends
        // are trimmed: "a b" keeps its blank, while the three high bytes of "\xE2\x82\xAC" leave
        // an empty string, not null. A null text gives null.
        TrimCopyString(&out, c.text);
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out, c.expected) << c.text;
    }
    TrimCopyString(&out, nullptr);
    EXPECT_EQ(out, nullptr);
}

namespace {

// Sections and keys in list order, each key as "name=value".
std::vector<std::vector<std::string>> Layout(const IniFile& file) {
    std::vector<std::vector<std::string>> out;
    for (IniSection* s = file.sections; s; s = s->next) {
        // The section name takes index 0 and the entries follow it, which the reversal and the
        // size test in the next test depend on.
        out.push_back({s->name});
        for (IniKey* k = s->keys; k; k = k->next) out.back().push_back(std::string(k->name) + "=" + k->value);
    }
    return out;
}

}  // namespace

// Texts made of the bytes the parser treats specially, in every arrangement a fixed generator
// gives: parsing stays inside the text, and a flushed text reads back to the same entries
// (in reverse order, as every pass puts the newest first), except values holding both quote
// characters, which no quoting can carry.
TEST_F(IniFileTest, ArbitraryTextsParseAndFlushedTextsReadBack) {
    const char alphabet[] = "[]=;#\"'\r\n \tab\xEF\xBB\xBF\x80";
    // A fixed start value gives the same texts on every run, so a failure can be repeated.
    uint32_t state = 12345;
    int withKeys = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        state = state * 1664525u + 1013904223u;
        // Lengths run from 0 to 47. The higher bits are used because the low bits of such a
        // generator repeat after short cycles.
        size_t length = (state >> 8) % 48;
        for (size_t i = 0; i < length; ++i) {
            state = state * 1664525u + 1013904223u;
            // Leaves out the terminator, since a zero byte inside the text would cut it short at
            // c_str().
            text.push_back(alphabet[(state >> 16) % (sizeof alphabet - 1)]);
        }
        IniFile_Init(&ini);
        IniFile_ParseString(&ini, text.c_str());
        auto before = Layout(ini);
        std::string flushed = Flush();
        IniFile_Free(&ini);
        IniFile_ParseString(&ini, flushed.c_str());
        auto after = Layout(ini);
        IniFile_Free(&ini);
        std::reverse(after.begin(), after.end());
        // Starts after the section name so that it stays at index 0 while the keys are put back in
        // their first order.
        for (auto& section : after) std::reverse(section.begin() + 1, section.end());
        bool carried = true;
        for (auto& section : before) {
            for (auto& entry : section) {
                // An entry is the name and value joined, so one kind of quote in the key and the
                // other in the value also counts. Such a text is held only to the same number of
                // sections.
                if (entry.find('"') != std::string::npos && entry.find('\'') != std::string::npos) carried = false;
            }
        }
        // A size above 1 means the section has at least one key besides its name.
        for (auto& section : before) withKeys += section.size() > 1;
        if (carried) {
            EXPECT_EQ(after, before) << "text: " << text;
        } else {
            ASSERT_EQ(after.size(), before.size()) << "text: " << text;
        }
    }
    EXPECT_GT(withKeys, 300);  // the generator does reach texts with entries
}

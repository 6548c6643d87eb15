// The extension model as the data file's "EXTN" chunk fills it (written by gamepack), damaged
// chunks refused with the chunk named, and the records' stream form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gamepack/Description.h"
#include "platform/Bytes.h"
#include "platform/Random.h"
#include "platform/Stream.h"
#include "services/Extension_Class.h"
#include "services/Extension_Main.h"
#include "support/ChunkFinder.h"
#include "vm/DataReader.h"

namespace {

// These tests turn a textual description into a data file image, find its EXTN chunk and let
// LoadExtensionChunk fill the global package table, which they then read back through the
// Extension_ lookups. Other tests watch what loading takes from the random generator, or overwrite
// single words of a packed image and expect a DataFileError. The last one leaves the chunk aside
// and feeds CExtensionFile from a hand-written stream. The package table and the generator are
// shared by the whole process, so the fixture resets both after each test.
const char* const kTwoPackages =
    "extensions\n"
    "  package \"First\" texts \"a\" \"b\"\n"
    "  file \"extsig.dll\" init \"ext_init\" final \"ext_final\" kind 1\n"
    "  function \"sum2\" external \"sig_111\" id 3 kind 12 result 2 args 2 2\n"
    "  function \"wide\" id 7 result 7 args 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n"
    "  nofile\n"
    "  nopackage\n"
    "  package \"Second\"\n"
    "  file \"other.dll\"\n"
    "  function \"sum2\" id 9\n"
    "end\n"
    "strings\n";

// The chunk's bodyOffset counts from the start of bytes, so an offset worked out on one image
// addresses the same word in a copy of it.
struct Image {
    std::vector<uint8_t> bytes;
    ChunkView chunk{};
};

// Packs the description and finds its EXTN chunk.
Image Pack(const char* description) {
    Image image;
    image.bytes = gamepack::BuildFromDescription(description, ".").bytes;
    image.chunk = FindChunk(image.bytes, "EXTN");
    // An ASSERT_ macro needs a function returning void, so a missing chunk is only reported here
    // and the image is returned all the same.
    EXPECT_NE(image.chunk.size, 0u);
    return image;
}

// The reader spans the whole file and not just the chunk, because the records are found through
// offsets counted from the start of the file. A DataFileError passes straight through to the
// caller.
void Load(Image& image) { LoadExtensionChunk(DataReader(image.bytes.data(), image.bytes.size(), image.chunk)); }

class ExtensionChunkTest : public ::testing::Test {
protected:
    void TearDown() override {
        Extension_FreeAll();
        Random_InitState();
    }
};

}  // namespace

TEST_F(ExtensionChunkTest, PackagesFilesAndFunctionsAsWritten) {
    Image image = Pack(kTwoPackages);
    Load(image);
    // "nopackage" takes a slot of its own, so the count is 3 and "Second" sits at index 2.
    ASSERT_EQ(Extension_PackageCount(), 3);
    EXPECT_EQ(Extension_GetPackage(1), nullptr);  // offset 0: an empty slot
    CExtensionPackage* first = Extension_GetPackage(0);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->GetName(), "First");
    EXPECT_STREQ(first->GetAuxA(), "a");
    EXPECT_STREQ(first->GetAuxB(), "b");
    ASSERT_EQ(first->Files().Length(), 2);
    const CExtensionFile* file = first->GetFile(0);
    EXPECT_STREQ(file->GetFileName(), "extsig.dll");
    EXPECT_STREQ(file->GetInitFunction(), "ext_init");
    EXPECT_STREQ(file->GetFinalFunction(), "ext_final");
    EXPECT_EQ(file->GetKind(), 1);
    // A file slot of offset 0 keeps a default file.
    EXPECT_EQ(first->GetFile(1)->GetFileName(), nullptr);
    EXPECT_EQ(first->GetFile(1)->Functions().Length(), 0);
    // One past the two slots gives null, unlike the empty slot before it, which has a default
    // file.
    EXPECT_EQ(first->GetFile(2), nullptr);

    const CExtensionFunction* sum = first->FindFunctionById(3);
    ASSERT_NE(sum, nullptr);
    EXPECT_STREQ(sum->GetName(), "sum2");
    EXPECT_STREQ(sum->GetExternalName(), "sig_111");
    EXPECT_EQ(sum->GetKind(), 12);
    EXPECT_EQ(sum->GetArgCount(), 2);
    EXPECT_EQ(sum->GetReturnType(), 2);
    // Twenty arguments keep their count and sixteen kinds; result kind 7 stays 7.
    const CExtensionFunction* wide = first->FindFunctionByName("wide");
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->GetArgCount(), 20);
    EXPECT_EQ(wide->GetArgType(15), 1);
    // Index 15 is the last kind kept and reads 1 as written; index 16 is past the sixteen and
    // reads 2, although the description gave a 1 there too.
    EXPECT_EQ(wide->GetArgType(16), 2);
    EXPECT_EQ(wide->GetReturnType(), 7);
    EXPECT_EQ(wide->GetId(), 7);
    EXPECT_EQ(first->FindFunctionByName("Sum2"), nullptr);  // names compare case by case
    EXPECT_EQ(Extension_GetPackage(2)->FindFunctionByName("sum2")->GetId(), 9);

    // Removing a package empties its slot without moving the others, so the indices of later
    // packages stay valid.
    Extension_RemovePackage(0);
    EXPECT_EQ(Extension_GetPackage(0), nullptr);
    EXPECT_EQ(Extension_PackageCount(), 3);
}

// The third number after seeding with 42 is noted, the seed is set again, and two packages are
// loaded. If the next draw is that third number, loading took exactly two; a draw for the empty
// slot would make it the fourth.
TEST_F(ExtensionChunkTest, EachPackageDrawsOneRandomNumberForItsTemporaryName) {
    SeedRandom(42);
    WellRandom();
    WellRandom();
    const uint32_t third = WellRandom();
    SeedRandom(42);
    Image image = Pack(kTwoPackages);
    Load(image);
    EXPECT_EQ(WellRandom(), third);
}

TEST_F(ExtensionChunkTest, RecordsOutsideTheFileFailTheLoadNamingTheChunk) {
    Image good = Pack(kTwoPackages);
    // The body opens with the package count and the record offsets follow, so the word at +4 leads
    // to the first package.
    const uint32_t package = ReadU32(good.bytes.data() + good.chunk.bodyOffset + 4);
    // In a package record the file count is at +12 and the first file's offset right behind it at
    // +16; a file record has its function count at +16 and the first function's offset at +20.
    const uint32_t fileRecord = ReadU32(good.bytes.data() + package + 16);
    const uint32_t functionRecord = ReadU32(good.bytes.data() + fileRecord + 20);
    struct Damage {
        uint32_t at;
        uint32_t value;
    };
    // The values also try 32-bit arithmetic: 0x40000000 offsets of four bytes make 2^32, which
    // wraps to 0, and 0xFFFFFFF0 wraps once 16 is added to it.
    const Damage damages[] = {
        {good.chunk.bodyOffset, 0x10000000},  // package count past the chunk
        {good.chunk.bodyOffset + 4, 0xFFFFFFF0},  // a package record past the file
        {package + 12, 0x40000000},  // file count
        {package, 0xFFFFFF00},  // the name's text
        {fileRecord + 16, 0x3FFFFFFF},  // function count
        {functionRecord + 20, 0x7FFFFFFF},  // argument count
    };
    for (const Damage& d : damages) {
        // Each round starts from a fresh copy, so only one word is wrong at a time.
        Image bad = good;
        StoreU32(bad.bytes.data() + d.at, d.value);
        try {
            Load(bad);
            ADD_FAILURE() << "accepted damage at " << d.at;
        } catch (const DataFileError& e) {
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix test.
            EXPECT_EQ(e.message.rfind("chunk EXTN: ", 0), 0u) << e.message;
        }
    }
}

TEST_F(ExtensionChunkTest, StreamRecordsCarryTheirVersion) {
    CStream stream;
    auto text = [&](const char* s) { stream.WriteString(s); };
    // A file with one function (result kind 7 read as 2), one function of another version and
    // one constant.
    stream.WriteInteger(700);
    text("lib.dll");
    stream.WriteInteger(3);
    text("init");
    text("final");
    stream.WriteInteger(2);
    stream.WriteInteger(700);
    text("f");
    text("f_ext");
    stream.WriteInteger(1);
    stream.WriteInteger(5);
    stream.WriteInteger(2);
    // All sixteen argument kinds are in the record. Only index 1 differs from the rest, so reading
    // one place off would show in GetArgType(1).
    for (int i = 0; i < 16; ++i) stream.WriteInteger(i == 1 ? 1 : 2);
    stream.WriteInteger(7);
    // This version stands alone with no record behind it. The reader must take nothing more for
    // this function, or it would swallow the constant count that comes next.
    stream.WriteInteger(699);
    stream.WriteInteger(1);
    stream.WriteInteger(700);
    text("K");
    text("12");
    stream.SetPosition(0);

    CExtensionFile file;
    ASSERT_TRUE(file.ReadFromStream(&stream));
    EXPECT_STREQ(file.GetFileName(), "lib.dll");
    EXPECT_EQ(file.GetKind(), 3);
    ASSERT_EQ(file.Functions().Length(), 2);
    const CExtensionFunction* f = file.FindFunctionById(5);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->GetExternalName(), "f_ext");
    EXPECT_EQ(f->GetArgType(1), 1);
    EXPECT_EQ(f->GetReturnType(), 2);
    // The second function's version is wrong: it stays at its defaults.
    EXPECT_EQ(file.GetFunction(1)->GetName(), nullptr);
    EXPECT_EQ(file.GetFunction(1)->GetArgCount(), -1);
    // ...and the file reads on after it.
    ASSERT_NE(file.FindConstantByName("K"), nullptr);
    EXPECT_STREQ(file.FindConstantByName("K")->GetValue(), "12");
    // A wrong version on the file itself fails the whole read and leaves the target at its
    // defaults.
    CStream wrong;
    wrong.WriteInteger(701);
    wrong.SetPosition(0);
    CExtensionFile other;
    EXPECT_FALSE(other.ReadFromStream(&wrong));
    EXPECT_EQ(other.GetFileName(), nullptr);
}

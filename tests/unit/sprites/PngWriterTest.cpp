// The PNG writer: files in the save area that read back as 8-bit RGBA with every byte as given,
// refusals without a message, and failed writes that leave an existing file as it was.
#include <gtest/gtest.h>

#include <png.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

#include "services/FileAreasFixture.h"
#include "sprites/ImageFiles.h"
#include "sprites/PNG_Main.h"
#include "sprites/PNG_Writer.h"
#include "support/LineConsole.h"

using namespace imagefiles;

namespace {

// Images are written through write_png_file into the fixture's save area and judged by what lands
// on disk. The tests read the file's raw bytes, check header fields at fixed offsets, decode the
// bytes again to compare pixels, and list the folder to see which names exist. The refusal tests
// also catch console output, because a bad name must stay silent while a failed header write must
// log one line. Names given to the writer are relative to the save area, whereas the checks read
// through saveRoot.
class PngWriter : public FileAreasTest {
protected:
    static Bytes Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // The header fields of a PNG file.
    static void Header(const Bytes& file, int* depth, int* type, int* interlace) {
        // The IHDR chunk ends at byte 33: 8 of signature, 8 of chunk length and type, 13 of data
        // and 4 of CRC. Width and height fill bytes 16 to 23, so the depth is byte 24. ASSERT
        // macros need a void function, hence the out pointers.
        ASSERT_GE(file.size(), 33u);
        *depth = file[24];
        *type = file[25];
        *interlace = file[28];
    }
    // Names in the save folder other than the given ones (a temporary left behind shows here).
    std::vector<std::string> Leftovers(const std::string& folder) {
        std::vector<std::string> names;
        // The listing goes to root, outside the listed folder, so it does not show up in its own
        // result. With -A hidden names count too.
        const std::string listing = root + "/listing";
        std::system(("ls -A '" + folder + "' > '" + listing + "'").c_str());
        std::ifstream in(listing);
        for (std::string line; std::getline(in, line);) names.push_back(line);
        return names;
    }
};

TEST_F(PngWriter, ImagesRoundTripByteForByteAsEightBitRgba) {
    struct Case {
        int w, h;
        Bytes pixels;
    };
    const Case cases[] = {
        {1, 1, {10, 20, 30, 40}},
        // Alpha 0 keeps its colour bytes: nothing is premultiplied.
        {3, 1, {255, 0, 0, 0, 1, 2, 3, 0, 9, 8, 7, 255}},
        {17, 9, Gradient(17, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        ASSERT_TRUE(write_png_file("shots/out.png", c.pixels.data(), c.w, c.h));
        const Bytes file = Slurp(saveRoot + "shots/out.png");
        int depth, type, interlace;
        Header(file, &depth, &type, &interlace);
        EXPECT_EQ(depth, 8);
        EXPECT_EQ(type, PNG_COLOR_TYPE_RGB_ALPHA);
        EXPECT_EQ(interlace, 0);
        int32_t w, h;
        uint8_t* px = PNG_LoadFromMemory(file.data(), file.size(), &w, &h, false);
        ASSERT_NE(px, nullptr);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(Bytes(px, px + c.pixels.size()), c.pixels);
        // The pixels behind px are compared before this call and not touched after it.
        PNG_FreeDecoder();
    }
    // The three cases write the same name, so exactly one file may remain.
    EXPECT_EQ(Leftovers(saveRoot + "shots"), std::vector<std::string>{"out.png"});
}

TEST_F(PngWriter, NamesThatCannotBeWrittenAnswerFalseWithoutALine) {
    mkdir(saveRoot.c_str(), 0777);
    ASSERT_EQ(mkdir((saveRoot + "taken").c_str(), 0777), 0);
    const uint8_t px[4] = {1, 2, 3, 4};
    LineConsole console(&g_DebugConsole);
    StdCapture quiet;
    EXPECT_FALSE(write_png_file("taken", px, 1, 1));            // a directory
    EXPECT_FALSE(write_png_file("/etc/tarvex-never.png", px, 1, 1));  // outside the save area
    EXPECT_FALSE(write_png_file("", px, 1, 1));
    quiet.Stop();
    // Other code may log here; only a line naming write_png_file fails the test.
    for (const std::string& line : console.lines) EXPECT_EQ(line.find("write_png_file"), std::string::npos) << line;
    EXPECT_EQ(Leftovers(saveRoot), std::vector<std::string>{"taken"});
}

TEST_F(PngWriter, AFailedWriteLeavesTheExistingFileAsItWas) {
    const uint8_t good[4] = {5, 6, 7, 8};
    ASSERT_TRUE(write_png_file("keep.png", good, 1, 1));
    const Bytes before = Slurp(saveRoot + "keep.png");
    struct Case {
        int w, h;
        const char* line;
    };
    // The buffer holds a single pixel, so these sizes must be refused at the header, before any
    // row is read from it.
    const Case cases[] = {
        {0, 1, "[write_png_file] Error during writing header\n"},
        {1, -3, "[write_png_file] Error during writing header\n"},
        {0x7FFFFFFF, 1, "[write_png_file] Error during writing header\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        LineConsole console(&g_DebugConsole);
        EXPECT_FALSE(write_png_file("keep.png", good, c.w, c.h));
        EXPECT_EQ(console.lines, std::vector<std::string>{c.line});
        EXPECT_EQ(Slurp(saveRoot + "keep.png"), before);
    }
    // An exact list also catches a temporary left by a failed write.
    EXPECT_EQ(Leftovers(saveRoot), std::vector<std::string>{"keep.png"});
}

}  // namespace

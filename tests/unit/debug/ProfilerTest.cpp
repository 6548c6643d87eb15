// The profiler on a fake clock: scopes and their tree, the status block the debugger receives,
// the per-frame records, the profiler's own time left out, and the text report.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "debug/Debug.h"
#include "debug/Profiler.h"
#include "support/LineConsole.h"
#include "support/StdCapture.h"

namespace {

// Runs the profiler through short scripted frames in which time moves only when a test adds to
// s_now, so the expected totals are exact microsecond counts. The fixture installs the clock and a
// set of host callbacks that supply names, and takes both out again afterwards, since they are
// global state. A test initialises the profiler, pushes and pops scopes between the begin and end
// of a frame, and then reads the result either as a status block, unpacked by Words and FloatAt,
// or as the lines of a report file.
int64_t s_now = 0;
int64_t FakeClock() { return s_now; }

// The block read back as 32-bit words.
std::vector<int32_t> Words(const std::vector<uint8_t>& bytes) {
    // A length that is not a multiple of 4 loses its trailing bytes here, so tests that care about
    // the exact layout also compare the word count.
    std::vector<int32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}
float FloatAt(const std::vector<int32_t>& words, size_t i) {
    float f;
    // The word's bits are copied as they are. A cast would convert the integer's value instead of
    // reading the float stored in it.
    std::memcpy(&f, &words[i], 4);
    return f;
}

class ProfilerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Starts away from zero, so totals only come out right if they are differences between two
        // readings.
        s_now = 1000;
        Profiler_SetClock(FakeClock);
        Profiler_Host() = ProfilerHost{};
        Profiler_Host().newerFormat = [] { return true; };
        Profiler_Host().builtinCount = [] { return 2; };
        // Id 0 is "sqrt" and any other id is "abs"; the report test relies on id 1 giving "abs".
        Profiler_Host().builtinName = [](int32_t id) { return id == 0 ? "sqrt" : "abs"; };
        Profiler_Host().codeCount = [] { return 1; };
        // The single code entry reports index 4 whatever position is asked for, which is why the
        // tests push code scopes with id 4.
        Profiler_Host().codeAt = [](int32_t, int32_t* index, const char** name) {
            *index = 4;
            *name = "gml_Object_obj_step";
            return true;
        };
        Profiler_Host().gameFileName = [] { return "game.win"; };
    }
    void TearDown() override {
        Profiler_Shutdown();
        Profiler_SetClock(nullptr);
        Profiler_Host() = ProfilerHost{};
    }
    // One frame: the root scope around `body`, which runs between two clock readings.
    template <typename Fn>
    void Frame(Fn&& body) {
        // The order is fixed: the step scope opens inside the frame and closes before it ends. The
        // 10 added after the body counts towards the step but not towards the scopes the body
        // pushed, while the 6 added after the end falls between frames.
        Profiler_BeginFrame();
        Profiler_PushFrame();
        body();
        s_now += 10;
        Profiler_PopFrame();
        Profiler_EndFrame();
        s_now += 6;
    }
};

}  // namespace

TEST_F(ProfilerTest, OffUntilWantedAndNothingToSendBeforeAFrame) {
    Profiler_Init(nullptr, 0);
    Profiler_BeginFrame();
    EXPECT_FALSE(Profiler_IsProfiling());
    Profiler_Push(0, 1);  // off: not even a node
    Profiler_Pop();
    Profiler_EndFrame();
    std::vector<uint8_t> block;
    Profiler_WriteStatusBlock(block);
    // With nothing to report, the block is still one word, a frame count of 0, and not an empty
    // buffer.
    EXPECT_EQ(Words(block), std::vector<int32_t>{0});

    Profiler_Enable(true);
    Profiler_BeginFrame();
    EXPECT_TRUE(Profiler_IsProfiling());
    // Cleared before reuse, so the comparison sees only what this call wrote.
    block.clear();
    Profiler_WriteStatusBlock(block);  // inside a frame
    EXPECT_EQ(Words(block), std::vector<int32_t>{0});
    Profiler_Suspend(true);
    EXPECT_FALSE(Profiler_IsProfiling());
}

TEST_F(ProfilerTest, OnlyTheRootSendsItsCountWithoutEntries) {
    Profiler_Init(nullptr, 0);
    Profiler_Enable(true);
    Profiler_BeginFrame();
    s_now += 40;
    Profiler_EndFrame();
    std::vector<uint8_t> block;
    Profiler_WriteStatusBlock(block);
    const std::vector<int32_t> w = Words(block);
    // One word of frame count, three of times, one of node count, one of record count, then a
    // record of three words: nine in all.
    ASSERT_EQ(w.size(), 1u + 3 + 1 + 1 + 3);
    EXPECT_EQ(w[0], 1);                        // frames
    // The clock ran 40 microseconds inside the frame, which is 0.040 ms.
    EXPECT_FLOAT_EQ(FloatAt(w, 1), 0.040f);    // frame time ms
    EXPECT_EQ(w[4], 1);                        // the root alone
    EXPECT_EQ(w[5], 1);                        // frame records follow
    // The record holds frame time 40, step time 0, because no step scope was pushed, and a node
    // count of 1 with no entries after it.
    EXPECT_EQ((std::vector<int32_t>{w[6], w[7], w[8]}), (std::vector<int32_t>{40, 0, 1}));
    // Sent: counting starts again.
    block.clear();
    Profiler_WriteStatusBlock(block);
    EXPECT_EQ(Words(block), std::vector<int32_t>{0});
}

TEST_F(ProfilerTest, ScopesFormATreeUnderTheFrameScope) {
    Profiler_Init(nullptr, 0);
    Profiler_Enable(true);
    Frame([] {
        Profiler_Push(kProfileKindCode, 4);
        s_now += 100;
        Profiler_Push(kProfileKindBuiltin, 0);
        s_now += 30;
        Profiler_Pop();
        Profiler_Pop();
        Profiler_Push(kProfileKindBuiltin, 0);  // the same builtin under the step itself
        s_now += 5;
        Profiler_Pop();
    });
    std::vector<uint8_t> block;
    Profiler_WriteStatusBlock(block);
    const std::vector<int32_t> w = Words(block);
    // The same builtin appears twice because a node belongs to its parent; one key under two
    // parents makes two nodes.
    ASSERT_EQ(w[4], 5);  // root, step, code, builtin under code, builtin under step
    struct Node {
        int32_t key, count, total, child, sibling;
    };
    auto node = [&](int i) {
        // Nodes start after the five leading words and take five words each, so node 2 starts at
        // word 15.
        const size_t at = 5 + size_t(i) * 5;
        return Node{w[at], w[at + 1], w[at + 2], w[at + 3], w[at + 4]};
    };
    EXPECT_EQ(node(1).key, 600021);
    // 100 + 30 in the code scope, 5 in the second builtin and the 10 that Frame adds make 145. A
    // total includes the time of the scopes below it, as the code node's 130 also shows.
    EXPECT_EQ(node(1).total, 145);
    EXPECT_EQ(node(2).key, 100004);
    EXPECT_EQ(node(2).total, 130);
    EXPECT_EQ(node(3).key, 0);
    EXPECT_EQ(node(3).total, 30);
    EXPECT_EQ(node(4).key, 0);
    EXPECT_EQ(node(4).total, 5);
    // Child and sibling are positions in this same list: the step's first child is node 2, whose
    // sibling is node 4.
    EXPECT_EQ(node(1).child, 2);
    EXPECT_EQ(node(2).sibling, 4);
    EXPECT_EQ(node(2).child, 3);
    // The frame record: frame time, step time, N, then three entries per node.
    const size_t records = 5 + 5 * 5 + 1;
    EXPECT_EQ(w[records - 1], 1);
    EXPECT_EQ(w[records + 2], 5);
    // The records start at word 31, so the block has 31 + 3 + 15 = 49 words.
    EXPECT_EQ(w.size(), records + 3 + 5 * 3);
}

TEST_F(ProfilerTest, TheReportMergesNodesOfOneKeyAndRepeatsOnItsPeriod) {
    TempDir dir;
    const std::string file = dir.Path() + "/prof.txt";
    // No call to Profiler_Enable follows: giving a report file is enough to have the frames
    // recorded. The period is 1 second.
    Profiler_Init(file.c_str(), 1);
    LineConsole debug(&g_DebugConsole);
    for (int i = 0; i < 2; ++i) {
        Frame([] {
            Profiler_Push(kProfileKindCode, 4);
            Profiler_Push(kProfileKindBuiltin, 1);
            s_now += 2000;
            Profiler_Pop();
            Profiler_Pop();
            Profiler_Push(kProfileKindBuiltin, 1);
            s_now += 1000;
            Profiler_Pop();
        });
    }
    EXPECT_TRUE(debug.text.empty());  // the first end of frame only starts the period
    // One microsecond more than the one-second period, so the end of the next frame writes the
    // report.
    s_now += 1000001;
    Frame([] {});
    EXPECT_EQ(debug.text, "Dumping profile data to " + file + "\n");
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[0], "game.win (Linux)");
    EXPECT_EQ(lines[1], "Frame Count:                   3");
    EXPECT_EQ(lines[5], "");
    char header[128];
    std::snprintf(header, sizeof header, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    EXPECT_EQ(lines[6], header);
    // Largest total first; the builtin under two parents is one line of four calls.
    EXPECT_EQ(lines[7].rfind("[DoAStep]", 0), 0u);
    char abs[128];
    // Each of the two full frames spends 2000 + 1000 in abs, 6000 in all. Over 3 frames and 4
    // calls that is 2.000 ms a frame, 1.500 ms a call and 1.333 calls a frame. The step's 6030
    // sorts above it and the code's 4000 below.
    std::snprintf(abs, sizeof abs, "%-50s %-12.3f %-12.3f %.3f", "abs", 6000.0 / 3 * 0.001, 1500.0 * 0.001, 4.0 / 3);
    EXPECT_EQ(lines[8], abs);
    EXPECT_EQ(lines[9].rfind("gml_Object_obj_step", 0), 0u);
    EXPECT_EQ(lines.size(), 10u);
    Profiler_DumpAtExit();
    // The dump at exit does not wait for the period, so a second message appears straight away.
    EXPECT_EQ(debug.lines.size(), 2u);
}

TEST_F(ProfilerTest, PlatformNames) {
    EXPECT_STREQ(Profiler_PlatformName(6), "Linux");
    EXPECT_STREQ(Profiler_PlatformName(18), "Windows UWP");
    // 18 still has a name and 19 does not; numbers off either end give "?" and not a null pointer.
    EXPECT_STREQ(Profiler_PlatformName(19), "?");
    EXPECT_STREQ(Profiler_PlatformName(-1), "?");
}

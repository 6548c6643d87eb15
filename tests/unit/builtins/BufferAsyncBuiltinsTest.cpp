// Asynchronous buffer saves and loads through their builtins, over a game laid out in a temporary
// directory: the pending lists, groups and their errors, the request's file work in the save and
// bundle areas, the delivered map and the load references.
#include "services/Buffer_Async.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "builtins/Builtins.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Locked.h"
#include "ds/DS_Map.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "services/FileAreasFixture.h"
#include "support/BuiltinCall.h"
#include "support/LineConsole.h"

namespace {

// Result of one delivery as the tests compare it. The -1 defaults match neither status the tests
// expect (1 for success, 0 for failure), so a Deliver() call that finds no pending record, or gets
// no map, fails the status checks.
struct Delivery {
    int32_t subtype = -1;
    double id = -1, status = -1, error = -1;
    int32_t keys = -1;
};

// Looks up a text key and returns its number, or -999 when the key is missing or its value is not
// a real. That keeps an absent field apart from an error value such as -1. The temporary key is
// freed straight after the lookup, while the entry read afterwards still belongs to the map.
double MapReal(CDS_Map* map, const char* key) {
    RValue k{};
    RValue_SetString(&k, key);
    CDS_Map::Entry* e = map->Find(&k);
    RValue_Free(&k);
    return e && RValue_Kind(&e->value) == VALUE_REAL ? e->value.val : -999;
}

// The buffer table, the pending request list at g_pHttpHead and the open group are process-wide
// state, so the fixture clears them before and after a test. Tests start requests through Save or
// Load, then call Deliver to play the stage that completes them.
class BufferAsync : public FileAreasTest {
protected:
    void SetUp() override {
        FileAreasTest::SetUp();
        // SetUp runs before each test but the builtin table outlives them, so each set is
        // registered only when a representative name is still absent.
        if (!BuiltinRegistered("buffer_create")) Builtins_RegisterBuffer();
        if (!BuiltinRegistered("buffer_save_async")) Builtins_RegisterBufferAsync();
        FreeAllBuffers();
        BufferAsync_Reset();
    }
    // Requests go first, then the group state, then the buffers: pending loads hold references to
    // buffers, and those should be let go while the buffers still exist. The loop relies on
    // AsyncRequest_Remove taking the head off the list, since it ends only when the head is null.
    void TearDown() override {
        while (HTTP_REQ_CONTEXT* r = g_pHttpHead) AsyncRequest_Remove(r);
        BufferAsync_Reset();
        FreeAllBuffers();
        FileAreasTest::TearDown();
    }

    static BuiltinOutcome Call(const char* name, std::vector<RValue> args) {
        return CallBuiltin(name, std::move(args));
    }
    // Fills byte i with i + 1, so a file's content tells which range was saved: offset 2 of a
    // 4-byte buffer holds 3, then 4. The bytes are set directly through Data(). Size and kind must
    // be valid ones, because the handle is used without a check.
    static int32_t Buffer(int32_t size, int32_t kind) {
        const int32_t b = int32_t(Call("buffer_create", {ArgReal(size), ArgReal(kind), ArgReal(1)}).Real());
        for (int32_t i = 0; i < size; ++i) GetBuffer(b)->Data()[i] = uint8_t(i + 1);
        return b;
    }
    // Outside a group the result is the request id that the delivered map later repeats under
    // "id". Inside an open group it is -1, as the id comes from buffer_async_group_end.
    static BuiltinOutcome Save(int32_t b, const char* name, int32_t offset, int32_t count) {
        return Call("buffer_save_async", {ArgReal(b), ArgText(name), ArgReal(offset), ArgReal(count)});
    }
    static BuiltinOutcome Load(int32_t b, const char* name, int32_t offset, int32_t count) {
        return Call("buffer_load_async", {ArgReal(b), ArgText(name), ArgReal(offset), ArgReal(count)});
    }
    // Counts request records, not files: a closed group of several files adds one.
    static int32_t Pending() {
        int32_t n = 0;
        for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r; r = r->m_pNext) ++n;
        return n;
    }
    // What the asynchronous stage does with the head record: poll, unlink, build the map, delete.
    static Delivery Deliver() {
        Delivery d;
        HTTP_REQ_CONTEXT* r = g_pHttpHead;
        if (!r) return d;
        // One poll has to carry out the file work to its end, as the next line expects the
        // finished state at once.
        r->m_pPoll(r);
        EXPECT_EQ(r->m_state.load(), kHttpStateFinished);
        // Unlinking takes the record off the pending list without deleting it, so it can still be
        // processed below. From here on this function owns it and must delete it.
        AsyncRequest_Unlink(r);
        int32_t map = -1;
        // The record builds the map, hands its index back through the last argument and returns
        // the event subtype.
        d.subtype = r->m_pProcess(r, r->m_pUserData, &map);
        CDS_Map* m = DsMap_Get(map);
        if (m) {
            d.keys = m->Size();
            d.id = MapReal(m, "id");
            d.status = MapReal(m, "status");
            d.error = MapReal(m, "error");
        }
        // The values were copied into d above, so the map can go before the record does.
        DsMap_Destroy(map);
        delete r;
        return d;
    }
    // Opened in binary so that bytes come back unchanged. A missing file reads as an empty string,
    // just like an empty one, so a test that cares about the difference must ask Exists.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// Covers a lone save from call to event. With no group open the file goes to the folder "default",
// the call returns an id of 0 or more, and the file appears when the request is polled, not when
// the builtin returns.
TEST_F(BufferAsync, SingleSaveWritesItsCopyIntoDefaultAtTheNextStage) {
    const int32_t b = Buffer(12, 0);
    const BuiltinOutcome o = Save(b, "a.dat", 0, 10);
    EXPECT_EQ(o.error, "");
    const int32_t id = int32_t(o.Real());
    EXPECT_GE(id, 0);
    GetBuffer(b)->Data()[0] = 99;  // after the call: never reaches the file
    EXPECT_FALSE(Exists(saveRoot + "default/a.dat"));
    const Delivery d = Deliver();
    EXPECT_EQ(d.subtype, 72);
    EXPECT_EQ(d.keys, 3);
    EXPECT_EQ(d.id, id);
    EXPECT_EQ(d.status, 1);
    EXPECT_EQ(d.error, 0);
    EXPECT_EQ(Read(saveRoot + "default/a.dat"), std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a", 10));
}

// A save range that does not fit is cut down rather than refused: the request still succeeds, even
// when nothing is left to write.
TEST_F(BufferAsync, SavedRangesStayInsideTheBuffer) {
    struct Case {
        int32_t offset, count;
        std::string bytes;
    };
    // With bytes 1 2 3 4: offset -5 is raised to 0 and keeps its count of 3; count 100 from offset
    // 2 is cut to the two bytes left; offsets 4 and 9 leave nothing. A count of -1 saves nothing,
    // whereas for a load it means the whole file.
    const Case cases[] = {
        {-5, 3, "\x01\x02\x03"}, {2, 100, "\x03\x04"}, {4, 1, ""}, {9, 2, ""}, {1, -1, ""},
    };
    // The cases share one file name, so an empty result after {2, 100} also shows that the earlier
    // content was replaced.
    for (const Case& c : cases) {
        const int32_t b = Buffer(4, 0);
        Save(b, "r.dat", c.offset, c.count);
        EXPECT_EQ(Deliver().status, 1);
        EXPECT_EQ(Read(saveRoot + "default/r.dat"), c.bytes) << c.offset << " " << c.count;
    }
}

// Files in a group are written newest first, which settles duplicates: the second "one.dat" (bytes
// 3 4) is written before the first (bytes 1 2), so the first request's bytes are what remain.
TEST_F(BufferAsync, GroupWritesEveryFileIntoItsFolderNewestFirstInOneEvent) {
    const int32_t b = Buffer(4, 0);
    EXPECT_EQ(Call("buffer_async_group_begin", {ArgText("slot1")}).error, "");
    EXPECT_EQ(Save(b, "one.dat", 0, 2).Real(), -1);
    EXPECT_EQ(Save(b, "one.dat", 2, 2).Real(), -1);  // the same file: the one asked for first wins
    EXPECT_EQ(Save(b, "two.dat", 0, 4).Real(), -1);
    // Saves in an open group are collected apart from the pending list. Nothing can be polled
    // until the group ends.
    EXPECT_EQ(Pending(), 0);
    Call("buffer_async_group_option", {ArgText("accountindex"), ArgReal(3)});
    EXPECT_EQ(BufferAsync_Options().accountindex, 3);
    const int32_t id = int32_t(Call("buffer_async_group_end", {}).Real());
    // Ending the group puts the options back to their defaults, so an account index set for one
    // group does not carry over to the next.
    EXPECT_EQ(BufferAsync_Options().accountindex, -1);
    EXPECT_EQ(Pending(), 1);
    const Delivery d = Deliver();
    EXPECT_EQ(d.id, id);
    EXPECT_EQ(d.status, 1);
    EXPECT_EQ(Pending(), 0);
    EXPECT_EQ(Read(saveRoot + "slot1/one.dat"), "\x01\x02");
    EXPECT_EQ(Read(saveRoot + "slot1/two.dat"), "\x01\x02\x03\x04");
    EXPECT_EQ(Call("buffer_async_group_begin", {ArgText("slot2")}).error, "");  // the group closed
}

// Follows a load through its three outcomes: found in the save area, found in the bundle, and not
// found. The buffer stays referenced from the call until delivery.
TEST_F(BufferAsync, LoadsLookInTheSaveAreaThenTheBundleAndHoldTheBuffer) {
    CreateParentDirectory((saveRoot + "default/").c_str());
    Put(saveRoot + "default/twenty.dat", "ABCDEFGHIJKLMNOPQRST");
    Put(game + "/bundled.dat", "xyz");
    const int32_t grow = int32_t(Call("buffer_create", {ArgReal(0), ArgReal(1), ArgReal(1)}).Real());
    // Count -1 loads the whole file. Its 20 bytes placed at offset 4 need 24, and the buffer,
    // created with size 0, grows to that.
    const int32_t id = int32_t(Load(grow, "twenty.dat", 4, -1).Real());
    EXPECT_EQ(Call("buffer_delete", {ArgReal(grow)}).error, "Cannot delete buffer, it's in use by 1 others");
    const Delivery d = Deliver();
    EXPECT_EQ(d.id, id);
    EXPECT_EQ(d.status, 1);
    EXPECT_EQ(GetBuffer(grow)->Size(), 24);
    EXPECT_EQ(std::memcmp(GetBuffer(grow)->Data() + 4, "ABCDEFGHIJKLMNOPQRST", 20), 0);

    // Starts as 1 2 3 4. Two bytes loaded at offset 1 replace the middle pair and leave both ends
    // as they were.
    const int32_t fixed = Buffer(4, 0);
    Load(fixed, "bundled.dat", 1, 2);  // the file name alone, from the bundle
    EXPECT_EQ(Deliver().status, 1);
    EXPECT_EQ(std::memcmp(GetBuffer(fixed)->Data(), "\x01xy\x04", 4), 0);

    // A file in neither area gives status 0 and must leave the buffer's bytes untouched.
    Load(fixed, "missing.dat", 0, -1);
    EXPECT_EQ(Deliver().status, 0);
    EXPECT_EQ(std::memcmp(GetBuffer(fixed)->Data(), "\x01xy\x04", 4), 0);
    // The same delete that was refused above now passes, because delivery gave back the load's
    // reference.
    EXPECT_EQ(Call("buffer_delete", {ArgReal(grow)}).error, "");
    EXPECT_EQ(GetBuffer(grow), nullptr);
}

// A refused path is not a builtin error: the request is still queued, and the refusal arrives as
// status 0 in its event.
TEST_F(BufferAsync, NamesOutsideTheSandboxFailTheRequestAndWriteNothing) {
    const int32_t b = Buffer(4, 0);
    StdCapture quiet;
    for (const std::string& name : {root + "/outside/x.dat", std::string("../../../outside/y.dat"),
                                    std::string("C:\\x.dat")}) {
        Save(b, name.c_str(), 0, 4);
        // Only the third name starts with 'C', so the first character picks the expected status: 1
        // for that one, 0 for the absolute path and the one climbing out with "..".
        EXPECT_EQ(Deliver().status, name[0] == 'C' ? 1 : 0) << name;
    }
    EXPECT_FALSE(Exists(root + "/outside/x.dat"));
    EXPECT_FALSE(Exists(root + "/outside/y.dat"));
    // The drive-letter form is an ordinary name here, kept inside the save area without the folder.
    EXPECT_TRUE(Exists(saveRoot + "C:/x.dat"));
    // The file is really there, so status 0 below comes from where it lies and not from its
    // absence.
    Put(root + "/outside/secret.dat", "s");
    Load(b, (root + "/outside/secret.dat").c_str(), 0, -1);
    EXPECT_EQ(Deliver().status, 0);
}

TEST_F(BufferAsync, BuiltinErrors) {
    const int32_t b = Buffer(4, 0);
    struct Case {
        // Calls that bring about the state a case needs. They must succeed themselves; only the
        // final call is expected to raise.
        std::vector<std::pair<const char*, std::vector<RValue>>> before;
        const char* name;
        std::vector<RValue> args;
        std::string error;
    };
    auto begin = [](const char* g) { return std::pair<const char*, std::vector<RValue>>{"buffer_async_group_begin", {ArgText(g)}}; };
    std::vector<Case> cases;
    // The first entry fixes a group as saving or loading, and the pair of cases tries the other
    // kind in both orders.
    cases.push_back({{begin("g"), {"buffer_save_async", {ArgReal(b), ArgText("s"), ArgReal(0), ArgReal(1)}}},
                     "buffer_load_async", {ArgReal(b), ArgText("l"), ArgReal(0), ArgReal(1)},
                     "mixing async save and loads in the same group"});
    cases.push_back({{begin("g"), {"buffer_load_async", {ArgReal(b), ArgText("l"), ArgReal(0), ArgReal(1)}}},
                     "buffer_save_async", {ArgReal(b), ArgText("s"), ArgReal(0), ArgReal(1)},
                     "mixing async save and loads in the same group"});
    // Whitespace, either slash, the empty name and the two dot names are refused with one shared
    // text. A group name becomes a folder in the save area, so "." and ".." would name a different
    // directory.
    for (const char* bad : {"my slot", "a\tb", "a\rb", "a\nb", "a\\b", "a/b", "", ".", ".."})
        cases.push_back({{}, "buffer_async_group_begin", {ArgText(bad)},
                         "Group name should not contain whitespace or slash characters."});
    cases.push_back({{begin("g")}, "buffer_async_group_begin", {ArgText("h")}, "only one buffer group at a time"});
    cases.push_back({{}, "buffer_async_group_end", {}, "no matching buffer_group_begin"});
    cases.push_back({{}, "buffer_save_async", {ArgReal(40), ArgText("s"), ArgReal(0), ArgReal(1)},
                     "Illegal Buffer Index 40"});
    cases.push_back({{}, "buffer_load_async", {ArgReal(41), ArgText("s"), ArgReal(0), ArgReal(1)},
                     "Illegal Buffer Index 41"});
    for (Case& c : cases) {
        // Drops the group the previous case may have left open. Without this, the next "begin"
        // would fail with "only one buffer group at a time".
        BufferAsync_Reset();
        for (auto& [name, args] : c.before) EXPECT_EQ(Call(name, std::move(args)).error, "") << name;
        const BuiltinOutcome o = Call(c.name, std::move(c.args));
        EXPECT_EQ(o.error, c.error) << c.name;
        // A call that raised leaves either -1 or undefined as its result, and both are accepted.
        EXPECT_EQ(o.Real() == -1 || RValue_Kind(&o.result) == VALUE_UNDEFINED, true) << c.name;
    }
    BufferAsync_Reset();
    EXPECT_EQ(GetBuffer(b)->RefCount(), 0);  // the pending load's reference went with it
    EXPECT_EQ(Pending(), 0);
}

// An end that fails for lack of files does not close the group, so a second begin is still
// refused. Contrast the mixed-area failure in the next test, which does close it.
TEST_F(BufferAsync, EmptyGroupStaysOpen) {
    Call("buffer_async_group_begin", {ArgText("g")});
    EXPECT_EQ(Call("buffer_async_group_end", {}).error, "no content in group to save");
    EXPECT_EQ(Call("buffer_async_group_begin", {ArgText("h")}).error, "only one buffer group at a time");
}

// A load group must find its files in one area. The check runs when the group ends, so the
// individual loads succeed and the error comes from buffer_async_group_end.
TEST_F(BufferAsync, LoadGroupsMayNotMixTheAreas) {
    for (const char* f : {"b1.dat", "b2.dat", "b3.dat"}) Put(game + "/" + f, "bundle");
    CreateParentDirectory(saveRoot.c_str());
    Put(saveRoot + "s1.dat", "save");
    const int32_t b = Buffer(8, 0);
    LineConsole debug(&g_DebugConsole);

    Call("buffer_async_group_begin", {ArgText("g")});
    Load(b, "s1.dat", 0, -1);
    Load(b, "b1.dat", 0, -1);
    // Each load takes its own reference, even when two of them fill the same buffer.
    EXPECT_EQ(GetBuffer(b)->RefCount(), 2);
    BuiltinOutcome o = Call("buffer_async_group_end", {});
    EXPECT_EQ(o.error, "Do not mix buffer loads from bundle and savedata in one group.");
    // The refused group gives both references back and queues no request, so no event will follow.
    EXPECT_EQ(GetBuffer(b)->RefCount(), 0);
    EXPECT_EQ(Pending(), 0);
    // Files are checked newest first: b1.dat was asked for last and is looked at first.
    EXPECT_EQ(debug.lines, (std::vector<std::string>{"LOAD: checking file b1.dat\n", "LOAD: checking file s1.dat\n",
                                                     "LOAD: numFiles 2, numBundleFiles 1\n"}));

    debug.lines.clear();
    // Beginning again without an error shows that the refusal closed the group.
    EXPECT_EQ(Call("buffer_async_group_begin", {ArgText("g")}).error, "");
    for (const char* f : {"b1.dat", "b2.dat", "b3.dat"}) Load(b, f, 0, 2);
    o = Call("buffer_async_group_end", {});
    EXPECT_EQ(o.error, "");
    EXPECT_GE(o.Real(), 0);
    EXPECT_EQ(debug.lines.back(), "LOAD: numFiles 3, numBundleFiles 3\n");
    EXPECT_EQ(Deliver().status, 1);
    EXPECT_EQ(GetBuffer(b)->RefCount(), 0);

    debug.lines.clear();
    // A lone load logs the counts but no "checking file" line. It stays pending here and TearDown
    // removes it.
    Load(b, "s1.dat", 0, -1);
    EXPECT_EQ(debug.lines, (std::vector<std::string>{"LOAD: numFiles 1, numBundleFiles 0\n"}));
}

// Delivery gives back the load's reference to its buffer. The three loads each spoil that step in
// a different way, and delivery must log the problem and carry on.
TEST_F(BufferAsync, DeliveryReportsBuffersThatNoLongerFit) {
    LineConsole debug(&g_DebugConsole);
    const int32_t b = Buffer(4, 0);
    Load(b, "none.dat", 0, -1);
    // DeleteBuffer does not look at the reference count, unlike buffer_delete, so the pending load
    // is left with a handle to nothing.
    DeleteBuffer(b);  // engine code may, the script may not
    Deliver();
    Load(Buffer(4, 0), "none.dat", 0, -1);
    // The previous request was delivered, so the head is the load just made and the cast fits. Its
    // handle is replaced by one that the buffer table does not cover.
    static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(g_pHttpHead)->m_pEntries->buffer = 5000;
    Deliver();
    const int32_t c = Buffer(4, 0);
    Load(c, "none.dat", 0, -1);
    // Takes away the load's own reference, so the release at delivery would bring the count from 0
    // to below zero.
    GetBuffer(c)->Release();
    Deliver();
    EXPECT_TRUE(debug.Has("Attempting to dec buffer ref count on buffer that doesn't exist index: " +
                          std::to_string(b) + "\n"));
    EXPECT_TRUE(debug.Has("Attempting to dec buffer ref count on buffer with invalid index 5000\n"));
    EXPECT_TRUE(debug.Has("Decrementing buffer ref count to less than zero\n"));
}

TEST_F(BufferAsync, GroupOptions) {
    LineConsole debug(&g_DebugConsole);
    struct Case {
        const char* option;
        RValue value;
        double result;
    };
    // The result is not a sign of whether an option was stored: savepadindex, saveslotsize and the
    // two after them return 0, yet their values are found in the options below. Only the unknown
    // name is logged.
    const Case cases[] = {{"subtitle", ArgText("Sub"), 1},  {"slottitle", ArgText("Slot"), 1},
                          {"showdialog", ArgReal(0), 1},    {"savepadindex", ArgReal(2), 0},
                          {"saveslotsize", ArgReal(64), 0}, {"vita_outofspace_msg", ArgReal(1), 0},
                          {"ps_create_backup", ArgReal(1), 0}, {"nonsense", ArgReal(1), 0}};
    for (const Case& c : cases)
        EXPECT_EQ(Call("buffer_async_group_option", {ArgText(c.option), c.value}).Real(), c.result) << c.option;
    const AsyncGroupOptions& o = BufferAsync_Options();
    EXPECT_EQ(o.subtitle, "Sub");
    EXPECT_EQ(o.slottitle, "Slot");
    EXPECT_FALSE(o.showdialog);
    EXPECT_EQ(o.savepadindex, 2);
    EXPECT_EQ(o.saveslotsize, 64);
    EXPECT_EQ(o.vitaOutOfSpaceMsg, 1);
    EXPECT_EQ(o.psCreateBackup, 1);
    EXPECT_EQ(debug.lines, (std::vector<std::string>{"unknown option nonsense passed to F_BUFFER_Async_Group_Option\n"}));
    EXPECT_EQ(Call("buffer_async_group_option", {ArgReal(3), ArgReal(1)}).Real(), 0);  // no text: nothing
}

// The "temprloc" option opens one more folder to absolute save paths. The test first offers
// folders that must be refused, then one inside the temporary directory.
TEST_F(BufferAsync, TempRelocationAllowsOnlyFoldersInsideTheSaveAreaOrTemporaryDirectory) {
    LineConsole debug(&g_DebugConsole);
    // The temporary directory is taken from TMPDIR by InitTempDirectory, so the call must follow
    // the change for the new value to count.
    setenv("TMPDIR", (root + "/elsewhere").c_str(), 1);
    InitTempDirectory();
    const std::string outside = root + "/outside";
    // The third path starts inside the temporary directory but resolves to "outside". The last
    // merely shares its leading characters, so a plain prefix comparison would let it through.
    for (const std::string& text : {std::string("/"), outside, root + "/elsewhere/../outside", std::string("rel"),
                                    root + "/elsewhereX"}) {
        Call("buffer_async_group_option", {ArgText("temprloc"), ArgText(text.c_str())});
    }
    ASSERT_EQ(debug.lines.size(), 5u);
    // rfind with position 0 can match only at the start, so this is a "begins with" check.
    for (const std::string& line : debug.lines) EXPECT_EQ(line.rfind("temprloc '", 0), 0u) << line;
    // None of the refused folders may have taken effect, so a save to an absolute path in
    // "outside" still fails.
    const int32_t b = Buffer(2, 0);
    Save(b, (outside + "/o.dat").c_str(), 0, 2);
    EXPECT_EQ(Deliver().status, 0);
    EXPECT_FALSE(Exists(outside + "/o.dat"));

    debug.lines.clear();
    Call("buffer_async_group_option", {ArgText("temprloc"), ArgText((root + "/elsewhere/tmp/").c_str())});
    EXPECT_TRUE(debug.lines.empty());
    // The absolute path is now accepted, because it lies in the folder just allowed.
    Save(b, (root + "/elsewhere/tmp/t.dat").c_str(), 0, 2);
    EXPECT_EQ(Deliver().status, 1);
    EXPECT_EQ(Read(root + "/elsewhere/tmp/t.dat"), "\x01\x02");
    // The environment is shared by the whole process, so the variable is removed and the directory
    // worked out again for the tests that follow.
    unsetenv("TMPDIR");
    InitTempDirectory();
}

}  // namespace

// Saved games end to end inside the player: a run with two live rooms, objects, instances with
// variables and the run globals is saved into a buffer, changed, and loaded back through the
// queue that the frame step works off; the queue's warnings; loads of damaged buffers, which must
// leave the run as it was; the instance record's layout; the camera and virtual-button sections.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/FrameStep.h"
#include "world/Instance_SaveState.h"
#include "io/IO.h"
#include "vm/Script_Main.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"
#include "game/RunState.h"
#include "world/Run_Command.h"
#include "game/Run_Main.h"
#include "game/Run_Room.h"
#include "game/Run_SaveGame.h"
#include "io/VirtualButtons.h"
#include "gfx/CameraManager.h"
#include "game/VariableHosts.h"
#include "platform/Console.h"
#include "support/LineConsole.h"
#include "support/RecordFields.h"
#include "room/Room_Class.h"
#include "room/Room_Layers.h"
#include "room/Room_Neighbours.h"
#include "world/InstanceTree.h"
#include "runtime/Instance.h"
#include "runtime/PropertyMap.h"
#include "platform/FileAreas.h"
#include "support/StdCapture.h"
#include "vm/Code_Convert.h"
#include "support/BufferCopy.h"
#include "ds/Buffer_Records.h"
#include "ds/Buffer_Table.h"
#include "vm/VM_Errors.h"
#include "vm/VM_SaveValue.h"

namespace {

using RecordingConsole = LineConsole;

// Turns both a missing string and one without text into a readable mark, since building a
// std::string from a null pointer is undefined.
std::string Text(const RefString* s) { return s && s->Text() ? s->Text() : "<none>"; }

void SetVar(CInstance* inst, int32_t id, double value) {
    RValue* cell = inst->GetPropertyRef(id);
    RValue_SetReal(cell, value);
}

// The old value is freed before the cell is overwritten field by field, because its reference
// would be lost otherwise. The reference made by RefString_Create then belongs to the cell.
void SetVar(CInstance* inst, int32_t id, const char* text) {
    RValue* cell = inst->GetPropertyRef(id);
    RValue_Free(cell);
    cell->pRefString = RefString_Create(text);
    cell->flags = 0;
    cell->kind = VALUE_STRING;
}

std::string VarText(CInstance* inst, int32_t id) {
    RValue* cell = inst->m_propertyMap ? inst->FindProperty(id) : nullptr;
    if (!cell) return "<none>";
    if (RValue_Kind(cell) == VALUE_STRING) return Text(cell->pRefString);
    if (RValue_Kind(cell) == VALUE_REAL) return std::to_string(cell->val);
    return "<kind " + std::to_string(RValue_Kind(cell)) + ">";
}

// Follows the links from the first instance, so a comparison checks the order of the list as well
// as its members.
std::vector<int32_t> Ids(const RoomInstanceList& list) {
    std::vector<int32_t> ids;
    for (CInstance* i = list.first; i; i = Room_InstanceLinks(i)->next) ids.push_back(i->m_id);
    return ids;
}

// Compares pointers and not ids, so another instance carrying the same id does not count as
// linked.
bool LinkedToObject(CInstance* inst, int32_t objectIndex) {
    CObject* object = Object_Get(objectIndex);
    if (!object) return false;
    for (CInstance* listed : object->m_instances)
        if (listed == inst) return true;
    return false;
}

// Sets up a small run in a temporary directory, with two objects and two live rooms, of which room
// 0 is current and room 1 persistent. The usual course is BuildWorld, SaveToBuffer, ChangeWorld,
// then queueing a load, performing it and comparing with what BuildWorld had set.
class SaveGameTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedConsole = g_DebugConsole;
        g_DebugConsole = &console;
        char real[PATH_MAX];
        ASSERT_NE(realpath(dir.Path().c_str(), real), nullptr);
        root = real;
        // Set before FileAreas_Reset and the lookup of the save root, so that saves land in the
        // temporary directory and not in the user's own data directory.
        setenv("XDG_DATA_HOME", root.c_str(), 1);
        FileAreas_Reset();
        FileAreas_SetGameFile((root + "/data.win").c_str());
        FileAreas_SetProjectName("SaveProj");
        {
            // The block keeps the capture of standard output to this one call.
            StdCapture quiet;
            saveRoot = FileAreas_SaveRoot();
        }

        g_GameHeader.newerFormat = false;
        g_GameHeader.debugDisabled = 1;
        RunGlobalsInit();
        g_ShowScoreSetByScript = 0;
        g_RoomChangeRequest = kRoomChangeNone;
        Object_Init();
        objA = Object_Add();
        objB = Object_Add();
        Room_Init();
        // Makes the ids predictable: the first instance made gets 100001, the next 100002 and so
        // on, and the tests name instances by these numbers.
        Room_SetNextInstanceId(100000);
        InstanceTree_Discard();
        g_CameraManager.FreeAll();
        Run_ResetSaveGameQueue();
        Room_LiveTableResize(2);
        g_LiveRooms.slots[0] = Room_New();
        g_LiveRooms.slots[1] = Room_New();
        g_LiveRooms.slots[1]->persistent = true;
        // Index and room pointer belong together and are set as a pair, once slot 0 holds its
        // room.
        g_CurrentRoomIndex = 0;
        Run_SetCurrentRoom(g_LiveRooms.slots[0]);
    }

    void TearDown() override {
        Run_ResetSaveGameQueue();
        // Reads the slots afresh instead of remembering the rooms from SetUp, because a performed
        // load puts new room objects there.
        for (int32_t i = 0; i < g_LiveRooms.count; ++i) {
            CRoom* room = g_LiveRooms.slots[i];
            if (!room) continue;
            Room_DeleteActiveInstances(room);
            Room_DeleteInactiveInstances(room);
            delete room;
            g_LiveRooms.slots[i] = nullptr;
        }
        Room_LiveTableResize(0);
        Run_SetCurrentRoom(nullptr);
        g_CurrentRoomIndex = -1;
        // Instances go before Object_FreeAll, since an instance points to its object and is listed
        // by it.
        CInstance_DeleteAll();
        InstanceTree_Discard();
        Object_FreeAll();
        FreeAllBuffers();
        g_CameraManager.FreeAll();
        g_RoomChangeRequest = kRoomChangeNone;
        g_DebugConsole = m_savedConsole;
        FileAreas_Reset();
        unsetenv("XDG_DATA_HOME");
    }

    CInstance* Make(CRoom* room, int32_t object, float x, float y) {
        CInstance* inst = Room_CreateInstance(room, x, y, object);
        // Only the current room's instances may be in the id map and the instance tree, so one
        // made for another room is taken out of both again. The load test expects room 1 to come
        // back in the same state.
        if (room != g_CurrentRoom) {
            Room_RemoveInstanceFromHash(inst);
            InstanceTree_Remove(inst);
        }
        return inst;
    }

    // The world the tests save: run globals, two instances with variables in the current room
    // (one of them deactivated, in the inactive list) and one in the persistent room 1.
    void BuildWorld() {
        // Score, lives, health and the score caption get values here that ChangeWorld replaces
        // with others, so a load that restores nothing cannot pass.
        g_RunGlobals.score = 10;
        g_RunGlobals.lives = 3;
        g_RunGlobals.health = 55.5;
        g_RunGlobals.showLives = 1;
        g_ShowScoreSetByScript = 1;
        RefString_Release(g_RunGlobals.captionScore);
        g_RunGlobals.captionScore = RefString_Create("Pts: ");
        g_RunGlobals.roomFrameCounter = 77;
        CRoom* current = g_LiveRooms.slots[0];
        CInstance* a = Make(current, objA, 5.0f, 6.0f);
        SetVar(a, 3, 2.5);
        SetVar(a, 4, "seven");
        a->SetAlarm(2, 9);
        CInstance* b = Make(current, objB, 30.0f, 40.0f);
        // The lower depth puts this instance in front of the one at depth 0, so the restored list
        // must read 100002, 100001 and not the order of creation.
        b->m_depth = -3.0f;
        CInstance* hidden = Make(current, objA, 1.0f, 1.0f);
        // Deactivating only leaves the instance pending; Room_ApplyActivation then moves it, so
        // the save finds it in the inactive list.
        CInstance_Deactivate(hidden);
        Room_ApplyActivation(current);
        Make(g_LiveRooms.slots[1], objB, 70.0f, 80.0f);
        // Taken after the last creation, so it equals the counter stored in the save. ChangeWorld
        // makes one more instance and moves the live counter on.
        savedCounter = g_RoomInstanceIdCounter;
    }

    // Things a load must undo.
    void ChangeWorld() {
        g_RunGlobals.score = 99;
        g_RunGlobals.lives = 0;
        g_RunGlobals.health = 1.0;
        RefString_Release(g_RunGlobals.captionScore);
        g_RunGlobals.captionScore = RefString_Create("changed");
        CRoom* current = g_LiveRooms.slots[0];
        // This instance gets the id 100005, which must be gone after a load.
        Make(current, objB, 1.0f, 2.0f);
        g_RoomChangeRequest = kRoomChangeNone;
    }

    int32_t SaveToBuffer() {
        const int32_t handle = CreateBuffer(1024, kBufferKindGrow, 1);
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and do not
        // compile in a function that returns a number. The position is left at the end of the
        // save, which tests use as its length.
        EXPECT_TRUE(Run_GameSaveBuffer(handle));
        return handle;
    }

    // A buffer in the table holding the bytes.
    static int32_t BufferOf(const uint8_t* bytes, int32_t count) {
        // A count of 0 is allowed and gives an empty buffer with a valid handle, as the first of
        // the cut saves needs.
        const int32_t handle = CreateBuffer(count, kBufferKindGrow, 1);
        GetBuffer(handle)->WriteBytes(bytes, 1, count);
        GetBuffer(handle)->Seek(0, 0);
        return handle;
    }

    // A line has to match in full, newline included, but other lines may stand before or after it.
    bool Lines(const std::string& line) const {
        for (const std::string& l : console.lines)
            if (l == line) return true;
        return false;
    }

    RecordingConsole console;
    tagIConsole* m_savedConsole = nullptr;
    TempDir dir;
    std::string root, saveRoot;
    int32_t objA = -1, objB = -1;
    int32_t savedCounter = 0;
};

TEST_F(SaveGameTest, SaveThenLoadRestoresTheRunRoomsAndInstances) {
    BuildWorld();
    const int32_t handle = SaveToBuffer();
    ChangeWorld();
    // Kept only to compare addresses; it must not be dereferenced after the load, which puts a new
    // room in this one's place.
    CRoom* before = g_CurrentRoom;

    // Queueing only remembers the handle. The run changes in Run_PerformQueuedLoad, which also
    // sets the pending handle back to -1.
    ASSERT_TRUE(Run_GameLoadBuffer(handle));
    EXPECT_EQ(Run_PendingLoadHandle(), handle);
    ASSERT_TRUE(Run_PerformQueuedLoad());
    EXPECT_EQ(Run_PendingLoadHandle(), -1);
    EXPECT_NE(GetBuffer(handle), nullptr);  // a script's buffer stays

    EXPECT_EQ(g_RunGlobals.score, 10);
    EXPECT_EQ(g_RunGlobals.lives, 3);
    EXPECT_EQ(g_RunGlobals.health, 55.5);
    EXPECT_EQ(g_RunGlobals.showLives, 1);
    EXPECT_EQ(g_ShowScoreSetByScript, 1);
    EXPECT_EQ(Text(g_RunGlobals.captionScore), "Pts: ");
    // BuildWorld does not touch this caption, so it has to come back with the text from
    // RunGlobalsInit.
    EXPECT_EQ(Text(g_RunGlobals.captionLives), "Lives: ");
    EXPECT_EQ(g_RunGlobals.roomFrameCounter, 77);
    EXPECT_EQ(g_RoomInstanceIdCounter, savedCounter);

    // A new room object in the same place, current, with its instances registered.
    CRoom* current = g_LiveRooms.slots[0];
    ASSERT_NE(current, nullptr);
    EXPECT_NE(current, before);
    EXPECT_EQ(g_CurrentRoom, current);
    EXPECT_EQ(g_CurrentRoomIndex, 0);
    EXPECT_EQ(Ids(current->active), (std::vector<int32_t>{100002, 100001}));  // by depth
    EXPECT_EQ(Ids(current->inactive), (std::vector<int32_t>{100003}));
    CInstance* a = Instance_FindById(100001);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_x, 5.0f);
    EXPECT_EQ(a->m_y, 6.0f);
    EXPECT_EQ(a->GetAlarm(2), 9);
    EXPECT_EQ(VarText(a, 3), std::to_string(2.5));
    EXPECT_EQ(VarText(a, 4), "seven");
    EXPECT_TRUE(LinkedToObject(a, objA));
    // A deactivated instance of the current room can be found by its id but is absent from its
    // object's list, while an active one is in both.
    CInstance* hidden = Instance_FindById(100003);
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(LinkedToObject(hidden, objA));
    EXPECT_TRUE(hidden->m_instFlags & kInstFlagInInactiveList);
    EXPECT_EQ(Instance_FindById(100005), nullptr);  // made after the save

    // The other room: restored, not registered.
    CRoom* other = g_LiveRooms.slots[1];
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->persistent);
    EXPECT_EQ(Ids(other->active), (std::vector<int32_t>{100004}));
    EXPECT_EQ(Instance_FindById(100004), nullptr);
    EXPECT_FALSE(LinkedToObject(other->active.first, objB));
    EXPECT_EQ(other->active.first->m_pObject, Object_Get(objB));  // for the link on entry
}

TEST_F(SaveGameTest, APendingRoomChangeIsRepeatedAfterTheLoad) {
    BuildWorld();
    // ChangeWorld sets the request back to none, so the 1 found after the load can only come from
    // the save.
    g_RoomChangeRequest = 1;
    const int32_t handle = SaveToBuffer();
    ChangeWorld();
    ASSERT_TRUE(Run_GameLoadBuffer(handle));
    ASSERT_TRUE(Run_PerformQueuedLoad());
    EXPECT_EQ(g_RoomChangeRequest, 1);
}

TEST_F(SaveGameTest, GameSaveWritesTheFileAndGameLoadQueuesOneFileAtATime) {
    BuildWorld();
    ASSERT_TRUE(Run_GameSave("slot.sav"));
    EXPECT_EQ(CountBuffers(nullptr), 0);  // game_save's own buffer is gone
    const std::string bytes = ReadWholeFile(saveRoot + "slot.sav");
    ASSERT_GE(bytes.size(), 4u);
    int32_t mark = 0;
    // Copied out with memcpy because the string's bytes need not be aligned for an int32_t. The
    // loader refuses a save that does not begin with this number.
    std::memcpy(&mark, bytes.data(), 4);
    EXPECT_EQ(mark, 852);
    ChangeWorld();

    Run_GameLoad("slot.sav");
    const int32_t temporary = Run_TemporaryLoadHandle();
    ASSERT_NE(temporary, -1);
    // Run_GameLoad reads the file into a buffer of its own and queues that buffer, so the pending
    // handle and the temporary one are the same.
    EXPECT_EQ(Run_PendingLoadHandle(), temporary);
    Run_GameLoad("slot.sav");  // the second load of the step
    EXPECT_TRUE(Lines("WARNING: Load game being ignored due to load game already queued\n"));
    EXPECT_EQ(CountBuffers(nullptr), 1);  // the second file's bytes are not kept
    const int32_t script = CreateBuffer(8, kBufferKindGrow, 1);
    console.lines.clear();
    // A script's buffer is refused by the same rule as a second file, and the load queued first
    // stays in place.
    EXPECT_FALSE(Run_GameLoadBuffer(script));
    EXPECT_TRUE(Lines("WARNING: Load game being ignored due to load game already queued\n"));
    EXPECT_EQ(Run_PendingLoadHandle(), temporary);

    ASSERT_TRUE(Run_PerformQueuedLoad());  // the first is performed
    EXPECT_EQ(g_RunGlobals.score, 10);
    // The buffer made for a file is deleted with the load, whereas a buffer the script passed in
    // stays, as SaveThenLoadRestoresTheRunRoomsAndInstances checks.
    EXPECT_EQ(GetBuffer(temporary), nullptr);
    EXPECT_EQ(Run_TemporaryLoadHandle(), -1);
    EXPECT_FALSE(Run_PerformQueuedLoad());  // nothing queued any more
}

TEST_F(SaveGameTest, LoadsThatCannotBeQueuedWarn) {
    Run_GameLoad(nullptr);
    Run_GameLoad("missing.sav");
    EXPECT_FALSE(Run_GameLoadBuffer(77));
    // Each failure gives exactly one line, in the order of the calls, and none may leave a queued
    // load or a buffer behind.
    ASSERT_EQ(console.lines.size(), 3u);
    EXPECT_EQ(console.lines[0], "WARNING: Game load failed, null filename passed\n");
    const std::string& missing = console.lines[1];
    // Searching backwards from position 0 tests for a prefix. The message must hold an absolute
    // path; its middle depends on the temporary directory, so only the start and the end are
    // compared.
    EXPECT_EQ(missing.rfind("WARNING: Game load failed, /", 0), 0u) << missing;
    EXPECT_NE(missing.find("missing.sav not found\n"), std::string::npos) << missing;
    EXPECT_EQ(console.lines[2], "WARNING: No buffer available for 77\n");
    EXPECT_EQ(Run_PendingLoadHandle(), -1);
    EXPECT_EQ(CountBuffers(nullptr), 0);
}

TEST_F(SaveGameTest, AFileFoundInTheBundleLoadsWhenTheSaveAreaHasNone) {
    BuildWorld();
    const int32_t handle = SaveToBuffer();
    IBuffer* saved = GetBuffer(handle);
    // Written beside data.win and not into the save area, so Run_GameLoad finds it only by falling
    // back to the bundle.
    FILE* f = std::fopen((root + "/bundled.sav").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The position after saving is the length of the save; the buffer's allocated size may be
    // larger.
    std::fwrite(saved->Data(), 1, size_t(saved->Position()), f);
    std::fclose(f);
    ChangeWorld();
    Run_GameLoad("bundled.sav");
    ASSERT_TRUE(Run_PerformQueuedLoad());
    EXPECT_EQ(g_RunGlobals.score, 10);
}

TEST_F(SaveGameTest, SavingAfterExistingBytesAndLoadingFromTheStart) {
    BuildWorld();
    // A buffer whose position is not 0: the save goes after the bytes there.
    const int32_t handle = CreateBuffer(16, kBufferKindGrow, 1);
    IBuffer* buffer = GetBuffer(handle);
    RValue five{};
    five.val = 5.0;
    ASSERT_EQ(buffer->Write(BUFFER_S32, &five), kBufferDone);
    ASSERT_TRUE(Run_GameSaveBuffer(handle));
    int32_t mark = 0;
    // The value 5 takes up bytes 0 to 3, so the save's first number has to stand at offset 4.
    std::memcpy(&mark, buffer->Data() + 4, 4);
    EXPECT_EQ(mark, 852);
    ChangeWorld();
    // The load reads from the start: 5 is not 852, and nothing after the header runs.
    ASSERT_TRUE(Run_GameLoadBuffer(handle));
    EXPECT_FALSE(Run_PerformQueuedLoad());
    EXPECT_EQ(g_RunGlobals.score, 99);
    EXPECT_NE(Instance_FindById(100005), nullptr);

    // A saved game at the start of a buffer read to its middle loads from the start.
    const int32_t second = SaveToBuffer();
    GetBuffer(second)->Seek(0, 100);
    // The second save was made with the score at 99. Setting 1 now means that 99 can only return
    // if the load ignored the position of 100 and began at byte 0.
    g_RunGlobals.score = 1;
    ASSERT_TRUE(Run_GameLoadBuffer(second));
    ASSERT_TRUE(Run_PerformQueuedLoad());
    EXPECT_EQ(g_RunGlobals.score, 99);
}

TEST_F(SaveGameTest, AFileWhoseFirstValueIsNot852LoadsNothingAndItsBufferGoes) {
    // The number is one off, so the load stops at the header. The file's buffer still has to go:
    // the count falls from 1 to 0 although the load fails.
    const int32_t bad[2] = {851, 10};
    ASSERT_TRUE(WriteSaveFile("bad.sav", bad, sizeof bad));
    g_RunGlobals.score = 4;
    Run_GameLoad("bad.sav");
    EXPECT_EQ(CountBuffers(nullptr), 1);
    EXPECT_FALSE(Run_PerformQueuedLoad());
    EXPECT_EQ(g_RunGlobals.score, 4);
    EXPECT_EQ(CountBuffers(nullptr), 0);
}

TEST_F(SaveGameTest, CutOrDamagedSavesLeaveTheRunAsItWas) {
    BuildWorld();
    g_CameraManager.Create();
    const int32_t handle = SaveToBuffer();
    IBuffer* saved = GetBuffer(handle);
    // Takes exactly the saved bytes, up to the position, so that each variant below is cut from or
    // altered in its own copy.
    const std::vector<uint8_t> good(saved->Data(), saved->Data() + saved->Position());
    ChangeWorld();
    CRoom* current = g_CurrentRoom;
    CRoom* other = g_LiveRooms.slots[1];
    CInstance* a = Instance_FindById(100001);
    // Pointers and counter are noted after ChangeWorld, since a failed load has to keep this
    // changed state and not the saved one.
    const int32_t counter = g_RoomInstanceIdCounter;

    // Every cut before the virtual-button part: nothing restored at all.
    const int32_t buttonsAt = int32_t(good.size()) - 8 - 44 * VirtualButtons_Count();
    int32_t tried = 0;
    // The button part is the last of a save, two words and 44 bytes for each button, so every cut
    // in this loop loses something before it. A step of 3 makes the cuts fall inside words as well
    // as between them.
    for (int32_t cut = 0; cut < buttonsAt; cut += 3, ++tried) {
        const int32_t cutHandle = BufferOf(good.data(), cut);
        ASSERT_TRUE(Run_GameLoadBuffer(cutHandle));
        EXPECT_FALSE(Run_PerformQueuedLoad()) << "cut at " << cut;
        DeleteBuffer(cutHandle);
        // ASSERT stops at the first cut that changes anything; later cuts would start from an
        // altered run and tell nothing.
        ASSERT_EQ(g_RunGlobals.score, 99) << "cut at " << cut;
        ASSERT_EQ(Text(g_RunGlobals.captionScore), "changed") << "cut at " << cut;
        ASSERT_EQ(g_CurrentRoom, current) << "cut at " << cut;
        ASSERT_EQ(g_LiveRooms.slots[1], other) << "cut at " << cut;
        ASSERT_EQ(Instance_FindById(100001), a) << "cut at " << cut;
        ASSERT_EQ(g_RoomInstanceIdCounter, counter) << "cut at " << cut;
        ASSERT_NE(g_CameraManager.Get(0), nullptr) << "cut at " << cut;
    }
    // Guards the loop itself: with a very short save it would pass after trying hardly anything.
    EXPECT_GT(tried, 100);

    // An impossible room count after an intact header, globals and cameras.
    std::vector<uint8_t> damaged = good;
    int32_t at = -1;
    // Finds the room part by its first three words: the count of 2 live rooms, the instance id
    // counter and the tile id counter. The search goes byte by byte, so it does not rely on
    // alignment.
    for (size_t i = 0; i + 12 <= damaged.size(); ++i) {
        int32_t words[3];
        std::memcpy(words, &damaged[i], 12);
        if (words[0] == 2 && words[1] == savedCounter && words[2] == g_RoomTileIdCounter) {
            at = int32_t(i);
            break;
        }
    }
    ASSERT_GE(at, 0);
    // Over a thousand million rooms cannot fit in the bytes that follow. The count has to be
    // refused before the globals or the current room are touched, although the parts in front of
    // it were read without error.
    const int32_t huge = 0x40000000;
    std::memcpy(&damaged[size_t(at)], &huge, 4);
    const int32_t damagedHandle = BufferOf(damaged.data(), int32_t(damaged.size()));
    ASSERT_TRUE(Run_GameLoadBuffer(damagedHandle));
    EXPECT_FALSE(Run_PerformQueuedLoad());
    EXPECT_EQ(g_RunGlobals.score, 99);
    EXPECT_EQ(g_CurrentRoom, current);

    // A cut inside the button part: the rooms are in, the load still reports failure.
    const int32_t late = BufferOf(good.data(), int32_t(good.size()) - 2);
    ASSERT_TRUE(Run_GameLoadBuffer(late));
    // Two bytes are missing at the very end, after the globals and rooms have been restored. A
    // false result therefore does not always mean an unchanged run: the score is 10 again and the
    // room is a new one.
    EXPECT_FALSE(Run_PerformQueuedLoad());
    EXPECT_EQ(g_RunGlobals.score, 10);
    EXPECT_NE(g_CurrentRoom, current);
}

// ---- the instance record ----

class InstanceRecordTest : public SaveGameTest {
protected:
    void TearDown() override {
        // These instances are in no room, so the room loop of the base teardown does not reach
        // them. They are freed first, while the objects they may point to still exist.
        for (CInstance* inst : fresh) inst->FreeNow(false);
        SaveGameTest::TearDown();
    }
    // An instance outside every room and list, freed at the end.
    CInstance* Fresh(float x, float y, int32_t id) {
        // Made with the internal object index, so a load has to put the saved object in its place.
        // The vector keeps the pointer for TearDown.
        fresh.push_back(new CInstance(x, y, id, Object_InternalIndex(), false));
        return fresh.back();
    }
    std::vector<CInstance*> fresh;
};

// The offset need not be aligned, but the caller has to pick one with four written bytes after it.
int32_t WordAt(const IBuffer& buffer, int32_t offset) {
    int32_t w = 0;
    std::memcpy(&w, buffer.Data() + offset, 4);
    return w;
}

TEST_F(InstanceRecordTest, AnInstanceWithoutPathOrVariablesWritesItsLayerAtOffset176AndCount0) {
    CInstance* inst = Make(g_CurrentRoom, objA, 3.0f, 4.0f);
    inst->m_layerId = 7;
    IBuffer buffer;
    ASSERT_TRUE(CInstance_SaveState(inst, &buffer));
    // The word at 172 says whether there is path and timeline state, 0 here and 1 in the next
    // test. The layer follows at 176 and the number of variables at 180, and with no variables the
    // record ends at 184.
    EXPECT_EQ(buffer.Position(), 184);
    EXPECT_EQ(WordAt(buffer, 0), inst->m_id);
    EXPECT_EQ(WordAt(buffer, 172), 0);
    EXPECT_EQ(WordAt(buffer, 176), 7);
    EXPECT_EQ(WordAt(buffer, 180), 0);
}

// The set variables of an instance, slots and map alike: id -> kind and text.
std::map<int32_t, std::string> SetCells(const CInstance& inst) {
    std::map<int32_t, std::string> cells;
    // Unset cells are left out, so two instances that differ only in empty slots compare as equal.
    // The kind's name stands before the text, so that the number 1 and the string "1" differ.
    auto add = [&](int32_t id, const RValue* v) {
        if (!v || RValue_Kind(v) == VALUE_UNSET) return;
        ValueText text;
        ValueToString(text, v);
        cells[id] = std::string(KindName(v)) + ":" + text.CStr();
    };
    // Slots and map are merged under the variable's id, so the comparison looks at the values and
    // not at where an instance stores them.
    for (int32_t i = 0; inst.m_slots && i < inst.m_slotCapacity; ++i) add(i, &inst.m_slots[i]);
    if (const PropertyMap* map = inst.m_propertyMap)
        for (uint32_t s = 0; s < map->SlotCount(); ++s)
            if (map->Slots()[s].hash != 0) add(map->Slots()[s].key, map->Slots()[s].value);
    return cells;
}

// Every field of the instance record, each compared on its own so that a failure names it: the
// one comparison of a saved instance and the one read back.
void ExpectSameRecord(const CInstance& saved, const CInstance& loaded) {
    // The bits a record does not carry (the room and the index set them again) are left out.
    constexpr uint32_t kLiveBits = INSTFLAG_ON_LAYER | INSTFLAG_IN_COLLISION_INDEX | 0x40000 | 0x80000;
    // A double holds each 32-bit integer and float exactly, so one table type serves all fields
    // without hiding a difference.
    const RecordFieldTable<CInstance> fields = {
        {"id", [](const CInstance& i) { return double(i.m_id); }},
        {"flags", [](const CInstance& i) { return double(i.m_instFlags & ~kLiveBits); }},
        {"object_index", [](const CInstance& i) { return double(i.m_objectIndex); }},
        {"sprite_index", [](const CInstance& i) { return double(i.m_spriteIndex); }},
        {"image_index", [](const CInstance& i) { return double(i.m_imageIndex); }},
        {"image_speed", [](const CInstance& i) { return double(i.m_imageSpeed); }},
        {"image_xscale", [](const CInstance& i) { return double(i.m_imageXScale); }},
        {"image_yscale", [](const CInstance& i) { return double(i.m_imageYScale); }},
        {"image_angle", [](const CInstance& i) { return double(i.m_imageAngle); }},
        {"image_alpha", [](const CInstance& i) { return double(i.m_imageAlpha); }},
        {"image_blend", [](const CInstance& i) { return double(i.m_imageBlend); }},
        {"mask_index", [](const CInstance& i) { return double(i.m_maskIndex); }},
        {"depth", [](const CInstance& i) { return double(i.m_depth); }},
        {"x", [](const CInstance& i) { return double(i.m_x); }},
        {"y", [](const CInstance& i) { return double(i.m_y); }},
        {"xstart", [](const CInstance& i) { return double(i.m_xStart); }},
        {"ystart", [](const CInstance& i) { return double(i.m_yStart); }},
        {"xprevious", [](const CInstance& i) { return double(i.m_xPrevious); }},
        {"yprevious", [](const CInstance& i) { return double(i.m_yPrevious); }},
        {"direction", [](const CInstance& i) { return double(i.m_direction); }},
        {"speed", [](const CInstance& i) { return double(i.m_speed); }},
        {"friction", [](const CInstance& i) { return double(i.m_friction); }},
        {"gravity_direction", [](const CInstance& i) { return double(i.m_gravityDirection); }},
        {"gravity", [](const CInstance& i) { return double(i.m_gravity); }},
        {"hspeed", [](const CInstance& i) { return double(i.m_hspeed); }},
        {"vspeed", [](const CInstance& i) { return double(i.m_vspeed); }},
        {"bbox_left", [](const CInstance& i) { return double(i.m_bboxLeft); }},
        {"bbox_right", [](const CInstance& i) { return double(i.m_bboxRight); }},
        {"bbox_top", [](const CInstance& i) { return double(i.m_bboxTop); }},
        {"bbox_bottom", [](const CInstance& i) { return double(i.m_bboxBottom); }},
        {"layer", [](const CInstance& i) { return double(i.m_layerId); }},
    };
    ExpectSameFields<CInstance>({&saved}, {&loaded}, fields, "instance");
    for (int32_t a = 0; a < 12; ++a) EXPECT_EQ(loaded.m_alarms[a], saved.m_alarms[a]) << "alarm " << a;
    // ASSERT, because the comparison below dereferences both blocks and must not be reached when
    // only one instance has one.
    ASSERT_EQ(loaded.m_pPathTimeline != nullptr, saved.m_pPathTimeline != nullptr) << "path and timeline";
    if (const PathTimelineState* p = saved.m_pPathTimeline) {
        const RecordFieldTable<PathTimelineState> pathFields = {
            {"path_index", [](const PathTimelineState& s) { return double(s.pathIndex); }},
            {"path_position", [](const PathTimelineState& s) { return double(s.pathPosition); }},
            {"path_positionprevious", [](const PathTimelineState& s) { return double(s.pathPositionPrevious); }},
            {"path_speed", [](const PathTimelineState& s) { return double(s.pathSpeed); }},
            {"path_scale", [](const PathTimelineState& s) { return double(s.pathScale); }},
            {"path_orientation", [](const PathTimelineState& s) { return double(s.pathOrientation); }},
            {"path_endaction", [](const PathTimelineState& s) { return double(s.pathEndAction); }},
            {"path x origin", [](const PathTimelineState& s) { return double(s.pathXOrigin); }},
            {"path y origin", [](const PathTimelineState& s) { return double(s.pathYOrigin); }},
            {"timeline_index", [](const PathTimelineState& s) { return double(s.timelineIndex); }},
            {"timeline previous position", [](const PathTimelineState& s) { return double(s.timelinePrevPosition); }},
            {"timeline_position", [](const PathTimelineState& s) { return double(s.timelinePosition); }},
            {"timeline_speed", [](const PathTimelineState& s) { return double(s.timelineSpeed); }},
        };
        ExpectSameFields<PathTimelineState>({p}, {loaded.m_pPathTimeline}, pathFields, "path and timeline");
    }
    EXPECT_EQ(SetCells(loaded), SetCells(saved)) << "variables";
}

TEST_F(InstanceRecordTest, ARecordReadBackRestoresEveryValueExactly) {
    // Every field differs from its default and from every other field of its kind.
    CInstance* inst = Make(g_CurrentRoom, objA, 0.1f, -7.3f);
    // The dirty bit is cleared because the bounds set below are invented values, which a
    // recalculation from the sprite would replace.
    inst->m_instFlags = (inst->m_instFlags | INSTFLAG_SOLID | INSTFLAG_PERSISTENT | INSTFLAG_TIMELINE_LOOPS) &
                        ~uint32_t(INSTFLAG_VISIBLE | INSTFLAG_BBOX_DIRTY);  // the object's default must not return
    inst->m_spriteIndex = 3;
    inst->m_imageIndex = 1.25f;
    // Values such as 0.3 have no exact binary form, so rounding or a detour through text on the
    // way would show up in the exact comparison.
    inst->m_imageSpeed = 0.3f;
    inst->m_imageXScale = -2.0f;
    inst->m_imageYScale = 0.75f;
    inst->m_imageAngle = 33.3f;
    inst->m_imageAlpha = 0.7f;
    inst->m_imageBlend = 0xFF00FFu;
    inst->m_maskIndex = 5;
    inst->m_depth = 12.5f;
    inst->m_xStart = 21.5f;
    inst->m_yStart = -22.25f;
    inst->m_xPrevious = 23.75f;
    inst->m_yPrevious = -24.5f;
    inst->m_direction = 271.0f;
    inst->m_speed = 3.3f;
    inst->m_friction = 0.01f;
    inst->m_gravityDirection = 135.0f;
    inst->m_gravity = 0.2f;
    inst->m_hspeed = 1.5f;
    inst->m_vspeed = -2.25f;
    inst->m_bboxLeft = -6;
    inst->m_bboxRight = 17;
    inst->m_bboxTop = -8;
    inst->m_bboxBottom = 19;
    inst->m_layerId = 7;
    // Gives -1, 2, 5 and so on up to 32, so each alarm has its own value and a shifted or repeated
    // one is noticed; alarm 0 covers a negative value.
    for (int32_t i = 0; i < 12; ++i) inst->SetAlarm(i, i * 3 - 1);
    inst->SetPathIndex(4);
    inst->SetPathPosition(0.4f);
    inst->SetPathPositionPrevious(0.35f);
    inst->SetPathSpeed(2.5f);
    inst->SetPathScale(1.5f);
    inst->SetPathOrientation(45.0f);
    inst->SetPathEndAction(3);
    inst->SetPathXOrigin(-31.0f);
    inst->SetPathYOrigin(32.0f);
    inst->SetTimelineIndex(2);
    inst->SetTimelinePrevPosition(6.0f);
    inst->SetTimelinePosition(7.0f);
    inst->SetTimelineSpeed(0.5f);
    // The two variables have different kinds and are set out of id order. SetCells sorts by id, so
    // the order in which a record lists them does not matter.
    SetVar(inst, 9, "nine");
    SetVar(inst, 3, 3.5);
    IBuffer buffer;
    ASSERT_TRUE(CInstance_SaveState(inst, &buffer));
    EXPECT_EQ(WordAt(buffer, 172), 1);

    CInstance& copy = *Fresh(0.0f, 0.0f, 0);
    buffer.Seek(0, 0);
    ASSERT_TRUE(CInstance_LoadState(&copy, &buffer, false));
    // The read has to end exactly where the write did. In a whole save, one field written but not
    // read would shift everything behind this instance.
    EXPECT_EQ(buffer.Position(), buffer.UsedSize());
    ExpectSameRecord(*inst, copy);
    EXPECT_EQ(SetCells(copy).size(), 2u);

    // Without a path or timeline the record is shorter and none is made.
    CInstance* plain = Make(g_CurrentRoom, objB, 2.0f, 3.0f);
    plain->m_instFlags &= ~uint32_t(INSTFLAG_BBOX_DIRTY);
    IBuffer shorter;
    ASSERT_TRUE(CInstance_SaveState(plain, &shorter));
    CInstance& second = *Fresh(0.0f, 0.0f, 0);
    shorter.Seek(0, 0);
    ASSERT_TRUE(CInstance_LoadState(&second, &shorter, false));
    ExpectSameRecord(*plain, second);
}

TEST_F(InstanceRecordTest, LoadingKeepsTheLiveOnLayerBitAndADeactivatedRecordIsNotLinked) {
    CInstance* inst = Make(g_CurrentRoom, objA, 0.0f, 0.0f);
    inst->m_instFlags |= INSTFLAG_ON_LAYER | INSTFLAG_DEACTIVATED;
    IBuffer buffer;
    ASSERT_TRUE(CInstance_SaveState(inst, &buffer));
    CInstance& copy = *Fresh(0.0f, 0.0f, 0);
    buffer.Seek(0, 0);
    // With true as the last argument the load also links the instance to its object, but not when
    // the record says it is deactivated. The second half repeats this with an active record, which
    // is linked.
    ASSERT_TRUE(CInstance_LoadState(&copy, &buffer, true));
    EXPECT_FALSE(copy.m_instFlags & INSTFLAG_ON_LAYER);
    EXPECT_TRUE(copy.m_instFlags & INSTFLAG_DEACTIVATED);
    EXPECT_FALSE(LinkedToObject(&copy, objA));

    inst->m_instFlags &= ~uint32_t(INSTFLAG_ON_LAYER | INSTFLAG_DEACTIVATED);
    IBuffer plain;
    ASSERT_TRUE(CInstance_SaveState(inst, &plain));
    // The first half had the bit in the record and not in the instance; this is the reverse.
    // Assigning the saved flags as a whole would clear the live bit here.
    copy.m_instFlags |= INSTFLAG_ON_LAYER;
    plain.Seek(0, 0);
    ASSERT_TRUE(CInstance_LoadState(&copy, &plain, true));
    EXPECT_TRUE(copy.m_instFlags & INSTFLAG_ON_LAYER);
    EXPECT_TRUE(LinkedToObject(&copy, objA));
    // The copy was linked by the load although it is in no room, so it leaves the object's list
    // before it is freed.
    Object_RemoveInstance(&copy);
}

TEST_F(InstanceRecordTest, ACutRecordLeavesTheInstanceUntouched) {
    CInstance* inst = Make(g_CurrentRoom, objA, 8.0f, 9.0f);
    SetVar(inst, 2, "two");
    IBuffer full;
    ASSERT_TRUE(CInstance_SaveState(inst, &full));
    for (int32_t cut = 0; cut < full.Position(); cut += 5) {
        BufferCopy buffer(full.Data(), cut);
        // Each cut gets a new instance, so nothing half loaded by one cut can affect the next. The
        // id 55 and the position 1, 2 differ from the saved values.
        CInstance& copy = *Fresh(1.0f, 2.0f, 55);
        EXPECT_FALSE(CInstance_LoadState(&copy, &buffer, true)) << cut;
        EXPECT_EQ(copy.m_id, 55) << cut;
        // The variable stands behind the fixed part, so late cuts fail only there. Even then the
        // position, read long before, must not have reached the instance.
        EXPECT_EQ(copy.m_x, 1.0f) << cut;
        EXPECT_FALSE(LinkedToObject(&copy, objA)) << cut;
        EXPECT_EQ(VarText(&copy, 2), "<none>") << cut;
    }
}

// ---- the camera section and the sections of the subsystems not built yet ----

TEST_F(SaveGameTest, CamerasComeBackWithTheirIdsAndMatrices) {
    Matrix m1, m2;
    for (int32_t i = 0; i < 16; ++i) {
        // The two matrices differ in all elements but the first, so cameras restored in the wrong
        // order would be noticed.
        m1.m[i] = float(i);
        m2.m[i] = float(-i) * 0.5f;
    }
    g_CameraManager.Create()->SetViewMatrix(m1);
    g_CameraManager.Create()->SetViewMatrix(m2);
    IBuffer buffer;
    ASSERT_TRUE(g_CameraManager.Serialise(&buffer));
    // The sum is 448 bytes. Each place in the table adds a word in front that marks it as used,
    // and the part begins with the capacity, so two cameras take 4 plus 2 times 452, or 908 bytes.
    constexpr int32_t kRecord = 4 + 6 * 64 + 36 + 4 + 12 + 8;
    EXPECT_EQ(buffer.Position(), 4 + 2 * (4 + kRecord));
    EXPECT_EQ(WordAt(buffer, 0), 2);  // the table's capacity
    EXPECT_EQ(WordAt(buffer, 4), 1);
    EXPECT_EQ(WordAt(buffer, 8), 0);  // the first camera's id
    // Cameras made after the save do not survive the load.
    g_CameraManager.FreeAll();
    // Camera 0 now has the other matrix and there is a third camera, so the load has to both
    // overwrite and remove.
    g_CameraManager.Create()->SetViewMatrix(m2);
    g_CameraManager.Create();
    g_CameraManager.Create();
    buffer.Seek(0, 0);
    ASSERT_TRUE(g_CameraManager.Deserialise(&buffer));
    ASSERT_NE(g_CameraManager.Get(1), nullptr);
    EXPECT_EQ(g_CameraManager.Get(2), nullptr);
    Matrix out;
    g_CameraManager.Get(0)->GetViewMatrix(&out);
    EXPECT_EQ(std::memcmp(out.m, m1.m, sizeof out.m), 0);
    g_CameraManager.Get(1)->GetViewMatrix(&out);
    EXPECT_EQ(std::memcmp(out.m, m2.m, sizeof out.m), 0);

    // A cut section changes nothing.
    BufferCopy cut(buffer.Data(), 40);
    g_CameraManager.FreeAll();
    g_CameraManager.Create()->SetViewMatrix(m2);
    // 40 bytes end inside the first camera's record, after a capacity of 2 has been read. The live
    // camera has to survive, so the old cameras may go only once the whole part has been read.
    EXPECT_FALSE(g_CameraManager.Deserialise(&cut));
    ASSERT_NE(g_CameraManager.Get(0), nullptr);
    g_CameraManager.Get(0)->GetViewMatrix(&out);
    EXPECT_EQ(std::memcmp(out.m, m2.m, sizeof out.m), 0);
    EXPECT_EQ(g_CameraManager.Get(1), nullptr);
}

TEST_F(SaveGameTest, TheVirtualButtonPartStartsWith852) {
    IBuffer buffer;
    ASSERT_TRUE(SaveVirtualButtonState(&buffer));
    EXPECT_EQ(WordAt(buffer, 0), 852);
    const int32_t count = WordAt(buffer, 4);
    EXPECT_EQ(count, VirtualButtons_Count());
    // Two words and then 44 bytes for each button; the test with cut saves uses the same sum to
    // find where this part begins.
    EXPECT_EQ(buffer.Position(), 8 + count * 44);
    buffer.Seek(0, 0);
    EXPECT_TRUE(LoadVirtualButtonState(&buffer));
    const int32_t wrong[2] = {851, 0};
    BufferCopy other(reinterpret_cast<const uint8_t*>(wrong), 8);
    EXPECT_FALSE(LoadVirtualButtonState(&other));
    // A count past the table is read over, not kept; a count past the bytes fails.
    std::vector<int32_t> words = {852, kVirtualButtonTableSize + 2};
    // Holds full records for two buttons more than the table has, so the count agrees with the
    // bytes and only the table is too small.
    std::vector<uint8_t> bytes(8 + size_t(kVirtualButtonTableSize + 2) * 44, 0);
    std::memcpy(bytes.data(), words.data(), 8);
    BufferCopy many(bytes.data(), int32_t(bytes.size()));
    EXPECT_TRUE(LoadVirtualButtonState(&many));
    // The position has to reach the end, past the two surplus records; otherwise a reader of
    // whatever follows would start in the wrong place.
    EXPECT_EQ(many.Position(), int32_t(bytes.size()));
    BufferCopy shortOf(bytes.data(), int32_t(bytes.size()) - 1);
    EXPECT_FALSE(LoadVirtualButtonState(&shortOf));
}

}  // namespace

namespace {

TEST_F(SaveGameTest, TheFrameStepPerformsAQueuedLoadAtItsStart) {
    BuildWorld();
    const int32_t handle = SaveToBuffer();
    ChangeWorld();
    ASSERT_TRUE(Run_GameLoadBuffer(handle));
    FrameStep_ResetStages();
    // No collector container holds engine instances in this test: the step must not collect.
    FrameStep_Stages().gcStep = [] {};
    // The test does not call Run_PerformQueuedLoad itself, so the restored score below shows that
    // the step worked off the queue.
    DoAStep();
    // Puts the stages back, so that the empty collector step does not carry over into later tests.
    FrameStep_ResetStages();
    EXPECT_EQ(Run_PendingLoadHandle(), -1);
    EXPECT_EQ(g_RunGlobals.score, 10);
    EXPECT_NE(Instance_FindById(100001), nullptr);
}

}  // namespace

namespace {

// Damaged bytes anywhere: every load either succeeds or fails, never crashes, and the run stays
// whole enough for the next load and for tearing it down.
TEST_F(SaveGameTest, DamagedBytesNeverBreakTheLoad) {
    BuildWorld();
    const int32_t handle = SaveToBuffer();
    IBuffer* saved = GetBuffer(handle);
    const std::vector<uint8_t> good(saved->Data(), saved->Data() + saved->Position());
    ErrorSuppressionScope quiet;
    // A step of 5 wanders through the four byte positions of a word, so low and high bytes of the
    // fields are hit in turn.
    for (size_t at = 0; at < good.size(); at += 5) {
        std::vector<uint8_t> bad = good;
        // XOR with a number other than 0 changes the byte for certain, so no variant equals the
        // good save by chance.
        bad[at] ^= 0xA5;
        if (at + 3 < bad.size()) bad[at + 3] ^= 0x7F;
        const int32_t damaged = BufferOf(bad.data(), int32_t(bad.size()));
        ASSERT_TRUE(Run_GameLoadBuffer(damaged));
        // The result is left unchecked on purpose: a change in a plain value such as the score
        // still gives a save that loads. Such a load replaces the world, so the next variant
        // starts from whatever this one left.
        Run_PerformQueuedLoad();
        DeleteBuffer(damaged);
    }
    // The intact save still restores the run afterwards.
    ASSERT_TRUE(Run_GameLoadBuffer(handle));
    ASSERT_TRUE(Run_PerformQueuedLoad());
    EXPECT_EQ(g_RunGlobals.score, 10);
    EXPECT_NE(Instance_FindById(100001), nullptr);
}

}  // namespace

namespace {

// ---- faults found by the saved-game fuzz target ----

// A damaged kind word: high bits over a kind that carries a reference, or an unknown kind, must
// not come back as a string, array or object without its pointer.
TEST(SaveValueFromDamagedSaves, KindWordsWithoutTheirPayloadComeBackAsUndefinedOrEmpty) {
    struct Case {
        uint32_t word;
        uint32_t kind;  // the value's kind after the read
    };
    // The kind sits in the low bits of the word: 0x74000001 and 33 both give 1 there, the string
    // kind. The buffer holds the word alone, so nothing follows that could be a payload.
    const Case cases[] = {
        {0x74000001u, VALUE_UNDEFINED},  // string: the fuzzer's input
        {0x01000002u, VALUE_UNDEFINED},  // array
        {0x01000006u, VALUE_UNDEFINED},  // struct
        {33u, VALUE_UNDEFINED},          // unknown, a reference kind modulo 32
        {0x01000000u, VALUE_REAL},       // a payload-free kind keeps its word
        {uint32_t(VALUE_NULL), VALUE_NULL},
    };
    for (const Case& c : cases) {
        BufferCopy buffer(reinterpret_cast<const uint8_t*>(&c.word), 4);
        RValue value{};
        // Starts with a payload that is not zero, so the check of v64 below shows that the read
        // cleared it and did not leave the old one in place.
        RValue_SetReal(&value, 1.0);
        ASSERT_TRUE(ReadValueFromBuffer(&value, &buffer)) << std::hex << c.word;
        EXPECT_EQ(RValue_Kind(&value), c.kind) << std::hex << c.word;
        // A word that is not turned into undefined has to come back whole, high bits included,
        // which the comparison of kinds alone would not show.
        if (c.kind != VALUE_UNDEFINED) {
            EXPECT_EQ(value.kind, c.word) << std::hex << c.word;
        }
        EXPECT_EQ(value.v64, 0) << std::hex << c.word;
        RValue_Free(&value);
    }
}

// Arrays nested in arrays, each claiming every element the bytes left could hold: read alone each
// length fits, but together they would allocate the bytes a thousand times over before the data
// runs out. One value's arrays share one budget, so this fails at the second level.
TEST(SaveValueFromDamagedSaves, NestedArraysCannotClaimTheSameBytesAtEveryLevel) {
    // An array element takes at least a four-byte kind word, so 16384 elements need 64 KiB. The
    // zeros added after the loop are just that many, so the length looks possible at each level,
    // while the outermost array already claims nearly all the bytes.
    constexpr int32_t kLength = 16384;
    std::vector<int32_t> words;
    for (int32_t level = 0; level < kSaveValueMaxDepth; ++level) {
        words.push_back(VALUE_ARRAY);
        words.push_back(kLength);
    }
    words.resize(words.size() + size_t(kLength), 0);
    BufferCopy buffer(reinterpret_cast<const uint8_t*>(words.data()), int32_t(words.size() * 4));
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    RValue value{};
    EXPECT_FALSE(ReadValueFromBuffer(&value, &buffer));
    // A failed read leaves an undefined value and not a half-filled array.
    EXPECT_EQ(RValue_Kind(&value), uint32_t(VALUE_UNDEFINED));
    rusage after{};
    // On Linux ru_maxrss is the process's highest memory use so far, in KiB, and it does not fall
    // when memory is freed. The difference therefore shows a brief peak inside the read, which may
    // be at most 32 MiB.
    getrusage(RUSAGE_SELF, &after);
    // Each level of the old reading held 256 KiB: 256 MiB at the bottom.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32 * 1024) << "KiB";
}

}  // namespace

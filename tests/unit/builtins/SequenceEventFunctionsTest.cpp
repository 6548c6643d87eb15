// A sequence's event functions and its moments' functions, read from a "SEQN" chunk and bound by
// the sequences step of game preparation: the names found at load, the methods bound to the
// sequence's event properties and to each moment key's "event" (no bound self, the named script),
// names that are unknown, empty, of kind -1 or of a kind without a property, and a second run.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "builtins/Builtins.h"
#include "builtins/RegistrationCheck.h"
#include "gamepack/SequenceChunk.h"
#include "platform/Console.h"
#include "runtime/GC.h"
#include "runtime/GCTestSupport.h"
#include "runtime/JS_Object.h"
#include "runtime/Object.h"
#include "sequence/Sequence.h"
#include "sequence/SequenceLoad.h"
#include "sequence/SequenceTables.h"
#include "support/BuiltinCall.h"
#include "support/LineConsole.h"
#include "vm/DataReader.h"
#include "vm/ProgramFile.h"
#include "vm/VM_Frames.h"

namespace {

class SequenceEventFunctions : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        m_global = NewScriptObject(4, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
        GCSetGlobalObject(m_global);
        GCContainer_Create();
        if (!BuiltinRegistered("method")) Builtins_RegisterType();
        Sequence_FreeAll();
    }
    void TearDown() override {
        Sequence_FreeAll();
        Script_Free();
        GCSetGlobalObject(nullptr);
        ProgramTest::TearDown();
    }
    void Scripts(const std::vector<std::string>& names) {
        ProgramSpec program;
        for (size_t i = 0; i < names.size(); ++i) {
            program.asmBlocks[names[i]] = "pushi.e 1\nconv.i.v\nret.v\n";
            program.entries.push_back({names[i], names[i], 0, 4, 0, 0});
            program.scripts.push_back({names[i], uint32_t(i)});
        }
        Code_FreeTable();
        LoadProgram(BuildProgram(program));
        ASSERT_TRUE(Script_PrepareTables());
    }
    void LoadSequences(const std::vector<gamepack::SequenceRecord>& sequences) {
        gamepack::FormWriter form;
        gamepack::WriteSequenceChunk(form, sequences);
        form.AddStringChunk();
        m_image = form.Finish();
        ChunkView chunk{};
        std::memcpy(chunk.tag, "SEQN", 5);
        chunk.bodyOffset = 16;
        std::memcpy(&chunk.size, &m_image[12], 4);
        SEQN_Load(DataReader(m_image.data(), m_image.size(), chunk));
    }
    static gamepack::SequenceKeyframeRecord Moment(float frame, std::optional<std::string> function) {
        gamepack::SequenceKeyframeRecord k;
        k.frame = frame;
        gamepack::SequenceChannelRecord c;
        c.text = std::move(function);
        k.channels.push_back(c);
        return k;
    }
    // The script a property's method runs, or null when it holds no method.
    static CScript* MethodScript(KQObjectBase* obj, const char* property) {
        const RValue* v = obj->GetPropertyRefByName(property);
        if (!v || RValue_Kind(v) != VALUE_OBJECT || !v->pObj || !JS_IsFunctionObject(v->pObj)) return nullptr;
        auto* fn = static_cast<CScriptRef*>(v->pObj);
        EXPECT_NE(RValue_Kind(&fn->m_boundSelf), uint32_t(VALUE_OBJECT)) << property << " has a bound self";
        return fn->m_script;
    }
    static double Number(KQObjectBase* obj, const char* property) {
        const RValue* v = obj->GetPropertyRefByName(property);
        return v && RValue_Kind(v) == VALUE_REAL ? v->val : -999;
    }
    static CMomentEventKey* MomentKey(CSequence* s, int32_t i) {
        return static_cast<CMomentEventKey*>(s->momentKeyframes->keyframes[i]->channels.front().second);
    }

    KQObjectBase* m_global = nullptr;
    std::vector<uint8_t> m_image;
};

TEST_F(SequenceEventFunctions, EventsAndMomentsBindToMethodsOfTheirScripts) {
    Scripts({"scr_step", "scr_moment"});
    gamepack::SequenceRecord s;
    s.name = "s";
    s.events = {{3, "scr_step"}, {-1, "scr_moment"}, {0, "no_such_function"}, {9, "scr_moment"},
                {5, std::nullopt}, {6, ""}};
    s.moments = {Moment(10, "scr_moment"), Moment(20, "no_such_function")};
    LoadSequences({s});
    CSequence* sequence = SequenceManager::GetSequence(0);
    ASSERT_NE(sequence, nullptr);
    // Names that are not empty count; a kind of -1 and an unknown name bind nothing.
    EXPECT_EQ(sequence->eventCount, 4);
    const int32_t step = 100000 + Script_Find("scr_step"), moment = 100000 + Script_Find("scr_moment");
    EXPECT_EQ(sequence->eventFunctions, (std::vector<std::pair<int32_t, int32_t>>{{3, step}, {9, moment}}));
    EXPECT_STREQ(MomentKey(sequence, 0)->functionName, "scr_moment");
    EXPECT_EQ(Number(MomentKey(sequence, 0), "event"), -1);

    LineConsole debug(&g_DebugConsole);
    ASSERT_TRUE(Sequence_PrepareEventFunctions());
    EXPECT_EQ(MethodScript(sequence, "event_step"), Script_Get(Script_Find("scr_step")));
    // Kind 9 has no property: every other event property keeps -1.
    for (const char* name : {"event_create", "event_destroy", "event_clean_up", "event_step_begin", "event_step_end",
                             "event_async_system", "event_broadcast_message"})
        EXPECT_EQ(Number(sequence, name), -1) << name;
    EXPECT_EQ(MethodScript(MomentKey(sequence, 0), "event"), Script_Get(Script_Find("scr_moment")));
    EXPECT_EQ(MomentKey(sequence, 0)->functionName, nullptr);
    // An unknown moment function leaves -1 and its name goes too, without a message.
    EXPECT_EQ(Number(MomentKey(sequence, 1), "event"), -1);
    EXPECT_EQ(MomentKey(sequence, 1)->functionName, nullptr);
    EXPECT_TRUE(debug.lines.empty());

    // A second run binds nothing new for the moments.
    const KQObjectBase* bound = MomentKey(sequence, 0)->GetPropertyRefByName("event")->pObj;
    ASSERT_TRUE(Sequence_PrepareEventFunctions());
    EXPECT_EQ(MomentKey(sequence, 0)->GetPropertyRefByName("event")->pObj, bound);
    EXPECT_EQ(Number(MomentKey(sequence, 1), "event"), -1);
}

}  // namespace

// The sequence objects as scripts see them: assembled script code reads and writes the members of
// curves, channels, points, tracks, keyframe stores and keyframes (member syntax, element access,
// errors caught in a try block), and the C++ side checks what changed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "SequenceFixture.h"
#include "ds/DS_Locked.h"
#include "platform/Console.h"
#include "runtime/GC.h"
#include "runtime/GCState.h"
#include "sequence/AnimCurves.h"
#include "sequence/ParameterTracks.h"
#include "sequence/Sequence.h"
#include "sequence/SequenceProperties.h"
#include "sequence/SequenceTables.h"
#include "support/LineConsole.h"
#include "vm/ProgramFile.h"
#include "vm/VM_RuntimeBuiltins.h"
#include "vm/VM_Slots.h"

namespace {

RValue Obj(KQObjectBase* obj) {
    RValue v = Value(VALUE_UNDEFINED);
    RValue_SetObject(&v, obj);
    return v;
}

// A new array of the values (each taken over).
RValue List(std::vector<RValue> items) {
    RValue v = Value(VALUE_UNDEFINED);
    RefDynamicArrayOfRValue* array = NewArrayValue(&v, int32_t(items.size()));
    for (size_t i = 0; i < items.size(); ++i) array->m_items[i] = items[i];
    return v;
}

// The objects of an array value (null for an item that is no object); "not an array" as one null.
std::vector<KQObjectBase*> Objects(const RValue& v) {
    if (RValue_Kind(&v) != VALUE_ARRAY || !v.pRefArray) return {nullptr};
    std::vector<KQObjectBase*> out;
    for (int32_t i = 0; i < v.pRefArray->m_length; ++i) {
        const RValue* item = &v.pRefArray->m_items[i];
        out.push_back(RValue_Kind(item) == VALUE_OBJECT ? item->pObj : nullptr);
    }
    return out;
}

class SequencePropertiesTest : public BothLoopsTest {
protected:
    void SetUp() override {
        BothLoopsTest::SetUp();
        VM_RegisterRuntimeBuiltins();
        Sequence_FreeAll();
    }
    void TearDown() override {
        GCSetHeadless(false);
        Sequence_FreeAll();
        BothLoopsTest::TearDown();
    }

    // A builtin call by table id (the runtime's names are no assembler identifiers).
    static std::string Call(const char* name, int argc) {
        int32_t id = -1;
        EXPECT_TRUE(FindFunctionByName(name, &id)) << name;
        char text[64];
        std::snprintf(text, sizeof text, ".word 0x%08X %d\n", 0xD9020000u | uint32_t(argc), id);
        return text;
    }
    // `body` inside a try block: the script answers "ok" when nothing is raised, else the message
    // of what was caught.
    static std::string Try(const std::string& body) {
        return "b start\npop.v.v local.c\n" + Call("@@finish_catch@@", 0) +
               "popz.v\npushl.v c\npush.v stacktop.message\nret.v\n"
               "start:\npush.i -1\nconv.i.v\npush.i 4\nconv.i.v\n" +
               Call("@@try_hook@@", 2) + "popz.v\n" + body + Call("@@try_unhook@@", 0) +
               "popz.v\npush.s \"ok\"\nconv.s.v\nret.v\n";
    }
    // Member access on argument0; a written value is argument1.
    static std::string Get(const std::string& member) {
        return "push.v argument.argument0\npush.v stacktop." + member + "\nret.v\n";
    }
    static std::string GetAt(const std::string& member, int index) {
        return "push.v argument.argument0\npushi.e " + std::to_string(index) + "\npush.v stacktop." + member +
               "[]\nret.v\n";
    }
    static std::string SetBody(const std::string& member) {
        return "push.v argument.argument1\npush.v argument.argument0\npop.v.v stacktop." + member + "\n";
    }
    static std::string SetAtBody(const std::string& member, int index) {
        return "push.v argument.argument1\npush.v argument.argument0\npushi.e " + std::to_string(index) +
               "\npop.v.v stacktop." + member + "[]\n";
    }
    static std::string GetAtBody(const std::string& member, int index) {
        return "push.v argument.argument0\npushi.e " + std::to_string(index) + "\npush.v stacktop." + member +
               "[]\npopz.v\n";
    }
    static std::string GetBody(const std::string& member) {
        return "push.v argument.argument0\npush.v stacktop." + member + "\npopz.v\n";
    }

    // Scripts by name, each with two arguments. The variable names are numbered anew, so the
    // classes build their prototypes again: objects are made after this.
    void Load(const std::map<std::string, std::string>& scripts) {
        ProgramSpec program;
        uint32_t i = 0;
        for (const auto& [name, code] : scripts) {
            program.asmBlocks[name] = code;
            program.entries.push_back({name, name, 0, 4, 2, 0});
            program.scripts.push_back({name, i++});
        }
        Script_Free();
        Code_FreeTable();
        LoadProgram(BuildProgram(program));
        ASSERT_TRUE(Script_PrepareTables());
        SequenceClass_ForgetPrototypes();
    }
    // The script's result (the caller releases it); a raised error fails the test.
    RValue RunValue(const std::string& name, const RValue& a0, const RValue& a1 = Value(VALUE_UNDEFINED)) {
        RValue args[2] = {a0, a1};
        for (RValue& a : args) RValue_TakeReference(a.kind, a.ptr);
        RValue result = Value(VALUE_UNDEFINED);
        try {
            ScriptArguments block{2, args};
            Script_Perform(Script_Find(name.c_str()), m_self, m_self, 2, &result, &block);
        } catch (const KQTXLException& e) {
            ADD_FAILURE() << name << " raised " << MemberText(e.m_value, "message");
        }
        for (RValue& a : args) RValue_Free(&a);
        return result;
    }
    // The result as text ("error:" and the message when the script raised).
    std::string Run(const std::string& name, const RValue& a0, const RValue& a1 = Value(VALUE_UNDEFINED)) {
        RValue args[2] = {a0, a1};
        for (RValue& a : args) RValue_TakeReference(a.kind, a.ptr);
        RValue result = Value(VALUE_UNDEFINED);
        std::string text;
        try {
            ScriptArguments block{2, args};
            Script_Perform(Script_Find(name.c_str()), m_self, m_self, 2, &result, &block);
            ValueText t;
            ValueToString(t, &result);
            text = t.CStr();
        } catch (const KQTXLException& e) {
            text = "error:" + MemberText(e.m_value, "message");
        }
        RValue_Free(&result);
        for (RValue& a : args) RValue_Free(&a);
        return text;
    }

    template <class Key, class Store>
    static KeyframeBase* AddKeyframe(Store* store, float frame, std::vector<int32_t> channels = {0}) {
        KeyChannelMap map;
        for (int32_t c : channels) {
            auto* key = new Key;
            key->channel = c;
            KeyChannelMap_Set(map, c, key);
        }
        EXPECT_TRUE(store->AddKeyframe(frame, 1.0f, false, false, map));
        for (int32_t i = 0; i < store->count; ++i)
            if (store->keyframes[i]->frame == frame) return store->keyframes[i];
        return nullptr;
    }
    static CAnimCurve* CurveWithChannels(int n) {
        auto* curve = new CAnimCurve;
        for (int i = 0; i < n; ++i) curve->AddChannel(new CAnimCurveChannel);
        return curve;
    }
    static CCurvePoint* Point(float x, float y) {
        auto* p = new CCurvePoint;
        p->posx = x;
        p->value = y;
        return p;
    }
};

// ---- classes ----

TEST_F(SequencePropertiesTest, EachClassHasItsNamesAndOnePrototypeBuiltByItsFirstObject) {
    Load({{"type", Get("type")}});
    struct Case {
        SequenceClass cls;
        KQObjectBase* (*make)();
        const char* className;
        const char* prototypeName;
        std::vector<const char*> rows;
    };
    const std::vector<const char*> trackRows = {"type",    "name",    "subType", "traits",      "tracks",
                                                "visible", "enabled", "linked",  "linkedTrack", "keyframes"};
    auto with = [&](std::vector<const char*> more) {
        std::vector<const char*> rows = trackRows;
        rows.insert(rows.end(), more.begin(), more.end());
        return rows;
    };
    const Case cases[] = {
        {SequenceClass::Curve,
         []() -> KQObjectBase* { return new CAnimCurve; },
         "AnimationCurve",
         "AnimationCurvePrototype",
         {"name", "channels"}},
        {SequenceClass::CurveChannel,
         []() -> KQObjectBase* { return new CAnimCurveChannel; },
         "AnimationCurveChannel",
         "AnimationCurveChannelPrototype",
         {"name", "type", "iterations", "points"}},
        {SequenceClass::CurvePoint,
         []() -> KQObjectBase* { return new CCurvePoint; },
         "CurvePoint",
         "CurvePointPrototype",
         {"posx", "value"}},
        {SequenceClass::Track, []() -> KQObjectBase* { return new CSequenceGroupTrack; }, "SequenceTrack",
         "SequenceTrackPrototype", trackRows},
        {SequenceClass::ClipMaskTrack, []() -> KQObjectBase* { return new CSequenceClipMaskTrack; },
         "SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype", with({"mask", "subject"})},
        {SequenceClass::ColourTrack, []() -> KQObjectBase* { return new CSequenceColorTrack; },
         "SequenceColourTrack", "SequenceColourPrototype", with({"interpolation"})},
        {SequenceClass::RealTrack, []() -> KQObjectBase* { return new CSequenceRealTrack; },
         "SequenceRealTrack", "SequenceRealTrackPrototype", with({"interpolation"})},
        {SequenceClass::Keyframe,
         []() -> KQObjectBase* { return new Keyframe<CBoolTrackKey>; },
         "SequenceKeyframe",
         "SequenceKeyframePrototype",
         {"frame", "length", "stretch", "disabled", "channels"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className);
        EXPECT_EQ(SequenceClass_Prototype(c.cls), nullptr);
        KQObjectBase* first = c.make();
        KQObjectBase* proto = SequenceClass_Prototype(c.cls);
        ASSERT_NE(proto, nullptr);
        KQObjectBase* second = c.make();
        EXPECT_EQ(first->m_prototype, proto);
        EXPECT_EQ(second->m_prototype, proto);
        EXPECT_STREQ(first->ClassName(), c.className);
        EXPECT_STREQ(proto->ClassName(), c.prototypeName);
        // toString and one accessor per row, in the table's order.
        ASSERT_NE(proto->m_propertyMap, nullptr);
        EXPECT_EQ(proto->m_propertyMap->Count(), uint32_t(c.rows.size()) + 1);
        for (const char* row : c.rows) {
            RValue* cell = proto->GetPropertyRefByName(row);
            EXPECT_TRUE(cell && IsPropertyObjectSlot(cell)) << row;
        }
    }
    // Every track type but the real, colour and clip-mask ones is a plain "SequenceTrack".
    for (int32_t type : {1, 2, 5, 6, 7, 9, 10, 11, 13, 14}) {
        CSequenceBaseTrack* track = Sequence_NewTrack(type);
        EXPECT_EQ(track->m_prototype, SequenceClass_Prototype(SequenceClass::Track)) << type;
        EXPECT_EQ(Run("type", Obj(track)), std::to_string(type));
    }
}

TEST_F(SequencePropertiesTest, AStoreIsAPlainStructWithItsOwnKeyframesAccessor) {
    Load({{"keyframes", Get("keyframes")}});
    auto* track = new CSequenceBoolTrack;
    auto* sequence = new CSequence;
    for (IKeyframeStore* store : {static_cast<IKeyframeStore*>(track->keyframeStore),
                                  static_cast<IKeyframeStore*>(sequence->messageEventKeyframes)}) {
        EXPECT_STREQ(store->ClassName(), "SequenceKeyframeStore");
        EXPECT_EQ(store->m_prototype, Runtime_SharedStructPrototype());
        RValue* own = store->GetPropertyRefByName("keyframes");
        EXPECT_TRUE(own && IsPropertyObjectSlot(own));
    }
    KeyframeBase* k = AddKeyframe<CBoolTrackKey>(track->keyframeStore, 3);
    RValue got = RunValue("keyframes", Obj(track->keyframeStore));
    EXPECT_EQ(Objects(got), std::vector<KQObjectBase*>{k});
    RValue_Free(&got);
}

TEST_F(SequencePropertiesTest, AWriteToAReadOnlyMemberChangesNothing) {
    Load({{"set_type", Try(SetBody("type"))}, {"set_linked", Try(SetBody("linked"))}});
    auto* track = new CSequenceGroupTrack;
    EXPECT_NE(Run("set_type", Obj(track), Real(3)), "ok");
    EXPECT_EQ(track->type, kTrackGroup);
    EXPECT_NE(Run("set_linked", Obj(track), Real(1)), "ok");
    EXPECT_EQ(track->GetLinkedTrack(), nullptr);
    EXPECT_EQ(track->tags, nullptr);
}

// ---- shared rules ----

TEST_F(SequencePropertiesTest, ElementAccessFollowsTheSharedRules) {
    Load({{"name0", Try(GetAtBody("name", 0))},
          {"keyframes0", Try(GetAtBody("keyframes", 0))},
          {"tracks2", Try(GetAtBody("tracks", 2))},
          {"channels5", Try(GetAtBody("channels", 5))},
          {"points2", Try(GetAtBody("points", 2))},
          {"channelsNeg", Try(GetAtBody("channels", -1))},
          {"tracks1", GetAt("tracks", 1)},
          {"points1", GetAt("points", 1)}});
    auto* track = new CSequenceGraphicTrack;
    EXPECT_EQ(Run("name0", Obj(track)), "trying to index a property which is not an array");
    EXPECT_EQ(Run("keyframes0", Obj(track)), "trying to access index 0 from an array with 0 elements");
    auto* group = new CSequenceGroupTrack;
    auto* a = new CSequenceGroupTrack;
    auto* b = new CSequenceGroupTrack;
    group->AddChild(b);
    group->AddChild(a);
    EXPECT_EQ(Run("tracks2", Obj(group)), "trying to access index 2 from an array with 2 elements");
    RValue second = RunValue("tracks1", Obj(group));
    EXPECT_EQ(RValue_Kind(&second) == VALUE_OBJECT ? second.pObj : nullptr, b);
    RValue_Free(&second);
    CAnimCurve* curve = CurveWithChannels(2);
    EXPECT_EQ(Run("channels5", Obj(curve)), "Trying to access entry 5 in an array with 2 elements");
    EXPECT_EQ(Run("channelsNeg", Obj(curve)), "Trying to access entry -1 in an array with 2 elements");
    CAnimCurveChannel* channel = curve->channels[0];
    CCurvePoint* p = Point(0, 0);
    CCurvePoint* q = Point(1, 1);
    channel->AddPoint(p);
    channel->AddPoint(q);
    EXPECT_EQ(Run("points2", Obj(channel)), "Trying to access entry 2 in an array with 2 elements");
    RValue second2 = RunValue("points1", Obj(channel));
    EXPECT_EQ(second2.pObj, q);
    RValue_Free(&second2);
}

TEST_F(SequencePropertiesTest, AListReadIsAFreshArrayEachTime) {
    Load({{"tracks", Get("tracks")}});
    auto* group = new CSequenceGroupTrack;
    auto* child = new CSequenceGroupTrack;
    group->AddChild(child);
    RValue first = RunValue("tracks", Obj(group));
    RValue second = RunValue("tracks", Obj(group));
    ASSERT_EQ(RValue_Kind(&first), uint32_t(VALUE_ARRAY));
    EXPECT_NE(first.pRefArray, second.pRefArray);
    // Changing one array changes neither the other nor the track.
    first.pRefArray->SetLength(0);
    EXPECT_EQ(Objects(second), std::vector<KQObjectBase*>{child});
    EXPECT_EQ(group->firstChild, child);
    RValue_Free(&first);
    RValue_Free(&second);
}

TEST_F(SequencePropertiesTest, AListIsNeverWrittenOneElementAtATime) {
    struct Case {
        const char* member;
        KQObjectBase* target;
    };
    Load({{"channels", Try(SetAtBody("channels", 0))},
          {"points", Try(SetAtBody("points", 0))},
          {"tracks", Try(SetAtBody("tracks", 0))},
          {"keyframes", Try(SetAtBody("keyframes", 0))}});
    CAnimCurve* curve = CurveWithChannels(1);
    auto* keyframe = new Keyframe<CBoolTrackKey>;
    auto* track = new CSequenceBoolTrack;
    AddKeyframe<CBoolTrackKey>(track->keyframeStore, 0);
    const Case cases[] = {
        {"channels", curve}, {"channels", keyframe}, {"points", curve->channels[0]},
        {"tracks", track},   {"keyframes", track},   {"keyframes", track->keyframeStore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " of " + c.target->ClassName());
        EXPECT_EQ(Run(c.member, Obj(c.target), Obj(new CSequenceGroupTrack)),
                  std::string("Can't currently set an individual element of the ") + c.member + " property");
    }
    EXPECT_EQ(curve->channels.size(), 1u);
    EXPECT_EQ(track->keyframeStore->count, 1);
    EXPECT_EQ(track->firstChild, nullptr);
}

TEST_F(SequencePropertiesTest, AListWriteOfSomethingThatIsNoArrayIsIgnoredSilently) {
    Load({{"channels", Try(SetBody("channels"))},
          {"tracks", Try(SetBody("tracks"))},
          {"keyframes", Try(SetBody("keyframes"))}});
    CAnimCurve* curve = CurveWithChannels(2);
    const std::vector<CAnimCurveChannel*> before = curve->channels;
    const int32_t stamp = curve->changeIndex;
    EXPECT_EQ(Run("channels", Obj(curve), Real(5)), "ok");
    EXPECT_EQ(curve->channels, before);
    EXPECT_EQ(curve->changeIndex, stamp);
    auto* track = new CSequenceBoolTrack;
    KeyframeBase* k = AddKeyframe<CBoolTrackKey>(track->keyframeStore, 0);
    EXPECT_EQ(Run("keyframes", Obj(track), Str("x")), "ok");
    EXPECT_EQ(track->keyframeStore->KeyframeAt(0), k);
    EXPECT_EQ(Run("tracks", Obj(track), Real(5)), "ok");
}

// An array value that claims items but has none: refused with its own text, nothing changed.
TEST_F(SequencePropertiesTest, AnArrayWithALengthButNoItemsIsRefused) {
    Load({{"channels", Try(SetBody("channels"))},
          {"points", Try(SetBody("points"))},
          {"tracks", Try(SetBody("tracks"))},
          {"keyframes", Try(SetBody("keyframes"))}});
    RValue hollow = Value(VALUE_UNDEFINED);
    RefDynamicArrayOfRValue* array = NewArrayValue(&hollow, 0);
    array->m_length = 2;  // items never made
    CAnimCurve* curve = CurveWithChannels(1);
    auto* track = new CSequenceBoolTrack;
    KeyframeBase* k = AddKeyframe<CBoolTrackKey>(track->keyframeStore, 0);
    EXPECT_EQ(Run("channels", Obj(curve), hollow), "Invalid array passed to channels property");
    EXPECT_EQ(Run("points", Obj(curve->channels[0]), hollow), "Invalid array passed to points property");
    EXPECT_EQ(Run("tracks", Obj(track), hollow), "Invalid array passed to tracks property");
    EXPECT_EQ(Run("keyframes", Obj(track), hollow), "Invalid array passed to keyframes property");
    EXPECT_EQ(Run("channels", Obj(k), hollow), "Invalid array passed to channels property");
    EXPECT_EQ(curve->channels.size(), 1u);
    EXPECT_EQ(track->keyframeStore->count, 1);
    EXPECT_EQ(k->channels.size(), 1u);
    array->m_length = 0;
    RValue_Free(&hollow);
}

// ---- curves ----

TEST_F(SequencePropertiesTest, CurveChannelsAndPointsAreReplacedWholeOrNotAtAll) {
    Load({{"channels", Try(SetBody("channels"))},
          {"points", Try(SetBody("points"))},
          {"getPoints", Get("points")}});
    CAnimCurve* curve = CurveWithChannels(1);
    auto* c1 = new CAnimCurveChannel;
    auto* c2 = new CAnimCurveChannel;
    EXPECT_EQ(Run("channels", Obj(curve), List({Obj(c1), Obj(new CCurvePoint)})),
              "Entry 1 in array passed to channels property is not an animation curve channel");
    ASSERT_EQ(curve->channels.size(), 1u);
    const int32_t before = curve->changeIndex;
    EXPECT_EQ(Run("channels", Obj(curve), List({Obj(c2), Obj(c1)})), "ok");
    EXPECT_EQ(curve->channels, (std::vector<CAnimCurveChannel*>{c2, c1}));
    EXPECT_GT(curve->changeIndex, before);

    CCurvePoint* p = Point(0, 0);
    CCurvePoint* q = Point(1, 2);
    c1->AddPoint(Point(0, 5));
    c1->AddPoint(Point(1, 5));
    const std::vector<CCurvePoint*> old = c1->points;
    EXPECT_FLOAT_EQ(c1->Evaluate(0.5f), 5.0f);
    EXPECT_EQ(Run("points", Obj(c1), List({Obj(p), Obj(q), Real(3)})),
              "Entry 2 in array passed to points property is not a point");
    EXPECT_EQ(c1->points, old);
    EXPECT_EQ(Run("points", Obj(c1), List({Obj(p), Obj(q)})), "ok");
    EXPECT_EQ(c1->points, (std::vector<CCurvePoint*>{p, q}));
    EXPECT_TRUE(c1->cache.empty());
    EXPECT_FLOAT_EQ(c1->Evaluate(0.5f), 1.0f);  // the new points
    RValue read = RunValue("getPoints", Obj(c1));
    EXPECT_EQ(Objects(read), (std::vector<KQObjectBase*>{p, q}));
    RValue_Free(&read);
}

TEST_F(SequencePropertiesTest, ChannelTypeAndIterationsAreStoredAsGivenAndEmptyTheCache) {
    Load(
        {{"type", SetBody("type") + Get("type")}, {"iterations", SetBody("iterations") + Get("iterations")}});
    auto* channel = new CAnimCurveChannel;
    channel->AddPoint(Point(0, 0));
    channel->AddPoint(Point(1, 1));
    channel->Evaluate(0.5f);
    ASSERT_FALSE(channel->cache.empty());
    const int32_t before = channel->changeIndex;
    EXPECT_EQ(Run("type", Obj(channel), Real(7)), "7");
    EXPECT_EQ(channel->curveType, 7);
    EXPECT_TRUE(channel->cache.empty());
    EXPECT_GT(channel->changeIndex, before);
    channel->Evaluate(0.5f);
    EXPECT_EQ(Run("iterations", Obj(channel), Real(3.7)), "3");
    EXPECT_TRUE(channel->cache.empty());
}

TEST_F(SequencePropertiesTest, APointWriteMakesTheNextEvaluationRebuildOnce) {
    Load({{"posx", SetBody("posx") + Get("posx")}, {"value", SetBody("value") + Get("value")}});
    auto* channel = new CAnimCurveChannel;
    CCurvePoint* a = Point(0, 0);
    CCurvePoint* b = Point(1, 10);
    channel->AddPoint(a);
    channel->AddPoint(b);
    EXPECT_FLOAT_EQ(channel->Evaluate(0.5f), 5.0f);
    for (const char* member : {"value", "posx"}) {
        SCOPED_TRACE(member);
        const int64_t rebuilds = CAnimCurveChannel::s_rebuildCount;
        Run(member, Obj(std::string(member) == "value" ? b : a),
            Real(std::string(member) == "value" ? 20 : 0.5));
        channel->Evaluate(0.5f);
        channel->Evaluate(0.75f);
        EXPECT_EQ(CAnimCurveChannel::s_rebuildCount, rebuilds + 1);
    }
    EXPECT_FLOAT_EQ(b->value, 20.0f);
    EXPECT_FLOAT_EQ(a->posx, 0.5f);
    EXPECT_FLOAT_EQ(channel->Evaluate(0.75f), 10.0f);  // halfway from (0.5, 0) to (1, 20)
    EXPECT_EQ(Run("value", Obj(a), Str("2.5")), "2.50");
}

TEST_F(SequencePropertiesTest, NamesReadBackAsWrittenAndAMissingNameReadsEmpty) {
    Load({{"name", SetBody("name") + Get("name")}, {"get", Get("name")}});
    CAnimCurve* curve = CurveWithChannels(1);
    EXPECT_EQ(Run("get", Obj(curve)), "");
    const int32_t before = curve->changeIndex;
    EXPECT_EQ(Run("name", Obj(curve), Str("bounce")), "bounce");
    EXPECT_GT(curve->changeIndex, before);
    EXPECT_EQ(Run("name", Obj(curve->channels[0]), Real(12)), "12");
    auto* track = new CSequenceGroupTrack;
    EXPECT_EQ(Run("name", Obj(track), Str("arm")), "arm");
}

// ---- tracks ----

TEST_F(SequencePropertiesTest, ANameWriteDerivesTheSubType) {
    Load({{"rename", SetBody("name") + Get("subType")}});
    auto* track = new CSequenceRealTrack;
    const int32_t before = track->changeIndex;
    EXPECT_EQ(Run("rename", Obj(track), Str("Rotation")), "8");
    EXPECT_EQ(Run("rename", Obj(track), Str("position")), "14");
    EXPECT_EQ(Run("rename", Obj(track), Str("wobble")), "0");
    EXPECT_EQ(track->changeIndex, before);  // a name stamps nothing
}

TEST_F(SequencePropertiesTest, TraitsReadAsAnInt32) {
    Load({{"traits", SetBody("traits") + Get("traits")}});
    auto* track = new CSequenceGroupTrack;
    RValue read = RunValue("traits", Obj(track), Real(6.9));
    EXPECT_EQ(RValue_Kind(&read), uint32_t(VALUE_INT32));
    EXPECT_EQ(read.v32, 6);
    EXPECT_EQ(track->traits, 6);
}

TEST_F(SequencePropertiesTest, EnabledAndVisibleAreViewsOfTheTags) {
    Load({{"enabled", SetBody("enabled") + Get("enabled")},
          {"visible", Get("visible")},
          {"setVisible", SetBody("visible") + Get("visible")}});
    auto* track = new CSequenceGroupTrack;
    auto tagCount = [&] { return track->tags ? track->tags->size() : 0u; };
    EXPECT_EQ(Run("enabled", Obj(track), Real(0)), "0");
    EXPECT_EQ(Run("enabled", Obj(track), Real(0)), "0");
    EXPECT_EQ(tagCount(), 1u);
    EXPECT_EQ(Run("visible", Obj(track)), "1");
    EXPECT_EQ(Run("enabled", Obj(track), Real(1)), "1");
    EXPECT_EQ(tagCount(), 0u);
    EXPECT_EQ(Run("setVisible", Obj(track), Real(0)), "0");
    EXPECT_TRUE(track->IsEnabled());
}

TEST_F(SequencePropertiesTest, AChildListWriteReplacesTheChildrenInArrayOrder) {
    Load({{"set", Try(SetBody("tracks"))}, {"get", Get("tracks")}});
    auto* group = new CSequenceGroupTrack;
    auto* old = new CSequenceGroupTrack;
    group->AddChild(old);
    auto* a = new CSequenceGraphicTrack;
    auto* b = new CSequenceRealTrack;
    EXPECT_EQ(Run("set", Obj(group), List({Obj(a), Obj(b)})), "ok");
    RValue read = RunValue("get", Obj(group));
    EXPECT_EQ(Objects(read), (std::vector<KQObjectBase*>{a, b}));
    RValue_Free(&read);
    EXPECT_EQ(a->parentTrack, group);
    EXPECT_EQ(b->parentTrack, group);
    EXPECT_EQ(group->lastChild, b);
    EXPECT_EQ(b->prevTrack, a);
    // The dropped child belongs to no list any more.
    EXPECT_EQ(old->parentTrack, nullptr);
    EXPECT_EQ(old->nextTrack, nullptr);
    EXPECT_EQ(Run("set", Obj(group), List({Obj(b), Real(4)})),
              "Entry 1 in array passed to tracks property is not a track");
    EXPECT_EQ(group->firstChild, a);
    EXPECT_EQ(Run("set", Obj(group), List({})), "ok");
    EXPECT_EQ(group->firstChild, nullptr);
    EXPECT_EQ(group->lastChild, nullptr);
}

// A track enters a list once, leaving the list it was in, and never below itself.
TEST_F(SequencePropertiesTest, AChildListWriteNeitherSharesNorLoops) {
    Load({{"set", Try(SetBody("tracks"))}});
    auto* p = new CSequenceGroupTrack;
    auto* q = new CSequenceGroupTrack;
    auto* x = new CSequenceGroupTrack;
    auto* y = new CSequenceGroupTrack;
    auto* z = new CSequenceGroupTrack;
    p->AddChild(z);
    p->AddChild(y);
    p->AddChild(x);  // p: x, y, z
    EXPECT_EQ(Run("set", Obj(q), List({Obj(y), Obj(y)})), "ok");
    EXPECT_EQ(q->firstChild, y);
    EXPECT_EQ(q->lastChild, y);
    EXPECT_EQ(y->nextTrack, nullptr);
    EXPECT_EQ(p->firstChild, x);
    EXPECT_EQ(x->nextTrack, z);
    EXPECT_EQ(z->prevTrack, x);
    // q under y would make y its own ancestor; q under q too.
    EXPECT_EQ(Run("set", Obj(y), List({Obj(z), Obj(q)})),
              "Entry 1 in array passed to tracks property is not a track");
    EXPECT_EQ(Run("set", Obj(q), List({Obj(q)})),
              "Entry 0 in array passed to tracks property is not a track");
    EXPECT_EQ(y->firstChild, nullptr);
    EXPECT_EQ(q->firstChild, y);
    // A sequence's top-level track leaves the sequence's list.
    CSequence* sequence = SequenceManager::CreateSequence();
    auto* top1 = new CSequenceGroupTrack;
    auto* top2 = new CSequenceGroupTrack;
    sequence->AddTrack(top2);
    sequence->AddTrack(top1);  // top1, top2
    EXPECT_EQ(Run("set", Obj(p), List({Obj(top1), Obj(top2)})), "ok");
    EXPECT_EQ(sequence->firstTrack, nullptr);
    EXPECT_EQ(sequence->lastTrack, nullptr);
    EXPECT_EQ(p->firstChild, top1);
    EXPECT_EQ(top1->nextTrack, top2);
}

TEST_F(SequencePropertiesTest, KeyframesComeFromTheStoreAtTheEndOfTheLinkChain) {
    Load({{"get", Get("keyframes")},
          {"set", Try(SetBody("keyframes"))},
          {"linked", Get("linked")},
          {"linkedTrack", Get("linkedTrack")}});
    auto* group = new CSequenceGroupTrack;
    EXPECT_EQ(Run("get", Obj(group)), "-1");
    EXPECT_EQ(Run("set", Obj(group), List({})), "Track data is corrupted");
    auto* source = new CSequenceBoolTrack;
    auto* middle = new CSequenceBoolTrack;
    auto* linked = new CSequenceBoolTrack;
    KeyframeBase* k = AddKeyframe<CBoolTrackKey>(source->keyframeStore, 2);
    AddKeyframe<CBoolTrackKey>(linked->keyframeStore, 9);
    middle->SetTag(new TagLink(source->trackId));
    linked->SetTag(new TagLink(middle->trackId));
    RValue read = RunValue("get", Obj(linked));
    EXPECT_EQ(Objects(read), std::vector<KQObjectBase*>{k});
    RValue_Free(&read);
    EXPECT_EQ(Run("linked", Obj(linked)), "1");
    RValue target = RunValue("linkedTrack", Obj(linked));
    EXPECT_EQ(target.pObj, middle);
    RValue_Free(&target);
    EXPECT_EQ(Run("linked", Obj(source)), "0");
    EXPECT_EQ(Run("linkedTrack", Obj(source)), "-1");
    // A write reaches the same store.
    EXPECT_EQ(Run("set", Obj(linked), List({})), "ok");
    EXPECT_EQ(source->keyframeStore->count, 0);
    EXPECT_EQ(linked->keyframeStore->count, 1);
}

TEST_F(SequencePropertiesTest, AClipMaskTakesOnlyAMaskAndASubjectTrackOfTheirKinds) {
    Load({{"mask", Try(SetBody("mask"))},
          {"subject", Try(SetBody("subject"))},
          {"getMask", Get("mask")},
          {"getSubject", Get("subject")}});
    auto* clip = new CSequenceClipMaskTrack;
    auto* mask = new CSequenceClipMask_MaskTrack;
    auto* subject = new CSequenceClipMask_SubjectTrack;
    EXPECT_EQ(Run("getMask", Obj(clip)), "-1");
    EXPECT_EQ(Run("getSubject", Obj(clip)), "-1");
    EXPECT_EQ(Run("mask", Obj(clip), Obj(subject)), "Attempting to set mask track to an invalid value");
    EXPECT_EQ(Run("mask", Obj(clip), Real(3)), "Attempting to set mask track to an invalid value");
    EXPECT_EQ(Run("subject", Obj(clip), Obj(mask)), "Attempting to set subject track to an invalid value");
    EXPECT_EQ(clip->maskTrack, nullptr);
    EXPECT_EQ(Run("mask", Obj(clip), Obj(mask)), "ok");
    EXPECT_EQ(Run("subject", Obj(clip), Obj(subject)), "ok");
    EXPECT_EQ(clip->maskTrack, mask);
    EXPECT_EQ(clip->subjectTrack, subject);
    RValue read = RunValue("getMask", Obj(clip));
    EXPECT_EQ(read.pObj, mask);
    RValue_Free(&read);
}

TEST_F(SequencePropertiesTest, AnInterpolationOutOfRangeKeepsTheValueAndWarns) {
    Load({{"set", SetBody("interpolation") + Get("interpolation")}});
    for (CSequenceParameterTrack* track : {static_cast<CSequenceParameterTrack*>(new CSequenceRealTrack),
                                           static_cast<CSequenceParameterTrack*>(new CSequenceColorTrack)}) {
        EXPECT_EQ(Run("set", Obj(track), Real(1)), "1");
        for (double bad : {2.0, -1.0}) {
            LineConsole console(&g_DebugConsole);
            EXPECT_EQ(Run("set", Obj(track), Real(bad)), "1");
            char expected[96];
            std::snprintf(expected, sizeof expected,
                          "Trying to set interpolation property of track to out-of-bounds value %f\n", bad);
            EXPECT_EQ(console.text, expected);
        }
        EXPECT_EQ(Run("set", Obj(track), Real(0)), "0");
    }
}

// ---- keyframes ----

TEST_F(SequencePropertiesTest, KeyframeChannelsReadSortedWholeAndInMapOrderByElement) {
    Load({{"all", Get("channels")}, {"at0", GetAt("channels", 0)}, {"at3", Try(GetAtBody("channels", 3))}});
    auto* track = new CSequenceGraphicTrack;
    KeyframeBase* k = AddKeyframe<CGraphicTrackKey>(track->keyframeStore, 0, {5, 1, 3});
    RValue all = RunValue("all", Obj(k));
    std::vector<int32_t> channels;
    for (KQObjectBase* key : Objects(all))
        channels.push_back(key ? static_cast<CTrackKeyBase*>(key)->channel : -99);
    EXPECT_EQ(channels, (std::vector<int32_t>{1, 3, 5}));
    RValue_Free(&all);
    RValue first = RunValue("at0", Obj(k));
    ASSERT_EQ(RValue_Kind(&first), uint32_t(VALUE_OBJECT));
    EXPECT_EQ(static_cast<CTrackKeyBase*>(first.pObj)->channel, 5);
    RValue_Free(&first);
    EXPECT_EQ(Run("at3", Obj(k)), "trying to access index 3 from an array with 3 elements");
}

TEST_F(SequencePropertiesTest, AKeyframeChannelsWriteTakesOnlyKeysOfItsClass) {
    Load({{"set", Try(SetBody("channels"))}});
    auto* track = new CSequenceGraphicTrack;
    KeyframeBase* k = AddKeyframe<CGraphicTrackKey>(track->keyframeStore, 0, {0});
    const KeyChannelMap before = k->channels;
    auto* a = new CGraphicTrackKey;
    a->channel = 4;
    auto* b = new CGraphicTrackKey;
    b->channel = 4;
    auto* c = new CGraphicTrackKey;
    c->channel = 2;
    EXPECT_EQ(Run("set", Obj(k), List({Obj(a), Real(5)})),
              "Entry 1 in array passed to channels property is not an keyframe channel");
    // A key of another track type would be read as a graphic key.
    EXPECT_EQ(Run("set", Obj(k), List({Obj(new CBoolTrackKey)})),
              "Entry 0 in array passed to channels property is not an keyframe channel");
    EXPECT_EQ(k->channels, before);
    const int32_t stamp = track->keyframeStore->changeIndex;
    EXPECT_EQ(Run("set", Obj(k), List({Obj(a), Obj(c), Obj(b)})), "ok");
    EXPECT_EQ(k->channels, (KeyChannelMap{{4, b}, {2, c}}));  // b replaced a on channel 4
    EXPECT_TRUE(track->keyframeStore->HasChangedSince(stamp));
}

TEST_F(SequencePropertiesTest, AStoreKeyframesWriteKeepsTheGivenOrder) {
    Load({{"set", Try(SetBody("keyframes"))}, {"get", Get("keyframes")}});
    auto* track = new CSequenceBoolTrack;
    CKeyFrameStore<CBoolTrackKey>* store = track->keyframeStore;
    KeyframeBase* k0 = AddKeyframe<CBoolTrackKey>(store, 0);
    KeyframeBase* k1 = AddKeyframe<CBoolTrackKey>(store, 1);
    KeyframeBase* k2 = AddKeyframe<CBoolTrackKey>(store, 2);
    int32_t stamp = store->changeIndex;
    EXPECT_EQ(Run("set", Obj(store), List({Obj(k2), Obj(k0), Obj(k1)})), "ok");
    RValue read = RunValue("get", Obj(track));
    EXPECT_EQ(Objects(read), (std::vector<KQObjectBase*>{k2, k0, k1}));
    RValue_Free(&read);
    EXPECT_GT(store->changeIndex, stamp);
    EXPECT_EQ(Run("set", Obj(store), List({Obj(k0), Obj(new CSequenceGroupTrack)})),
              "Invalid value found in keyframe array passed to keyframes property");
    // A keyframe of another key class is refused the same way.
    auto* other = new CSequenceGraphicTrack;
    KeyframeBase* foreign = AddKeyframe<CGraphicTrackKey>(other->keyframeStore, 0);
    EXPECT_EQ(Run("set", Obj(store), List({Obj(foreign)})),
              "Invalid value found in keyframe array passed to keyframes property");
    EXPECT_EQ(store->count, 3);
    EXPECT_EQ(store->keyframes[0], k2);
    stamp = store->changeIndex;
    EXPECT_EQ(Run("set", Obj(store), List({})), "ok");
    EXPECT_EQ(store->count, 0);
    EXPECT_GT(store->changeIndex, stamp);
    // Five keyframes grow the room to eight.
    std::vector<RValue> five;
    for (int i = 0; i < 5; ++i)
        five.push_back(Obj(i < 3 ? std::vector<KeyframeBase*>{k0, k1, k2}[size_t(i)] : k0));
    EXPECT_EQ(Run("set", Obj(store), List(five)), "ok");
    EXPECT_EQ(store->count, 5);
    EXPECT_EQ(store->capacity, 8);
}

TEST_F(SequencePropertiesTest, WithTheCollectorOffDroppedItemsAreDeletedAtOnce) {
    Load({{"set", Try(SetBody("keyframes"))},
          {"tracks", Try(SetBody("tracks"))},
          {"points", Try(SetBody("points"))}});
    GCSetHeadless(true);
    auto* track = new CSequenceBoolTrack;
    KeyframeBase* kept = AddKeyframe<CBoolTrackKey>(track->keyframeStore, 0);
    KeyframeBase* dropped = AddKeyframe<CBoolTrackKey>(track->keyframeStore, 1);
    seqtest::Watch keptWatch(kept), droppedWatch(dropped);
    EXPECT_EQ(Run("set", Obj(track), List({Obj(kept)})), "ok");
    EXPECT_TRUE(keptWatch.Alive());
    EXPECT_FALSE(droppedWatch.Alive());
    auto* group = new CSequenceGroupTrack;
    auto* child = new CSequenceGroupTrack;
    group->AddChild(child);
    seqtest::Watch childWatch(child);
    EXPECT_EQ(Run("tracks", Obj(group), List({})), "ok");
    EXPECT_FALSE(childWatch.Alive());
    auto* channel = new CAnimCurveChannel;
    CCurvePoint* p = Point(0, 0);
    channel->AddPoint(p);
    seqtest::Watch pointWatch(p);
    EXPECT_EQ(Run("points", Obj(channel), List({})), "ok");
    EXPECT_FALSE(pointWatch.Alive());
}

TEST_F(SequencePropertiesTest, KeyframeSettersSignalAChangeTheStoreSees) {
    Load({{"frame", SetBody("frame") + Get("frame")},
          {"length", SetBody("length") + Get("length")},
          {"stretch", SetBody("stretch") + Get("stretch")},
          {"disabled", SetBody("disabled") + Get("disabled")}});
    auto* track = new CSequenceRealTrack;
    KeyframeBase* k = AddKeyframe<CRealTrackKey>(track->keyframeStore, 4);
    struct Case {
        const char* member;
        RValue value;
        const char* reads;
    };
    const Case cases[] = {
        {"frame", Real(8.25), "8.25"},
        {"length", Str("3"), "3"},
        {"stretch", Real(1), "1"},
        {"disabled", Real(0.7), "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        const int32_t stamp = track->GetKeyframesChangeIndex();
        EXPECT_EQ(Run(c.member, Obj(k), c.value), c.reads);
        EXPECT_TRUE(track->KeyframesChangedSince(stamp));
    }
    EXPECT_FLOAT_EQ(k->frame, 8.25f);
    EXPECT_FLOAT_EQ(k->length, 3.0f);
    EXPECT_TRUE(k->stretch);
    EXPECT_TRUE(k->disabled);
}

// ---- key data ----

TEST_F(SequencePropertiesTest, AColourKeyReadsAlphaRedGreenBlue) {
    Load({{"all", Get("colour")}, {"at3", GetAt("color", 3)}, {"at4", Try(GetAtBody("colour", 4))}});
    auto* key = new CColorTrackKey;
    key->colour = 0x80FF0000u;  // alpha 128, blue 255
    RValue all = RunValue("all", Obj(key));
    ASSERT_EQ(RValue_Kind(&all), uint32_t(VALUE_ARRAY));
    ASSERT_EQ(all.pRefArray->m_length, 4);
    const double expected[4] = {128.0 / 255.0, 0, 0, 1};
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(all.pRefArray->m_items[i].val, expected[i]) << i;
    RValue_Free(&all);
    EXPECT_EQ(Run("at3", Obj(key)), "1");
    EXPECT_EQ(Run("at4", Obj(key)), "trying to access index 4 from an array with 4 elements");
}

TEST_F(SequencePropertiesTest, AColourKeyWriteTakesFourComponentsOrAColourAndDropsTheCurve) {
    Load({{"color", Try(SetBody("color"))}, {"colour", Try(SetBody("colour"))}, {"curve", Get("curve")}});
    CAnimCurve* table = AnimCurveManager::CreateCurve();
    auto* key = new CColorTrackKey;
    key->curveIndex = table->curveIndex;
    EXPECT_EQ(Run("color", Obj(key), List({Real(1), Real(1), Real(0), Real(0)})), "ok");
    EXPECT_EQ(key->colour, 0xFF0000FFu);  // opaque red
    EXPECT_EQ(Run("curve", Obj(key)), "-1");
    EXPECT_EQ(key->curveIndex, -1);
    EXPECT_EQ(Run("color", Obj(key), List({Real(1), Real(1), Real(0)})),
              "Invalid array passed to color property");
    EXPECT_EQ(key->colour, 0xFF0000FFu);
    const int32_t stamp = key->changeIndex;
    EXPECT_EQ(Run("colour", Obj(key), Real(double(0x8000FF00u))), "ok");
    EXPECT_EQ(key->colour, 0x8000FF00u);
    EXPECT_GT(key->changeIndex, stamp);
}

TEST_F(SequencePropertiesTest, AKeyCurveIsATableCurveByIndexOrAnEmbeddedOne) {
    Load({{"set", Try(SetBody("curve"))}, {"get", Get("curve")}, {"value", SetBody("value") + Get("curve")}});
    CAnimCurve* table = AnimCurveManager::CreateCurve();
    auto* own = new CAnimCurve;  // in no table
    auto* key = new CRealTrackKey;
    EXPECT_EQ(Run("get", Obj(key)), "-1");
    EXPECT_EQ(Run("set", Obj(key), Obj(table)), "ok");
    RValue read = RunValue("get", Obj(key));
    EXPECT_EQ(read.pObj, table);
    RValue_Free(&read);
    EXPECT_FALSE(key->curveIsEmbedded);
    const int32_t stamp = key->changeIndex;
    EXPECT_EQ(Run("set", Obj(key), Obj(own)), "ok");
    EXPECT_GT(key->changeIndex, stamp);  // the track reads another curve now
    EXPECT_TRUE(key->curveIsEmbedded);
    EXPECT_EQ(key->curve, own);
    EXPECT_EQ(key->curveIndex, -1);
    EXPECT_EQ(Run("set", Obj(key), Real(table->curveIndex)), "ok");
    EXPECT_EQ(key->Curve(), table);
    EXPECT_FALSE(key->curveIsEmbedded);
    EXPECT_EQ(Run("set", Obj(key), Real(table->curveIndex + 7)),
              "Invalid curve passed to curve property of keyframe channel");
    EXPECT_EQ(key->Curve(), table);
    EXPECT_EQ(Run("value", Obj(key), Real(2.5)), "-1");
    EXPECT_FLOAT_EQ(key->value, 2.5f);
}

TEST_F(SequencePropertiesTest, ASequenceKeyNamesASequenceOfTheTable) {
    Load({{"set", Try(SetBody("sequence"))}, {"get", Get("sequence")}});
    CSequence* a = SequenceManager::CreateSequence();
    CSequence* b = SequenceManager::CreateSequence();
    auto* key = new CSequenceTrackKey;
    EXPECT_EQ(Run("get", Obj(key)), "-1");
    EXPECT_EQ(Run("set", Obj(key), Obj(b)), "ok");
    EXPECT_EQ(key->sequence, b->sequenceIndex);
    EXPECT_EQ(Run("set", Obj(key), Real(a->sequenceIndex)), "ok");
    RValue read = RunValue("get", Obj(key));
    EXPECT_EQ(read.pObj, a);
    RValue_Free(&read);
    for (RValue bad : {Real(40), Obj(new CSequenceGroupTrack)})
        EXPECT_EQ(Run("set", Obj(key), bad),
                  "Invalid sequence passed to sequence property of keyframe channel");
    EXPECT_EQ(key->sequence, a->sequenceIndex);
}

TEST_F(SequencePropertiesTest, AChannelWriteLeavesTheKeyWhereTheMapHasIt) {
    Load({{"channel", SetBody("channel") + Get("channel")}, {"at0", GetAt("channels", 0)}});
    auto* track = new CSequenceRealTrack;
    KeyframeBase* k = AddKeyframe<CRealTrackKey>(track->keyframeStore, 0, {2, 6});
    CTrackKeyBase* first = k->channels[0].second;
    const int32_t stamp = track->GetKeyframesChangeIndex();
    EXPECT_EQ(Run("channel", Obj(first), Real(9)), "9");
    EXPECT_EQ(k->channels[0].first, 2);
    RValue read = RunValue("at0", Obj(k));
    EXPECT_EQ(read.pObj, first);
    RValue_Free(&read);
    EXPECT_TRUE(track->KeyframesChangedSince(stamp));
}

TEST_F(SequencePropertiesTest, MessageEventsAreStringsOnly) {
    Load({{"set", Try(SetBody("events"))},
          {"get", Get("events")},
          {"at2", Try(GetAtBody("events", 2))},
          {"at1", GetAt("events", 1)}});
    auto* key = new CMessageEventKey;
    EXPECT_EQ(Run("set", Obj(key), List({Str("go"), Str("stop")})), "ok");
    EXPECT_EQ(Run("get", Obj(key)), "[ \"go\",\"stop\" ]");
    EXPECT_EQ(Run("at1", Obj(key)), "stop");
    EXPECT_EQ(Run("at2", Obj(key)), "Trying to access entry 2 in an array with 2 elements");
    EXPECT_EQ(Run("set", Obj(key), List({Str("s"), Real(5)})),
              "Entry 1 in array passed to events property is not a string");
    ASSERT_EQ(key->eventCount, 2);
    EXPECT_STREQ(key->events[0], "go");
    EXPECT_EQ(Run("set", Obj(key), List({})), "ok");
    EXPECT_EQ(key->eventCount, 0);
}

TEST_F(SequencePropertiesTest, PlainKeyMembersReadAndWriteTheirFields) {
    Load({{"sound", SetBody("soundIndex") + Get("soundIndex")},
          {"mode", SetBody("playbackMode") + Get("playbackMode")},
          {"flag", SetBody("value") + Get("value")},
          {"sprite", SetBody("spriteIndex") + Get("spriteIndex")},
          {"object", SetBody("objectIndex") + Get("objectIndex")},
          {"image", SetBody("imageIndex") + Get("imageIndex")},
          {"text", SetBody("value") + Get("value")},
          {"event", Get("event")}});
    auto* audio = new CAudioTrackKey;
    EXPECT_EQ(Run("sound", Obj(audio), Real(3.9)), "3");
    EXPECT_EQ(Run("mode", Obj(audio), Real(2)), "2");
    EXPECT_EQ(audio->emitterIndex, -1);
    EXPECT_EQ(Run("flag", Obj(new CBoolTrackKey), Real(0.6)), "1");
    EXPECT_EQ(Run("sprite", Obj(new CGraphicTrackKey), Real(4)), "4");
    EXPECT_EQ(Run("object", Obj(new CInstanceTrackKey), Real(7)), "7");
    EXPECT_EQ(Run("image", Obj(new CSpriteFramesTrackKey), Real(5)), "5");
    EXPECT_EQ(Run("text", Obj(new CStringTrackKey), Real(12)), "12");
    auto* moment = new CMomentEventKey;
    EXPECT_EQ(moment->m_prototype, SequenceClass_Prototype(SequenceClass::KeyData));
    EXPECT_EQ(Run("event", Obj(moment)), "-1");
}

// The keyframe's refresh reaches a real key and its embedded curve: their edits reach the track.
TEST_F(SequencePropertiesTest, ARealKeyEditReachesTheTrack) {
    Load({{"value", SetBody("value")}, {"posx", SetBody("value")}});
    auto* track = new CSequenceRealTrack;
    KeyframeBase* k = AddKeyframe<CRealTrackKey>(track->keyframeStore, 0);
    auto* key = static_cast<CRealTrackKey*>(k->channels[0].second);
    int32_t stamp = track->GetKeyframesChangeIndex();
    Run("value", Obj(key), Real(3));
    EXPECT_TRUE(track->KeyframesChangedSince(stamp));
    CAnimCurve* own = CurveWithChannels(1);
    CCurvePoint* p = Point(0, 1);
    own->channels[0]->AddPoint(p);
    key->curveIsEmbedded = true;
    key->curve = own;
    track->KeyframesChangedSince(stamp);
    stamp = track->GetKeyframesChangeIndex();
    Run("posx", Obj(p), Real(9));
    EXPECT_TRUE(track->KeyframesChangedSince(stamp));
}

// ---- sequences ----

TEST_F(SequencePropertiesTest, SequenceSettingsKeepTheirRanges) {
    Load({{"loopmode", SetBody("loopmode") + Get("loopmode")},
          {"speedType", SetBody("playbackSpeedType") + Get("playbackSpeedType")},
          {"length", SetBody("length") + Get("length")},
          {"volume", SetBody("volume") + Get("volume")},
          {"name", SetBody("name") + Get("name")}});
    CSequence* s = SequenceManager::CreateSequence();
    EXPECT_EQ(Run("loopmode", Obj(s), Real(2)), "2");
    for (const char* script : {"loopmode", "speedType"}) {
        const bool loop = std::string(script) == "loopmode";
        for (double bad : loop ? std::vector<double>{3, -1} : std::vector<double>{2}) {
            LineConsole console(&g_DebugConsole);
            EXPECT_EQ(Run(script, Obj(s), Real(bad)), loop ? "2" : "0");
            char expected[128];
            std::snprintf(expected, sizeof expected,
                          "Trying to set %s property of sequence to out-of-bounds value %f\n",
                          loop ? "loopmode" : "playbackSpeedType", bad);
            EXPECT_EQ(console.text, expected);
        }
    }
    EXPECT_EQ(Run("length", Obj(s), Real(-5)), "0");
    EXPECT_EQ(Run("length", Obj(s), Real(120)), "120");
    EXPECT_EQ(Run("volume", Obj(s), Real(-1)), "0");
    EXPECT_EQ(Run("volume", Obj(s), Real(0.5)), "0.50");
    EXPECT_EQ(Run("volume", Obj(s), Real(0)), "0");
    EXPECT_EQ(Run("name", Obj(s), Str("intro")), "intro");
}

TEST_F(SequencePropertiesTest, SequenceTracksReadInTheReverseOfTheWrittenOrder) {
    Load({{"set", Try(SetBody("tracks"))}, {"get", Get("tracks")}});
    CSequence* s = SequenceManager::CreateSequence();
    auto* a = new CSequenceGroupTrack;
    auto* b = new CSequenceGroupTrack;
    auto* c = new CSequenceGroupTrack;
    auto* parent = new CSequenceGroupTrack;
    parent->AddChild(b);
    EXPECT_EQ(Run("set", Obj(s), List({Obj(a), Obj(b), Obj(c), Obj(a)})), "ok");
    RValue read = RunValue("get", Obj(s));
    EXPECT_EQ(Objects(read), (std::vector<KQObjectBase*>{c, b, a}));
    RValue_Free(&read);
    for (CSequenceBaseTrack* t : {a, b, c}) EXPECT_EQ(t->parentTrack, nullptr);
    EXPECT_EQ(parent->firstChild, nullptr);  // b left its old list
    EXPECT_EQ(s->lastTrack, a);
    EXPECT_EQ(Run("set", Obj(s), List({Obj(a), Obj(s)})),
              "Entry 1 in array passed to tracks property is not a track");
    EXPECT_EQ(s->firstTrack, c);
}

TEST_F(SequencePropertiesTest, SequenceKeyframeStoresAndTheirAbsence) {
    Load({{"get", Get("messageEventKeyframes")},
          {"set", Try(SetBody("messageEventKeyframes"))},
          {"at0", Try(GetAtBody("momentKeyframes", 0))},
          {"setAt", Try(SetAtBody("momentKeyframes", 0))}});
    CSequence* s = SequenceManager::CreateSequence();
    KeyframeBase* k = AddKeyframe<CMessageEventKey>(s->messageEventKeyframes, 1);
    RValue read = RunValue("get", Obj(s));
    EXPECT_EQ(Objects(read), std::vector<KQObjectBase*>{k});
    RValue_Free(&read);
    EXPECT_EQ(Run("at0", Obj(s)), "trying to index a property which is not an array");
    EXPECT_EQ(Run("setAt", Obj(s), List({})),
              "Can't currently set an individual element of the keyframes property");
    EXPECT_EQ(Run("set", Obj(s), List({})), "ok");
    EXPECT_EQ(s->messageEventKeyframes->count, 0);
    s->messageEventKeyframes = nullptr;  // a sequence without that store
    EXPECT_EQ(Run("get", Obj(s)), "-1");
    EXPECT_EQ(Run("set", Obj(s), List({})), "Sequence data is corrupted");
}

TEST_F(SequencePropertiesTest, TheEightEventMembersArePlainMembers) {
    Load({{"get", Get("event_step")},
          {"set", SetBody("event_broadcast_message") + Get("event_broadcast_message")}});
    CSequence* s = SequenceManager::CreateSequence();
    for (const char* name :
         {"event_create", "event_destroy", "event_clean_up", "event_step", "event_step_begin",
          "event_step_end", "event_async_system", "event_broadcast_message"}) {
        RValue* own = s->GetPropertyRefByName(name);
        ASSERT_TRUE(own) << name;
        EXPECT_EQ(RValue_Kind(own), uint32_t(VALUE_REAL)) << name;
        EXPECT_EQ(own->val, -1.0) << name;
    }
    EXPECT_EQ(Run("get", Obj(s)), "-1");
    EXPECT_EQ(Run("set", Obj(s), Str("hello")), "hello");
}

// ---- sequence instances ----

TEST_F(SequencePropertiesTest, AnInstanceHeadStaysOnItsSequence) {
    Load({{"head", SetBody("headPosition") + Get("headPosition")},
          {"direction", SetBody("headDirection") + Get("headDirection")},
          {"volume", SetBody("volume") + Get("volume")},
          {"speed", SetBody("speedScale") + Get("speedScale")}});
    CSequence* s = SequenceManager::CreateSequence();
    s->length = 120;
    CSequenceInstance* instance = SequenceManager::NewInstance();
    instance->sequenceIndex = s->sequenceIndex;
    struct Case {
        double written;
        const char* reads;
    };
    for (const Case& c : {Case{500, "120"}, Case{-3, "0"}, Case{std::nan(""), "0"}, Case{30.5, "30.50"}}) {
        instance->lastHeadPosition = 77;
        EXPECT_EQ(Run("head", Obj(instance), Real(c.written)), c.reads) << c.written;
        EXPECT_EQ(instance->lastHeadPosition, instance->headPosition);
    }
    instance->headDirection = -1;
    EXPECT_EQ(Run("direction", Obj(instance), Real(0)), "-1");
    EXPECT_EQ(Run("direction", Obj(instance), Real(0.25)), "1");
    EXPECT_EQ(Run("direction", Obj(instance), Real(-7)), "-1");
    EXPECT_EQ(Run("volume", Obj(instance), Real(-1)), "0");
    EXPECT_EQ(Run("volume", Obj(instance), Real(0)), "0");
    EXPECT_EQ(Run("speed", Obj(instance), Real(-2)), "-2");
}

TEST_F(SequencePropertiesTest, AnInstanceSequenceWriteChangesOnlyTheIndex) {
    Load({{"set", SetBody("sequence")},
          {"get", Get("sequence")},
          {"paused", Try(SetBody("paused"))},
          {"finished", Get("finished")},
          {"async", Get("async_load")},
          {"data", Get("event_data")}});
    CSequence* first = SequenceManager::CreateSequence();
    CSequence* second = SequenceManager::CreateSequence();
    CSequenceInstance* instance = SequenceManager::NewInstance();
    instance->sequenceIndex = first->sequenceIndex;
    instance->headPosition = 12;
    {
        LineConsole console(&g_DebugConsole);
        Run("set", Obj(instance), Real(9));
        EXPECT_EQ(console.text, "sequence property - specified sequence does not exist\n");
        EXPECT_EQ(instance->sequenceIndex, first->sequenceIndex);
    }
    {
        LineConsole console(&g_DebugConsole);
        Run("set", Obj(instance), Obj(new CSequenceGroupTrack));
        EXPECT_EQ(console.text, "sequence property - specified object is not a sequence\n");
    }
    {
        LineConsole console(&g_DebugConsole);
        Run("set", Obj(instance), Real(second->sequenceIndex));
        EXPECT_EQ(console.text, "setting sequence ID " + std::to_string(second->sequenceIndex) + "!!!\n");
    }
    EXPECT_EQ(instance->sequenceIndex, second->sequenceIndex);
    EXPECT_EQ(instance->headPosition, 12.0f);
    RValue read = RunValue("get", Obj(instance));
    EXPECT_EQ(read.pObj, second);
    RValue_Free(&read);
    instance->sequenceIndex = 40;
    EXPECT_EQ(Run("get", Obj(instance)), "40");
    EXPECT_NE(Run("paused", Obj(instance), Real(1)), "ok");
    EXPECT_FALSE(instance->paused);
    instance->finished = true;
    EXPECT_EQ(Run("finished", Obj(instance)), "1");
    g_AsyncLoad = 7;
    g_EventData = 3;
    EXPECT_EQ(Run("async", Obj(instance)), "7");
    EXPECT_EQ(Run("data", Obj(instance)), "3");
    g_AsyncLoad = -1;
    g_EventData = -1;
}

// ---- evaluation nodes ----

TEST_F(SequencePropertiesTest, ATransformWriteRebuildsTheNodeMatrix) {
    Load({{"posx", SetBody("posx")},
          {"posy", SetBody("posy")},
          {"xorigin", SetBody("xorigin")},
          {"rotation", SetBody("rotation")},
          {"width", SetBody("width")}});
    auto* node = new TrackEvalNode;
    Run("posy", Obj(node), Real(7));
    Run("posx", Obj(node), Real(5));
    EXPECT_FLOAT_EQ(node->matrix[12], 5.0f);
    EXPECT_FLOAT_EQ(node->matrix[13], 7.0f);
    EXPECT_FLOAT_EQ(node->matrix[14], 0.0f);
    EXPECT_FLOAT_EQ(node->matrix[0], 1.0f);
    EXPECT_FLOAT_EQ(node->matrix[15], 1.0f);
    EXPECT_EQ(node->paramFlags, 0);
    EXPECT_EQ(node->setMask, 0);
    Run("xorigin", Obj(node), Real(0));
    EXPECT_EQ(node->paramFlags, 0x01);
    Run("width", Obj(node), Real(3));
    EXPECT_EQ(node->paramFlags, 0x11);
    // The origin goes first, the position last: (2, 0) less the origin (2, 0), turned 90 degrees,
    // then moved by (5, 7), lands on (5, 7).
    Run("xorigin", Obj(node), Real(2));
    Run("rotation", Obj(node), Real(90));
    const float x = 2 * node->matrix[0] + node->matrix[12];
    const float y = 2 * node->matrix[1] + node->matrix[13];
    EXPECT_NEAR(x, 5.0f, 1e-5);
    EXPECT_NEAR(y, 7.0f, 1e-5);
}

TEST_F(SequencePropertiesTest, NodeMatrixWritesMarkTheTransformParameters) {
    Load({{"set", Try(SetBody("matrix"))},
          {"setAt5", Try(SetAtBody("matrix", 5))},
          {"setAt16", Try(SetAtBody("matrix", 16))},
          {"at16", Try(GetAtBody("matrix", 16))},
          {"at5", GetAt("matrix", 5)}});
    auto* node = new TrackEvalNode;
    std::vector<RValue> fifteen;
    for (int i = 0; i < 15; ++i) fifteen.push_back(Real(i));
    EXPECT_EQ(Run("set", Obj(node), List(fifteen)), "Invalid array passed to matrix property");
    EXPECT_EQ(node->setMask, 0);
    EXPECT_EQ(Run("setAt5", Obj(node), Real(2.5)), "ok");
    EXPECT_EQ(node->setMask, 0x8c100);
    EXPECT_EQ(Run("at5", Obj(node)), "2.50");
    EXPECT_EQ(Run("setAt16", Obj(node), Real(1)), "Trying to access index 16 from an array with 16 elements");
    EXPECT_EQ(Run("at16", Obj(node)), "trying to access index 16 from an array with 16 elements");
    fifteen.push_back(Real(15));
    EXPECT_EQ(Run("set", Obj(node), List(fifteen)), "ok");
    EXPECT_FLOAT_EQ(node->matrix[15], 15.0f);
    EXPECT_EQ(node->posx, 0.0f);
}

TEST_F(SequencePropertiesTest, NodeColoursReadWholeAsAlphaFirstAndByElementAsStored) {
    Load({{"all", Get("coloradd")},
          {"at0", GetAt("colouradd", 0)},
          {"at3", GetAt("coloradd", 3)},
          {"set", Try(SetBody("colouradd"))},
          {"setAt2", Try(SetAtBody("colouradd", 2))},
          {"multiply", Try(SetBody("colormultiply"))}});
    auto* node = new TrackEvalNode;
    node->coloradd[0] = 1;  // red
    node->coloradd[3] = 1;  // alpha
    EXPECT_EQ(Run("all", Obj(node)), "[ 1,1,0,0 ]");
    EXPECT_EQ(Run("at0", Obj(node)), "1");
    EXPECT_EQ(Run("at3", Obj(node)), "1");
    node->coloradd[3] = 0.5f;
    EXPECT_EQ(Run("at3", Obj(node)), "0.50");
    EXPECT_EQ(Run("set", Obj(node), Real(double(0xFF0000FFu))), "ok");
    EXPECT_EQ(std::vector<float>(node->coloradd, node->coloradd + 4), (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(node->setMask, 0x200);
    node->setMask = 0;
    EXPECT_EQ(Run("setAt2", Obj(node), Real(0.25)), "ok");
    EXPECT_EQ(std::vector<float>(node->coloradd, node->coloradd + 4), (std::vector<float>{1, 0, 0.25f, 1}));
    EXPECT_EQ(node->setMask, 0);
    EXPECT_EQ(Run("multiply", Obj(node), List({Real(1), Real(0.5)})),
              "Invalid array passed to colorMultiply property");
    EXPECT_EQ(Run("multiply", Obj(node), List({Real(0.5), Real(1), Real(0), Real(0.25)})), "ok");
    EXPECT_EQ(std::vector<float>(node->colormultiply, node->colormultiply + 4),
              (std::vector<float>{1, 0, 0.25f, 0.5f}));
    EXPECT_EQ(node->setMask, 0x100400);
}

TEST_F(SequencePropertiesTest, NodeSlotsAnswerOnlyForTheirTrackType) {
    Load({{"instance", Get("instanceID")},
          {"sprite", Get("spriteIndex")},
          {"sound", Get("soundIndex")},
          {"track", Get("track")},
          {"parent", Get("parent")},
          {"children", Get("activeTracks")}});
    auto* graphic = new CSequenceGraphicTrack;
    auto* node = new TrackEvalNode;
    node->track = graphic;
    node->value0 = 6;
    EXPECT_EQ(Run("instance", Obj(node)), "-4");
    EXPECT_EQ(Run("sprite", Obj(node)), "6");
    EXPECT_EQ(Run("sound", Obj(node)), "-1");
    RValue track = RunValue("track", Obj(node));
    EXPECT_EQ(track.pObj, graphic);
    RValue_Free(&track);
    EXPECT_EQ(Run("parent", Obj(node)), "-1");
    auto* child = new TrackEvalNode;
    child->parentNode = node;
    node->firstChildNode = child;
    RValue children = RunValue("children", Obj(node));
    EXPECT_EQ(Objects(children), std::vector<KQObjectBase*>{child});
    RValue_Free(&children);
    RValue parent = RunValue("parent", Obj(child));
    EXPECT_EQ(parent.pObj, node);
    RValue_Free(&parent);
}

}  // namespace

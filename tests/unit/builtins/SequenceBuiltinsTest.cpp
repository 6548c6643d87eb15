// The sequence and animation-curve builtins called through the builtin table: their registration,
// the argument forms (sequences by struct, index or exact name; tracks by struct or id; curves by
// struct or index), the count and validity errors, the setters' floors, destroying what scripts
// made (and refusing what the data file made), building tracks, keyframes and keys, reading
// keyframes back as maps, and the curve channel queries and evaluation.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "builtins/Builtins.h"
#include "builtins/RegistrationCheck.h"
#include "ds/DS_Locked.h"
#include "ds/DS_Map.h"
#include "runtime/Object.h"
#include "sequence/Sequence.h"
#include "sequence/SequenceFixture.h"
#include "sequence/SequenceProperties.h"
#include "support/BuiltinCall.h"
#include "world/GameHeader.h"

namespace {

RValue ArgObj(KQObjectBase* obj) {
    // Zeroed first, so no field is indeterminate when the object is stored.
    RValue v{};
    RValue_SetObject(&v, obj);
    return v;
}

// Gives each test a table that holds just the sequence and curve builtins, over the tables that
// SequenceTables prepares. The helpers differ in what they demand: Real, Struct, Reals and Text
// fail the test when the builtin raises an error, while Error hands the error text back and leaves
// the judgement to the caller.
class SequenceBuiltins : public seqtest::SequenceTables {
protected:
    void SetUp() override {
        SequenceTables::SetUp();
        SequenceClass_ForgetPrototypes();  // those of earlier tests went with their collector
        // Emptied first, so that ids start at 0 and the order test can match them to kRegistered
        // by position.
        CodeFunction_FreeTable();
        // The flag has to be set before the two registration calls, since they add nothing when it
        // is false.
        g_GameHeader.newerFormat = true;
        Builtins_RegisterSequence();
        Builtins_RegisterAnimCurve();
    }
    void TearDown() override {
        // Undone in reverse: the flag and the builtin table first, the base fixture's tables last.
        g_GameHeader.newerFormat = false;
        CodeFunction_FreeTable();
        SequenceTables::TearDown();
    }

    static double Real(const char* name, std::vector<RValue> args) {
        BuiltinOutcome o = CallBuiltin(name, std::move(args));
        EXPECT_EQ(o.error, "") << name;
        // The number is read before the result is freed. A result that was left unset reads as
        // -999, which keeps it apart from the presets -1 and 0.
        const double d = o.Real();
        RValue_Free(&o.result);
        return d;
    }
    static std::string Error(const char* name, std::vector<RValue> args) {
        // Returns an empty text when the builtin succeeds, so a test can also compare with "" to
        // check that a call went through.
        BuiltinOutcome o = CallBuiltin(name, std::move(args));
        RValue_Free(&o.result);
        return o.error;
    }
    // The struct a builtin answers (null for any other result).
    static KQObjectBase* Struct(const char* name, std::vector<RValue> args) {
        BuiltinOutcome o = CallBuiltin(name, std::move(args));
        EXPECT_EQ(o.error, "") << name;
        // Unlike the other helpers, this one does not free the result, since the caller goes on to
        // use the object behind the pointer.
        return RValue_Kind(&o.result) == VALUE_OBJECT ? o.result.pObj : nullptr;
    }
    // The reals of an array result ({-999} for any other result).
    static std::vector<double> Reals(const char* name, std::vector<RValue> args) {
        BuiltinOutcome o = CallBuiltin(name, std::move(args));
        EXPECT_EQ(o.error, "") << name;
        std::vector<double> out;
        // The marker keeps a preset such as -1 or 0 apart from an array without entries, which
        // comes back as an empty vector.
        if (RValue_Kind(&o.result) != VALUE_ARRAY) return {-999};
        for (int32_t i = 0; i < o.result.pRefArray->m_length; ++i) out.push_back(o.result.pRefArray->m_items[i].val);
        RValue_Free(&o.result);
        return out;
    }
    static std::string Text(const char* name, std::vector<RValue> args) {
        BuiltinOutcome o = CallBuiltin(name, std::move(args));
        EXPECT_EQ(o.error, "") << name;
        return TakeText(o);
    }
    // A member as the struct's text shows it (its prototype's accessors read for it): the text
    // after "name : " up to the next entry; "<absent>" when the text has no such member.
    static std::string Member(KQObjectBase* obj, const char* name) {
        RValue v{};
        v.kind = VALUE_UNDEFINED;
        StructToStringWithPrototypes(v, reinterpret_cast<CInstance*>(obj), nullptr, 0, nullptr);
        const std::string text = RValue_Kind(&v) == VALUE_STRING ? v.pRefString->Text() : "";
        RValue_Free(&v);
        // The space before the name and the " : " after it make the match cover a whole name, so
        // looking for "curve" cannot stop inside a longer one.
        const std::string key = std::string(" ") + name + " : ";
        size_t at = text.find(key);
        if (at == std::string::npos) return "<absent>";
        at += key.size();
        // The value runs to the next comma or closing brace. In a text like "{ value : 0, curve :
        // -1 }" the member curve is first cut as "-1 " and then loses its trailing space. A value
        // that itself holds a comma or brace would come back shortened, so the tests compare
        // simple values here.
        const size_t end = text.find_first_of(",}", at);
        std::string value = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        while (!value.empty() && value.back() == ' ') value.pop_back();
        return value;
    }
    // The entries of a ds_map as texts, the string-valued ones quoted.
    static std::map<std::string, std::string> MapEntries(double handle) {
        std::map<std::string, std::string> out;
        CDS_Map* map = DsMap_Get(int32_t(handle));
        // A handle that names no map, such as the preset -1, becomes a marker entry, so the
        // comparison fails readably instead of dereferencing null.
        if (!map) return {{"<no map>", ""}};
        for (RValue* key = map->FindFirst(); key; key = map->FindNext(key)) {
            ValueText k, v;
            ValueToString(k, key);
            // The lookup needs no null check, as the key has just come from the same map.
            const RValue* value = &map->Find(key)->value;
            ValueToString(v, value);
            // The quotes show the kind as well as the text: the number 5 gives 5, the string 5
            // gives "5".
            out[k.CStr()] = RValue_Kind(value) == VALUE_STRING ? "\"" + std::string(v.CStr()) + "\"" : v.CStr();
        }
        // The builtin made this map for its caller, so it is destroyed once read. A handle can
        // therefore be passed to this helper a single time.
        DsMap_Destroy(int32_t(handle));
        return out;
    }

    static CSequence* NamedSequence(const char* name) {
        // Made through the manager, so the sequence gets a slot in its table. In a fresh fixture
        // the first one has index 0, the second 1, and the tests use those numbers directly.
        CSequence* s = SequenceManager::CreateSequence();
        Sequence_SetName(&s->name, name);
        return s;
    }
    CSequenceBaseTrack* Track(int32_t type) { return Keep(Sequence_NewTrack(type)); }
    // A keyframe of length 4, stretched, holding the key on channel 0.
    template <class K>
    static K* AddKey(CSequenceBaseTrack* track, float frame, K* key, bool disabled = false) {
        // K must be the key class of this track's type, because the cast of the store below is
        // unchecked. The track must also have a store at all, which types 8 to 11 do not. The key
        // is returned so that a caller can fill in its fields after it has been added; the store
        // refers to the same object, so later readings see them.
        KeyChannelMap map;
        KeyChannelMap_Set(map, 0, key);
        EXPECT_TRUE(static_cast<CKeyFrameStore<K>*>(track->GetKeyframeStore())->AddKeyframe(frame, 4, true, disabled, map));
        return key;
    }
    static CAnimCurveChannel* Channel(const char* name, std::vector<std::pair<float, float>> points) {
        // The channel belongs to no curve yet. It goes into one through AddChannel, or is handed
        // to a builtin on its own as the evaluation test does.
        auto* channel = new CAnimCurveChannel;
        Sequence_SetName(&channel->name, name);
        for (const auto& [x, y] : points) {
            auto* p = new CCurvePoint;
            p->posx = x;
            p->value = y;
            channel->AddPoint(p);
        }
        return channel;
    }
};

// ---- registration ----

const std::pair<const char*, int32_t> kRegistered[] = {
    {"sequence_create", 0},
    {"sequence_destroy", 1},
    {"sequence_exists", 1},
    {"sequence_get", 1},
    {"sequence_get_name", 1},
    {"sequence_get_length", 1},
    {"sequence_get_fps", 1},
    {"sequence_get_loopmode", 1},
    {"sequence_name", 2},
    {"sequence_length", 2},
    {"sequence_fps", 2},
    {"sequence_loopmode", 2},
    {"sequence_get_tracks", 1},
    {"sequence_get_objects", 1},
    {"sequence_instance_override_object", 3},
    {"sequence_track_new", 1},
    {"sequence_track_get_name", 1},
    {"sequence_track_get_type", 1},
    {"sequence_track_get_numkeyframes", 1},
    {"sequence_track_get_tracks", 1},
    {"sequence_track_get_animcurves", 1},
    {"sequence_track_get_keyframe", 2},
    {"sequence_keyframe_new", 1},
    {"sequence_keyframedata_new", 1},
    {"animcurve_create", 0},
    {"animcurve_destroy", 1},
    {"animcurve_exists", 1},
    {"animcurve_get", 1},
    {"animcurve_get_channel", 2},
    {"animcurve_get_channel_index", 2},
    {"animcurve_channel_new", 0},
    {"animcurve_point_new", 0},
    {"animcurve_channel_evaluate", 2},
};

TEST_F(SequenceBuiltins, NewerFormatGamesRegisterTheThirtyThreeInOrder) {
    // A wrong count stops the test here, because the loop indexes both the table and kRegistered
    // by the same id.
    ASSERT_EQ(BuiltinFunctionCount(), 33);
    // The order counts as well as the names: the sequence builtins take ids 0 to 23 and the curve
    // builtins 24 to 32, as their registration calls run in that order.
    for (int32_t id = 0; id < 33; ++id) EXPECT_STREQ(BuiltinFunctionName(id), kRegistered[id].first) << id;
    ExpectRegisteredOnce({std::begin(kRegistered), std::end(kRegistered)});
}

TEST_F(SequenceBuiltins, OlderFormatGamesHaveNone) {
    // SetUp has already registered the names for the newer format, so they must go before the
    // count of 0 can mean anything.
    CodeFunction_FreeTable();
    g_GameHeader.newerFormat = false;
    Builtins_RegisterSequence();
    Builtins_RegisterAnimCurve();
    EXPECT_EQ(BuiltinFunctionCount(), 0);
}

// ---- counts ----

TEST_F(SequenceBuiltins, EachCheckedCountRaisesItsTextAndLeavesThePreset) {
    // This sequence has index 0, and the arguments below are zeros. A sequence_destroy that
    // ignored its surplus argument would therefore find a real sequence to act on.
    CSequence* s = NamedSequence("walk");
    s->fromGameData = true;  // a destroy that went on would raise another text
    // The texts are compared whole. Some name the function differently from the table, as
    // sequence_track_new raises "sequencetrack_new() ...", so a text cannot be built from the
    // builtin's name. The presets differ too: numkeyframes, track_get_tracks and evaluate leave 0,
    // the two destroys leave no result, and the others here leave -1.
    const struct {
        const char* name;
        int argc;
        const char* text;
        double preset;  // -999: no result
    } cases[] = {
        {"sequence_destroy", 0, "sequence_destroy() - requires a sequence ID or object", -999},
        {"sequence_destroy", 2, "sequence_destroy() - requires a sequence ID or object", -999},
        {"sequence_exists", 0, "sequence_exists() - requires a sequence ID or struct", -1},
        {"sequence_get", 2, "sequence_get() - requires a sequence ID", -1},
        {"sequence_get_name", 0, "sequence_get_name() - wrong number of arguments", -1},
        {"sequence_get_length", 2, "sequence_get_length() - wrong number of arguments", -1},
        {"sequence_get_fps", 2, "sequence_get_fps() - wrong number of arguments", -1},
        {"sequence_get_loopmode", 0, "sequence_get_loopmode() - wrong number of arguments", -1},
        {"sequence_name", 1, "sequence_name() - wrong number of arguments", -1},
        {"sequence_length", 3, "sequence_length() - wrong number of arguments", -1},
        {"sequence_fps", 1, "sequence_fps() - wrong number of arguments", -1},
        {"sequence_loopmode", 1, "sequence_loopmode() - wrong number of arguments", -1},
        {"sequence_get_tracks", 2, "sequence_get_tracks() - wrong number of arguments", -1},
        {"sequence_get_objects", 0, "sequence_get_objects() - wrong number of arguments", -1},
        {"sequence_track_new", 0, "sequencetrack_new() - requires a type parameter", -1},
        {"sequence_track_new", 2, "sequencetrack_new() - requires a type parameter", -1},
        {"sequence_track_get_name", 0, "sequence_track_get_name() - wrong number of arguments", -1},
        {"sequence_track_get_type", 2, "sequence_track_get_type() - wrong number of arguments", -1},
        {"sequence_track_get_numkeyframes", 0, "sequence_track_get_numkeyframes() - wrong number of arguments", 0},
        {"sequence_track_get_tracks", 2, "sequence_track_get_tracks() - wrong number of arguments", 0},
        {"sequence_track_get_animcurves", 0, "sequence_track_get_animcurves() - wrong number of arguments", -1},
        {"sequence_track_get_keyframe", 1, "sequence_track_get_keyframe() - wrong number of arguments", -1},
        {"sequence_keyframe_new", 0, "sequencekeyframe_new() - requires a type parameter", -1},
        {"sequence_keyframedata_new", 2, "sequencekeyframedata_new() - requires a type parameter", -1},
        {"animcurve_destroy", 0, "animcurve_destroy() - requires a curve ID or object", -999},
        {"animcurve_exists", 2, "animcurve_exists() - requires an animcurve ID or struct", -1},
        {"animcurve_get", 0, "animcurve_get() - requires a curve ID", -1},
        {"animcurve_get_channel", 1, "animcurve_get_channel() - wrong number of arguments", -1},
        {"animcurve_get_channel_index", 3, "animcurve_get_channel_index() - wrong number of arguments", -1},
        {"animcurve_channel_evaluate", 1, "animcurvechannel_evaluate() - wrong number of arguments", 0},
    };
    for (const auto& c : cases) {
        std::vector<RValue> args;
        // Builds argc zeros, from none up to three, so that the number of arguments is what
        // differs from a proper call.
        for (int i = 0; i < c.argc; ++i) args.push_back(ArgReal(0));
        BuiltinOutcome o = CallBuiltin(c.name, std::move(args));
        EXPECT_EQ(o.error, c.text) << c.name << " " << c.argc;
        // The preset must survive the error, because a script that carries on would read it as the
        // answer.
        EXPECT_EQ(o.Real(), c.preset) << c.name << " " << c.argc;
        RValue_Free(&o.result);
    }
    // The destroy that was refused its count did nothing.
    EXPECT_TRUE(SequenceManager::ContainsSequence(s));
}

// ---- sequences ----

TEST_F(SequenceBuiltins, SequenceGetTakesAStructItsIndexOrItsExactName) {
    // Creation order fixes the indices used below: idle is 0, walk is 1, and the unnamed one is 2.
    NamedSequence("idle");
    CSequence* walk = NamedSequence("walk");
    CSequence* unnamed = SequenceManager::CreateSequence();
    EXPECT_EQ(Struct("sequence_get", {ArgObj(walk)}), walk);
    EXPECT_EQ(Struct("sequence_get", {ArgReal(1)}), walk);
    EXPECT_EQ(Struct("sequence_get", {ArgText("walk")}), walk);
    EXPECT_EQ(Struct("sequence_get", {ArgReal(2)}), unnamed);
    // Removing it turns index 2 from a valid argument into an empty slot, so the same number that
    // worked above must now fail.
    SequenceManager::RemoveSequence(unnamed);
    const char* kInvalid = "sequence_get() - specified sequence not valid";
    std::vector<std::vector<RValue>> invalid;
    invalid.push_back({ArgText("Walk")});  // names are exact
    invalid.push_back({ArgText("")});      // a sequence without a name has none
    invalid.push_back({ArgReal(2)});       // an emptied slot
    invalid.push_back({ArgReal(-1)});
    invalid.push_back({ArgReal(99)});
    // The argument is an object, but its kind is that of a curve, so being a struct is not enough
    // to pass as a sequence.
    invalid.push_back({ArgObj(AnimCurveManager::CreateCurve())});  // a struct of another class
    for (std::vector<RValue>& args : invalid) EXPECT_EQ(Error("sequence_get", std::move(args)), kInvalid);
}

TEST_F(SequenceBuiltins, SettersStoreWithTheirFloorsAndGettersReadBack) {
    CSequence* s = NamedSequence("walk");
    // Lengths are cut to whole numbers and floored at 0: 12.7 gives 12, 0.5 gives 0 and -5 gives
    // 0. The speed has the same floor but keeps its fraction, so 24.5 stays. The loop mode is
    // stored as given, even -2.
    const struct {
        const char* setter;
        double value;
        const char* getter;
        double stored;
    } cases[] = {
        {"sequence_length", -5, "sequence_get_length", 0},  {"sequence_length", 0.5, "sequence_get_length", 0},
        {"sequence_length", 12.7, "sequence_get_length", 12}, {"sequence_fps", -1, "sequence_get_fps", 0},
        {"sequence_fps", 0, "sequence_get_fps", 0},          {"sequence_fps", 24.5, "sequence_get_fps", 24.5},
        {"sequence_loopmode", 7, "sequence_get_loopmode", 7}, {"sequence_loopmode", -2, "sequence_get_loopmode", -2},
    };
    for (const auto& c : cases) {
        // The setter goes by name and the getter by struct, so the pair also shows that both forms
        // reach one sequence. A setter's answer stays at the preset -1 even though it succeeded.
        EXPECT_EQ(Real(c.setter, {ArgText("walk"), ArgReal(c.value)}), -1) << c.setter;
        EXPECT_EQ(Real(c.getter, {ArgObj(s)}), c.stored) << c.setter << " " << c.value;
    }
    EXPECT_EQ(Text("sequence_get_name", {ArgReal(0)}), "walk");
    // After this rename "walk" names nothing, which the loop further down uses as its missing
    // sequence.
    Real("sequence_name", {ArgReal(0), ArgText("run")});
    EXPECT_STREQ(s->name, "run");
    EXPECT_EQ(Text("sequence_get_name", {ArgText("run")}), "run");
    EXPECT_EQ(Text("sequence_get_name", {ArgObj(SequenceManager::CreateSequence())}), "");
    // A sequence that is not there: silent, the preset.
    for (const char* getter : {"sequence_get_name", "sequence_get_length", "sequence_get_fps", "sequence_get_loopmode",
                               "sequence_get_tracks"})
        EXPECT_EQ(Real(getter, {ArgText("walk")}), -1) << getter;
    // Index 9 is beyond the three or fewer sequences made here, and a setter passes over it
    // without an error, like the getters above.
    EXPECT_EQ(Real("sequence_length", {ArgReal(9), ArgReal(3)}), -1);
}

TEST_F(SequenceBuiltins, DestroyFreesAScriptSequencesSlotAndKeepsTheDataFiles) {
    CSequence* fromFile = NamedSequence("intro");
    // This flag is what destroy looks at to refuse. The sequence itself is made like the scripted
    // one, so the flag is the difference under test.
    fromFile->fromGameData = true;
    KQObjectBase* made = Struct("sequence_create", {});
    ASSERT_NE(made, nullptr);
    const int32_t slot = static_cast<CSequence*>(made)->sequenceIndex;
    EXPECT_EQ(slot, 1);

    EXPECT_EQ(Error("sequence_destroy", {ArgText("intro")}), "sequence_destroy() - can't delete a sequence created in the IDE");
    // The refusal must leave slot 0 filled, not merely raise its text.
    EXPECT_EQ(SequenceManager::GetSequence(0), fromFile);
    EXPECT_EQ(Real("sequence_exists", {ArgReal(1)}), 1);
    EXPECT_EQ(Real("sequence_exists", {ArgObj(made)}), 1);

    BuiltinOutcome destroyed = CallBuiltin("sequence_destroy", {ArgObj(made)});
    EXPECT_EQ(destroyed.error, "");
    // Success leaves the result undefined; there is no true or false to read.
    EXPECT_EQ(RValue_Kind(&destroyed.result), VALUE_UNDEFINED);
    EXPECT_EQ(SequenceManager::GetSequence(slot), nullptr);
    EXPECT_EQ(Real("sequence_exists", {ArgReal(slot)}), 0);
    // The same slot that was valid a moment ago is now reported as not valid, so a second destroy
    // is an error, while sequence_exists just answers 0.
    EXPECT_EQ(Error("sequence_destroy", {ArgReal(slot)}), "sequence_destroy() - specified sequence not valid");
    // A struct of another class is a plain "no" to the exists query, with no error, although
    // sequence_get raises one for it.
    EXPECT_EQ(Real("sequence_exists", {ArgObj(AnimCurveManager::CreateCurve())}), 0);

    KQObjectBase* next = Struct("sequence_create", {});
    ASSERT_NE(next, nullptr);
    // The new sequence takes the freed slot 1 instead of growing the table to index 2. An index
    // kept by a script after a destroy can therefore come to mean another sequence.
    EXPECT_EQ(static_cast<CSequence*>(next)->sequenceIndex, slot);
}

TEST_F(SequenceBuiltins, TrackListsReadInListOrderAndTracksGoByStructOrId) {
    CSequence* s = NamedSequence("walk");
    // a is a group track, to which children are added below; b stays without any, to test the
    // empty list.
    CSequenceBaseTrack* a = Track(kTrackGroup);
    CSequenceBaseTrack* b = Track(kTrackGraphic);
    s->AddTrack(a);
    s->AddTrack(b);  // at the head
    EXPECT_EQ(Reals("sequence_get_tracks", {ArgText("walk")}), (std::vector<double>{double(b->trackId), double(a->trackId)}));
    CSequenceBaseTrack* c1 = Track(kTrackReal);
    CSequenceBaseTrack* c2 = Track(kTrackColour);
    CSequenceBaseTrack* c3 = Track(kTrackString);
    // AddChild inserts at the head as AddTrack does, so adding c1, c2, c3 gives the list c3, c2,
    // c1.
    for (CSequenceBaseTrack* c : {c1, c2, c3}) a->AddChild(c);
    EXPECT_EQ(Reals("sequence_track_get_tracks", {ArgReal(a->trackId)}),
              (std::vector<double>{double(c3->trackId), double(c2->trackId), double(c1->trackId)}));
    // A track without children gives an empty array, which differs from the preset 0 of a track
    // that does not exist.
    EXPECT_EQ(Reals("sequence_track_get_tracks", {ArgObj(b)}), std::vector<double>{});
    EXPECT_EQ(Reals("sequence_get_tracks", {ArgObj(SequenceManager::CreateSequence())}), std::vector<double>{});

    Sequence_SetName(&c2->name, "tint");
    EXPECT_EQ(Text("sequence_track_get_name", {ArgReal(c2->trackId)}), "tint");
    // An unnamed track still exists, so it reads as an empty string and not as the preset -1.
    EXPECT_EQ(Text("sequence_track_get_name", {ArgObj(c1)}), "");
    EXPECT_EQ(Real("sequence_track_get_type", {ArgObj(c2)}), kTrackColour);
    AddKey(c3, 0, new CStringTrackKey);
    AddKey(c3, 5, new CStringTrackKey);
    EXPECT_EQ(Real("sequence_track_get_numkeyframes", {ArgReal(c3->trackId)}), 2);
    // A group track has no keyframe store, so the count has to come out as 0 without touching one.
    EXPECT_EQ(Real("sequence_track_get_numkeyframes", {ArgObj(a)}), 0);
    // A track that is not there: silent, each builtin's preset; a struct of another class is none.
    const int32_t missing = g_NextTrackId + 100;
    const std::pair<const char*, double> presets[] = {
        {"sequence_track_get_name", -1}, {"sequence_track_get_type", -1}, {"sequence_track_get_numkeyframes", 0},
        {"sequence_track_get_tracks", 0}, {"sequence_track_get_animcurves", -1},
    };
    for (const auto& [name, preset] : presets) {
        EXPECT_EQ(Real(name, {ArgReal(missing)}), preset) << name;
        // A sequence struct is passed where a track is wanted: it is treated like a missing track,
        // not as an error.
        EXPECT_EQ(Real(name, {ArgObj(s)}), preset) << name;
    }
}

// ---- construction ----

TEST_F(SequenceBuiltins, NewTracksTakeTheirTypesClassAndStore) {
    // Most types share the plain class; real, colour and clip mask tracks have their own. The
    // store is a separate matter: types 8 to 11 have none, and code that reads keyframes must
    // allow for a null store there.
    const struct {
        int32_t type;
        const char* className;
        bool store;
    } cases[] = {
        {1, "SequenceTrack", true},          {2, "SequenceTrack", true},      {3, "SequenceRealTrack", true},
        {4, "SequenceColourTrack", true},    {5, "SequenceTrack", true},      {6, "SequenceTrack", true},
        {7, "SequenceTrack", true},          {8, "SequenceClipMaskTrack", false}, {9, "SequenceTrack", false},
        {10, "SequenceTrack", false},        {11, "SequenceTrack", false},    {13, "SequenceTrack", true},
        {14, "SequenceTrack", true},
    };
    for (const auto& c : cases) {
        auto* track = static_cast<CSequenceBaseTrack*>(Struct("sequence_track_new", {ArgReal(c.type)}));
        ASSERT_NE(track, nullptr) << c.type;
        Keep(track);
        EXPECT_EQ(track->type, c.type);
        EXPECT_STREQ(track->ClassName(), c.className) << c.type;
        EXPECT_EQ(track->GetKeyframeStore() != nullptr, c.store) << c.type;
        RValue id = ArgReal(track->trackId);
        // A track from the builtin can be found by its id at once, although no sequence holds it
        // yet.
        EXPECT_EQ(TrackFromArgument(&id), track);
    }
    auto* real = static_cast<CSequenceBaseTrack*>(Struct("sequence_track_new", {ArgReal(3)}));
    Keep(real);
    // The defaults are read through the struct's text, which goes by the prototype's accessors, so
    // this also checks that scripts can see the members.
    EXPECT_EQ(Member(real, "interpolation"), "0");
    auto* clip = static_cast<CSequenceBaseTrack*>(Struct("sequence_track_new", {ArgReal(8)}));
    Keep(clip);
    EXPECT_EQ(Member(clip, "mask"), "-1");
    EXPECT_EQ(Member(clip, "subject"), "-1");
    // 0 and -1 lie below the range, 12 is a gap between two supported types, and 15 is accepted
    // for keyframes and keys but not for tracks.
    for (double type : {0.0, 12.0, 15.0, -1.0}) {
        BuiltinOutcome o = CallBuiltin("sequence_track_new", {ArgReal(type)});
        EXPECT_EQ(o.error, "Unsupported track type") << type;
        EXPECT_EQ(o.Real(), -1) << type;
    }
}

TEST_F(SequenceBuiltins, NewKeyframesAndKeysCarryTheirDefaults) {
    // The list leaves out 8 to 11, the track types without a store, and has 15 and 16, which
    // sequence_track_new does not share in full: it refuses 15.
    for (int32_t type : {1, 2, 3, 4, 5, 6, 7, 13, 14, 15, 16}) {
        KQObjectBase* obj = Struct("sequence_keyframe_new", {ArgReal(type)});
        ASSERT_NE(obj, nullptr) << type;
        Keep(obj);
        // The kind is checked first, since the cast below takes the object for a keyframe without
        // asking.
        EXPECT_EQ(obj->m_objectKind, OBJECT_KIND_KEYFRAME);
        auto* keyframe = static_cast<KeyframeBase*>(obj);
        EXPECT_EQ(keyframe->frame, 0.0f);
        EXPECT_EQ(keyframe->length, 0.0f);
        EXPECT_FALSE(keyframe->stretch);
        EXPECT_FALSE(keyframe->disabled);
        // A new keyframe holds no keys; a script has to give it channels before it carries any
        // value.
        EXPECT_TRUE(keyframe->channels.empty());
    }
    // An index of -1 means that nothing is referred to yet, whereas a plain value starts at 0,
    // false or an empty text. Type 15 has no entry beyond the common channel member that is
    // checked for every key.
    const struct {
        int32_t type;
        const char* className;
        std::vector<std::pair<const char*, const char*>> members;
    } keys[] = {
        {1, "SequenceGraphicKeyframeData", {{"spriteIndex", "-1"}}},
        {2, "SequenceAudioKeyframeData", {{"soundIndex", "-1"}, {"emitterIndex", "-1"}, {"playbackMode", "0"}}},
        {3, "SequenceRealKeyframeData", {{"value", "0"}, {"curve", "-1"}}},
        {4, "SequenceColourKeyframeData", {{"curve", "-1"}}},  // white: below
        {5, "SequenceBoolKeyframeData", {{"value", "0"}}},
        {6, "SequenceStringKeyframeData", {{"value", ""}}},
        {7, "SequenceSequenceKeyframeData", {{"sequence", "-1"}}},
        {13, "SequenceSpriteFramesKeyframeData", {{"imageIndex", "0"}}},
        {14, "SequenceInstanceKeyframeData", {{"objectIndex", "-1"}}},
        {15, "SequenceMessageEventKeyframeData", {}},
        {16, "SequenceKeyframeData", {{"event", "-1"}}},
    };
    for (const auto& k : keys) {
        KQObjectBase* obj = Struct("sequence_keyframedata_new", {ArgReal(k.type)});
        ASSERT_NE(obj, nullptr) << k.type;
        Keep(obj);
        EXPECT_EQ(obj->m_objectKind, OBJECT_KIND_TRACK_KEY);
        EXPECT_STREQ(obj->ClassName(), k.className) << k.type;
        // A key starts on channel -1, so it belongs to no channel until one is assigned.
        EXPECT_EQ(Member(obj, "channel"), "-1") << k.type;
        for (const auto& [name, text] : k.members) EXPECT_EQ(Member(obj, name), text) << k.type << " " << name;
        // The colour is read from the field itself, as a 32-bit number with every bit set: white
        // at full alpha. A default of 0 would be fully transparent black.
        if (k.type == kTrackColour) { EXPECT_EQ(static_cast<CColorTrackKey*>(obj)->colour, 0xFFFFFFFFu); }
    }
    // 8 and 11 are valid track types, so they show that the keyframe builtins have a list of their
    // own and do not borrow the one for tracks.
    for (const char* name : {"sequence_keyframe_new", "sequence_keyframedata_new"})
        for (double type : {0.0, 8.0, 11.0, 12.0, 17.0}) {
            BuiltinOutcome o = CallBuiltin(name, {ArgReal(type)});
            EXPECT_EQ(o.error, "Unsupported keyframe type") << name << " " << type;
            EXPECT_EQ(o.Real(), -1) << name << " " << type;
        }
}

// ---- reading keyframes ----

TEST_F(SequenceBuiltins, AKeyframeReadsAsAMapOfItsTimingAndItsTracksValues) {
    CSequenceBaseTrack* nested = Track(kTrackSequence);
    // The test makes no sequence with index 5, so the 5 in the map is the number stored in the
    // key, passed on without a lookup.
    AddKey(nested, 3, new CSequenceTrackKey)->sequence = 5;
    EXPECT_EQ(MapEntries(Real("sequence_track_get_keyframe", {ArgObj(nested), ArgReal(0)})),
              (std::map<std::string, std::string>{
                  {"key", "3"}, {"length", "4"}, {"stretch", "1"}, {"disabled", "0"}, {"sequence_index", "5"}}));

    CSequenceBaseTrack* text = Track(kTrackString);
    Sequence_SetName(&AddKey(text, 0, new CStringTrackKey)->value, "hello");
    // This key's text is left unset. It must still read as a string, so the expected entry is a
    // pair of quotes and not a missing value.
    AddKey(text, 8, new CStringTrackKey);  // no text
    EXPECT_EQ(MapEntries(Real("sequence_track_get_keyframe", {ArgReal(text->trackId), ArgReal(0)}))["value"], "\"hello\"");
    EXPECT_EQ(MapEntries(Real("sequence_track_get_keyframe", {ArgReal(text->trackId), ArgReal(1)}))["value"], "\"\"");

    // Each row checks the whole map, so an extra or a missing entry fails too. The colour must be
    // read as unsigned: 0xFF00FF00 is 4278255360, and a signed reading would turn it negative
    // because the top bit is set.
    const struct {
        int32_t type;
        // A function rather than a key object, because each row needs AddKey with its own key
        // class. The lambdas capture nothing, so they convert to a plain pointer.
        void (*add)(CSequenceBaseTrack*);
        std::map<std::string, std::string> values;
    } typed[] = {
        {kTrackGraphic, [](CSequenceBaseTrack* t) { AddKey(t, 1, new CGraphicTrackKey, true)->spriteIndex = 2; },
         {{"sprite_index", "2"}}},
        {kTrackAudio,
         [](CSequenceBaseTrack* t) {
             auto* k = AddKey(t, 1, new CAudioTrackKey, true);
             k->soundIndex = 1;
             k->emitterIndex = 4;
             k->playbackMode = 2;
         },
         {{"sound_index", "1"}, {"emitter_index", "4"}, {"mode", "2"}}},
        {kTrackColour, [](CSequenceBaseTrack* t) { AddKey(t, 1, new CColorTrackKey, true)->colour = 0xFF00FF00u; },
         {{"value", "4278255360"}}},
        {kTrackBool, [](CSequenceBaseTrack* t) { AddKey(t, 1, new CBoolTrackKey, true)->value = true; }, {{"value", "1"}}},
        {kTrackInstance, [](CSequenceBaseTrack* t) { AddKey(t, 1, new CInstanceTrackKey, true)->objectIndex = 6; },
         {{"object_index", "6"}}},
    };
    for (const auto& c : typed) {
        CSequenceBaseTrack* track = Track(c.type);
        c.add(track);
        // The timing entries are the same for every row: frame 1, the fixed length 4, stretched,
        // and disabled as the lambdas ask. The first track above had disabled at 0, so both states
        // are covered.
        std::map<std::string, std::string> want = {{"key", "1"}, {"length", "4"}, {"stretch", "1"}, {"disabled", "1"}};
        want.insert(c.values.begin(), c.values.end());
        EXPECT_EQ(MapEntries(Real("sequence_track_get_keyframe", {ArgObj(track), ArgReal(0)})), want) << c.type;
    }
}

TEST_F(SequenceBuiltins, ARealKeysCurveIndexIsTheEmbeddedOrTableCurveItNames) {
    CSequenceBaseTrack* track = Track(kTrackReal);
    // Indices follow creation order, which makes the two curves tell apart where a lookup went: 0
    // stands in the table alone, 1 is also embedded in the track.
    CAnimCurve* table = AnimCurveManager::CreateCurve();      // index 0
    CAnimCurve* embedded = AnimCurveManager::CreateCurve();   // index 1
    track->AddEmbeddedCurve(embedded);
    // The embedded flag picks the place to search. With it set, index 0 gives -1 although the
    // table has a curve 0, because this track does not embed it. With it clear, 7 gives -1 because
    // the table has no such curve. The map thus reports a curve that was found, not the raw number
    // in the key.
    const struct {
        bool embedded;
        int32_t curveIndex;
        const char* want;
    } cases[] = {
        {false, -1, "-1"},  // no curve
        {false, table->curveIndex, "0"},
        {false, 7, "-1"},   // not in the table
        {true, embedded->curveIndex, "1"},
        {true, table->curveIndex, "-1"},  // not embedded in this track
    };
    // Serves as both the keyframe's time and its index. That works because the keys are added at
    // frames 0, 1, 2 and so on, so the nth keyframe sits at frame n.
    float frame = 0;
    for (const auto& c : cases) {
        auto* key = AddKey(track, frame, new CRealTrackKey);
        // Set after the key was added, which AddKey permits because the store refers to this same
        // key.
        key->value = 2.5f;
        key->curveIsEmbedded = c.embedded;
        key->curveIndex = c.curveIndex;
        std::map<std::string, std::string> got =
            MapEntries(Real("sequence_track_get_keyframe", {ArgObj(track), ArgReal(double(frame))}));
        EXPECT_EQ(got["curve_index"], c.want) << frame;
        // A number with a fraction turns into text with two decimals, so 2.5 is "2.50"; whole
        // numbers such as the frame show none.
        EXPECT_EQ(got["value"], "2.50");
        ++frame;
    }
}

TEST_F(SequenceBuiltins, KeyframesOfOtherTrackTypesAndBadIndicesGiveMinusOne) {
    CSequenceBaseTrack* frames = Track(kTrackSpriteFrames);
    // The track has a keyframe at index 0, so the -1 comes from its type and not from a bad index.
    AddKey(frames, 0, new CSpriteFramesTrackKey);
    EXPECT_EQ(Real("sequence_track_get_keyframe", {ArgObj(frames), ArgReal(0)}), -1);
    // These four types have no store, so reading must give up before it asks for a keyframe.
    for (int32_t type : {kTrackClipMask, kTrackClipMaskMask, kTrackClipMaskSubject, kTrackGroup})
        EXPECT_EQ(Real("sequence_track_get_keyframe", {ArgObj(Track(type)), ArgReal(0)}), -1) << type;
    CSequenceBaseTrack* graphic = Track(kTrackGraphic);
    // With two keyframes the valid indices are 0 and 1, which makes 2 the first one past the end.
    AddKey(graphic, 0, new CGraphicTrackKey);
    AddKey(graphic, 4, new CGraphicTrackKey);
    for (double index : {-1.0, 2.0, 50.0})
        EXPECT_EQ(Real("sequence_track_get_keyframe", {ArgObj(graphic), ArgReal(index)}), -1) << index;
    // An id that has not been handed out yet, so no track can match it; the answer is -1 without
    // an error.
    EXPECT_EQ(Real("sequence_track_get_keyframe", {ArgReal(g_NextTrackId + 5), ArgReal(0)}), -1);
}

TEST_F(SequenceBuiltins, AnimcurvesOfATrackAreItsEmbeddedCurvesIndices) {
    // This curve takes index 0 and is embedded nowhere. The track's own curves then start at 1, so
    // a builtin that answered positions 0, 1, 2 instead of curve indices would fail.
    AnimCurveManager::CreateCurve();
    CSequenceBaseTrack* track = Track(kTrackReal);
    std::vector<double> want;
    for (int i = 0; i < 3; ++i) {
        CAnimCurve* curve = AnimCurveManager::CreateCurve();
        track->AddEmbeddedCurve(curve);
        want.push_back(curve->curveIndex);
    }
    // The order of adding is kept, unlike the track lists, where a new entry goes to the head.
    EXPECT_EQ(Reals("sequence_track_get_animcurves", {ArgObj(track)}), want);
    EXPECT_EQ(Reals("sequence_track_get_animcurves", {ArgObj(Track(kTrackGroup))}), std::vector<double>{});
}

// ---- curves ----

TEST_F(SequenceBuiltins, DestroyFreesAScriptCurvesSlotAndKeepsTheDataFiles) {
    CAnimCurve* fromFile = AnimCurveManager::CreateCurve();
    // As with sequences, this flag is what makes animcurve_destroy refuse, not where the curve
    // sits in the table.
    fromFile->fromGameData = true;
    KQObjectBase* made = Struct("animcurve_create", {});
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->m_objectKind, OBJECT_KIND_ANIMCURVE);
    const int32_t slot = static_cast<CAnimCurve*>(made)->curveIndex;
    EXPECT_EQ(Struct("animcurve_get", {ArgReal(slot)}), made);
    // Going by struct gives back the same object as going by index, not a copy.
    EXPECT_EQ(Struct("animcurve_get", {ArgObj(made)}), made);
    EXPECT_EQ(Real("animcurve_exists", {ArgObj(made)}), 1);

    EXPECT_EQ(Error("animcurve_destroy", {ArgReal(0)}), "animcurve_destroy() - can't delete a curve created in the IDE");
    EXPECT_EQ(AnimCurveManager::GetCurve(0), fromFile);
    // The empty text is the success case here; the checks after it show that the slot was really
    // emptied.
    EXPECT_EQ(Error("animcurve_destroy", {ArgReal(slot)}), "");
    EXPECT_EQ(Real("animcurve_exists", {ArgReal(slot)}), 0);
    EXPECT_EQ(Error("animcurve_destroy", {ArgReal(slot)}), "animcurve_destroy() - specified curve not valid");
    EXPECT_EQ(Error("animcurve_get", {ArgReal(slot)}), "animcurve_get() - specified curve not valid");
    // The sequence has a valid index of its own, but the kind of the struct is wrong, so it must
    // not be taken for a curve.
    EXPECT_EQ(Error("animcurve_get", {ArgObj(SequenceManager::CreateSequence())}), "animcurve_get() - specified curve not valid");
    EXPECT_EQ(Real("animcurve_exists", {ArgObj(SequenceManager::CreateSequence())}), 0);

    KQObjectBase* next = Struct("animcurve_create", {});
    ASSERT_NE(next, nullptr);
    // The freed slot is filled again before the table grows, so an old index can later mean a
    // different curve.
    EXPECT_EQ(static_cast<CAnimCurve*>(next)->curveIndex, slot);
}

TEST_F(SequenceBuiltins, ChannelsGoByNameSilentlyAndByIndexChecked) {
    CAnimCurve* curve = AnimCurveManager::CreateCurve();
    // A channel without points is enough, as this test looks channels up and does not evaluate
    // them.
    CAnimCurveChannel* x = Channel("x", {});
    curve->AddChannel(x);
    EXPECT_EQ(Struct("animcurve_get_channel", {ArgObj(curve), ArgText("x")}), x);
    EXPECT_EQ(Struct("animcurve_get_channel", {ArgReal(0), ArgReal(0)}), x);
    // A name that matches no channel gives -1 without an error, and case matters, so "X" does not
    // find "x". Scripts can use this to probe for a channel, while an index is expected to be
    // right.
    EXPECT_EQ(Real("animcurve_get_channel", {ArgObj(curve), ArgText("nope")}), -1);
    EXPECT_EQ(Real("animcurve_get_channel", {ArgObj(curve), ArgText("X")}), -1);
    EXPECT_EQ(Real("animcurve_get_channel", {ArgReal(40), ArgReal(0)}), -1);  // no such curve: silent
    // The curve has one channel, so 0 is the sole valid index, 1 is just past the end, and -1 must
    // not wrap round to a large one.
    for (double index : {99.0, 1.0, -1.0})
        EXPECT_EQ(Error("animcurve_get_channel", {ArgObj(curve), ArgReal(index)}),
                  "animcurve_get_channel() - specified channel index out of range")
            << index;
    // A struct of the wrong class raises an error here, although an index without a curve was
    // passed over in silence above.
    EXPECT_EQ(Error("animcurve_get_channel", {ArgObj(SequenceManager::CreateSequence()), ArgReal(0)}),
              "animcurve_get_channel() - invalid object specified as curve object (either null or wrong type)");
    // Puts a null in the list by hand, since an index can be in range and still lead to no
    // channel; that case has its own text. It is taken out again before AddChannel, so that "y"
    // gets index 1 and no later step meets the null.
    curve->channels.push_back(nullptr);
    EXPECT_EQ(Error("animcurve_get_channel", {ArgObj(curve), ArgReal(1)}), "animcurve_get_channel() - specified channel is invalid");
    curve->channels.pop_back();

    curve->AddChannel(Channel("y", {}));
    EXPECT_EQ(Real("animcurve_get_channel_index", {ArgObj(curve), ArgText("y")}), 1);
    EXPECT_EQ(Real("animcurve_get_channel_index", {ArgReal(0), ArgText("x")}), 0);
    EXPECT_EQ(Real("animcurve_get_channel_index", {ArgObj(curve), ArgText("z")}), -1);
    // This builtin is stricter than animcurve_get_channel: a curve index that does not exist is an
    // error and not a silent -1. A curve that exists but lacks the name still gives -1.
    EXPECT_EQ(Error("animcurve_get_channel_index", {ArgReal(40), ArgText("x")}),
              "animcurve_get_channel_index() - specified curve not valid");
    // x is a channel of the curve, not the curve itself, so it is refused even though it holds the
    // wanted name.
    EXPECT_EQ(Error("animcurve_get_channel_index", {ArgObj(x), ArgText("x")}),
              "animcurve_get_channel_index() - specified curve not valid");
    // The name must be a string. A number is not taken as a channel index nor turned into text.
    EXPECT_EQ(Error("animcurve_get_channel_index", {ArgObj(curve), ArgReal(0)}),
              "animcurve_get_channel_index() - specified channel name not valid");
}

TEST_F(SequenceBuiltins, ChannelsEvaluateWithXClampedAndNewOnesAreEmpty) {
    // The line runs from 0 at x 0 to 10 at x 1, so 0.5 gives 5. An x of 2 is brought back to 1 and
    // gives 10, and -1 is brought up to 0 and gives 0; the line is not extended beyond its ends.
    CAnimCurveChannel* ramp = Keep(Channel("ramp", {{0.0f, 0.0f}, {1.0f, 10.0f}}));
    const std::pair<double, double> cases[] = {{0.5, 5}, {1, 10}, {2, 10}, {-1, 0}};
    for (const auto& [x, want] : cases) EXPECT_DOUBLE_EQ(Real("animcurve_channel_evaluate", {ArgObj(ramp), ArgReal(x)}), want) << x;
    // The channel must come as a struct of the right class. A number does not stand for a channel
    // here, unlike sequences, tracks and curves, which can go by index or id.
    for (RValue bad : {ArgReal(0), ArgObj(AnimCurveManager::CreateCurve()), ArgUndefined()}) {
        BuiltinOutcome o = CallBuiltin("animcurve_channel_evaluate", {bad, ArgReal(0.5)});
        EXPECT_EQ(o.error, "animcurvechannel_evaluate() - first parameter is not valid animation curve channel");
        EXPECT_EQ(o.Real(), 0);
    }
    KQObjectBase* channel = Keep(Struct("animcurve_channel_new", {}));
    ASSERT_NE(channel, nullptr);
    EXPECT_EQ(channel->m_objectKind, OBJECT_KIND_ANIMCURVE_CHANNEL);
    EXPECT_TRUE(static_cast<CAnimCurveChannel*>(channel)->points.empty());
    // With no points there is nothing to interpolate, and the answer is 0 without an error. It
    // equals the preset of a failed call, so the error text is what tells the two apart.
    EXPECT_EQ(Real("animcurve_channel_evaluate", {ArgObj(channel), ArgReal(0.5)}), 0);
    KQObjectBase* point = Keep(Struct("animcurve_point_new", {}));
    ASSERT_NE(point, nullptr);
    // The kind is what later code can tell a point by, since a script receives it as an ordinary
    // struct.
    EXPECT_EQ(point->m_objectKind, OBJECT_KIND_ANIMCURVE_POINT);
}

}  // namespace

// The background, sprite and sequence element builtins called through the builtin table over a
// current room, with sequences from the stand-in sequence manager, and the registration order of
// every layer builtin.
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "builtins/Builtins.h"
#include "builtins/Function_Layer.h"
#include "room/LayerFixture.h"
#include "room/Room_Registry.h"
#include "sequence/Sequence.h"
#include "motion/Path_Registry.h"
#include "sequence/Skeleton.h"
#include "sprites/Sprite_Main.h"
#include "sprites/Sprite_Main.h"
#include "support/SequenceEventRecorder.h"
#include "support/BuiltinCall.h"
#include "support/SpriteSequences.h"

namespace {

// Gives each test a current room with one layer, "Things", to work on, and routes calls through
// the builtin table by name instead of calling the handlers directly. The helpers split by
// outcome: Real is for calls that must not raise, Error is for the raised text, and Element looks
// behind the builtin at the stored fields. Elements the builtins cannot make, such as named ones,
// are built by hand through Layer_AddElement.
class ElementBuiltins : public LayerTest {
protected:
    void SetUp() override {
        LayerTest::SetUp();
        // The table outlives a single test, so registering only into an empty one keeps the ids
        // from being filled twice. The registration test empties the table and fills it again
        // before it ends, which this condition relies on.
        if (BuiltinFunctionCount() == 0) Builtins_RegisterLayer();
        // With -1 the builtins work on the current room. A test that stores a room index here has
        // to put -1 back before it uses the fixture's own room again.
        g_LayerPools.targetRoom = -1;
        // Tests compare the number of recorded events and the sequence names exactly, so sequences
        // and events left by an earlier test must be gone before the first call.
        Sequence_FreeAll();
        RecordedSequenceEvents().clear();
        layer = Layer_Create(room.get(), 0, "Things");
    }
    // The base tear-down runs first, while the sequences still exist, and the recorder is emptied
    // after it, so events recorded during that step do not reach the next test either.
    void TearDown() override {
        LayerTest::TearDown();
        RecordedSequenceEvents().clear();
        Sequence_FreeAll();
    }
    // Covers calls whose arguments are all numbers. Calls with a text or an object among the
    // arguments build their list from ArgText, ArgReal or ArgObject instead.
    static std::vector<RValue> Values(std::vector<double> args) {
        std::vector<RValue> values;
        for (double a : args) values.push_back(ArgReal(a));
        return values;
    }
    // A raised error fails the test but does not stop it, and the result is still returned. A call
    // that is expected to raise goes through Error or CallBuiltin, since it would count as a
    // failure here.
    double Real(const char* name, std::vector<double> args) {
        BuiltinOutcome o = CallBuiltin(name, Values(std::move(args)));
        EXPECT_EQ(o.error, "") << name;
        return o.Real();
    }
    // An empty string means that the call raised nothing. Warnings printed to the console are not
    // part of it and are checked through the console member.
    std::string Error(const char* name, std::vector<RValue> args) { return CallBuiltin(name, std::move(args)).error; }
    double L() const { return double(layer->m_id); }
    template <typename T>
    T* Element(double id) {
        // The cast is not checked, so T must match the kind the id was created with. The search
        // covers the fixture's room alone, and an id it does not find comes back as null.
        return static_cast<T*>(Layer_FindElement(room.get(), int32_t(id)));
    }
    // A background element as the data file gives one: named after its layer, 24-bit blend.
    int32_t DataFileBackground(CLayer* on, uint32_t blend) {
        auto* e = Layer_NewBackgroundElement();
        // Taking the layer's name is what makes this the layer's own background for
        // layer_background_get_id. Elements made by layer_background_create keep a null name and
        // are passed over.
        e->m_pName = on->m_pName;
        e->m_pBackground = new LayerBackgroundData;
        e->m_pBackground->visible = true;
        e->m_pBackground->blend = blend;
        return Layer_AddElement(room.get(), on, e, true);
    }
    // Puts a sprite element with a chosen name on "Things", which layer_sprite_create cannot do
    // because it takes no name. The element holds the pointer it is given, so the callers pass
    // string literals, which outlive it.
    int32_t NamedSprite(const char* name) {
        auto* e = Layer_NewSpriteElement();
        e->m_pName = name;
        return Layer_AddElement(room.get(), layer, e, true);
    }
    CLayer* layer = nullptr;
};

// ---- background elements ----

TEST_F(ElementBuiltins, ACreatedBackgroundHasTheDefaultsAndNoName) {
    const double id = Real("layer_background_create", {L(), 3});
    ASSERT_GE(id, 0);
    EXPECT_TRUE(Element<CLayerBackgroundElement>(id)->m_bActive);
    EXPECT_EQ(Element<CLayerBackgroundElement>(id)->m_pName, nullptr);
    // The blend of -1 is the 32-bit value 0xFFFFFFFF read as a signed number. The sprite getter
    // reads the same bits unsigned and gives 4294967295, so the two expectations differ on purpose
    // of the builtins' results and must not be made alike.
    const std::pair<const char*, double> reads[] = {
        {"layer_background_get_visible", 1}, {"layer_background_get_sprite", 3}, {"layer_background_get_htiled", 0},
        {"layer_background_get_vtiled", 0},  {"layer_background_get_xscale", 1}, {"layer_background_get_yscale", 1},
        {"layer_background_get_stretch", 0}, {"layer_background_get_blend", -1}, {"layer_background_get_alpha", 1},
        {"layer_background_get_index", 0},   {"layer_background_get_speed", 1},
    };
    for (const auto& [name, want] : reads) EXPECT_EQ(Real(name, {id}), want) << name;
    // None of the background getters reads speedType or foreground, so both are checked in the
    // stored data.
    EXPECT_EQ(Element<CLayerBackgroundElement>(id)->m_pBackground->speedType, 0);
    EXPECT_FALSE(Element<CLayerBackgroundElement>(id)->m_pBackground->foreground);
    // Without a name it is not the layer's own background.
    EXPECT_EQ(Real("layer_background_get_id", {L()}), -1);
    // The lookup by id does not depend on the name, so the element exists for its layer although
    // layer_background_get_id has just passed it over.
    EXPECT_EQ(Real("layer_background_exists", {L(), id}), 1);
}

// The search goes by the layer's name and ends at the first element that carries it. If that
// element is a background its id is the answer, and if it is of another kind the answer is -1.
TEST_F(ElementBuiltins, TheLayersOwnBackgroundIsTheOneNamedAfterIt) {
    CLayer* sky = Layer_Create(room.get(), 10, "Sky");
    // This background has no name, so it shares the layer with the named one without ever being a
    // candidate for the answer.
    Real("layer_background_create", {double(sky->m_id), 0});
    const int32_t own = DataFileBackground(sky, 0x00FF8040);
    // The layer may be given by name as well as by id, and the name is matched without regard to
    // case: "SKY" finds "Sky".
    BuiltinOutcome byName = CallBuiltin("layer_background_get_id", {ArgText("SKY")});
    EXPECT_EQ(byName.Real(), own);
    // The data file's 24-bit colour reads positive.
    EXPECT_EQ(Real("layer_background_get_blend", {double(own)}), double(0x00FF8040));
    // A layer without a name, and a first match of another kind, give -1.
    CLayer* unnamed = Layer_Create(room.get(), 11, nullptr);
    EXPECT_EQ(Real("layer_background_get_id", {double(unnamed->m_id)}), -1);
    // Elements made here go to the head of the list.
    DataFileBackground(layer, 0);
    // Added last, the sprite stands before the background of the same name. The search meets the
    // sprite first, finds the wrong kind and answers -1 without going on to the background behind
    // it.
    NamedSprite("Things");
    EXPECT_EQ(Real("layer_background_get_id", {L()}), -1);
}

TEST_F(ElementBuiltins, BackgroundSettersStoreAndGettersOfOtherIdsGiveTheirPresets) {
    const double id = Real("layer_background_create", {L(), 1});
    const std::pair<const char*, double> writes[] = {
        {"layer_background_visible", 0}, {"layer_background_htiled", 1},   {"layer_background_vtiled", 1},
        {"layer_background_stretch", 1}, {"layer_background_xscale", 2.5}, {"layer_background_yscale", -1},
        {"layer_background_blend", 255}, {"layer_background_alpha", 0.25}, {"layer_background_index", 2.5},
        {"layer_background_speed", 0.5}, {"layer_background_sprite", 7},
    };
    // The setters answer -1 when they have stored the value too, so the result says nothing about
    // success. The stored fields below are what proves the write.
    for (const auto& [name, value] : writes) EXPECT_EQ(Real(name, {id, value}), -1) << name;
    // The pointer is read again after layer_background_change, which therefore has to alter the
    // existing data block and not replace it.
    const LayerBackgroundData* d = Element<CLayerBackgroundElement>(id)->m_pBackground;
    EXPECT_FALSE(d->visible);
    EXPECT_TRUE(d->htiled && d->vtiled && d->stretch);
    EXPECT_EQ(d->xscale, 2.5f);
    EXPECT_EQ(d->yscale, -1.0f);
    EXPECT_EQ(d->blend, 255u);
    EXPECT_EQ(d->alpha, 0.25f);
    EXPECT_EQ(d->imageIndex, 2.5f);
    EXPECT_EQ(d->imageSpeed, 0.5f);
    EXPECT_EQ(d->spriteIndex, 7);
    EXPECT_EQ(Real("layer_background_change", {id, 9}), -1);
    EXPECT_EQ(d->spriteIndex, 9);

    // A sprite element is a valid id of the wrong kind, while 99999 is no element at all. The
    // getters treat both alike and answer with a preset, without an error.
    const double sprite = Real("layer_sprite_create", {L(), 0, 0, 0});
    // The presets are not the defaults of a new background: a new one reads alpha 1, speed 1 and
    // index 0, while a missing one reads alpha 0, speed 0 and index -1.
    const std::pair<const char*, double> presets[] = {
        {"layer_background_get_visible", 1}, {"layer_background_get_sprite", -1}, {"layer_background_get_htiled", 0},
        {"layer_background_get_vtiled", 0},  {"layer_background_get_xscale", 1},  {"layer_background_get_yscale", 1},
        {"layer_background_get_stretch", 0}, {"layer_background_get_blend", 0},   {"layer_background_get_alpha", 0},
        {"layer_background_get_index", -1},  {"layer_background_get_speed", 0},
    };
    for (double other : {sprite, 99999.0})
        for (const auto& [name, want] : presets) EXPECT_EQ(Real(name, {other}), want) << name << " " << other;
    EXPECT_EQ(Real("layer_background_exists", {L(), sprite}), 0);
    // A wrong count gives -1 before the preset.
    EXPECT_EQ(CallBuiltin("layer_background_get_visible", {}).Real(), -1);
}

TEST_F(ElementBuiltins, BackgroundErrorsAndTheValueReadOnlyForAFoundElement) {
    // layer_background_change and layer_background_sprite share one handler, so the message names
    // layer_background_sprite whichever of the two was called.
    EXPECT_EQ(Error("layer_background_change", Values({1})), "layer_background_sprite() - wrong number of arguments");
    EXPECT_EQ(Error("layer_background_get_blend", Values({1, 2})),
              "layer_background_get_blend() - wrong number of arguments");
    EXPECT_EQ(Error("layer_background_create", {ArgText("nope"), ArgReal(0)}),
              "layer_background_create() - could not find specified layer in current room");
    // The text "x" is no number, yet nothing is raised: the element is looked up first, and with
    // none found the value is never converted. The same text with a real element, two lines on,
    // does raise.
    EXPECT_EQ(Error("layer_background_alpha", {ArgReal(99999), ArgText("x")}), "");
    const double id = Real("layer_background_create", {L(), 0});
    EXPECT_NE(Error("layer_background_alpha", {ArgReal(id), ArgText("x")}), "");
    // These failures are raised as errors. Nothing is printed as a console warning beside them.
    EXPECT_TRUE(console.lines.empty());
}

TEST_F(ElementBuiltins, ElementDestroyersTakeAnyKind) {
    const double sprite = Real("layer_sprite_create", {L(), 0, 0, 0});
    const double tile = Real("layer_tile_create", {L(), 0, 0, 0, 0, 0, 1, 1});
    const double background = Real("layer_background_create", {L(), 0});
    const double another = Real("layer_sprite_create", {L(), 0, 0, 0});
    // Each destroyer is given an element of a kind other than its own, and the layer must still
    // end up empty. The name of the builtin does not limit what it removes.
    EXPECT_EQ(Real("layer_background_destroy", {sprite}), -1);
    EXPECT_EQ(Real("layer_sprite_destroy", {tile}), -1);
    EXPECT_EQ(Real("layer_tile_destroy", {background}), -1);
    // No sequence element: no event runs.
    EXPECT_EQ(Real("layer_sequence_destroy", {another}), -1);
    EXPECT_TRUE(Elements(layer).empty());
    // A dynamic layer left empty goes with its last element.
    CLayerSpriteElement* e = Layer_NewSpriteElement();
    const int32_t onDynamic = Layer_AddElementAtDepth(room.get(), 50, e, true, true);
    // The layer's id is read before the destroy call, because neither the element nor its layer
    // can be relied on afterwards.
    const int32_t dynamicId = e->m_pLayer->m_id;
    Real("layer_sprite_destroy", {double(onDynamic)});
    EXPECT_EQ(Layer_FindById(room.get(), dynamicId), nullptr);
    EXPECT_TRUE(RecordedSequenceEvents().empty());
    ExpectConsistent();
}

// The creators use the target room when one is set. An element made in a room that is not the
// current one starts inactive, while the same call in the current room gives an active one.
TEST_F(ElementBuiltins, CreatorsInAnotherRoomLeaveTheElementInactive) {
    CRoom other;
    Room_TableResize(2);
    // The table points at a local room, so the slot has to be emptied before the test returns, or
    // it would keep a pointer to a destroyed object.
    g_RoomTable.slots[1] = &other;
    g_LayerPools.targetRoom = 1;
    CLayer* there = Layer_Create(&other, 0, "There");
    const double bg = Real("layer_background_create", {double(there->m_id), 0});
    const double sp = Real("layer_sprite_create", {double(there->m_id), 1, 2, 0});
    for (double id : {bg, sp}) {
        CLayerElementBase* e = Layer_FindElement(&other, int32_t(id));
        ASSERT_NE(e, nullptr);
        EXPECT_FALSE(e->m_bActive);
    }
    // The target is reset before the other room's layers are destroyed, so later calls go to the
    // current room again and not to a room that is being taken apart.
    g_LayerPools.targetRoom = -1;
    Layer_DestroyAllLayers(&other);
    g_RoomTable.slots[1] = nullptr;
}

// ---- sprite elements ----

TEST_F(ElementBuiltins, ANewSpriteElementHasThePoolsDefaults) {
    const double id = Real("layer_sprite_create", {L(), 12.5, -3, 4});
    // Position keeps its fraction and sign, as 12.5 and -3 show. The blend is 0xFFFFFFFF read as
    // an unsigned number, unlike the background getter, which gives -1 for the same bits.
    const std::pair<const char*, double> reads[] = {
        {"layer_sprite_get_sprite", 4}, {"layer_sprite_get_index", 0},  {"layer_sprite_get_speed", 1},
        {"layer_sprite_get_xscale", 1}, {"layer_sprite_get_yscale", 1}, {"layer_sprite_get_angle", 0},
        {"layer_sprite_get_blend", 4294967295.0}, {"layer_sprite_get_alpha", 1}, {"layer_sprite_get_x", 12.5},
        {"layer_sprite_get_y", -3},
    };
    for (const auto& [name, want] : reads) EXPECT_EQ(Real(name, {id}), want) << name;
    EXPECT_TRUE(Element<CLayerSpriteElement>(id)->m_bActive);
    EXPECT_EQ(Real("layer_sprite_exists", {L(), id}), 1);
    EXPECT_EQ(Real("layer_tile_exists", {L(), id}), 0);
}

TEST_F(ElementBuiltins, SpriteSettersStoreAndMissingElementsGiveThePresets) {
    const double id = Real("layer_sprite_create", {L(), 0, 0, 1});
    // The index is written straight into the element, which leaves out the frame mapping that
    // layer_sprite_index does. The value 5 is then there to show that changing the sprite does not
    // reset it.
    Element<CLayerSpriteElement>(id)->m_imageIndex = 5;
    EXPECT_EQ(Real("layer_sprite_change", {id, 2}), -1);
    EXPECT_EQ(Real("layer_sprite_get_index", {id}), 5);  // kept across the change
    const std::pair<const char*, double> writes[] = {
        {"layer_sprite_speed", 0.5}, {"layer_sprite_xscale", 2},   {"layer_sprite_yscale", 3},
        {"layer_sprite_angle", 45},  {"layer_sprite_blend", 255},  {"layer_sprite_alpha", 0.5},
        {"layer_sprite_x", 7},       {"layer_sprite_y", 8},
    };
    for (const auto& [name, value] : writes) EXPECT_EQ(Real(name, {id, value}), -1) << name;
    const std::pair<const char*, double> reads[] = {
        {"layer_sprite_get_sprite", 2}, {"layer_sprite_get_speed", 0.5}, {"layer_sprite_get_xscale", 2},
        {"layer_sprite_get_yscale", 3}, {"layer_sprite_get_angle", 45},  {"layer_sprite_get_blend", 255},
        {"layer_sprite_get_alpha", 0.5}, {"layer_sprite_get_x", 7},      {"layer_sprite_get_y", 8},
    };
    for (const auto& [name, want] : reads) EXPECT_EQ(Real(name, {id}), want) << name;

    // For a missing element layer_sprite_index answers 0, while layer_sprite_speed and the other
    // setters tried here answer -1.
    EXPECT_EQ(Real("layer_sprite_index", {99999, 3}), 0);
    EXPECT_EQ(Real("layer_sprite_speed", {99999, 3}), -1);
    const std::pair<const char*, double> presets[] = {
        {"layer_sprite_get_sprite", -1}, {"layer_sprite_get_index", -1}, {"layer_sprite_get_speed", 0},
        {"layer_sprite_get_xscale", 1},  {"layer_sprite_get_yscale", 1}, {"layer_sprite_get_angle", 0},
        {"layer_sprite_get_blend", 0},   {"layer_sprite_get_alpha", 0},  {"layer_sprite_get_x", 0},
        {"layer_sprite_get_y", 0},
    };
    // As with the backgrounds, an element of the wrong kind and an unknown id give the same
    // presets. Scales read 1, sprite and index read -1, and the rest read 0, including speed and
    // alpha, which are 1 on a new element.
    const double background = Real("layer_background_create", {L(), 0});
    for (double other : {background, 99999.0})
        for (const auto& [name, want] : presets) EXPECT_EQ(Real(name, {other}), want) << name;
}

// A sprite whose embedded sequence starts with a sprite-frames track of four keys.
TEST_F(ElementBuiltins, SpriteIndexFollowsTheSpriteFrameKeys) {
    // Each key is given as start, length and frame. The four join without gaps: 0 to 2, 2 to 6, 6
    // to 7 and 7 to 10, so their different lengths show whether a position was worked out from the
    // right key.
    CSequence* seq = testseq::MakeSpriteSequence({{0, 2, 0}, {2, 4, 1}, {6, 1, 2}, {7, 3, 3}});
    CSprite keyed, plain;
    keyed.sequence = seq;
    plain.frameCount = 2;
    CSprite* items[2] = {&keyed, &plain};
    // The global sprite table is swapped for one that points at locals. It must be put back before
    // the test returns, so the checks in between are EXPECTs, which do not leave early.
    CSprite** savedItems = g_SpriteItems;
    const int32_t savedCount = g_SpriteCount;
    g_SpriteItems = items;
    g_SpriteCount = 2;

    const double id = Real("layer_sprite_create", {L(), 0, 0, 0});
    auto* e = Element<CLayerSpriteElement>(id);
    // With four keys 5.5 wraps to 1.5, which means key 1 and half of its length. Key 1 starts at 2
    // and lasts 4, so the sequence position becomes 2 + 0.5 * 4 = 4.
    Real("layer_sprite_index", {id, 5.5});
    EXPECT_EQ(e->m_imageIndex, 1.5f);
    EXPECT_EQ(e->m_sequencePosition, 2.0f + 0.5f * 4.0f);
    // A negative index wraps from the end: -1 becomes 3, and key 3 starts at 7.
    Real("layer_sprite_index", {id, -1});
    EXPECT_EQ(e->m_imageIndex, 3.0f);
    EXPECT_EQ(e->m_sequencePosition, 7.0f);
    // A head track of another type is no sprite-frame timing.
    seq->AddTrack(new CSequenceGroupTrack);
    // The index is now stored as given, without wrapping, and the sequence position stays at the 7
    // that the call before left there.
    Real("layer_sprite_index", {id, 5.5});
    EXPECT_EQ(e->m_imageIndex, 5.5f);
    EXPECT_EQ(e->m_sequencePosition, 7.0f);
    // Without such a track the frame stays as given, also past the sprite's frames.
    Real("layer_sprite_change", {id, 1});
    // Sprite 1 has two frames, so a wrapped index would read 1. It stays 7, which shows that the
    // setter wraps by the number of keys and not by the sprite's frame count.
    Real("layer_sprite_index", {id, 7});
    EXPECT_EQ(e->m_imageIndex, 7.0f);

    g_SpriteItems = savedItems;
    g_SpriteCount = savedCount;
    // The sprite gives up its pointer before the sequence is released, so at the end of the test
    // it does not refer to something already gone.
    keyed.sequence = nullptr;
    testseq::Release(seq);
}

TEST_F(ElementBuiltins, SpriteGetIdStopsAtTheFirstElementOfThatName) {
    // Each element goes to the head: the list reads background "hero", sprite "hero", "villain".
    const int32_t villain = NamedSprite("villain");
    NamedSprite("hero");
    auto* bg = Layer_NewBackgroundElement();
    bg->m_pName = "hero";
    bg->m_pBackground = new LayerBackgroundData;
    Layer_AddElement(room.get(), layer, bg, true);
    // Both the background and the sprite match "HERO" without regard to case. The background
    // stands first and ends the search, so the answer is -1 although a sprite of that name
    // follows.
    EXPECT_EQ(CallBuiltin("layer_sprite_get_id", {ArgReal(L()), ArgText("HERO")}).Real(), -1);
    EXPECT_EQ(CallBuiltin("layer_sprite_get_id", {ArgText("things"), ArgText("Villain")}).Real(), villain);
    // An unknown layer ends the call quietly, even with a number standing where the element's name
    // belongs.
    EXPECT_EQ(CallBuiltin("layer_sprite_get_id", {ArgText("nope"), ArgReal(1)}).error, "");
}

TEST_F(ElementBuiltins, SpriteErrors) {
    // This message ends with a line break and the one from layer_background_create does not. The
    // texts are compared exactly, so the difference has to be kept.
    EXPECT_EQ(Error("layer_sprite_create", {ArgText("nope"), ArgReal(0), ArgReal(0), ArgReal(0)}),
              "layer_sprite_create() - could not find specified layer in current room\n");
    // Having no current room is reported as a layer that was not found, with the same text. The
    // room is put back straight after the check, because the calls that follow and the tear-down
    // expect it.
    g_CurrentRoom = nullptr;
    EXPECT_EQ(Error("layer_sprite_create", Values({0, 0, 0, 0})),
              "layer_sprite_create() - could not find specified layer in current room\n");
    g_CurrentRoom = room.get();
    EXPECT_EQ(Error("layer_sprite_x", Values({1})), "layer_sprite_x() - wrong number of arguments");
    EXPECT_EQ(Error("layer_sprite_get_blend", {}), "layer_sprite_get_blend() - wrong number of arguments");
}

// ---- sequence elements ----

class SequenceElementBuiltins : public ElementBuiltins {
protected:
    // The base set-up frees all sequences, so the sequence can be created only after it. The
    // length of 10 is the upper bound that the head position tests count on, and recording has to
    // be switched on before an instance is made, or its create event would be missed.
    void SetUp() override {
        ElementBuiltins::SetUp();
        seq = SequenceManager::CreateSequence();
        Sequence_SetName(&seq->name, "seq_walk");
        seq->length = 10;
        RecordSequenceEvents(seq);
    }
    // A sequence element made by the builtin, with the sequence instance that plays it.
    CSequenceInstance* Made(double* id) {
        *id = CallBuiltin("layer_sequence_create", {ArgReal(L()), ArgReal(3), ArgReal(4), ArgText("seq_walk")}).Real();
        auto* e = Element<CLayerSequenceElement>(*id);
        // The element stores just the index of its instance, and the instance itself is found
        // through the manager. Null stands for a failed creation as well as for a missing
        // instance, so callers assert on the result before they use it.
        return e ? SequenceManager::GetInstance(e->m_instanceIndex) : nullptr;
    }
    CSequence* seq = nullptr;
};

TEST_F(SequenceElementBuiltins, CreationPlaysTheSequenceNamedByNameIndexOrObject) {
    double id = -1;
    CSequenceInstance* inst = Made(&id);
    ASSERT_NE(inst, nullptr);
    auto* e = Element<CLayerSequenceElement>(id);
    EXPECT_EQ(e->m_sequenceIndex, seq->sequenceIndex);
    EXPECT_EQ(e->m_x, 3.0f);
    EXPECT_EQ(e->m_y, 4.0f);
    EXPECT_EQ(e->m_pName, nullptr);
    EXPECT_EQ(inst->sequenceIndex, seq->sequenceIndex);
    // Creation runs one event, and its self is the new instance, so the instance has to exist
    // before the event is sent.
    ASSERT_EQ(RecordedSequenceEvents().size(), 1u);
    EXPECT_EQ(RecordedSequenceEvents()[0].name, "event_create");
    EXPECT_EQ(RecordedSequenceEvents()[0].self, inst);
    EXPECT_EQ(Real("layer_sequence_exists", {L(), id}), 1);
    // The argument is the index of a sequence, not of an instance: the question is whether some
    // instance plays that sequence.
    EXPECT_EQ(Real("sequence_instance_exists", {double(seq->sequenceIndex)}), 1);

    EXPECT_GE(Real("layer_sequence_create", {L(), 0, 0, double(seq->sequenceIndex)}), 0);
    BuiltinOutcome object = CallBuiltin("layer_sequence_get_sequence", Values({id}));
    ASSERT_EQ(RValue_Kind(&object.result), VALUE_OBJECT);
    EXPECT_EQ(object.result.pObj->m_objectKind, OBJECT_KIND_SEQUENCE);
    // The object handed out by layer_sequence_get_sequence can be passed back in to create another
    // element, which makes it the third way to name a sequence after name and index.
    RValue byObject = object.result;
    EXPECT_GE(CallBuiltin("layer_sequence_create", {ArgReal(L()), ArgReal(0), ArgReal(0), byObject}).Real(), 0);
    BuiltinOutcome instance = CallBuiltin("layer_sequence_get_instance", Values({id}));
    ASSERT_EQ(RValue_Kind(&instance.result), VALUE_OBJECT);
    EXPECT_EQ(instance.result.pObj->m_objectKind, OBJECT_KIND_SEQUENCE_INSTANCE);
    // An instance object is no sequence.
    EXPECT_EQ(CallBuiltin("layer_sequence_create", {ArgReal(L()), ArgReal(0), ArgReal(0), instance.result}).error,
              "layer_sequence_create() - couldn't find specified sequence\n");
}

TEST_F(SequenceElementBuiltins, CreationErrors) {
    EXPECT_EQ(Error("layer_sequence_create", {ArgReal(L()), ArgReal(0), ArgReal(0), ArgText("seq_run")}),
              "layer_sequence_create() - couldn't find specified sequence\n");
    // Index 5 belongs to no sequence here, and a bad index gives the same message as an unknown
    // name.
    EXPECT_EQ(Error("layer_sequence_create", Values({L(), 0, 0, 5})),
              "layer_sequence_create() - couldn't find specified sequence\n");
    EXPECT_EQ(Error("layer_sequence_create", {ArgText("nope"), ArgReal(0), ArgReal(0), ArgText("seq_walk")}),
              "layer_sequence_create() - could not find specified layer in current room");
    EXPECT_EQ(Error("layer_sequence_get_instance", Values({1, 2})),
              "layer_sequence_get_instance() - wrong number of arguments");
    // A failed creation must not leave a half-made element on the layer, whichever argument was
    // wrong.
    EXPECT_TRUE(Elements(layer).empty());
}

TEST_F(SequenceElementBuiltins, HeadPositionIsBoundedByTheLength) {
    double id = -1;
    CSequenceInstance* inst = Made(&id);
    ASSERT_NE(inst, nullptr);
    // Both ends are allowed positions: -5 becomes 0, 25 becomes the length 10, and 10 itself
    // stays. NaN compares false with everything, so it could slip through a plain range check, and
    // here it has to end at 0.
    const std::pair<double, float> cases[] = {{-5, 0}, {NAN, 0}, {4.5, 4.5f}, {10, 10}, {25, 10}};
    for (const auto& [set, want] : cases) {
        EXPECT_EQ(Real("layer_sequence_headpos", {id, set}), -1);
        EXPECT_EQ(inst->headPosition, want) << set;
        EXPECT_EQ(inst->lastHeadPosition, want) << set;
        EXPECT_EQ(Real("layer_sequence_get_headpos", {id}), want);
    }
}

TEST_F(SequenceElementBuiltins, DirectionPauseAndPlay) {
    double id = -1;
    CSequenceInstance* inst = Made(&id);
    ASSERT_NE(inst, nullptr);
    // Only the sign counts, so -0.5 becomes -1 and 3 becomes 1. Zero keeps the direction already
    // set, which is why it appears twice, once after each sign. The entries build on each other
    // and cannot be reordered freely.
    const std::pair<double, float> dirs[] = {{-0.5, -1}, {0, -1}, {NAN, -1}, {3, 1}, {0, 1}};
    for (const auto& [set, want] : dirs) {
        Real("layer_sequence_headdir", {id, set});
        EXPECT_EQ(Real("layer_sequence_get_headdir", {id}), want) << set;
    }
    Real("layer_sequence_speedscale", {id, 2.5});
    EXPECT_EQ(Real("layer_sequence_get_speedscale", {id}), 2.5);
    EXPECT_EQ(Real("layer_sequence_get_length", {id}), 10);

    // Neither paused nor finished: play changes nothing.
    inst->headPosition = 4;
    Real("layer_sequence_play", {id});
    EXPECT_EQ(inst->headPosition, 4.0f);
    // Resuming from a pause clears the paused state and leaves the head at 4. It does not start
    // the sequence over, unlike play on a finished one below.
    Real("layer_sequence_pause", {id});
    EXPECT_EQ(Real("layer_sequence_is_paused", {id}), 1);
    Real("layer_sequence_play", {id});
    EXPECT_EQ(Real("layer_sequence_is_paused", {id}), 0);
    EXPECT_EQ(inst->headPosition, 4.0f);

    struct Restart {
        float direction;
        float head;
    };
    // Playing a finished sequence starts it again from the end that suits its direction. Backwards
    // that is length - 1, here 10 - 1 = 9, and forwards it is 0. The finished state goes with it.
    for (const Restart& r : {Restart{-1, 9}, Restart{1, 0}}) {
        inst->finished = true;
        inst->headDirection = r.direction;
        EXPECT_EQ(Real("layer_sequence_is_finished", {id}), 1);
        Real("layer_sequence_play", {id});
        EXPECT_EQ(inst->headPosition, r.head);
        EXPECT_EQ(inst->lastHeadPosition, r.head);
        EXPECT_EQ(Real("layer_sequence_is_finished", {id}), 0);
    }
}

TEST_F(SequenceElementBuiltins, ElementFieldsSetTheirChangedBits) {
    double id = -1;
    ASSERT_NE(Made(&id), nullptr);
    auto* e = Element<CLayerSequenceElement>(id);
    struct Case {
        const char* set;
        const char* get;
        double value;
        uint32_t bit;
    };
    // Both coordinates share one changed bit and both scales share another, while the angle has
    // its own.
    const Case cases[] = {
        {"layer_sequence_x", "layer_sequence_get_x", 5, 0x4000},
        {"layer_sequence_y", "layer_sequence_get_y", 6, 0x4000},
        // The scale bit also for an unchanged value.
        {"layer_sequence_xscale", "layer_sequence_get_xscale", 1, 0x8000},
        {"layer_sequence_yscale", "layer_sequence_get_yscale", 2, 0x8000},
        {"layer_sequence_angle", "layer_sequence_get_angle", 90, 0x80000},
    };
    for (const Case& c : cases) {
        // Creation and the previous case may leave bits set. Clearing them first lets the exact
        // comparison show that a setter raises its own bit and no other.
        e->m_dirtyFlags = 0;
        EXPECT_EQ(Real(c.set, {id, c.value}), -1);
        EXPECT_EQ(e->m_dirtyFlags, c.bit) << c.set;
        EXPECT_EQ(Real(c.get, {id}), c.value) << c.get;
    }
    EXPECT_TRUE(console.lines.empty());
}

TEST_F(SequenceElementBuiltins, OtherElementsAreWarnedAboutOrSilentlyMissing) {
    const double sprite = Real("layer_sprite_create", {L(), 0, 0, 0});
    // A setter aimed at an element of another kind prints a warning and raises nothing. The text
    // argument would raise if it were converted to a number, so the empty error shows that it is
    // not read.
    EXPECT_EQ(Error("layer_sequence_x", {ArgReal(sprite), ArgText("not read")}), "");
    EXPECT_EQ(console.text, "layer_sequence_x() - invalid sequence element specified");
    EXPECT_EQ(Element<CLayerSpriteElement>(sprite)->m_x, 0.0f);
    // The console is emptied here so that the check at the end covers just the calls that follow,
    // which must all be silent.
    console.text.clear();
    console.lines.clear();
    // The head direction is the exception among these presets: it reads 1, forwards, where the
    // others read -1.
    const std::pair<const char*, double> presets[] = {
        {"layer_sequence_get_x", -1},         {"layer_sequence_get_angle", -1},   {"layer_sequence_get_headpos", -1},
        {"layer_sequence_get_headdir", 1},    {"layer_sequence_get_speedscale", -1}, {"layer_sequence_is_paused", -1},
        {"layer_sequence_is_finished", -1},   {"layer_sequence_get_length", -1},  {"layer_sequence_get_sequence", -1},
        {"layer_sequence_get_instance", -1},
    };
    for (double other : {sprite, 99999.0})
        for (const auto& [name, want] : presets) EXPECT_EQ(Real(name, {other}), want) << name;
    EXPECT_EQ(Real("layer_sequence_headpos", {99999, 3}), -1);
    EXPECT_EQ(Real("layer_sequence_exists", {L(), sprite}), 0);
    EXPECT_TRUE(console.text.empty());
}

TEST_F(SequenceElementBuiltins, DestroyRunsTheDestroyEventBeforeTheCleanUp) {
    double id = -1;
    CSequenceInstance* inst = Made(&id);
    ASSERT_NE(inst, nullptr);
    // The id is copied now because the instance must not be read once it has been destroyed.
    // Below, the old pointer is merely compared with the recorded one.
    const int32_t instanceId = inst->instanceId;
    EXPECT_EQ(Real("layer_sequence_destroy", {id}), -1);
    const std::vector<SequenceEventCall>& calls = RecordedSequenceEvents();
    // The three calls are the create event from Made, then destroy, then clean-up, in that order.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].name, "event_destroy");
    EXPECT_EQ(calls[2].name, "event_clean_up");
    EXPECT_EQ(calls[2].self, inst);
    EXPECT_EQ(SequenceManager::GetInstance(instanceId), nullptr);
    EXPECT_EQ(Layer_FindElement(room.get(), int32_t(id)), nullptr);
    EXPECT_EQ(Real("sequence_instance_exists", {double(seq->sequenceIndex)}), 0);
    // Another kind goes without any event while a sequence plays beside it.
    double playing = -1;
    // A second sequence is playing while the sprite is destroyed, so an event sent to the wrong
    // element would show up as a change in the number of calls. The list is a live reference,
    // which is why its size is saved first.
    ASSERT_NE(Made(&playing), nullptr);
    const double sprite = Real("layer_sprite_create", {L(), 0, 0, 0});
    const size_t before = calls.size();
    EXPECT_EQ(Real("layer_sequence_destroy", {sprite}), -1);
    EXPECT_EQ(calls.size(), before);
    EXPECT_EQ(Layer_FindElement(room.get(), int32_t(sprite)), nullptr);
}

// ---- registration ----

struct Registered {
    const char* name;
    int32_t count;
};
// The position in this list is the builtin's id in a freshly filled table, so the first entry has
// id 0. An entry put in the middle moves the ids of all those after it, and the list has to change
// together with the registration.
const Registered kOrder[] = {
    {"layer_get_id", 1},
    {"layer_get_id_at_depth", 1},
    {"layer_get_depth", 1},
    {"layer_create", 2},
    {"layer_destroy", 1},
    {"layer_destroy_instances", 1},
    {"layer_add_instance", 2},
    {"layer_has_instance", 2},
    {"layer_set_visible", 2},
    {"layer_get_visible", 1},
    {"layer_exists", 1},
    {"layer_x", 2},
    {"layer_y", 2},
    {"layer_get_x", 1},
    {"layer_get_y", 1},
    {"layer_hspeed", 2},
    {"layer_vspeed", 2},
    {"layer_get_hspeed", 1},
    {"layer_get_vspeed", 1},
    {"layer_script_begin", 2},
    {"layer_script_end", 2},
    {"layer_shader", 2},
    {"layer_get_script_begin", 1},
    {"layer_get_script_end", 1},
    {"layer_get_shader", 1},
    {"layer_set_target_room", 1},
    {"layer_get_target_room", 0},
    {"layer_reset_target_room", 0},
    {"layer_get_all", 0},
    {"layer_get_all_elements", 1},
    {"layer_get_name", 1},
    {"layer_depth", 2},
    {"layer_get_element_layer", 1},
    {"layer_get_element_type", 1},
    {"layer_element_move", 2},
    {"layer_force_draw_depth", 2},
    {"layer_is_draw_depth_forced", 0},
    {"layer_get_forced_depth", 0},
    {"layer_background_get_id", 1},
    {"layer_background_exists", 2},
    {"layer_background_create", 2},
    {"layer_background_destroy", 1},
    {"layer_background_visible", 2},
    {"layer_background_htiled", 2},
    {"layer_background_vtiled", 2},
    {"layer_background_xscale", 2},
    {"layer_background_yscale", 2},
    {"layer_background_stretch", 2},
    {"layer_background_blend", 2},
    {"layer_background_alpha", 2},
    {"layer_background_index", 2},
    {"layer_background_speed", 2},
    {"layer_background_sprite", 2},
    {"layer_background_change", 2},
    {"layer_background_get_visible", 1},
    {"layer_background_get_sprite", 1},
    {"layer_background_get_htiled", 1},
    {"layer_background_get_vtiled", 1},
    {"layer_background_get_xscale", 1},
    {"layer_background_get_yscale", 1},
    {"layer_background_get_stretch", 1},
    {"layer_background_get_blend", 1},
    {"layer_background_get_alpha", 1},
    {"layer_background_get_index", 1},
    {"layer_background_get_speed", 1},
    {"layer_sprite_get_id", 2},
    {"layer_sprite_exists", 2},
    {"layer_sprite_create", 4},
    {"layer_sprite_destroy", 1},
    {"layer_sprite_change", 2},
    {"layer_sprite_index", 2},
    {"layer_sprite_speed", 2},
    {"layer_sprite_xscale", 2},
    {"layer_sprite_yscale", 2},
    {"layer_sprite_angle", 2},
    {"layer_sprite_blend", 2},
    {"layer_sprite_alpha", 2},
    {"layer_sprite_x", 2},
    {"layer_sprite_y", 2},
    {"layer_sprite_get_sprite", 1},
    {"layer_sprite_get_index", 1},
    {"layer_sprite_get_speed", 1},
    {"layer_sprite_get_xscale", 1},
    {"layer_sprite_get_yscale", 1},
    {"layer_sprite_get_angle", 1},
    {"layer_sprite_get_blend", 1},
    {"layer_sprite_get_alpha", 1},
    {"layer_sprite_get_x", 1},
    {"layer_sprite_get_y", 1},
    {"instance_activate_layer", 1},
    {"instance_deactivate_layer", 1},
    {"layer_tilemap_get_id", 1},
    {"layer_tilemap_exists", 2},
    {"layer_tilemap_create", 6},
    {"layer_tilemap_destroy", 1},
    {"tilemap_tileset", 2},
    {"tilemap_x", 2},
    {"tilemap_y", 2},
    {"tilemap_set", 4},
    {"tilemap_set_at_pixel", 4},
    {"tileset_get_texture", 1},
    {"tileset_get_uvs", 1},
    {"tileset_get_name", 1},
    {"tilemap_get_tileset", 1},
    {"tilemap_get_tile_width", 1},
    {"tilemap_get_tile_height", 1},
    {"tilemap_get_width", 1},
    {"tilemap_get_height", 1},
    {"tilemap_set_width", 1},
    {"tilemap_set_height", 1},
    {"tilemap_get_x", 1},
    {"tilemap_get_y", 1},
    {"tilemap_get", 3},
    {"tilemap_get_at_pixel", 3},
    {"tilemap_get_cell_x_at_pixel", 3},
    {"tilemap_get_cell_y_at_pixel", 3},
    {"tilemap_clear", 2},
    {"draw_tilemap", 3},
    {"draw_tile", 5},
    {"tilemap_set_global_mask", 1},
    {"tilemap_get_global_mask", 0},
    {"tilemap_set_mask", 2},
    {"tilemap_get_mask", 1},
    {"tilemap_get_frame", 1},
    {"tile_set_empty", 1},
    {"tile_set_index", 2},
    {"tile_set_flip", 2},
    {"tile_set_mirror", 2},
    {"tile_set_rotate", 2},
    {"tile_get_empty", 1},
    {"tile_get_index", 1},
    {"tile_get_flip", 1},
    {"tile_get_mirror", 1},
    {"tile_get_rotate", 1},
    {"layer_tile_exists", 2},
    {"layer_tile_create", 8},
    {"layer_tile_destroy", 1},
    {"layer_tile_change", 2},
    {"layer_tile_xscale", 2},
    {"layer_tile_yscale", 2},
    {"layer_tile_blend", 2},
    {"layer_tile_alpha", 2},
    {"layer_tile_x", 2},
    {"layer_tile_y", 2},
    {"layer_tile_region", 5},
    {"layer_tile_visible", 2},
    {"layer_tile_get_sprite", 1},
    {"layer_tile_get_xscale", 1},
    {"layer_tile_get_yscale", 1},
    {"layer_tile_get_blend", 1},
    {"layer_tile_get_alpha", 1},
    {"layer_tile_get_x", 1},
    {"layer_tile_get_y", 1},
    {"layer_tile_get_region", 1},
    {"layer_tile_get_visible", 1},
    {"layer_instance_get_instance", 1},
    {"layer_sequence_create", 4},
    {"layer_sequence_destroy", 1},
    {"layer_sequence_exists", 2},
    {"layer_sequence_x", 2},
    {"layer_sequence_y", 2},
    {"layer_sequence_angle", 2},
    {"layer_sequence_xscale", 2},
    {"layer_sequence_yscale", 2},
    {"layer_sequence_headpos", 2},
    {"layer_sequence_headdir", 2},
    {"layer_sequence_pause", 1},
    {"layer_sequence_play", 1},
    {"layer_sequence_speedscale", 2},
    {"layer_sequence_get_x", 1},
    {"layer_sequence_get_y", 1},
    {"layer_sequence_get_angle", 1},
    {"layer_sequence_get_xscale", 1},
    {"layer_sequence_get_yscale", 1},
    {"layer_sequence_get_headpos", 1},
    {"layer_sequence_get_headdir", 1},
    {"layer_sequence_get_sequence", 1},
    {"layer_sequence_get_instance", 1},
    {"layer_sequence_is_paused", 1},
    {"layer_sequence_is_finished", 1},
    {"layer_sequence_get_speedscale", 1},
    {"layer_sequence_get_length", 1},
    {"sequence_instance_exists", 1},
};

// This query and the next return different values, which keeps them two distinct functions even
// where a linker folds identical ones. The registration test compares handler addresses and would
// otherwise see one handler under two names.
void TextureQuery(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, 0); }
void UvsQuery(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, 1); }

TEST(LayerRegistration, EveryLayerBuiltinInItsPlaceWithItsCount) {
    // Other tests may already have filled the table. Starting from an empty one makes the ids
    // begin at 0 and match the list's positions.
    CodeFunction_FreeTable();
    // The texture and UV queries come from outside the layer builtins, so they have to be in place
    // when the registration runs. They are cleared right after it.
    g_LayerTilesetQueries = {TextureQuery, UvsQuery};
    Builtins_RegisterLayer();
    g_LayerTilesetQueries = {};
    // The loops below use the id as an index into the list and the handler array, so a different
    // count must stop the test here.
    ASSERT_EQ(BuiltinFunctionCount(), int32_t(std::size(kOrder)));
    BuiltinHandler handlers[std::size(kOrder)] = {};
    for (int32_t id = 0; id < BuiltinFunctionCount(); ++id) {
        BuiltinFunctionRecord* record = nullptr;
        // No entry in the list expects -2, so a count that was never filled in cannot pass as a
        // match.
        int32_t count = -2;
        GetBuiltinRecord(id, &record, &handlers[id], &count);
        EXPECT_STREQ(BuiltinFunctionName(id), kOrder[id].name) << id;
        EXPECT_EQ(count, kOrder[id].count) << kOrder[id].name;
    }
    // One handler under two names; every other name has its own.
    int32_t sprite = -1, change = -1, length = -1, exists = -1;
    for (int32_t id = 0; id < BuiltinFunctionCount(); ++id) {
        const std::string name = BuiltinFunctionName(id);
        if (name == "layer_background_sprite") sprite = id;
        if (name == "layer_background_change") change = id;
        if (name == "layer_sequence_get_length") length = id;
        if (name == "sequence_instance_exists") exists = id;
        // Each pair of ids is compared once. The one pair allowed to share a handler is
        // layer_background_change with the earlier layer_background_sprite.
        for (int32_t other = 0; other < id; ++other) {
            if (handlers[other] == handlers[id]) {
                EXPECT_TRUE(name == "layer_background_change" && other == sprite) << name;
            }
        }
    }
    EXPECT_EQ(handlers[change], handlers[sprite]);
    EXPECT_EQ(exists, length + 1);
    EXPECT_EQ(exists, BuiltinFunctionCount() - 1);
    // The handlers with the test's own queries are dropped and the table is filled anew without
    // them, so tests that run later find the layer builtins registered.
    CodeFunction_FreeTable();
    Builtins_RegisterLayer();
}

}  // namespace

namespace {

RValue ArgObject(KQObjectBase* obj) {
    RValue v{};
    RValue_SetObject(&v, obj);
    return v;
}

// The sequence builtins of playing sequences over an element's instance: the override walks the
// sequence with it on the track-path stack, and takes it off again though the walk raised.
TEST_F(SequenceElementBuiltins, OverridesAndObjectsThroughTheSequenceBuiltins) {
    // The fixture registers the layer builtins alone. The sequence ones are added on first need,
    // and looking for one of them avoids adding them again when the test is repeated.
    if (!FindBuiltinHandler("sequence_instance_override_object")) Builtins_RegisterSequence();
    auto* track = static_cast<CSequenceInstanceTrack*>(Sequence_NewTrack(kTrackInstance));
    seq->AddTrack(track);
    KeyChannelMap keys;
    auto* key = new CInstanceTrackKey;
    // The number appears again in the error further down, which shows that the object to be made
    // is taken from the key.
    key->objectIndex = 4242;  // no such object
    KeyChannelMap_Set(keys, 0, key);
    ASSERT_TRUE(track->keyframeStore->AddKeyframe(0, 1, false, false, keys));
    double id = -1;
    CSequenceInstance* inst = Made(&id);
    ASSERT_NE(inst, nullptr);

    BuiltinOutcome objects = CallBuiltin("sequence_get_objects", {ArgText("seq_walk")});
    ASSERT_EQ(RValue_Kind(&objects.result), VALUE_ARRAY);
    // The returned array belongs to the caller, so the test frees it once the kind has been
    // checked.
    RValue_Free(&objects.result);
    EXPECT_EQ(Real("sequence_get_objects", {99}), -1);  // no such sequence: silent
    EXPECT_EQ(Error("sequence_get_objects", {}), "sequence_get_objects() - wrong number of arguments");

    // An instance id binds the key without creating anything.
    BuiltinOutcome bound = CallBuiltin("sequence_instance_override_object", {ArgObject(inst), ArgReal(-3), ArgReal(123456)});
    EXPECT_EQ(bound.error, "");
    EXPECT_EQ(bound.Real(), -1);
    ASSERT_EQ(inst->createdInstances.size(), 1u);
    EXPECT_EQ(inst->createdInstances[0].second.instanceId, 123456);
    EXPECT_FALSE(inst->createdInstances[0].second.owned);
    EXPECT_EQ(TrackPathStack_Count(), 0);
    // Recorded as an object to make: an override of another object makes it and raises.
    inst->createdInstances.clear();
    // With -1 in place of an instance id the key's object has to be created. The message names
    // 4242, the key's own object, and not the 7 that was passed.
    EXPECT_EQ(Error("sequence_instance_override_object", {ArgObject(inst), ArgReal(7), ArgReal(-1)}),
              "Creating instance for non-existing object: 4242");
    // Raising leaves the walk halfway, yet the track path must be off the stack again, or the next
    // walk would start on top of a stale entry. The failed creation leaves no record behind
    // either.
    EXPECT_EQ(TrackPathStack_Count(), 0);
    EXPECT_TRUE(inst->createdInstances.empty());

    EXPECT_EQ(Error("sequence_instance_override_object", {ArgObject(inst), ArgReal(1)}),
              "sequence_instance_override_object() - wrong number of arguments");
    // A sequence is an object too, but of the wrong kind, and it is refused with the same message
    // as a plain number.
    EXPECT_EQ(Error("sequence_instance_override_object", {ArgObject(seq), ArgReal(1), ArgReal(2)}),
              "sequence_instance_override_object() - specified sequence instance is not valid");
    EXPECT_EQ(Error("sequence_instance_override_object", {ArgReal(0), ArgReal(1), ArgReal(2)}),
              "sequence_instance_override_object() - specified sequence instance is not valid");
    // An instance whose sequence is gone: nothing.
    inst->sequenceIndex = 77;
    EXPECT_EQ(CallBuiltin("sequence_instance_override_object", {ArgObject(inst), ArgReal(-3), ArgReal(5)}).Real(), -1);
    EXPECT_TRUE(inst->createdInstances.empty());

    // The new sequence has to be known to the manager, since the fixture's tear-down frees
    // sequences through it. The kind is asserted before the cast, which does no check of its own.
    BuiltinOutcome created = CallBuiltin("sequence_create", {});
    ASSERT_EQ(RValue_Kind(&created.result), VALUE_OBJECT);
    EXPECT_EQ(created.result.pObj->m_objectKind, OBJECT_KIND_SEQUENCE);
    EXPECT_TRUE(SequenceManager::ContainsSequence(static_cast<CSequence*>(created.result.pObj)));
}

}  // namespace

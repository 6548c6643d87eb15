// The layer builtins called through the builtin table over a current room: their registration,
// the common rules (preset results, count errors, the target room, layer and element lookup,
// warnings or silence for what is missing) and each builtin's own behaviour.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "builtins/Function_Layer.h"
#include "builtins/RegistrationCheck.h"
#include "room/LayerFixture.h"
#include "room/Room_LayerDraw.h"
#include "room/Room_Registry.h"
#include "world/DeferredLists.h"
#include "support/BuiltinCall.h"

namespace {

// Both sentinels are values no row of the tables expects as a real answer, so a single double
// column can hold a numeric preset, "undefined" or "do not look".
constexpr double kUndefined = -1000.0;  // a preset that is no number: the result stays undefined
constexpr double kNoCheck = -2000.0;    // the preset is not looked at

// Folds an undefined result into kUndefined so that it compares like a number. A builtin that
// leaves its result untouched gives -1000, while one that presets -1 before failing gives -1.
double Preset(const BuiltinOutcome& o) {
    return RValue_Kind(&o.result) == VALUE_UNDEFINED ? kUndefined : o.Real();
}

// A result that is no array, or has no storage, comes back as {-999}, so it cannot pass for an
// empty array, which gives an empty vector. Items are read as reals without a look at their kind.
// The array still belongs to the outcome, and the caller frees it.
std::vector<double> ArrayOf(const BuiltinOutcome& o) {
    std::vector<double> out;
    if (RValue_Kind(&o.result) != VALUE_ARRAY || !o.result.pRefArray) return {-999};
    for (int32_t i = 0; i < o.result.pRefArray->m_length; ++i) out.push_back(o.result.pRefArray->m_items[i].val);
    return out;
}

// Calls builtins by name over the room of the base fixture. The target room, forced draw depth,
// pending activations, depth changes and layer script instance are process-wide, so they are put
// back around each test; otherwise one test's leftovers would change the counts and lookups of the
// next.
class LayerBuiltins : public LayerTest {
protected:
    void SetUp() override {
        LayerTest::SetUp();
        // The builtin table is filled just once per process: when it already has entries,
        // registering again would list each name twice and upset the registration test.
        if (BuiltinFunctionCount() == 0) Builtins_RegisterLayer();
        // -1 means that no target room is chosen, the same value layer_reset_target_room leaves,
        // so the builtins work on g_CurrentRoom.
        g_LayerPools.targetRoom = -1;
        Layer_ResetForcedDrawDepth();
        g_PendingActivation.Clear();
        g_DepthChangeList.Clear();
    }
    void TearDown() override {
        g_LayerPools.targetRoom = -1;
        g_PendingActivation.Clear();
        g_DepthChangeList.Clear();
        // A test that sets a layer script creates this shared instance. It is let go here because
        // the script test expects to start without one.
        Layer_ReleaseScriptInstance(false);
        LayerTest::TearDown();
    }
    // Returns the result together with the error text. A result holding a string or an array must
    // be released by the caller with RValue_Free; plain numbers need nothing.
    BuiltinOutcome Call(const char* name, std::vector<RValue> args) { return CallBuiltin(name, std::move(args)); }
    // An instance bound on a layer, as room start leaves it.
    CInstance* OnLayer(CLayer* layer, int32_t id = 0) {
        // The instance is made at the layer's own depth, so putting it on the layer brings no
        // depth difference that a test could mistake for the effect of a builtin.
        CInstance* inst = MakeInstance(float(layer->m_depth), id);
        Layer_AddInstanceToLayer(room.get(), layer, inst);
        return inst;
    }
    // Gives back the id of the new element, the number that the element builtins and
    // Layer_FindElement take.
    int32_t AddSprite(CLayer* layer) { return Layer_AddElement(room.get(), layer, Layer_NewSpriteElement(), true); }
};

// The order of the rows matters, since the registration test wants rising table positions. The
// number is what the table records and not a limit on calls: layer_create stands here with 2, yet
// tests below call it with one and with three arguments and get an id each time.
const std::vector<std::pair<const char*, int32_t>> kRegistered = {
    {"layer_get_id", 1}, {"layer_get_id_at_depth", 1}, {"layer_get_depth", 1}, {"layer_create", 2},
    {"layer_destroy", 1}, {"layer_destroy_instances", 1}, {"layer_add_instance", 2}, {"layer_has_instance", 2},
    {"layer_set_visible", 2}, {"layer_get_visible", 1}, {"layer_exists", 1}, {"layer_x", 2}, {"layer_y", 2},
    {"layer_get_x", 1}, {"layer_get_y", 1}, {"layer_hspeed", 2}, {"layer_vspeed", 2}, {"layer_get_hspeed", 1},
    {"layer_get_vspeed", 1}, {"layer_script_begin", 2}, {"layer_script_end", 2}, {"layer_shader", 2},
    {"layer_get_script_begin", 1}, {"layer_get_script_end", 1}, {"layer_get_shader", 1},
    {"layer_set_target_room", 1}, {"layer_get_target_room", 0}, {"layer_reset_target_room", 0},
    {"layer_get_all", 0}, {"layer_get_all_elements", 1}, {"layer_get_name", 1}, {"layer_depth", 2},
    {"layer_get_element_layer", 1}, {"layer_get_element_type", 1}, {"layer_element_move", 2},
    {"layer_force_draw_depth", 2}, {"layer_is_draw_depth_forced", 0}, {"layer_get_forced_depth", 0},
    {"instance_activate_layer", 1}, {"instance_deactivate_layer", 1}, {"layer_tilemap_get_id", 1},
    {"layer_tilemap_exists", 2}, {"layer_tilemap_create", 6}, {"layer_tilemap_destroy", 1}, {"tilemap_tileset", 2},
    {"tilemap_x", 2}, {"tilemap_y", 2}, {"tilemap_set", 4}, {"tilemap_set_at_pixel", 4}, {"tileset_get_name", 1},
    {"tilemap_get_tileset", 1}, {"tilemap_get_tile_width", 1}, {"tilemap_get_tile_height", 1},
    {"tilemap_get_width", 1}, {"tilemap_get_height", 1}, {"tilemap_set_width", 1}, {"tilemap_set_height", 1},
    {"tilemap_get_x", 1}, {"tilemap_get_y", 1}, {"tilemap_get", 3}, {"tilemap_get_at_pixel", 3},
    {"tilemap_get_cell_x_at_pixel", 3}, {"tilemap_get_cell_y_at_pixel", 3}, {"tilemap_clear", 2},
    {"draw_tilemap", 3}, {"draw_tile", 5}, {"tilemap_set_global_mask", 1}, {"tilemap_get_global_mask", 0},
    {"tilemap_set_mask", 2}, {"tilemap_get_mask", 1}, {"tilemap_get_frame", 1}, {"tile_set_empty", 1},
    {"tile_set_index", 2}, {"tile_set_flip", 2}, {"tile_set_mirror", 2}, {"tile_set_rotate", 2},
    {"tile_get_empty", 1}, {"tile_get_index", 1}, {"tile_get_flip", 1}, {"tile_get_mirror", 1},
    {"tile_get_rotate", 1}, {"layer_tile_exists", 2}, {"layer_tile_create", 8}, {"layer_tile_destroy", 1},
    {"layer_tile_change", 2}, {"layer_tile_xscale", 2}, {"layer_tile_yscale", 2}, {"layer_tile_blend", 2},
    {"layer_tile_alpha", 2}, {"layer_tile_x", 2}, {"layer_tile_y", 2}, {"layer_tile_region", 5},
    {"layer_tile_visible", 2}, {"layer_tile_get_sprite", 1}, {"layer_tile_get_xscale", 1},
    {"layer_tile_get_yscale", 1}, {"layer_tile_get_blend", 1}, {"layer_tile_get_alpha", 1},
    {"layer_tile_get_x", 1}, {"layer_tile_get_y", 1}, {"layer_tile_get_region", 1}, {"layer_tile_get_visible", 1},
    {"layer_instance_get_instance", 1}, {"sequence_instance_exists", 1},
};

// Checks names and counts first, then the order: each name must sit at a higher table position
// than the one before it in kRegistered. Positions 3, 4, 7 would pass; 3, 7, 4 would fail at the
// third name.
TEST_F(LayerBuiltins, RegisteredOnceInTheirOrderWithTheirCounts) {
    ExpectRegisteredOnce(kRegistered);
    int32_t previous = -1;
    for (const auto& [name, count] : kRegistered) {
        // A name that is not in the table keeps -1, which can never be greater than the previous
        // position, so a missing builtin fails the order check too.
        int32_t id = -1;
        for (int32_t i = 0; i < BuiltinFunctionCount(); ++i)
            if (std::strcmp(BuiltinFunctionName(i), name) == 0) id = i;
        EXPECT_GT(id, previous) << name;
        previous = id;
    }
}

// One call with a wrong number of arguments. The preset is the result expected to survive the
// error, or one of the two sentinels, and the error text is compared whole.
struct CountCase {
    const char* name;
    int argc;
    double preset;
    const char* error;
};

TEST_F(LayerBuiltins, AWrongCountRaisesTheTextAndKeepsThePreset) {
    const CountCase cases[] = {
        {"layer_force_draw_depth", 1, kUndefined, "layer_force_draw_depth() - takes two parameters"},
        {"layer_get_id", 0, -1, "layer_get_id() - wrong number of arguments"},
        {"layer_get_id_at_depth", 2, kNoCheck, "layer_get_id_at_depth() - takes a single argument"},
        {"layer_exists", 0, 0, "layer_exists() - wrong number of arguments"},
        {"layer_get_all", 1, -1, "layer_get_all() - doesn't take any arguments"},
        {"layer_get_name", 0, -1, "layer_get_name() - takes a layer name or ID"},
        {"layer_get_all_elements", 2, -1, "layer_get_all_elements() - takes one argument"},
        {"layer_get_element_layer", 0, -1, "layer_get_element_layer() - takes a single parameter"},
        {"layer_get_element_type", 0, -1, "layer_get_element_type() - takes a single parameter"},
        {"layer_instance_get_instance", 0, -4, "layer_instance_get_instance() - wrong number of arguments"},
        {"layer_create", 0, -1, "layer_create() - must have at least 1 argument"},
        {"layer_destroy", 0, -1, "layer_destroy() - wrong number of arguments"},
        {"layer_destroy_instances", 0, -1, "layer_destroy_instances() - takes one argument"},
        {"layer_get_depth", 0, -1, "layer_get_depth() - wrong number of arguments"},
        {"layer_depth", 1, -1, "layer_depth() - wrong number of parameters"},
        {"layer_set_visible", 1, -1, "layer_set_visible() - wrong number of arguments"},
        {"layer_get_visible", 0, 0, "layer_get_visible() - wrong number of arguments"},
        {"layer_x", 1, -1, "layer_x() - wrong number of arguments"},
        {"layer_vspeed", 3, -1, "layer_vspeed() - wrong number of arguments"},
        {"layer_get_hspeed", 0, 0, "layer_get_hspeed() - wrong number of arguments"},
        {"layer_script_end", 1, -1, "layer_script_end() - wrong number of arguments"},
        {"layer_get_script_begin", 0, -1, "layer_get_script_begin() - wrong number of arguments"},
        {"layer_shader", 1, -1, "layer_shader() - wrong number of arguments"},
        {"layer_get_shader", 2, -1, "layer_get_shader() - wrong number of arguments"},
        {"layer_add_instance", 1, -1, "layer_add_instance() - wrong number of arguments"},
        {"layer_has_instance", 1, -1, "layer_has_instance() - wrong number of arguments"},
        {"layer_element_move", 1, -1, "layer_element_move() - takes two parameters"},
        {"instance_deactivate_layer", 0, 0, "instance_deactivate_layer() - wrong number of arguments"},
        {"instance_activate_layer", 2, 0, "instance_activate_layer() - wrong number of arguments"},
    };
    // The layer exists and each argument names it, so a row can fail only over its count and not
    // because a lookup found nothing.
    Layer_Create(room.get(), 0, "Only");
    for (const CountCase& c : cases) {
        std::vector<RValue> args;
        for (int i = 0; i < c.argc; ++i) args.push_back(ArgText("Only"));
        BuiltinOutcome o = Call(c.name, std::move(args));
        EXPECT_EQ(o.error, c.error) << c.name;
        // layer_get_id_at_depth is the row that opts out here; its result is still released below
        // like the others.
        if (c.preset != kNoCheck) {
            EXPECT_EQ(Preset(o), c.preset) << c.name;
        }
        RValue_Free(&o.result);
    }
    // A wrong count is raised as an error and nothing else: no warning about a layer may reach the
    // console as well.
    EXPECT_TRUE(console.lines.empty());
}

// These four are registered with a count of 0 but accept two arguments without complaint.
// layer_get_all is also registered with 0 and does raise an error for one argument, so the
// registered count alone does not tell which behaviour a builtin has.
TEST_F(LayerBuiltins, BuiltinsWithoutArgumentsDoNotCheckTheirCount) {
    const char* names[] = {"layer_get_target_room", "layer_reset_target_room", "layer_is_draw_depth_forced",
                           "layer_get_forced_depth"};
    for (const char* name : names) {
        BuiltinOutcome o = Call(name, {ArgReal(1), ArgReal(2)});
        EXPECT_EQ(o.error, "") << name;
    }
}

// One call whose layer or element cannot be found, run once with a room and once without. An empty
// warning means the builtin must stay silent, which is checked as strictly as a text.
struct MissingCase {
    const char* name;
    std::vector<double> args;  // a layer or element argument first: nothing has id 999
    double preset;
    const char* layerMissing;  // the warning with a room but no such layer or element
    const char* roomMissing;   // the warning without any room
};

// Three patterns show in the rows: the same warning with and without a room, a warning only when
// there is a room to search, and a separate "room is invalid" text for element builtins. The
// preset is the same in both passes, and none of these calls raises an error.
TEST_F(LayerBuiltins, AMissingRoomLayerOrElementWarnsOrStaysSilentAsEachBuiltinSays) {
    const MissingCase cases[] = {
        {"layer_get_depth", {999}, -1, "layer_get_depth() - layer not found in current room\n",
         "layer_get_depth() - layer not found in current room\n"},
        {"layer_destroy", {999}, -1, "layer_destroy() - layer not found in current room\n",
         "layer_destroy() - layer not found in current room\n"},
        {"layer_set_visible", {999, 1}, -1, "layer_set_visible() - could not find specified layer in current room\n",
         "layer_set_visible() - could not find specified layer in current room\n"},
        {"layer_get_visible", {999}, 0, "layer_get_visible() - could not find specified layer in current room\n",
         "layer_get_visible() - could not find specified layer in current room\n"},
        {"layer_has_instance", {999, 100000}, -1,
         "layer_has_instance() - could not find specified layer in current room\n",
         "layer_has_instance() - could not find specified layer in current room\n"},
        {"layer_get_name", {999}, -1, "layer_get_name() - can't find specified layer\n", ""},
        {"layer_get_all_elements", {999}, -1, "layer_get_all_elements() - can't find specified layer\n", ""},
        {"layer_depth", {999, 4}, -1, "layer_depth() - can't find specified layer\n", ""},
        {"layer_destroy_instances", {999}, -1, "layer_destroy_instances() - can't find specified layer\n", ""},
        {"layer_get_element_layer", {999}, -1, "layer_get_element_layer() - can't find specified element\n",
         "layer_get_element_layer() - room is invalid\n"},
        {"layer_get_element_type", {999}, -1, "layer_get_element_type() - can't find specified element\n",
         "layer_get_element_type() - room is invalid\n"},
        {"layer_element_move", {999, 0}, -1, "layer_element_move() - can't find specified element\n",
         "layer_element_move() - room is invalid\n"},
        {"layer_get_id", {}, -1, "", ""},
        {"layer_exists", {999}, 0, "", ""},
        {"layer_get_x", {999}, 0, "", ""},
        {"layer_y", {999, 3}, -1, "", ""},
        {"layer_script_begin", {999, 2}, -1, "", ""},
        {"layer_get_script_end", {999}, -1, "", ""},
        {"layer_get_shader", {999}, -1, "", ""},
        {"layer_instance_get_instance", {999}, -4, "", ""},
        {"instance_activate_layer", {999}, 0, "", ""},
        {"instance_deactivate_layer", {999}, 0, "", ""},
        {"layer_get_all", {}, -1, "", ""},  // with a room it answers an array: checked below
    };
    // With one layer present, the pass with a room searches a list that is not empty and still
    // must not find id 999.
    Layer_Create(room.get(), 0, "Only");
    for (bool withRoom : {true, false}) {
        g_CurrentRoom = withRoom ? room.get() : nullptr;
        for (const MissingCase& c : cases) {
            if (withRoom && std::string(c.name) == "layer_get_all") continue;
            std::vector<RValue> args;
            for (double a : c.args) args.push_back(ArgReal(a));
            // The table holds only numbers, so the unknown name that layer_get_id needs is added
            // here.
            if (std::string(c.name) == "layer_get_id") args.push_back(ArgText("nope"));
            // Emptied before each call, so the comparison below sees the output of this builtin
            // alone.
            console.text.clear();
            BuiltinOutcome o = Call(c.name, std::move(args));
            EXPECT_EQ(o.error, "") << c.name;
            EXPECT_EQ(Preset(o), c.preset) << c.name << " room " << withRoom;
            EXPECT_EQ(console.text, withRoom ? c.layerMissing : c.roomMissing) << c.name;
        }
    }
    // The loop ended with no current room. Even then the answer is an array with the single item
    // -1, unlike layer_get_all, which answers the plain number -1 in that case.
    BuiltinOutcome atDepth = Call("layer_get_id_at_depth", {});  // no room: no count check either
    EXPECT_EQ(atDepth.error, "");
    EXPECT_EQ(ArrayOf(atDepth), std::vector<double>{-1});
    RValue_Free(&atDepth.result);
    g_CurrentRoom = room.get();
}

TEST_F(LayerBuiltins, ATextNamesALayerIgnoringCaseFirstInDepthOrderAndANumberIsAnId) {
    // Moves the id counter well past 5, so that the layer named "5" does not get the id 5 as well;
    // the assertion below guards this. The layer with id 5 is then built by hand.
    g_LayerPools.lastLayerId = 40;
    CLayer* back = Layer_Create(room.get(), 10, "Instances");
    CLayer* front = Layer_Create(room.get(), -10, "INSTANCES");
    CLayer* named5 = Layer_Create(room.get(), 70, "5");
    CLayer* id5 = Layer_NewLayer();
    id5->m_id = 5;
    id5->m_depth = 80;
    Layer_InsertByDepth(room.get(), id5);
    ASSERT_NE(named5->m_id, 5);
    // Hiding the layer behind makes the two same-named layers answer differently: a visible result
    // of 1 can only come from the front one. It was created second, so depth order and not
    // creation order decides.
    back->m_visible = false;
    EXPECT_EQ(Call("layer_get_id", {ArgText("instances")}).Real(), front->m_id);
    EXPECT_EQ(Call("layer_get_visible", {ArgText("instances")}).Real(), 1.0);
    // The same digit reaches two layers: the number 5 is looked up as an id and finds depth 80,
    // while the text "5" is looked up as a name and finds depth 70.
    EXPECT_EQ(Call("layer_get_depth", {ArgReal(5)}).Real(), 80.0);
    EXPECT_EQ(Call("layer_get_depth", {ArgText("5")}).Real(), 70.0);
    // Later arguments are read only once the layer is found.
    EXPECT_EQ(Call("layer_x", {ArgText("missing"), ArgText("not a number")}).error, "");
    EXPECT_NE(Call("layer_x", {ArgText("instances"), ArgText("not a number")}).error, "");
}

TEST_F(LayerBuiltins, ATargetRoomThatNamesNoRoomLeavesTheCurrentRoom) {
    // The table gets slots 0 and 1, so room 3 lies outside it. The number is still stored and read
    // back as 3; only the lookup falls back to the current room.
    Room_TableResize(2);
    CLayer* layer = Layer_Create(room.get(), 0, "here");
    Call("layer_set_target_room", {ArgReal(3)});
    EXPECT_EQ(Call("layer_get_target_room", {}).Real(), 3.0);
    EXPECT_EQ(Call("layer_exists", {ArgReal(layer->m_id)}).Real(), 1.0);
    Call("layer_reset_target_room", {});
    EXPECT_EQ(Call("layer_get_target_room", {}).Real(), -1.0);
}

TEST_F(LayerBuiltins, CreateTakesTheNextIdNamesItAndPlacesItAfterItsDepth) {
    Layer_Create(room.get(), 100, "first");
    // With the counter at 17 the new layer gets id 18. Its default name carries the id in
    // hexadecimal, and 18 is 12 there, hence "_layer_12".
    g_LayerPools.lastLayerId = 17;
    EXPECT_EQ(Call("layer_create", {ArgReal(100)}).Real(), 18.0);
    EXPECT_STREQ(Layer_FindById(room.get(), 18)->m_pName, "_layer_12");
    EXPECT_EQ(Call("layer_create", {ArgReal(100), ArgText("named"), ArgReal(9)}).Real(), 19.0);
    // Both earlier layers also have depth 100, so being the tail shows that a new layer goes
    // behind those of equal depth.
    EXPECT_EQ(room->m_Layers.tail->m_id, 19);
    EXPECT_STREQ(room->m_Layers.tail->m_pName, "named");
    EXPECT_EQ(Layer_FindById(room.get(), 19)->m_dynamic, false);
    ExpectConsistent();
    // Without a room the id is spent and nothing is kept.
    g_CurrentRoom = nullptr;
    EXPECT_EQ(Call("layer_create", {ArgReal(1)}).Real(), 20.0);
    g_CurrentRoom = room.get();
    EXPECT_EQ(room->m_Layers.count, 3);
}

TEST_F(LayerBuiltins, ListsLeaveOutDynamicLayers) {
    // This dynamic layer stays in the room for the whole test. Asking for its depth answers [-1],
    // just like depth 8 where there is no layer, and the later lists must go on leaving it out.
    Layer_CreateDynamic(room.get(), 7);
    BuiltinOutcome none = Call("layer_get_id_at_depth", {ArgReal(7)});
    EXPECT_EQ(ArrayOf(none), std::vector<double>{-1});
    BuiltinOutcome empty = Call("layer_get_id_at_depth", {ArgReal(8)});
    EXPECT_EQ(ArrayOf(empty), std::vector<double>{-1});
    BuiltinOutcome all = Call("layer_get_all", {});
    // With nothing to list, layer_get_all answers an empty array, not the [-1] of
    // layer_get_id_at_depth. A caller can loop over the first directly but must test the second.
    EXPECT_EQ(ArrayOf(all), std::vector<double>{});
    CLayer* a = Layer_Create(room.get(), 7, "a");
    CLayer* b = Layer_Create(room.get(), 7, "b");
    CLayer* c = Layer_Create(room.get(), -3, "c");
    BuiltinOutcome two = Call("layer_get_id_at_depth", {ArgReal(7)});
    EXPECT_EQ(ArrayOf(two), (std::vector<double>{double(a->m_id), double(b->m_id)}));
    BuiltinOutcome three = Call("layer_get_all", {});
    // Sorted by depth, lowest first: c at -3 leads, then a and b, which share depth 7 and keep the
    // order they were created in.
    EXPECT_EQ(ArrayOf(three), (std::vector<double>{double(c->m_id), double(a->m_id), double(b->m_id)}));
    const int32_t sprite = AddSprite(a);
    BuiltinOutcome elements = Call("layer_get_all_elements", {ArgText("a")});
    EXPECT_EQ(ArrayOf(elements), std::vector<double>{double(sprite)});
    for (BuiltinOutcome* o : {&none, &empty, &all, &two, &three, &elements}) RValue_Free(&o->result);
}

TEST_F(LayerBuiltins, ElementQueriesAnswerLayerKindAndInstance) {
    CLayer* layer = Layer_Create(room.get(), 0, "L");
    const int32_t sprite = AddSprite(layer);
    CInstance* inst = OnLayer(layer);
    // The element that carries an instance has an id of its own, different in meaning from the
    // instance id. The room's lookup goes from instance id to element, and the entry is there
    // because OnLayer has just added it.
    const int32_t element = (*room->m_LayerInstanceElementLookup.FindValue(inst->m_id))->m_id;
    // A sprite element exists but holds no instance, and the answer is -4, the same as for an
    // element id that is not found.
    EXPECT_EQ(Call("layer_instance_get_instance", {ArgReal(sprite)}).Real(), -4.0);
    EXPECT_EQ(Call("layer_instance_get_instance", {ArgReal(element)}).Real(), double(inst->m_id));
    EXPECT_EQ(Call("layer_get_element_type", {ArgReal(sprite)}).Real(), 4.0);
    EXPECT_EQ(Call("layer_get_element_layer", {ArgReal(element)}).Real(), double(layer->m_id));
    BuiltinOutcome name = Call("layer_get_name", {ArgReal(layer->m_id)});
    ASSERT_EQ(RValue_Kind(&name.result), uint32_t(VALUE_STRING));
    EXPECT_STREQ(GetStringOrEmpty(&name.result), "L");
    RValue_Free(&name.result);
}

TEST_F(LayerBuiltins, HasInstanceAnswersOneOrMinusOne) {
    CLayer* a = Layer_Create(room.get(), 0, "a");
    CLayer* b = Layer_Create(room.get(), 1, "b");
    CInstance* inst = OnLayer(a);
    EXPECT_EQ(Call("layer_has_instance", {ArgText("a"), ArgReal(inst->m_id)}).Real(), 1.0);
    EXPECT_EQ(Call("layer_has_instance", {ArgText("b"), ArgReal(inst->m_id)}).Real(), -1.0);
    // An object index works in place of an instance id: the layer holds an instance of that
    // object, so the answer is 1, and for the other layer -1.
    EXPECT_EQ(Call("layer_has_instance", {ArgText("a"), ArgReal(inst->m_objectIndex)}).Real(), 1.0);
    EXPECT_EQ(Call("layer_has_instance", {ArgText("b"), ArgReal(inst->m_objectIndex)}).Real(), -1.0);
    EXPECT_EQ(Call("layer_has_instance", {ArgText("a"), ArgReal(100999)}).Real(), -1.0);
    // The console text is compared whole, so the four earlier calls printed nothing. A plain "not
    // on this layer" is silent, and only an id without an instance brings the warning, though both
    // answer -1.
    EXPECT_EQ(console.text, "layer_has_instance() - could not find specified instance\n");
    (void)b;
}

TEST_F(LayerBuiltins, AddInstanceInTheCurrentRoomMovesItAndDropsItsEmptiedDynamicLayer) {
    CInstance* inst = MakeInstance(33);
    // Without a named layer the instance is put on a dynamic one, which lives only as long as
    // something is on it. Moving the instance away must therefore remove that layer, and the
    // instance takes over the target's depth of 5.
    Layer_AddInstance(room.get(), inst);
    const int32_t dynamicId = inst->m_layerId;
    ASSERT_TRUE(Layer_FindById(room.get(), dynamicId)->m_dynamic);
    CLayer* target = Layer_Create(room.get(), 5, "target");
    EXPECT_EQ(Call("layer_add_instance", {ArgText("target"), ArgReal(inst->m_id)}).error, "");
    EXPECT_EQ(inst->m_depth, 5.0f);
    EXPECT_EQ(inst->m_layerId, target->m_id);
    EXPECT_EQ(Layer_FindById(room.get(), dynamicId), nullptr);
    // Already there: it stays (the layer is not emptied and freed under it).
    CInstance* alone = MakeInstance(44);
    Layer_AddInstance(room.get(), alone);
    const int32_t aloneLayer = alone->m_layerId;
    EXPECT_EQ(Call("layer_add_instance", {ArgReal(aloneLayer), ArgReal(alone->m_id)}).error, "");
    EXPECT_NE(Layer_FindById(room.get(), aloneLayer), nullptr);
    EXPECT_EQ(alone->m_layerId, aloneLayer);
    ExpectConsistent();
    EXPECT_EQ(Call("layer_add_instance", {ArgText("target"), ArgReal(100777)}).error,
              "layer_add_instance() - could not find specified instance");
    // The second argument is text that could not be read as an instance, but the layer is looked
    // up first and its error is the one raised. A missing layer is an error here, where
    // layer_has_instance only warns.
    EXPECT_EQ(Call("layer_add_instance", {ArgText("nowhere"), ArgText("not read")}).error,
              "layer_add_instance() - could not find specified layer in current room");
}

// A room that is not the current one has no live instances to move, so the builtin works on the
// stored instance ids: it takes the old element off its layer and records the id on the new one,
// with a null instance pointer and the element inactive.
TEST_F(LayerBuiltins, AddInstanceToAnotherRoomRecordsTheIdOnly) {
    CRoom other;
    Room_TableResize(2);
    // The table points at a local room, so the slot is set back to null at the end, before that
    // room goes out of scope.
    g_RoomTable.slots[1] = &other;
    CLayer* there = Layer_Create(&other, 0, "there");
    CLayer* dynamic = Layer_CreateDynamic(&other, 9);
    auto* old = Layer_NewInstanceElement();
    // No instance with this number is ever made; the element alone carries the id, which is enough
    // for another room.
    old->m_instanceID = 123456;
    Layer_AddElement(&other, dynamic, old, false);
    Call("layer_set_target_room", {ArgReal(1)});
    EXPECT_EQ(Call("layer_add_instance", {ArgText("there"), ArgReal(123456)}).error, "");
    CLayerInstanceElement** recorded = other.m_LayerInstanceElementLookup.FindValue(123456);
    ASSERT_NE(recorded, nullptr);
    EXPECT_EQ((*recorded)->m_pLayer, there);
    EXPECT_EQ((*recorded)->m_pInstance, nullptr);
    EXPECT_FALSE((*recorded)->m_bActive);
    EXPECT_EQ(Layer_FindById(&other, dynamic->m_id), nullptr);  // emptied dynamic layer gone
    // An element whose layer id names another layer is left, with the integrity warning.
    CLayer* stray = Layer_Create(&other, 1, "stray");
    CLayer* elsewhere = Layer_Create(&other, 2, "elsewhere");
    auto* strayElement = Layer_NewInstanceElement();
    strayElement->m_instanceID = 654321;
    Layer_AddElement(&other, stray, strayElement, false);
    // Breaks the lookup on purpose: the id of "stray" now leads to "elsewhere", whose elements do
    // not include this one. The builtin must notice that, name the layer it was led to and leave
    // the element where it is.
    other.m_LayerLookup.Insert(stray->m_id, elsewhere);
    EXPECT_EQ(Call("layer_add_instance", {ArgText("there"), ArgReal(654321)}).error, "");
    EXPECT_EQ(console.text, "Layer system integrity compromised, instance 654321 not on layer " +
                                std::to_string(elsewhere->m_id) + "\n");
    EXPECT_EQ(strayElement->m_pLayer, stray);
    // The lookup is mended before the room is destroyed, so that its clean-up finds each layer
    // under its own id.
    other.m_LayerLookup.Insert(stray->m_id, stray);
    g_RoomTable.slots[1] = nullptr;
}

// Follows two depth changes in a row: the layer must be moved in the order list, the depth of its
// instances updated right away, and the pending list must not grow with the second change.
TEST_F(LayerBuiltins, DepthMovesTheLayerAndItsInstancesAtOnceAndListsEachOnce) {
    CLayer* layer = Layer_Create(room.get(), 10, "L");
    Layer_Create(room.get(), 40, "behind");
    CInstance* a = OnLayer(layer);
    CInstance* b = OnLayer(layer);
    AddSprite(layer);
    Call("layer_depth", {ArgText("L"), ArgReal(50)});
    Call("layer_depth", {ArgText("L"), ArgReal(60)});
    EXPECT_EQ(a->m_depth, 60.0f);
    EXPECT_EQ(b->m_depth, 60.0f);
    EXPECT_EQ(room->m_Layers.tail, layer);
    // Two instances were moved twice, and the list holds 2 entries rather than 4. The sprite on
    // the layer adds none.
    ASSERT_EQ(g_DepthChangeList.count, 2);
    // Just two layers remain, at 40 and 60. The moves from 10 through 50 to 60 carried one layer
    // along and left none behind.
    EXPECT_EQ(LayerOrder(), (std::vector<std::pair<int32_t, bool>>{{40, false}, {60, false}}));
}

TEST_F(LayerBuiltins, ElementMoveReadsTheTargetAsAnIdOnly) {
    CLayer* from = Layer_Create(room.get(), 0, "from");
    CLayer* to = Layer_Create(room.get(), 1, "to");
    const int32_t sprite = AddSprite(from);
    // A layer called "to" does exist, but its name is refused because this argument is read as a
    // number. Only part of the message is compared, and the sprite must still be on its first
    // layer afterwards.
    EXPECT_NE(Call("layer_element_move", {ArgReal(sprite), ArgText("to")})
                  .error.find("argument 2 incorrect type (string) expecting a Number (KQWI32)"),
              std::string::npos);
    EXPECT_EQ(Layer_FindElement(room.get(), sprite)->m_pLayer, from);
    // A text of digits is read as the number it spells, and looked up as an id.
    Call("layer_element_move", {ArgReal(sprite), ArgText(std::to_string(to->m_id).c_str())});
    EXPECT_EQ(Layer_FindElement(room.get(), sprite)->m_pLayer, to);
    Call("layer_element_move", {ArgReal(sprite), ArgReal(4321)});
    EXPECT_EQ(console.text, "layer_element_move() - can't find target layer\n");
}

// Depths are held to the range -16000 to 16000, so 20000 becomes 16000. Switching the forcing off
// still stores the depth given with it: -20000 is kept as -16000 while the flag is false.
TEST_F(LayerBuiltins, ForcedDepthIsClampedAndKept) {
    Call("layer_force_draw_depth", {ArgReal(1), ArgReal(20000)});
    EXPECT_EQ(Call("layer_is_draw_depth_forced", {}).Real(), 1.0);
    EXPECT_EQ(Call("layer_get_forced_depth", {}).Real(), 16000.0);
    Call("layer_force_draw_depth", {ArgReal(0), ArgReal(-20000)});
    EXPECT_FALSE(Layer_IsDrawDepthForced());
    EXPECT_EQ(Layer_GetForcedDrawDepth(), -16000.0f);
}

TEST_F(LayerBuiltins, PropertiesAreStoredAndRead) {
    Layer_Create(room.get(), 3, "P");
    // Each property gets a different value, so a setter or getter that used the wrong field would
    // show. The fractions 1.5 and 0.25 are exact in single precision too, which lets the
    // comparisons ask for equality.
    Call("layer_x", {ArgText("P"), ArgReal(1.5)});
    Call("layer_y", {ArgText("P"), ArgReal(-2)});
    Call("layer_hspeed", {ArgText("P"), ArgReal(0.25)});
    Call("layer_vspeed", {ArgText("P"), ArgReal(4)});
    Call("layer_shader", {ArgText("P"), ArgReal(12)});
    Call("layer_set_visible", {ArgText("P"), ArgReal(0)});
    EXPECT_EQ(Call("layer_get_x", {ArgText("P")}).Real(), 1.5);
    EXPECT_EQ(Call("layer_get_y", {ArgText("P")}).Real(), -2.0);
    EXPECT_EQ(Call("layer_get_hspeed", {ArgText("P")}).Real(), 0.25);
    EXPECT_EQ(Call("layer_get_vspeed", {ArgText("P")}).Real(), 4.0);
    EXPECT_EQ(Call("layer_get_shader", {ArgText("P")}).Real(), 12.0);
    EXPECT_EQ(Call("layer_get_visible", {ArgText("P")}).Real(), 0.0);
    EXPECT_EQ(Call("layer_get_depth", {ArgText("P")}).Real(), 3.0);
    // No script was set on this layer, and -1 is the answer for none.
    EXPECT_EQ(Call("layer_get_script_begin", {ArgText("P")}).Real(), -1.0);
}

TEST_F(LayerBuiltins, ScriptsNeedAScriptReferenceAndMakeTheLayerScriptInstance) {
    Layer_Create(room.get(), 0, "S");
    // -1 is accepted as "no script" without an error and does not create the shared script
    // instance. Text is refused with an error and leaves the stored value at -1. Only the first
    // real script index, 0 below, brings the instance into being.
    EXPECT_EQ(Call("layer_script_begin", {ArgText("S"), ArgReal(-1)}).error, "");
    EXPECT_EQ(Layer_GetScriptInstance(), nullptr);
    EXPECT_EQ(Call("layer_script_end", {ArgText("S"), ArgText("text")}).error,
              "layer_script_end :: invalid script reference");
    EXPECT_EQ(Call("layer_get_script_end", {ArgText("S")}).Real(), -1.0);
    EXPECT_EQ(Layer_GetScriptInstance(), nullptr);
    Call("layer_script_end", {ArgText("S"), ArgReal(0)});
    EXPECT_EQ(Call("layer_get_script_end", {ArgText("S")}).Real(), 0.0);
    EXPECT_NE(Layer_GetScriptInstance(), nullptr);
}

// Instances and sprites are added in turn, so the builtin has to take elements out from between
// others while it walks the list, without losing its place or removing a sprite.
TEST_F(LayerBuiltins, DestroyInstancesKeepsEverySpriteAndTheLayer) {
    CLayer* layer = Layer_Create(room.get(), 0, "mixed");
    std::vector<int32_t> sprites;
    std::vector<CInstance*> insts;
    for (int i = 0; i < 3; ++i) {
        insts.push_back(OnLayer(layer));
        sprites.push_back(AddSprite(layer));
    }
    Call("layer_destroy_instances", {ArgText("mixed")});
    std::vector<int32_t> left;
    for (CLayerElementBase* e : Elements(layer)) left.push_back(e->m_id);
    // The order left in the layer is not part of the promise, so the ids are sorted. The expected
    // list needs no sorting because element ids rise as the sprites are created.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, sprites);
    for (CInstance* inst : insts) EXPECT_FALSE(inst->m_instFlags & INSTFLAG_ON_LAYER);
    // A dynamic layer emptied this way stays.
    CInstance* d = MakeInstance(77);
    Layer_AddInstance(room.get(), d);
    const int32_t dynamicId = d->m_layerId;
    Call("layer_destroy_instances", {ArgReal(dynamicId)});
    // This differs from layer_add_instance, which drops a dynamic layer once its last instance has
    // moved away.
    EXPECT_NE(Layer_FindById(room.get(), dynamicId), nullptr);
    ExpectConsistent();
}

TEST_F(LayerBuiltins, DeactivateAndActivateStopAtTheFirstInstanceAlreadyInTheWantedState) {
    CLayer* layer = Layer_Create(room.get(), 0, "act");
    std::vector<CInstance*> insts;
    for (int i = 0; i < 3; ++i) insts.push_back(OnLayer(layer));
    // A sprite shares the layer, so both builtins must pass over elements that hold no instance.
    AddSprite(layer);
    Call("instance_deactivate_layer", {ArgText("act")});
    for (CInstance* inst : insts) EXPECT_TRUE(inst->m_instFlags & INSTFLAG_DEACTIVATED);
    // Stops the test unless there are exactly three entries, because the next line copies three
    // from the raw array. Both lists are then sorted by address, since the order of the entries
    // does not matter.
    ASSERT_EQ(g_PendingActivation.count, 3);
    std::vector<CInstance*> pending(g_PendingActivation.items, g_PendingActivation.items + 3);
    std::sort(pending.begin(), pending.end());
    std::sort(insts.begin(), insts.end());
    EXPECT_EQ(pending, insts);
    Call("instance_deactivate_layer", {ArgText("act")});  // the first is deactivated: nothing
    EXPECT_EQ(g_PendingActivation.count, 3);
    // Undone in the same step: off the pending list again, never listed twice.
    Call("instance_activate_layer", {ArgText("act")});
    for (CInstance* inst : insts) EXPECT_FALSE(inst->m_instFlags & INSTFLAG_DEACTIVATED);
    // Activating before the pending list is worked off takes the entries out again instead of
    // adding three more, so the count goes from 3 back to 0.
    EXPECT_EQ(g_PendingActivation.count, 0);
    EXPECT_TRUE(console.lines.empty());
}

}  // namespace

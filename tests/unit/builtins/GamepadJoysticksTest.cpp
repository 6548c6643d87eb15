// The gamepad back ends over SDL's virtual joysticks plugged into the real (offscreen) main window:
// detection at every device change, the XInput-style read of slot 0 and the raw or mapped read of
// slots 4-11 at every input update, vibration through the joystick's rumble, the focus gate, and
// what the scripts see of all that through the gamepad builtins.
#include <SDL.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "builtins/Builtins.h"
#include "ds/DS_Handles.h"
#include "io/GamepadMapping.h"
#include "io/Gamepad_Class.h"
#include "io/Gamepad_Table.h"
#include "io/Graphics_WindowM.h"
#include "io/IO_Main.h"
#include "io/Joystick_Devices.h"
#include "platform/MessageBox.h"
#include "support/BuiltinCall.h"
#include "support/GamepadEvents.h"
#include "support/GamepadScratch.h"
#include "support/LineConsole.h"

namespace {

constexpr int32_t gp_face1 = 32769, gp_shoulderlb = 32775, gp_select = 32777, gp_axislh = 32785, gp_axislv = 32786,
                  gp_axis_acceleration_x = 32789;

// The xpad layout's elements.
enum { kA = 0, kB, kX, kY, kLB, kRB, kBack, kStart, kGuide, kLS, kRS };
enum { kLX = 0, kLY, kLT, kRX, kRY, kRT };

struct Rumble {
    int calls = 0;
    uint16_t low = 0, high = 0;
};

int SDLCALL RecordRumble(void* userdata, Uint16 low, Uint16 high) {
    auto* r = static_cast<Rumble*>(userdata);
    ++r->calls;
    r->low = low;
    r->high = high;
    return 0;
}

struct Pad {
    SDL_JoystickID instance = -1;
    SDL_JoystickGUID guid{};
    SDL_Joystick* joystick = nullptr;  // once the window has pumped its arrival
};

using Events = std::vector<PostedPadEvent>;
PostedPadEvent Discovered(int slot) { return {75, "gamepad discovered", double(slot)}; }
PostedPadEvent Lost(int slot) { return {75, "gamepad lost", double(slot)}; }

struct GamepadJoysticks : ::testing::Test {
    void SetUp() override {
        WindowHost_SetDefaults();
        g_WindowHost.optionWord = [] { return s_optionWord; };
        s_optionWord = ~uint64_t(0);
        MessageBox_SetHeadless(false);
    }
    // The window with its joysticks, holding the input focus.
    void OpenWindow() {
        ASSERT_NE(CreateMainWindow(64, 64), nullptr) << SDL_GetError();
        Focus(true);
    }
    // The builtins with the start-up mappings (the save area's "gamecontrollerdb.txt" among them),
    // then the table.
    void MakeTable(bool directInput = true) {
        CodeFunction_FreeTable();
        Builtins_RegisterGamepad();
        Gamepad_SetDirectInputEnabled(directInput);
        Gamepad_InitTable();
        TakePadEvents();
    }
    void Start(bool directInput = true) {
        OpenWindow();
        MakeTable(directInput);
    }
    void TearDown() override {
        for (Pad& p : m_pads) Detach(p);
        MainWindow_Destroy();
        Gamepad_Shutdown();
        Gamepad_SetDirectInputEnabled(true);
        TakePadEvents();
        Ds_FreeAll();
        CodeFunction_FreeTable();
        WindowHost_SetDefaults();
        MessageBox_SetHeadless(true);
    }

    // Plugs in a virtual pad; it arrives at the next pump.
    Pad& Attach(uint16_t vendor, uint16_t product, int axes, int buttons, Rumble* rumble = nullptr) {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = uint16_t(axes);
        desc.nbuttons = uint16_t(buttons);
        desc.nhats = 1;
        desc.vendor_id = vendor;
        desc.product_id = product;
        desc.name = "Virtual Pad";
        desc.userdata = rumble;
        desc.Rumble = rumble ? RecordRumble : nullptr;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        m_pads.push_back({SDL_JoystickGetDeviceInstanceID(index), SDL_JoystickGetDeviceGUID(index), nullptr});
        return m_pads.back();
    }
    Pad& Xpad(Rumble* rumble = nullptr) { return Attach(0x045E, 0x028E, 6, 11, rumble); }
    Pad& DualShock() { return Attach(0x054C, 0x05C4, 6, 14); }
    Pad& Generic(uint16_t product) { return Attach(0x1234, product, 2, 4); }

    void Detach(Pad& p) {
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == p.instance) SDL_JoystickDetachVirtual(i);
        p.instance = -1;
        p.joystick = nullptr;
    }
    void Pump() {
        Window_PumpMessages();
        for (Pad& p : m_pads)
            if (p.instance >= 0 && !p.joystick) p.joystick = SDL_JoystickFromInstanceID(p.instance);
    }
    // One step's input: the window's messages, then the input update that polls the pads.
    void Step() {
        Pump();
        IOUpdate();
    }
    static void Focus(bool on) {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_WINDOWEVENT;
        e.window.event = on ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
        SDL_PushEvent(&e);
        Window_PumpMessages();
    }

    static double Real(const char* name, std::vector<RValue> args) { return CallForReal(name, std::move(args)); }
    static double Query(const char* name, int32_t slot, int32_t code) { return Real(name, {ArgReal(slot), ArgReal(code)}); }
    static std::string Text(const char* name, int32_t slot) {
        BuiltinOutcome o = CallBuiltin(name, {ArgReal(slot)});
        return TakeText(o);
    }

    static inline uint64_t s_optionWord = ~uint64_t(0);
    GamepadScratch scratch;
    LineConsole release{&g_ReleaseConsole};
    std::deque<Pad> m_pads;  // references stay good as pads are added
};

TEST_F(GamepadJoysticks, PadsTakeTheirSlotsAsTheyArriveAndGiveThemBackWhenTheyGo) {
    Start();
    Xpad();
    Pump();  // XInput-style: found by the device change's detection pass
    EXPECT_EQ(TakePadEvents(), Events{Discovered(0)});
    EXPECT_EQ(Text("gamepad_get_description", 0), "XInput STANDARD GAMEPAD");
    EXPECT_EQ(Text("gamepad_get_guid", 0), "none");

    Pad& ds4 = DualShock();
    Pump();
    EXPECT_EQ(TakePadEvents(), Events{});  // raw pads connect at their first read
    IOUpdate();
    EXPECT_EQ(TakePadEvents(), Events{Discovered(4)});
    EXPECT_EQ(Text("gamepad_get_description", 4), "Virtual Pad");
    // SDL's GUID with its name checksum (bytes 2 and 3) zeroed: bus, vendor and product.
    EXPECT_EQ(Text("gamepad_get_guid", 4).substr(0, 24), "ff0000004c050000c4050000");

    for (uint16_t product = 1; product <= 8; ++product) Generic(product);
    Step();
    // One read connects them all, the newest device first; the ninth raw pad has no slot.
    Events expected;
    for (int slot = 11; slot >= 5; --slot) expected.push_back(Discovered(slot));
    EXPECT_EQ(TakePadEvents(), expected);

    Detach(ds4);
    Pump();
    EXPECT_EQ(TakePadEvents(), Events{Lost(4)});
    EXPECT_EQ(Real("gamepad_is_connected", {ArgReal(4)}), 0);
    EXPECT_EQ(Text("gamepad_get_description", 4), "");
    Step();
    EXPECT_EQ(TakePadEvents(), Events{});  // the padless ninth keeps going without one
    Generic(9);
    Step();
    EXPECT_EQ(TakePadEvents(), Events{Discovered(4)});  // the next to arrive takes the slot

    Detach(m_pads[0]);
    Xpad();
    Pump();
    EXPECT_EQ(TakePadEvents(), (Events{Lost(0), Discovered(0)}));
    EXPECT_EQ(Real("gamepad_get_device_count", {}), 12);
    EXPECT_EQ(Real("gamepad_is_supported", {}), 1);
}

TEST_F(GamepadJoysticks, XboxPadsByProductOrBySdlsTableAreXInputStyle) {
    Start();
    Attach(0x28DE, 0x11FF, 6, 11);  // one of the three named products
    Attach(0x045E, 0x02EA, 6, 11);  // an Xbox One pad, by SDL's table
    Attach(0x045E, 0x0040, 6, 11);  // the same maker's other devices are raw
    Step();
    EXPECT_EQ(TakePadEvents(), (Events{Discovered(0), Discovered(1), Discovered(4)}));
    EXPECT_EQ(Text("gamepad_get_description", 1), "XInput STANDARD GAMEPAD");
}

TEST_F(GamepadJoysticks, AnXInputStylePadReadsTheFixedLayoutAndRumbles) {
    Start();
    Rumble rumble;
    Pad& pad = Xpad(&rumble);
    Pump();
    SDL_JoystickSetVirtualAxis(pad.joystick, kLT, SDL_JOYSTICK_AXIS_MAX);
    SDL_JoystickSetVirtualAxis(pad.joystick, kRT, SDL_JOYSTICK_AXIS_MIN);
    SDL_JoystickSetVirtualAxis(pad.joystick, kLY, SDL_JOYSTICK_AXIS_MIN);  // fully up
    SDL_JoystickSetVirtualAxis(pad.joystick, kLX, 16384);
    SDL_JoystickSetVirtualButton(pad.joystick, kBack, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(pad.joystick, kGuide, SDL_PRESSED);  // no place in the word
    SDL_JoystickSetVirtualHat(pad.joystick, 0, SDL_HAT_RIGHT);
    Step();
    struct Case {
        const char* name;
        int32_t code;
        double expected;
    };
    const Case cases[] = {
        {"gamepad_button_value", gp_shoulderlb, 0.99609375},
        {"gamepad_button_check", gp_shoulderlb, 1},
        {"gamepad_button_value", gp_shoulderlb + 1, 0},
        {"gamepad_axis_value", gp_axislv, -1},
        {"gamepad_axis_value", 1, 1},
        {"gamepad_button_check", 5, 1},  // raw code 5: back
        {"gamepad_button_check", gp_select, 1},
        {"gamepad_button_check", 3, 1},  // the d-pad's right
        {"gamepad_button_check", gp_face1, 0},
        {"gamepad_axis_value", gp_axis_acceleration_x, 0.5},  // element 0
        {"gamepad_axis_value", gp_axislh, 0.5},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(Query(c.name, 0, c.code), c.expected) << c.name << " " << c.code;
    for (int b = 0; b < 16; ++b) {
        if (b == 3 || b == 5 || b == 10) continue;
        EXPECT_EQ(Query("gamepad_button_value", 0, b), 0) << b;
    }

    Real("gamepad_set_vibration", {ArgReal(0), ArgReal(0.5), ArgReal(1)});
    Step();
    EXPECT_EQ(rumble.low, 32767);
    EXPECT_EQ(rumble.high, 65535);

    // Without the focus nothing is read or sent: no value changes and no event.
    Focus(false);
    const int calls = rumble.calls;
    SDL_JoystickSetVirtualAxis(pad.joystick, kLT, SDL_JOYSTICK_AXIS_MIN);
    SDL_JoystickSetVirtualButton(pad.joystick, kA, SDL_PRESSED);
    Real("gamepad_set_vibration", {ArgReal(0), ArgReal(0), ArgReal(0)});
    Step();
    Step();
    EXPECT_FLOAT_EQ(Query("gamepad_button_value", 0, gp_shoulderlb), 0.99609375);
    EXPECT_EQ(Query("gamepad_button_check", 0, gp_face1), 0);
    EXPECT_EQ(rumble.calls, calls);
    EXPECT_EQ(TakePadEvents(), Events{Discovered(0)});
    Focus(true);
    Step();
    EXPECT_EQ(Query("gamepad_button_check", 0, gp_face1), 1);
    EXPECT_EQ(rumble.low, 0);

    // A script's mapping on this slot is kept and returned but changes no value.
    CallBuiltin("gamepad_test_mapping", {ArgReal(0), ArgText("own,Own,a:b3,")});
    Step();
    EXPECT_EQ(Text("gamepad_get_mapping", 0), "own,Own,platform:linux,a:b3,");
    EXPECT_EQ(Query("gamepad_button_check", 0, gp_face1), 1);
    EXPECT_EQ(Query("gamepad_button_check", 0, 3), 1);
}

TEST_F(GamepadJoysticks, ARawPadReadsThroughItsMappingUntilTheMappingGoes) {
    OpenWindow();
    Pad& pad = DualShock();
    // The row names the pad by its GUID text: SDL's, with the name checksum zeroed.
    char text[33];
    Gamepad_GuidText(pad.guid.data, text);
    scratch.Write("save", "# mine\n" + std::string(text) +
                              ",Mapped Pad,a:b1,b:b2,x:b0,y:b3,guide:b12,back:b13,leftx:a0,lefty:a1,dpup:h0.1,platform:Linux,\n");
    MakeTable();
    Pump();
    SDL_JoystickSetVirtualButton(pad.joystick, 1, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(pad.joystick, 12, SDL_PRESSED);
    SDL_JoystickSetVirtualAxis(pad.joystick, 1, SDL_JOYSTICK_AXIS_MIN);
    SDL_JoystickSetVirtualAxis(pad.joystick, 3, SDL_JOYSTICK_AXIS_MAX);
    SDL_JoystickSetVirtualHat(pad.joystick, 0, SDL_HAT_UP | SDL_HAT_RIGHT);
    Step();
    EXPECT_EQ(Text("gamepad_get_description", 4), "Mapped Pad");
    EXPECT_EQ(Text("gamepad_get_guid", 4), text);
    EXPECT_EQ(Query("gamepad_button_check", 4, gp_face1), 1);   // "a": raw 1
    EXPECT_EQ(Query("gamepad_button_check", 4, gp_select), 1);  // "guide": raw 12
    EXPECT_EQ(Query("gamepad_button_check", 4, gp_face1 + 12), 1);  // "dpup": the hat
    EXPECT_FLOAT_EQ(Query("gamepad_axis_value", 4, gp_axislv), -1);   // not inverted
    EXPECT_EQ(Real("gamepad_button_count", {ArgReal(4)}), 17 + 8);  // the raw buttons no row names follow
    EXPECT_EQ(Real("gamepad_axis_count", {ArgReal(4)}), 4 + 4);
    EXPECT_FLOAT_EQ(Query("gamepad_axis_value", 4, 5), 1);  // raw axis 3, the second unused one

    CallBuiltin("gamepad_remove_mapping", {ArgReal(4)});
    EXPECT_EQ(Query("gamepad_button_check", 4, gp_face1), 1);  // until the next poll
    Step();
    // Raw: buttons, axes / 32767 within -1..1, the hat's masks.
    EXPECT_EQ(Query("gamepad_button_check", 4, gp_face1), 0);
    EXPECT_EQ(Query("gamepad_button_check", 4, gp_face1 + 1), 1);
    EXPECT_EQ(Query("gamepad_button_check", 4, 12), 1);
    EXPECT_EQ(Real("gamepad_button_count", {ArgReal(4)}), 14);
    EXPECT_EQ(Real("gamepad_axis_count", {ArgReal(4)}), 6);
    EXPECT_FLOAT_EQ(Query("gamepad_axis_value", 4, gp_axislv), -1);
    EXPECT_FLOAT_EQ(Query("gamepad_axis_value", 4, 3), 1);
    EXPECT_EQ(Query("gamepad_hat_value", 4, 0), 3);
    EXPECT_EQ(Real("gamepad_hat_count", {ArgReal(4)}), 1);
}

TEST_F(GamepadJoysticks, TheOptionBitAndTheSwitchDecideWhichBackEndsRun) {
    s_optionWord = ~uint64_t(4);  // a game without XInput-style pads
    Start(false);                 // and "-nodirectinput"
    Xpad();
    DualShock();
    Step();
    Step();
    EXPECT_EQ(TakePadEvents(), Events{});
    EXPECT_EQ(Real("gamepad_get_device_count", {}), 4);
    EXPECT_EQ(Real("gamepad_is_connected", {ArgReal(0)}), 0);
}

TEST_F(GamepadJoysticks, AnXInputStylePadNeverTakesARawSlot) {
    s_optionWord = ~uint64_t(4);
    Start();
    Xpad();
    Generic(1);
    Step();
    EXPECT_EQ(TakePadEvents(), Events{Discovered(4)});
}

TEST_F(GamepadJoysticks, ADeviceThatCannotBeReadIsLostAtEveryStepUntilItsDepartureIsHandled) {
    Start();
    Pad& pad = Generic(1);
    Step();
    EXPECT_EQ(TakePadEvents(), Events{Discovered(4)});
    // The joystick closes before its departure reaches the detection pass.
    Joystick_OnRemoved(pad.instance);
    Step();
    Step();
    EXPECT_EQ(TakePadEvents(), Events{Lost(4)});
    EXPECT_EQ(release.CountOf("Lost device -> Virtual Pad - 8007001e\n"), 2u);
}

}  // namespace

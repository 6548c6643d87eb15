// The global builtins of the current room: the room index and the request to change it, the
// room order's ends, size, caption, speed and persistence, the active instances, the eight
// legacy background slots and the eight legacy view slots. Slot and room fields are described
// once in a table (field, storage, conversion, value without a room, view bounds invalidated)
// and served by one getter and one setter template; the room host hands out field addresses.
// Without a room every read has its stated value and every write changes nothing.
#include "platform/Console.h"
#include "runtime/Instance.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Errors.h"
#include "vm/Variable_Accessors.h"
#include "vm/Variable_Hosts.h"

namespace {

#define ROOM g_VariableRoomHost
#define GAME g_VariableGameHost

// How the field is stored in memory. It must match the field's real type, because the address
// arrives as an untyped pointer and the cast cannot be checked.
enum Store { ST_I32, ST_U32, ST_F32, ST_BOOL };
enum Conv { CV_ROUND, CV_FLOAT, CV_FLAG };

// Relies on the order of the field enumeration: everything from ROOMF_BG_VISIBLE on is treated as
// having slots. A new field without slots must be placed before it.
constexpr bool IsSlotField(int32_t field) { return field >= ROOMF_BG_VISIBLE; }

// A field of the room or of the slot the index selects.
template <int32_t Field, Store S, Conv C, int NoRoom, bool Invalidates>
struct RoomField {
    static void* Address(int32_t arrayIndex) {
        // For a field without slots the script's array index is ignored and slot 0 is passed. For
        // the others SlotOf maps the index onto the eight slots.
        return ROOM.field(Field, IsSlotField(Field) ? SlotOf(arrayIndex, kSlots) : 0);
    }
    static bool Read(CInstance*, int32_t arrayIndex, RValue* result) {
        void* p = Address(arrayIndex);
        // Kept as the answer when the host gives no address. It is -1 unless the row chooses
        // otherwise, so even a flag such as room_persistent can read -1.
        double v = double(NoRoom);
        if (p) {
            switch (S) {
                case ST_I32: v = double(*static_cast<int32_t*>(p)); break;
                case ST_U32: v = double(*static_cast<uint32_t*>(p)); break;
                case ST_F32: v = double(*static_cast<float*>(p)); break;
                case ST_BOOL: v = *static_cast<bool*>(p) ? 1.0 : 0.0; break;
            }
        }
        RValue_SetReal(result, v);
        return true;
    }
    static bool Write(CInstance*, int32_t arrayIndex, const RValue* value) {
        // The value is converted before the address is looked up, so the conversion takes place
        // even when there is nothing to write to.
        const double real = RValueToReal(value);
        if (void* p = Address(arrayIndex)) {
            switch (S) {
                case ST_I32: *static_cast<int32_t*>(p) = C == CV_FLOAT ? int32_t(real) : SetterRound(real); break;
                case ST_U32: *static_cast<uint32_t*>(p) = uint32_t(SetterRound(real)); break;
                case ST_F32: *static_cast<float*>(p) = float(real); break;
                case ST_BOOL: *static_cast<bool*>(p) = SetterFlag(real); break;
            }
        }
        // A template constant, set for the view position, size, port and angle rows. It stands
        // outside the address test, so those rows invalidate the bounds on every write, even one
        // that leaves the value unchanged.
        if (Invalidates) ROOM.invalidateViewBounds();
        return true;
    }
    static constexpr int32_t kSlots = 8;
};

// ---- the room and its change ----

bool GetRoom(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, double(GAME.currentRoomIndex()));
    return true;
}

// Command_RoomGoto: the change happens after the current step.
bool SetRoom(CInstance*, int32_t, const RValue* value) {
    const int32_t room = SetterRound(RValueToReal(value));
    int32_t* request = GAME.state.roomChangeRequest;
    // Either value marks a game that is already exiting, and a room change must not replace that
    // request. The script gets a console message rather than an error, and the assignment counts
    // as successful.
    if (*request == -100 || *request == -400) {
        g_DebugConsole->Output("Unable to change room when exiting the game\n");
        return true;
    }
    *GAME.state.transitionKind = 0;
    *request = room;
    // The request is already stored at this point, so if the raise returns, the missing room's
    // number has to be replaced. The -400 put there also makes later assignments to room stop at
    // the test above.
    if (!GAME.roomExists(room)) {
        RaiseRuntimeError("Unexisting room number: %d", room);
        *request = -400;  // reached only while errors are suppressed
    }
    return true;
}
bool GetRoomFirst(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, double(GAME.roomFirst()));
    return true;
}
bool GetRoomLast(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, double(GAME.roomLast()));
    return true;
}
bool GetTransitionKind(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, double(*GAME.state.transitionKind));
    return true;
}
bool SV_TransitionKind(CInstance*, int32_t, const RValue* value) {
    *GAME.state.transitionKind = SetterRound(RValueToReal(value));
    // Whatever the script assigns, the kind ends at 0 and reads back as 0. The assignment itself
    // still succeeds.
    g_DebugConsole->Output(
        "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
    *GAME.state.transitionKind = 0;
    return true;
}
bool GetZero(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, 0.0);
    return true;
}
// Accepts and drops the value. Using this instead of a null setter keeps transition_steps
// assignable, since a null setter would make it read-only; GetZero supplies the matching constant
// read.
bool Ignore(CInstance*, int32_t, const RValue*) { return true; }

bool GetCaption(CInstance*, int32_t, RValue* result) {
    // Both a missing room and a room without a caption read as an empty string, so the script
    // always receives a string.
    const char* caption = ROOM.hasRoom() ? ROOM.caption() : nullptr;
    RValue_SetString(result, caption ? caption : "");
    return true;
}
bool SetCaption(CInstance*, int32_t, const RValue* value) {
    if (!ROOM.hasRoom()) return true;
    // All three tests are needed before the text is used: the kind, the string reference and its
    // character pointer. A number or other non-string value passes null to the host instead of
    // being turned into text.
    const bool isString = RValue_Kind(value) == VALUE_STRING && value->pRefString && value->pRefString->Text();
    ROOM.setCaption(isString ? value->pRefString->Text() : nullptr);
    return true;
}

bool GetRoomSpeed(CInstance*, int32_t, RValue* result) {
    // Newer-format games keep the speed in the game clock, so there the answer does not depend on
    // a room. Older ones read the room's own field, or -1 without a room.
    if (GAME.newerFormat()) {
        RValue_SetReal(result, GAME.clockFPS());
        return true;
    }
    const auto* speed = static_cast<const int32_t*>(ROOM.field(ROOMF_SPEED, 0));
    RValue_SetReal(result, speed ? double(*speed) : -1.0);
    return true;
}
bool SetRoomSpeed(CInstance*, int32_t, const RValue* value) {
    const double real = RValueToReal(value);
    // The test is made on the rounded value, so 0.4 counts as 0 and raises just as a negative
    // speed does. It comes before the format is looked at, so both kinds of game refuse the same
    // values.
    if (SetterRound(real) <= 0) {
        RaiseRuntimeError("Trying to set the room speed to a value <= 0.");
        return false;
    }
    if (GAME.newerFormat()) {
        // The clock receives the unrounded number, so a fractional rate is kept, while the room
        // field below holds a whole number.
        GAME.clockSetRate(real);
        return true;
    }
    if (auto* speed = static_cast<int32_t*>(ROOM.field(ROOMF_SPEED, 0))) *speed = SetterTruncate(real);
    return true;
}

bool GetInstanceCount(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, ROOM.hasRoom() ? double(ROOM.activeCount()) : -1.0);
    return true;
}
// Every instance of the active list counts, one being destroyed included.
bool GetInstanceId(CInstance*, int32_t arrayIndex, RValue* result) {
    // The answer for every miss: no room, a negative index, or an index past the end of the list.
    double id = -4.0;
    if (ROOM.hasRoom() && arrayIndex >= 0) {
        int32_t i = 0;
        // The active list has no random access, so each read walks from the head. With three
        // active instances, indices 0 to 2 give ids and index 3 gives -4. A script that reads all
        // n ids this way takes on the order of n squared steps.
        for (CInstance* inst = ROOM.activeHead(); inst; inst = inst->m_pNextActive, ++i) {
            if (i == arrayIndex) {
                id = double(inst->m_id);
                break;
            }
        }
    }
    RValue_SetReal(result, id);
    return true;
}

// Size of the background resource a slot names; 0 without a room or a resource.
template <bool Height>
bool GetBackgroundSize(CInstance*, int32_t arrayIndex, RValue* result) {
    // The slot stores only the number of a background resource; its size is asked of the host on
    // each read, so a changed background_index shows at once.
    const auto* index = static_cast<const int32_t*>(ROOM.field(ROOMF_BG_INDEX, SlotOf(arrayIndex, 8)));
    int32_t w = 0, h = 0;
    // Both sizes are cleared on failure, so nothing a failed call may have left in them reaches
    // the script.
    if (!index || !ROOM.backgroundSize(*index, &w, &h)) w = h = 0;
    RValue_SetReal(result, double(Height ? h : w));
    return true;
}

bool GetViewCurrent(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, double(ROOM.currentView()));
    return true;
}

#undef ROOM
#undef GAME

// These aliases pair a storage type with its conversion and set the usual -1 for a missing room,
// so a row names only the field and its exceptions.
template <int32_t F, int NoRoom = -1>
using Flag = RoomField<F, ST_BOOL, CV_FLAG, NoRoom, false>;
template <int32_t F, bool Inval = false, int NoRoom = -1>
using Int = RoomField<F, ST_I32, CV_ROUND, NoRoom, Inval>;
template <int32_t F, bool Inval = false>
using Float = RoomField<F, ST_F32, CV_FLOAT, -1, Inval>;
using Colour = RoomField<ROOMF_COLOUR, ST_U32, CV_ROUND, -1, false>;

// Variadic because the preprocessor splits Float<ROOMF_VIEW_X, true> at its comma; __VA_ARGS__
// puts the pieces back together. Taking both functions from one type keeps a row's getter and
// setter on the same field.
#define FIELD_ROW(name, ...) {name, __VA_ARGS__::Read, __VA_ARGS__::Write}

// The two spellings of colour share one field, so writing either changes both. A field that
// affects where or how large a view is needs the invalidating form, or the bounds would not be
// invalidated after a write. view_camera alone answers 0 without a room.
const BuiltinAccessorRow kRows[] = {
    {"room", GetRoom, SetRoom},
    {"room_first", GetRoomFirst, nullptr},
    {"room_last", GetRoomLast, nullptr},
    {"transition_kind", GetTransitionKind, SV_TransitionKind},
    {"transition_steps", GetZero, Ignore},
    FIELD_ROW("room_width", Int<ROOMF_WIDTH>),
    FIELD_ROW("room_height", Int<ROOMF_HEIGHT>),
    {"room_caption", GetCaption, SetCaption},
    {"room_speed", GetRoomSpeed, SetRoomSpeed},
    FIELD_ROW("room_persistent", Flag<ROOMF_PERSISTENT>),
    {"instance_count", GetInstanceCount, nullptr},
    {"instance_id", GetInstanceId, nullptr},
    FIELD_ROW("background_color", Colour),
    FIELD_ROW("background_colour", Colour),
    FIELD_ROW("background_showcolor", Flag<ROOMF_SHOW_COLOUR>),
    FIELD_ROW("background_showcolour", Flag<ROOMF_SHOW_COLOUR>),
    FIELD_ROW("background_visible", Flag<ROOMF_BG_VISIBLE>),
    FIELD_ROW("background_foreground", Flag<ROOMF_BG_FOREGROUND>),
    FIELD_ROW("background_index", Int<ROOMF_BG_INDEX>),
    FIELD_ROW("background_x", Float<ROOMF_BG_X>),
    FIELD_ROW("background_y", Float<ROOMF_BG_Y>),
    {"background_width", GetBackgroundSize<false>, nullptr},
    {"background_height", GetBackgroundSize<true>, nullptr},
    FIELD_ROW("background_htiled", Flag<ROOMF_BG_HTILED>),
    FIELD_ROW("background_vtiled", Flag<ROOMF_BG_VTILED>),
    FIELD_ROW("background_xscale", Float<ROOMF_BG_XSCALE>),
    FIELD_ROW("background_yscale", Float<ROOMF_BG_YSCALE>),
    FIELD_ROW("background_hspeed", Float<ROOMF_BG_HSPEED>),
    FIELD_ROW("background_vspeed", Float<ROOMF_BG_VSPEED>),
    FIELD_ROW("background_blend", Int<ROOMF_BG_BLEND>),
    FIELD_ROW("background_alpha", Float<ROOMF_BG_ALPHA>),
    FIELD_ROW("view_enabled", Flag<ROOMF_VIEWS_ENABLED>),
    {"view_current", GetViewCurrent, nullptr},
    FIELD_ROW("view_visible", Flag<ROOMF_VIEW_VISIBLE>),
    FIELD_ROW("view_xview", Float<ROOMF_VIEW_X, true>),
    FIELD_ROW("view_yview", Float<ROOMF_VIEW_Y, true>),
    FIELD_ROW("view_wview", Float<ROOMF_VIEW_W, true>),
    FIELD_ROW("view_hview", Float<ROOMF_VIEW_H, true>),
    FIELD_ROW("view_xport", Int<ROOMF_VIEW_PORT_X, true>),
    FIELD_ROW("view_yport", Int<ROOMF_VIEW_PORT_Y, true>),
    FIELD_ROW("view_wport", Int<ROOMF_VIEW_PORT_W, true>),
    FIELD_ROW("view_hport", Int<ROOMF_VIEW_PORT_H, true>),
    FIELD_ROW("view_angle", Float<ROOMF_VIEW_ANGLE, true>),
    FIELD_ROW("view_hborder", Int<ROOMF_VIEW_HBORDER>),
    FIELD_ROW("view_vborder", Int<ROOMF_VIEW_VBORDER>),
    FIELD_ROW("view_hspeed", Int<ROOMF_VIEW_HSPEED>),
    FIELD_ROW("view_vspeed", Int<ROOMF_VIEW_VSPEED>),
    FIELD_ROW("view_object", Int<ROOMF_VIEW_OBJECT>),
    FIELD_ROW("view_surface_id", Int<ROOMF_VIEW_SURFACE>),
    FIELD_ROW("view_camera", Int<ROOMF_VIEW_CAMERA, false, 0>),
};

#undef FIELD_ROW

}  // namespace

// The count is computed from the array, so adding a row needs no other change here.
const BuiltinAccessorTable kRoomAccessors = {kRows, sizeof(kRows) / sizeof(kRows[0])};

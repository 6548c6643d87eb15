// The global builtins of the current room: the room index and the request to change it, the
// room order's ends, size, caption, speed and persistence, the active instances, the eight
// legacy background slots and the eight legacy view slots. Slot and room fields are described
// once in a table (the field, its value without a room, view bounds invalidated) and served by
// one getter and one setter template over the current room's own storage; the field's type
// decides the conversion. Without a room every read has its stated value and every write changes
// nothing.
#include <cstring>
#include <type_traits>

#include "builtins/Builtins.h"
#include "game/RunState.h"
#include "gfx/GR_Frame.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "room/Room_Class.h"
#include "room/Room_Registry.h"
#include "runtime/Instance.h"
#include "sprites/Background.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Errors.h"
#include "vm/Variable_Accessors.h"
#include "world/FrameTimer.h"
#include "world/GameHeader.h"

namespace {

// ---- where a field lives: the room, or the background or view slot the index selects ----

template <typename T, T CRoom::*Member>
T* OfRoom(int32_t) {
    CRoom* room = g_CurrentRoom;
    return room ? &(room->*Member) : nullptr;
}
template <typename T, T RoomBackground::*Member>
T* OfBackground(int32_t arrayIndex) {
    CRoom* room = g_CurrentRoom;
    if (!room || !room->backgrounds) return nullptr;
    return &(room->backgrounds[SlotOf(arrayIndex, kRoomSlots)].*Member);
}
template <typename T, T RoomView::*Member>
T* OfView(int32_t arrayIndex) {
    CRoom* room = g_CurrentRoom;
    if (!room || !room->views) return nullptr;
    return &(room->views[SlotOf(arrayIndex, kRoomSlots)].*Member);
}

// A field read as a real and written in its own type: integers rounded (halves to even), floats
// as they come, flags by the common flag rule.
template <auto Address, int NoRoom = -1, bool Invalidates = false>
struct RoomField {
    using T = std::remove_pointer_t<decltype(Address(0))>;
    static bool Read(CInstance*, int32_t arrayIndex, RValue* result) {
        const T* p = Address(arrayIndex);
        double v = double(NoRoom);
        if (p) {
            if constexpr (std::is_same_v<T, bool>) v = *p ? 1.0 : 0.0;
            else v = double(*p);
        }
        RValue_SetReal(result, v);
        return true;
    }
    static bool Write(CInstance*, int32_t arrayIndex, const RValue* value) {
        const double real = RValueToReal(value);
        if (T* p = Address(arrayIndex)) {
            if constexpr (std::is_same_v<T, bool>) *p = SetterFlag(real);
            else if constexpr (std::is_same_v<T, float>) *p = float(real);
            else if constexpr (std::is_same_v<T, uint32_t>) *p = uint32_t(SetterRound(real));
            else *p = SetterRound(real);
        }
        if (Invalidates) GR_InvalidateViewBounds();
        return true;
    }
};

// ---- the room and its change ----

bool GetRoom(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, double(g_CurrentRoomIndex));
    return true;
}

// Command_RoomGoto: the change happens after the current step.
bool SetRoom(CInstance*, int32_t, const RValue* value) {
    const int32_t room = SetterRound(RValueToReal(value));
    if (g_RoomChangeRequest == kRoomChangeEndGame || g_RoomChangeRequest == kRoomChangeQuit) {
        g_DebugConsole->Output("Unable to change room when exiting the game\n");
        return true;
    }
    g_RunGlobals.transitionKind = 0;
    g_RoomChangeRequest = room;
    if (!Room_Exists(room)) {
        RaiseRuntimeError("Unexisting room number: %d", room);
        g_RoomChangeRequest = kRoomChangeQuit;  // reached only while errors are suppressed
    }
    return true;
}
bool GetRoomFirst(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, double(Room_First()));
    return true;
}
bool GetRoomLast(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, double(Room_Last()));
    return true;
}
bool GetTransitionKind(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, double(g_RunGlobals.transitionKind));
    return true;
}
bool SV_TransitionKind(CInstance*, int32_t, const RValue* value) {
    g_RunGlobals.transitionKind = SetterRound(RValueToReal(value));
    g_DebugConsole->Output(
        "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
    g_RunGlobals.transitionKind = 0;
    return true;
}
bool GetZero(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, 0.0);
    return true;
}
bool Ignore(CInstance*, int32_t, const RValue*) { return true; }

bool GetCaption(CInstance*, int32_t, RValue* result) {
    const char* caption = g_CurrentRoom ? g_CurrentRoom->caption : nullptr;
    RValue_SetString(result, caption ? caption : "");
    return true;
}
// The room keeps its own copy; a non-string removes the caption. Without a room nothing changes.
bool SetCaption(CInstance*, int32_t, const RValue* value) {
    CRoom* room = g_CurrentRoom;
    if (!room) return true;
    const bool isString = RValue_Kind(value) == VALUE_STRING && value->pRefString && value->pRefString->Text();
    char* copy = nullptr;
    if (isString) {
        const char* text = value->pRefString->Text();
        const size_t length = std::strlen(text);
        copy = static_cast<char*>(MemAlloc(length + 1, MEM_SITE, false));
        if (!copy) return true;  // the old caption stays rather than vanishing
        std::memcpy(copy, text, length + 1);
    }
    MemFree(room->caption);
    room->caption = copy;
    return true;
}

bool GetRoomSpeed(CInstance*, int32_t, RValue* result) {
    if (g_GameHeader.newerFormat) {
        RValue_SetReal(result, FrameTimer_GetFPS());
        return true;
    }
    RValue_SetReal(result, g_CurrentRoom ? double(g_CurrentRoom->speed) : -1.0);
    return true;
}
bool SetRoomSpeed(CInstance*, int32_t, const RValue* value) {
    const double real = RValueToReal(value);
    if (SetterRound(real) <= 0) {
        RaiseRuntimeError("Trying to set the room speed to a value <= 0.");
        return false;
    }
    if (g_GameHeader.newerFormat) {
        FrameTimer_SetRate(real);
        return true;
    }
    if (g_CurrentRoom) g_CurrentRoom->speed = SetterTruncate(real);
    return true;
}

bool GetInstanceCount(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, g_CurrentRoom ? double(g_CurrentRoom->active.count) : -1.0);
    return true;
}
// Every instance of the active list counts, one being destroyed included.
bool GetInstanceId(CInstance*, int32_t arrayIndex, RValue* result) {
    double id = -4.0;
    if (g_CurrentRoom && arrayIndex >= 0) {
        int32_t i = 0;
        for (CInstance* inst = Room_ActiveHeadLinked(g_CurrentRoom); inst; inst = inst->m_pNextActive, ++i) {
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
    const int32_t* index = OfBackground<int32_t, &RoomBackground::index>(arrayIndex);
    const CBackground* background = index ? Background_Get(*index) : nullptr;
    RValue_SetReal(result, background ? double(Height ? background->GetHeight() : background->GetWidth()) : 0.0);
    return true;
}

bool GetViewCurrent(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, double(g_RunGlobals.currentView));
    return true;
}

template <typename T, T CRoom::*M>
using Room = RoomField<OfRoom<T, M>>;
template <typename T, T RoomBackground::*M>
using Background = RoomField<OfBackground<T, M>>;
template <typename T, T RoomView::*M, bool Invalidates = false, int NoRoom = -1>
using View = RoomField<OfView<T, M>, NoRoom, Invalidates>;

#define FIELD_ROW(name, ...) {name, __VA_ARGS__::Read, __VA_ARGS__::Write}

const BuiltinAccessorRow kRows[] = {
    {"room", GetRoom, SetRoom},
    {"room_first", GetRoomFirst, nullptr},
    {"room_last", GetRoomLast, nullptr},
    {"transition_kind", GetTransitionKind, SV_TransitionKind},
    {"transition_steps", GetZero, Ignore},
    FIELD_ROW("room_width", Room<int32_t, &CRoom::width>),
    FIELD_ROW("room_height", Room<int32_t, &CRoom::height>),
    {"room_caption", GetCaption, SetCaption},
    {"room_speed", GetRoomSpeed, SetRoomSpeed},
    FIELD_ROW("room_persistent", Room<bool, &CRoom::persistent>),
    {"instance_count", GetInstanceCount, nullptr},
    {"instance_id", GetInstanceId, nullptr},
    FIELD_ROW("background_color", Room<uint32_t, &CRoom::colour>),
    FIELD_ROW("background_colour", Room<uint32_t, &CRoom::colour>),
    FIELD_ROW("background_showcolor", Room<bool, &CRoom::showColour>),
    FIELD_ROW("background_showcolour", Room<bool, &CRoom::showColour>),
    FIELD_ROW("background_visible", Background<bool, &RoomBackground::visible>),
    FIELD_ROW("background_foreground", Background<bool, &RoomBackground::foreground>),
    FIELD_ROW("background_index", Background<int32_t, &RoomBackground::index>),
    FIELD_ROW("background_x", Background<float, &RoomBackground::x>),
    FIELD_ROW("background_y", Background<float, &RoomBackground::y>),
    {"background_width", GetBackgroundSize<false>, nullptr},
    {"background_height", GetBackgroundSize<true>, nullptr},
    FIELD_ROW("background_htiled", Background<bool, &RoomBackground::htiled>),
    FIELD_ROW("background_vtiled", Background<bool, &RoomBackground::vtiled>),
    FIELD_ROW("background_xscale", Background<float, &RoomBackground::xscale>),
    FIELD_ROW("background_yscale", Background<float, &RoomBackground::yscale>),
    FIELD_ROW("background_hspeed", Background<float, &RoomBackground::hspeed>),
    FIELD_ROW("background_vspeed", Background<float, &RoomBackground::vspeed>),
    FIELD_ROW("background_blend", Background<int32_t, &RoomBackground::blend>),
    FIELD_ROW("background_alpha", Background<float, &RoomBackground::alpha>),
    FIELD_ROW("view_enabled", Room<bool, &CRoom::viewsEnabled>),
    {"view_current", GetViewCurrent, nullptr},
    FIELD_ROW("view_visible", View<bool, &RoomView::enabled>),
    FIELD_ROW("view_xview", View<float, &RoomView::viewX, true>),
    FIELD_ROW("view_yview", View<float, &RoomView::viewY, true>),
    FIELD_ROW("view_wview", View<float, &RoomView::viewW, true>),
    FIELD_ROW("view_hview", View<float, &RoomView::viewH, true>),
    FIELD_ROW("view_xport", View<int32_t, &RoomView::portX, true>),
    FIELD_ROW("view_yport", View<int32_t, &RoomView::portY, true>),
    FIELD_ROW("view_wport", View<int32_t, &RoomView::portW, true>),
    FIELD_ROW("view_hport", View<int32_t, &RoomView::portH, true>),
    FIELD_ROW("view_angle", View<float, &RoomView::angle, true>),
    FIELD_ROW("view_hborder", View<int32_t, &RoomView::hborder>),
    FIELD_ROW("view_vborder", View<int32_t, &RoomView::vborder>),
    FIELD_ROW("view_hspeed", View<int32_t, &RoomView::hspeed>),
    FIELD_ROW("view_vspeed", View<int32_t, &RoomView::vspeed>),
    FIELD_ROW("view_object", View<int32_t, &RoomView::follow>),
    FIELD_ROW("view_surface_id", View<int32_t, &RoomView::surfaceId>),
    FIELD_ROW("view_camera", View<int32_t, &RoomView::cameraId, false, 0>),
};

#undef FIELD_ROW

}  // namespace

void Builtins_RegisterRoomVariables() { Variables_RegisterFamily(kRows, sizeof(kRows) / sizeof(kRows[0])); }

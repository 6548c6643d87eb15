// Display names of events and keys. Names are formatted into fixed buffers with snprintf, so an
// object name longer than the buffer is cut rather than overrunning it; the asynchronous form
// covers the asynchronous subtypes 60 to 75 only, so the broadcast subtype 76 and anything above
// read as unknown other events.
#include "world/Event_Names.h"

#include <cstdio>

#include "world/Object_Main.h"

namespace {

char s_eventText[512];
// This buffer is separate from s_eventText because EventName and EventShortName pass the text
// returned by KeyName to snprintf while it writes s_eventText. With one buffer, source and
// destination would overlap, which snprintf does not allow.
char s_keyText[64];

const char* const kUnknown = "<unknown>";

// The position in the array is the mouse subtype, so the nullptr entries must stay: they keep the
// later names on their numbers. "Glob Left Button" is 50 and "Mouse Wheel Down" is 61, the last.
const char* const kMouseNames[62] = {
    "Left Button", "Right Button", "Middle Button", "No Button", "Left Pressed", "Right Pressed",
    "Middle Pressed", "Left Released", "Right Released", "Middle Released", "Mouse Enter", "Mouse Leave",
    nullptr, nullptr, nullptr, nullptr,  // 12 and 13 go to every instance and have no name
    "Joystick 1 Left", "Joystick 1 Right", "Joystick 1 Up", "Joystick 1 Down", nullptr,
    "Joystick 1 Button 1", "Joystick 1 Button 2", "Joystick 1 Button 3", "Joystick 1 Button 4",
    "Joystick 1 Button 5", "Joystick 1 Button 6", "Joystick 1 Button 7", "Joystick 1 Button 8",
    nullptr, nullptr,
    "Joystick 2 Left", "Joystick 2 Right", "Joystick 2 Up", "Joystick 2 Down", nullptr,
    "Joystick 2 Button 1", "Joystick 2 Button 2", "Joystick 2 Button 3", "Joystick 2 Button 4",
    "Joystick 2 Button 5", "Joystick 2 Button 6", "Joystick 2 Button 7", "Joystick 2 Button 8",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "Glob Left Button", "Glob Right Button", "Glob Middle Button", "Glob Left Pressed",
    "Glob Right Pressed", "Glob Middle Pressed", "Glob Left Released", "Glob Right Released",
    "Glob Middle Released", nullptr, "Mouse Wheel Up", "Mouse Wheel Down",
};

// Indexed by the numbers of OtherSubtype. The nullptr runs fill the gaps, so "Close Button" lands
// on 30, "Outside View 0" on 40 and "Boundary View 0" on 50.
const char* const kOtherNames[59] = {
    "Outside Room", "Intersect Boundary", "Game Start", "Game End", "Room Start", "Room End",
    "No More Lives", "Animation End", "End Of Path", "No More Health",
    "User Defined 0", "User Defined 1", "User Defined 2", "User Defined 3", "User Defined 4",
    "User Defined 5", "User Defined 6", "User Defined 7", "User Defined 8", "User Defined 9",
    "User Defined 10", "User Defined 11", "User Defined 12", "User Defined 13", "User Defined 14",
    "User Defined 15", nullptr, nullptr, nullptr, nullptr, "Close Button",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    "Outside View 0", "Outside View 1", "Outside View 2", "Outside View 3", "Outside View 4",
    "Outside View 5", "Outside View 6", "Outside View 7", nullptr, nullptr,
    "Boundary View 0", "Boundary View 1", "Boundary View 2", "Boundary View 3", "Boundary View 4",
    "Boundary View 5", "Boundary View 6", "Boundary View 7", "Animation Update",
};

// Indexed by the subtype minus 60, not by the subtype itself: "Save-Load" stands at 12 and belongs
// to subtype 72.
const char* const kAsyncNames[16] = {
    "Image Loaded", "Sound Loaded", "HTTP", "Dialog", nullptr, nullptr, "IAP", "Cloud",
    "Networking", "Steam", "Social", "Push", "Save-Load", "Audio Recording", "Audio Playback",
    "System Event",
};

// N is deduced from the array, so the bound follows the table when entries are added. The result
// is never null and can go straight into a %s.
template <size_t N>
const char* FromTable(const char* const (&table)[N], int32_t index) {
    // The range is tested before the entry is read. A gap inside the table gives the same text as
    // a number beyond its end.
    if (index < 0 || size_t(index) >= N || !table[index]) return kUnknown;
    return table[index];
}

bool IsAsync(int32_t subtype) { return subtype >= OTHER_ASYNC_FIRST && subtype <= OTHER_ASYNC_LAST; }

// The format may hold up to three %s and no other conversion. Callers with fewer leave b and c at
// their defaults, since snprintf ignores surplus arguments. No argument may point into
// s_eventText, which is being written.
const char* Format(const char* format, const char* a, const char* b = "", const char* c = "") {
    std::snprintf(s_eventText, sizeof s_eventText, format, a, b, c);
    return s_eventText;
}

}  // namespace

const char* MouseEventName(int32_t subtype) { return FromTable(kMouseNames, subtype); }
const char* OtherEventName(int32_t subtype) { return FromTable(kOtherNames, subtype); }
// A subtype below 60 turns negative here, 59 into -1 for example, and FromTable answers it with
// the unknown text.
const char* AsyncEventName(int32_t subtype) { return FromTable(kAsyncNames, subtype - OTHER_ASYNC_FIRST); }

// Keys with a label of their own are picked by the switch, and the rest fall to the ranges below
// it. Codes in neither, such as 108 between the keypad signs, come out as unknown.
const char* KeyName(int32_t key) {
    const char* fixed = nullptr;
    switch (key) {
        case 0: fixed = "<no key>"; break;
        case 1: fixed = "<any key>"; break;
        case 8: fixed = "<Backspace>"; break;
        case 9: fixed = "<Tab>"; break;
        case 13: fixed = "<Enter>"; break;
        case 16: fixed = "<Shift>"; break;
        case 17: fixed = "<Ctrl>"; break;
        case 18: fixed = "<Alt>"; break;
        case 27: fixed = "<Escape>"; break;
        case 32: fixed = "<Space>"; break;
        case 33: fixed = "<Page Up>"; break;
        case 34: fixed = "<Page Down>"; break;
        case 35: fixed = "<End>"; break;
        case 36: fixed = "<Home>"; break;
        case 37: fixed = "<Left>"; break;
        case 38: fixed = "<Up>"; break;
        case 39: fixed = "<Right>"; break;
        case 40: fixed = "<Down>"; break;
        case 45: fixed = "<Insert>"; break;
        case 46: fixed = "<Delete>"; break;
        case 106: fixed = "Keypad *"; break;
        case 107: fixed = "Keypad +"; break;
        case 109: fixed = "Keypad -"; break;
        case 110: fixed = "Keypad ."; break;
        case 111: fixed = "Keypad /"; break;
        default: break;
    }
    // The literal is copied rather than returned, so that each path hands back the same buffer and
    // callers see one lifetime rule.
    if (fixed) {
        std::snprintf(s_keyText, sizeof s_keyText, "%s", fixed);
    } else if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) {
        // In these two ranges the key code equals the ASCII code of the digit or capital letter,
        // so it prints as a character: 65 gives "A-key" and 48 gives "0-key".
        std::snprintf(s_keyText, sizeof s_keyText, "%c-key", char(key));
    } else if (key >= 96 && key <= 105) {
        // 96 becomes "Keypad-0" and 105 becomes "Keypad-9".
        std::snprintf(s_keyText, sizeof s_keyText, "Keypad-%d", key - 96);
    } else if (key >= 112 && key <= 123) {
        // Subtracting 111 makes the count start at one: 112 is "F1" and 123 is "F12".
        std::snprintf(s_keyText, sizeof s_keyText, "F%d", key - 111);
    } else {
        std::snprintf(s_keyText, sizeof s_keyText, "%s", kUnknown);
    }
    return s_keyText;
}

// The meaning of subtype depends on type: an alarm number, an object index, a key code or an index
// into a name table. Types without a case, such as EVENT_CLEANUP and EVENT_GESTURE, take the
// default text.
const char* EventName(int32_t type, int32_t subtype) {
    switch (type) {
        case EVENT_CREATE: return Format("%s", "Create Event");
        case EVENT_DESTROY: return Format("%s", "Destroy Event");
        case EVENT_ALARM:
            std::snprintf(s_eventText, sizeof s_eventText, "Alarm Event for alarm %d", subtype);
            return s_eventText;
        case EVENT_STEP:
            // The phase is printed as its number, so a begin step reads " Step Event1".
            // EventShortName spells the phase out instead.
            std::snprintf(s_eventText, sizeof s_eventText, " Step Event%d", subtype);
            return s_eventText;
        case EVENT_COLLISION: return Format("%s%s", "Collision Event with ", Object_GetName(subtype));
        // KeyName runs first and fills s_keyText, then Format joins the three parts. Key 65 gives
        // "Keyboard Event for A-key Key".
        case EVENT_KEYBOARD: return Format("%s%s%s", "Keyboard Event for ", KeyName(subtype), " Key");
        case EVENT_MOUSE: return Format("%s%s", "Mouse Event for ", MouseEventName(subtype));
        case EVENT_OTHER:
            // This test has to come before the plain lookup, because kOtherNames ends at 58 and
            // would call the asynchronous subtypes unknown. Subtype 72 gives "Async Event:
            // Save-Load".
            if (IsAsync(subtype)) return Format("Async Event: %s", AsyncEventName(subtype));
            return Format("%s%s", "Other Event: ", OtherEventName(subtype));
        case EVENT_DRAW: return Format("%s", "Draw Event");
        case EVENT_KEYPRESS: return Format("%s%s%s", "Key Press Event for ", KeyName(subtype), " Key");
        case EVENT_KEYRELEASE: return Format("%s%s%s", "Key Release Event for ", KeyName(subtype), " Key");
        case EVENT_PRE_CREATE: return Format("%s", "PreCreate Event");
        default: return Format("%s", "<Unknown Event>");
    }
}

const char* EventShortName(int32_t type, int32_t subtype) {
    switch (type) {
        case EVENT_CREATE: return Format("%s", "Create");
        case EVENT_DESTROY: return Format("%s", "Destroy");
        case EVENT_ALARM:
            std::snprintf(s_eventText, sizeof s_eventText, "Alarm %d", subtype);
            return s_eventText;
        case EVENT_STEP:
            // Gives "BeginStep" for 1, "EndStep" for 2 and plain "Step" for other values.
            return Format("%sStep", subtype == STEP_BEGIN ? "Begin" : subtype == STEP_END ? "End" : "");
        case EVENT_COLLISION: return Format("%s", Object_GetName(subtype));
        case EVENT_KEYBOARD: return Format("%s", KeyName(subtype));
        case EVENT_MOUSE: return Format("%s", MouseEventName(subtype));
        case EVENT_OTHER: return Format("%s", IsAsync(subtype) ? AsyncEventName(subtype) : OtherEventName(subtype));
        case EVENT_DRAW: return Format("%s", "Draw");
        // The prefix tells a press from the held key, whose short name is the key alone: key 13
        // reads "press <Enter>" here and "<Enter>" under EVENT_KEYBOARD.
        case EVENT_KEYPRESS: return Format("press %s", KeyName(subtype));
        case EVENT_KEYRELEASE: return Format("release %s", KeyName(subtype));
        case EVENT_PRE_CREATE: return Format("%s", "PreCreate");
        default: return Format("%s", "<Unknown Event>");
    }
}

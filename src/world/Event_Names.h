// Event kinds and their display names. An event of an object is named by (type, subtype); the
// numbering below is shared by the data file, the per-event object lists, the frame stages and the
// scripts' event variables. The long names are what the runtime error report prints for the event
// in which an error happened. EventName and EventShortName write into one shared buffer and KeyName
// into its own: each call overwrites the previous result of its buffer. Main thread only.
#pragma once

#include <cstdint>

enum EventType : int32_t {
    EVENT_CREATE = 0,
    EVENT_DESTROY = 1,
    EVENT_ALARM = 2,
    EVENT_STEP = 3,
    EVENT_COLLISION = 4,
    EVENT_KEYBOARD = 5,
    EVENT_MOUSE = 6,
    EVENT_OTHER = 7,
    EVENT_DRAW = 8,
    EVENT_KEYPRESS = 9,
    EVENT_KEYRELEASE = 10,
    EVENT_TRIGGER = 11,  // no stage delivers it
    EVENT_CLEANUP = 12,
    EVENT_GESTURE = 13,
    EVENT_PRE_CREATE = 14,
    EVENT_TIMELINE_MOMENT = 100000,
};

enum StepSubtype : int32_t { STEP_NORMAL = 0, STEP_BEGIN = 1, STEP_END = 2 };

enum OtherSubtype : int32_t {
    OTHER_OUTSIDE_ROOM = 0,
    OTHER_INTERSECT_BOUNDARY = 1,
    OTHER_GAME_START = 2,
    OTHER_GAME_END = 3,
    OTHER_ROOM_START = 4,
    OTHER_ROOM_END = 5,
    OTHER_NO_MORE_LIVES = 6,
    OTHER_ANIMATION_END = 7,
    OTHER_END_OF_PATH = 8,
    OTHER_NO_MORE_HEALTH = 9,
    OTHER_USER0 = 10,  // to 25: user defined 0 to 15
    OTHER_CLOSE_BUTTON = 30,
    OTHER_OUTSIDE_VIEW0 = 40,   // to 47
    OTHER_BOUNDARY_VIEW0 = 50,  // to 57
    OTHER_ANIMATION_UPDATE = 58,
    OTHER_ASYNC_FIRST = 60,  // 60 to 75 asynchronous
    OTHER_ASYNC_SAVE_LOAD = 72,
    OTHER_ASYNC_LAST = 75,
    OTHER_BROADCAST = 76,
};

enum DrawSubtype : int32_t {
    DRAW_NORMAL = 0,
    DRAW_GUI = 64,
    DRAW_RESIZE = 65,
    DRAW_BEGIN = 72,
    DRAW_END = 73,
    DRAW_GUI_BEGIN = 74,
    DRAW_GUI_END = 75,
    DRAW_PRE = 76,
    DRAW_POST = 77,
};

// The key of an event in an object's event table: type × 2^32 + subtype.
inline uint64_t EventKey(int32_t type, int32_t subtype) {
    return (uint64_t(uint32_t(type)) << 32) | uint32_t(subtype);
}

// Long name, in the shared 512-byte buffer.
const char* EventName(int32_t type, int32_t subtype);
// Short name, in the same shared buffer.
const char* EventShortName(int32_t type, int32_t subtype);
// Key name, in its own 64-byte buffer.
const char* KeyName(int32_t key);
// Names of the subtype tables; "<unknown>" for a number outside them.
const char* MouseEventName(int32_t subtype);
const char* OtherEventName(int32_t subtype);
const char* AsyncEventName(int32_t subtype);

// The collision and position queries: which instances of a target a point, line, rectangle, circle
// or ellipse touches, which the caller would meet at another place, which lie under a point, in a
// single form (the first found, or -4) and a list form (every one, appended to a ds_list, nearest
// the query's reference point first when asked). The searches are the engine's instance queries;
// only active instances are found and an instance without a collision sprite never collides.
// Prefixes: collision_, instance_place, instance_position, position_.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "ds/DS_List.h"
#include "ds/DS_Locked.h"
#include "room/Room_Class.h"
#include "runtime/Instance.h"
#include "runtime/Object.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Variables.h"
#include "world/Instance_Query.h"
#include "world/Run_Command.h"

namespace {

constexpr double kNoone = -4.0;
constexpr int32_t kAll = -3;

// The list form: the engine's query collects into a temporary list; the ids of what it found go
// to the end of the script's ds_list as reals, ordered by squared distance from (rx, ry) when
// asked, and the count of them is the result. An invalid list raises before anything is searched
// and leaves the result undefined.
template <typename Query>
void Collect(RValue& result, int32_t listHandle, bool ordered, float rx, float ry, Query&& query) {
    CDS_List* list = DsList_Get(listHandle);
    if (!list) return;
    CDS_List found;
    query(&found);
    std::vector<CInstance*> hits;
    hits.reserve(size_t(found.Size()));
    for (int32_t i = 0; i < found.Size(); ++i) hits.push_back(static_cast<CInstance*>(found.GetItem(i)->ptr));
    if (ordered) {
        std::vector<std::pair<float, CInstance*>> keyed;
        keyed.reserve(hits.size());
        for (CInstance* inst : hits) {
            const float dx = inst->m_x - rx, dy = inst->m_y - ry;
            keyed.push_back({dx * dx + dy * dy, inst});
        }
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < hits.size(); ++i) hits[i] = keyed[i].second;
    }
    for (CInstance* inst : hits) {
        RValue id{};
        RValue_SetReal(&id, double(inst->m_id));
        list->Add(&id);
    }
    RValue_SetReal(&result, double(hits.size()));
}

void SetId(RValue& result, CInstance* inst) { RValue_SetReal(&result, inst ? double(inst->m_id) : kNoone); }

enum Shape { POINT, RECTANGLE, CIRCLE, ELLIPSE, LINE };

template <Shape S, bool List>
BUILTIN(F_Collision) {
    constexpr int coords = S == POINT ? 2 : S == CIRCLE ? 3 : 4;
    const float a = ParamF32(args, argc, 0), b = ParamF32(args, argc, 1);
    const float c = coords > 2 ? ParamF32(args, argc, 2) : 0.0f, d = coords > 3 ? ParamF32(args, argc, 3) : 0.0f;
    const int32_t target = ParamI32(args, argc, coords);
    const bool precise = ParamFlag(args, argc, coords + 1);
    const bool notSelf = ParamFlag(args, argc, coords + 2);
    auto query = [&](CDS_List* into) {
        switch (S) {
            case POINT: return Command_CollisionPoint(self, a, b, target, precise, notSelf, into);
            case RECTANGLE: return Command_CollisionRectangle(self, a, b, c, d, target, precise, notSelf, into);
            case CIRCLE: return Command_CollisionCircle(self, a - c, b - c, a + c, b + c, target, precise, notSelf, into);
            case ELLIPSE: return Command_CollisionCircle(self, a, b, c, d, target, precise, notSelf, into);
            case LINE: return Command_CollisionLine(self, a, b, c, d, target, precise, notSelf, into);
        }
        return static_cast<CInstance*>(nullptr);
    };
    if constexpr (List) {
        float rx = a, ry = b;  // the point, the circle's centre, the line's start
        if (S == RECTANGLE || S == ELLIPSE) rx = (a + c) / 2.0f, ry = (b + d) / 2.0f;
        Collect(result, ParamI32(args, argc, coords + 3), ParamFlag(args, argc, coords + 4), rx, ry, query);
    } else {
        SetId(result, query(nullptr));
    }
}

template <bool List>
BUILTIN(F_InstancePlace) {
    const float x = ParamF32(args, argc, 0), y = ParamF32(args, argc, 1);
    const int32_t target = ParamI32(args, argc, 2);
    auto query = [&](CDS_List* into) { return Command_InstancePlace(self, x, y, target, into); };
    if constexpr (List) {
        Collect(result, ParamI32(args, argc, 3), ParamFlag(args, argc, 4), x, y, query);
    } else {
        SetId(result, query(nullptr));
    }
}

template <bool List>
BUILTIN(F_InstancePosition) {
    const float x = ParamF32(args, argc, 0), y = ParamF32(args, argc, 1);
    const int32_t target = ParamI32(args, argc, 2);
    auto query = [&](CDS_List* into) { return Command_InstancePosition(x, y, target, into); };
    if constexpr (List) {
        Collect(result, ParamI32(args, argc, 3), ParamFlag(args, argc, 4), x, y, query);
    } else {
        SetId(result, query(nullptr));
    }
}

BUILTIN(F_PositionEmpty) {
    RValue_SetReal(&result, Command_PositionMeeting(ParamF32(args, argc, 0), ParamF32(args, argc, 1), kAll) ? 0.0 : 1.0);
}

BUILTIN(F_PositionMeeting) {
    RValue_SetReal(&result, 0.0);
    result.kind = VALUE_BOOL;
    int32_t target = ParamI32(args, argc, 2);
    if (target == -1 && Instance_Of(self)) target = Instance_Of(self)->m_id;
    if (target == -2 && Instance_Of(other)) target = Instance_Of(other)->m_id;
    // Through the index the whole pixel (truncated toward zero) is tested, in a walk the exact point.
    if (Command_PositionMeetingPixel(ParamI32(args, argc, 0), ParamI32(args, argc, 1), ParamF32(args, argc, 0), ParamF32(args, argc, 1), target))
        result.val = 1.0;
}

BUILTIN(F_PositionChange) {
    if (!g_CurrentRoom) return;
    Command_PositionChange(ParamF32(args, argc, 0), ParamF32(args, argc, 1), ParamI32(args, argc, 2), ParamFlag(args, argc, 3));
}

BUILTIN(F_PositionDestroy) {
    if (!g_CurrentRoom) return;
    Command_PositionDestroy(ParamF32(args, argc, 0), ParamF32(args, argc, 1));
}

}  // namespace

const BuiltinRow kRows[] = {
    {"collision_point", F_Collision<POINT, false>, 5},
    {"collision_point_list", F_Collision<POINT, true>, 7},
    {"collision_rectangle", F_Collision<RECTANGLE, false>, 7},
    {"collision_rectangle_list", F_Collision<RECTANGLE, true>, 9},
    {"collision_circle", F_Collision<CIRCLE, false>, 6},
    {"collision_circle_list", F_Collision<CIRCLE, true>, 8},
    {"collision_ellipse", F_Collision<ELLIPSE, false>, 7},
    {"collision_ellipse_list", F_Collision<ELLIPSE, true>, 9},
    {"collision_line", F_Collision<LINE, false>, 7},
    {"collision_line_list", F_Collision<LINE, true>, 9},
    {"instance_place", F_InstancePlace<false>, 3},
    {"instance_place_list", F_InstancePlace<true>, 5},
    {"instance_position", F_InstancePosition<false>, 3},
    {"instance_position_list", F_InstancePosition<true>, 5},
    {"position_empty", F_PositionEmpty, 2},
    {"position_meeting", F_PositionMeeting, 3},
    {"position_change", F_PositionChange, 4},
    {"position_destroy", F_PositionDestroy, 2},
};

void Builtins_RegisterCollision() { RegisterRows(kRows); }

// A small world for event tests: objects made with Object_Add and given events, a room, instances
// linked into their objects' lists (and optionally the room's active list), and the events' code
// replaced by a runner that records each run (self, type, subtype, event object, depth) and then
// runs the test's action. Errors raised in events reach the test as exceptions.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "world/DeferredLists.h"
#include "world/Event_Dispatch.h"
#include "room/Room_Class.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"
#include "game/Run_Main.h"
#include "platform/MessageBox.h"
#include "runtime/Instance.h"
#include "runtime/PropertyMap.h"
#include "runtime/RuntimeServices.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Errors.h"

struct EventRun {
    CInstance* self;
    int32_t type;
    int32_t subtype;
    int32_t eventObject;
    int32_t depth;
    bool argumentRelative;
};

class EventWorld : public ::testing::Test {
protected:
    void SetUp() override {
        Object_Init();
        Object_FreeEventLists();
        DeferredLists_Free();  // what an earlier test left pending names instances gone since
        RuntimeServices_SetDefaults();
        Code_InstallRuntimeServices();
        MessageBox_SetHeadless(true);
        g_ShowErrors = false;
        ErrorSuppression = false;
        PendingErrorFlag = false;
        g_ErrorSite = VMErrorSite{};
        g_EventNestingDepth = 0;
        g_ArgumentRelative = false;
        g_RoomChangeRequest = kRoomChangeNone;
        g_CurrentRoom = &m_room;
        s_runs.clear();
        s_action = nullptr;
        Event_SetCodeRunner(Runner);
    }
    void TearDown() override {
        Event_SetCodeRunner(nullptr);
        for (auto& inst : m_instances) {
            Object_RemoveInstance(inst.get());
            Room_ForgetInstanceLinks(inst.get());
        }
        m_instances.clear();
        Object_FreeEventLists();
        Object_FreeAll();
        g_CurrentRoom = nullptr;
        g_RoomChangeRequest = kRoomChangeNone;
        ErrorSuppression = false;
        PendingErrorFlag = false;
        s_action = nullptr;
    }

    // A new object with the given (type, subtype) events; returns its index.
    int32_t AddObject(std::initializer_list<std::pair<int32_t, int32_t>> events, int32_t parent = -1) {
        const int32_t index = Object_Add();
        CObject* object = Object_Get(index);
        for (const auto& [type, subtype] : events) object->AddOwnEvent(type, subtype, nullptr);
        if (parent >= 0) {
            object->m_parentIndex = parent;
            object->m_parent = Object_Get(parent);
            Object_InheritEvents(object);
        }
        return index;
    }
    // A new instance of the object, at the end of the object's list (and of the room's active
    // list when `active`).
    CInstance* Make(int32_t objectIndex, float x = 0.0f, float y = 0.0f, bool active = false) {
        m_instances.push_back(std::make_unique<CInstance>(x, y, 100000 + int32_t(m_instances.size()), objectIndex, false));
        CInstance* inst = m_instances.back().get();
        Object_AddInstance(Object_Get(objectIndex), inst);
        if (active) {
            RoomLinks* links = Room_InstanceLinks(inst);
            links->prev = m_room.active.last;
            links->next = nullptr;
            if (m_room.active.last) Room_InstanceLinks(m_room.active.last)->next = inst;
            else m_room.active.first = inst;
            m_room.active.last = inst;
            ++m_room.active.count;
        }
        return inst;
    }

    static void Runner(CEvent*, CInstance* self, CInstance*) {
        s_runs.push_back({self, Event_CurrentType(), Event_CurrentSubtype(), Event_CurrentObject(), g_EventNestingDepth,
                          g_ArgumentRelative});
        if (s_action) s_action(self);
    }

    // The message of a thrown script error ("" when the call throws nothing).
    template <typename F>
    static std::string RaisedMessage(F call) {
        try {
            call();
        } catch (const KQTXLException& e) {
            const RValue& v = e.m_value;
            if (RValue_Kind(&v) != VALUE_OBJECT || !v.pObj || !v.pObj->m_propertyMap) return "<no struct>";
            RValue** cell = v.pObj->m_propertyMap->FindValue(VariableIdOf("message"));
            if (!cell) return "<no message>";
            ValueText text;
            ValueToString(text, *cell);
            return text.CStr();
        }
        return "";
    }

    CRoom m_room;
    std::vector<std::unique_ptr<CInstance>> m_instances;
    static inline std::vector<EventRun> s_runs;
    static inline std::function<void(CInstance*)> s_action;
};

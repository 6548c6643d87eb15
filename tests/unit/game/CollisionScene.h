// A small world for the spatial index and collision tests: objects made at run time with
// collision events between them, a 16x16 box sprite, instances linked into a room's active list
// and into their objects' lists, and an event runner that logs every event it runs (and lets a
// test script an event's effect). Everything is undone in TearDown.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "world/DeferredLists.h"
#include "world/Collision_Events.h"
#include "world/Event_Dispatch.h"
#include "world/InstanceTree.h"
#include "motion/Path_Registry.h"
#include "sequence/Skeleton.h"
#include "sprites/Sprite_Main.h"
#include "skeleton/Skeleton.h"
#include "room/Room_Class.h"
#include "sprites/Sprite_Main.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"
#include "runtime/Instance.h"

struct CollisionScene : ::testing::Test {
    static inline CollisionScene* s_current = nullptr;
    std::vector<CInstance*> made;
    std::vector<std::string> events;  // "self>other" per collision event run
    std::function<void(CInstance* self, CInstance* other)> onEvent;
    CRoom room;
    int32_t box16 = -1;
    int32_t preciseAnimated = -1;

    void SetUp() override {
        s_current = this;
        Object_Init();
        DeferredLists_Free();  // what an earlier test left pending names instances gone since
        Sprite_Free();
        CSprite sprite;
        sprite.width = sprite.height = 16;
        sprite.bboxRight = sprite.bboxBottom = 15;
        sprite.frameCount = 1;
        sprite.SetCollisionKind(SPRITE_COLLISION_BOX);
        box16 = Sprite_AddCopy(sprite);
        sprite.frameCount = 2;
        sprite.SetCollisionKind(SPRITE_COLLISION_PRECISE);
        preciseAnimated = Sprite_AddCopy(sprite);
        InstanceTree_Discard();
        g_CurrentRoom = &room;
        Event_SetCodeRunner([](CEvent* event, CInstance* self, CInstance* other) {
            CollisionScene* s = s_current;
            if (event && self && other) s->events.push_back(s->Name(self) + ">" + s->Name(other));
            if (s->onEvent) s->onEvent(self, other);
        });
    }
    void TearDown() override {
        Event_SetCodeRunner(nullptr);
        for (CInstance* inst : made) {
            InstanceTree_Remove(inst);
            if (inst->m_pObject) Object_RemoveInstance(inst);
            delete inst->m_pSkeleton;
            inst->m_pSkeleton = nullptr;
            Room_ForgetInstanceLinks(inst);
            inst->FreeNow(false);
        }
        InstanceTree_Discard();
        g_CurrentRoom = nullptr;
        Object_FreeAll();
        Sprite_Free();
        s_current = nullptr;
    }

    // Objects 0..count-1; events as (owner, other object) pairs; flag 8 derived as at load.
    void Objects(int32_t count, std::initializer_list<std::pair<int32_t, int32_t>> collisionEvents) {
        for (int32_t i = 0; i < count; ++i) Object_Add();
        for (auto [owner, other] : collisionEvents) Object_Get(owner)->AddOwnEvent(4, other, nullptr);
        CreateColPairs();
    }

    // An instance of the object with the 16x16 sprite, linked at the room list's tail and
    // handed to the index the way the room's creation does.
    CInstance* Make(int32_t object, float x, float y, bool solid = false, int32_t sprite = -2) {
        auto* inst = new CInstance(x, y, 100000 + int32_t(made.size()), object, false);
        inst->m_pObject = Object_Get(object);
        inst->m_spriteIndex = sprite == -2 ? box16 : sprite;
        if (solid) inst->m_instFlags |= INSTFLAG_SOLID;
        inst->m_instFlags |= INSTFLAG_BBOX_DIRTY;
        Object_AddInstance(inst->m_pObject, inst);
        RoomLinks* l = Room_InstanceLinks(inst);
        l->next = nullptr;
        l->prev = room.active.last;
        if (room.active.last) Room_InstanceLinks(room.active.last)->next = inst; else room.active.first = inst;
        room.active.last = inst;
        ++room.active.count;
        made.push_back(inst);
        InstanceTree_Insert(inst);
        return inst;
    }

    std::string Name(const CInstance* inst) const {
        for (size_t i = 0; i < made.size(); ++i)
            if (made[i] == inst) return std::string(1, char('A' + i));
        return "?";
    }

    // The frame step's start: every instance's previous position taken.
    void BeginStep() {
        for (CInstance* inst : made) {
            inst->m_xPrevious = inst->m_x;
            inst->m_yPrevious = inst->m_y;
        }
    }

    // The instances the tree finds under a rectangle, in tree order (flushed first).
    std::string FoundAt(int32_t l, int32_t t, int32_t r, int32_t b) {
        std::string out;
        std::pair<CollisionScene*, std::string*> ctx{this, &out};
        InstanceTree_Query(InstanceRect{l, t, r, b}, [](CInstance* inst, void* c) {
            auto* p = static_cast<std::pair<CollisionScene*, std::string*>*>(c);
            *p->second += p->first->Name(inst);
            return true;
        }, &ctx);
        return out;
    }
    std::string Joined() const {
        std::string out;
        for (const std::string& e : events) out += (out.empty() ? "" : " ") + e;
        return out;
    }
};

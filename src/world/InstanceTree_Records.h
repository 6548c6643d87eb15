// The spatial index's per-instance record: the links of the dirty list and the collision list (or
// the collision pass's retained list) and the collision pass stamp. Until instances carry these
// fields themselves they are kept beside them in an open-addressing table keyed by the instance,
// with records in fixed blocks so that list links stay valid while the table grows. A record
// lives from the instance's first use of the index until InstanceTree_Remove (or a reset, which
// forgets every record). Shared by the index and the collision pass only. Main thread only.
#pragma once

#include <cstdint>

class CInstance;
struct InstanceTreeRecord;

struct InstanceWorkList;
struct InstanceWorkLink {
    InstanceTreeRecord* next = nullptr;
    InstanceTreeRecord* prev = nullptr;
    InstanceWorkList* owner = nullptr;
};

struct InstanceTreeRecord {
    CInstance* instance;
    InstanceWorkLink dirty;
    InstanceWorkLink collision;
    int32_t passStamp;  // the last collision pass that tested the instance first; -1 none
};

// An intrusive doubly linked list through one of the two links of the records.
struct InstanceWorkList {
    InstanceTreeRecord* head = nullptr;
    InstanceTreeRecord* tail = nullptr;
    int32_t count = 0;
    InstanceWorkLink InstanceTreeRecord::*link;

    void PushHead(InstanceTreeRecord* r) {
        InstanceWorkLink& l = r->*link;
        if (l.owner) l.owner->Unlink(r);
        l.owner = this;
        l.prev = nullptr;
        l.next = head;
        if (head) (head->*link).prev = r; else tail = r;
        head = r;
        ++count;
    }
    void Unlink(InstanceTreeRecord* r) {
        InstanceWorkLink& l = r->*link;
        if (l.owner != this) return;
        if (l.prev) (l.prev->*link).next = l.next; else head = l.next;
        if (l.next) (l.next->*link).prev = l.prev; else tail = l.prev;
        l = InstanceWorkLink{};
        --count;
    }
    void Clear() {
        while (head) Unlink(head);
    }
};

extern InstanceWorkList g_InstanceDirtyList;
extern InstanceWorkList g_InstanceCollisionList;
extern InstanceWorkList g_InstanceRetainedList;  // the collision pass's carry-over

// The instance's record, or null when it has none.
InstanceTreeRecord* InstanceTreeRecord_Find(const CInstance* instance);
// The instance's record, made (stamp -1, unlinked) when missing.
InstanceTreeRecord* InstanceTreeRecord_Get(CInstance* instance);
// Unlinks and forgets the instance's record.
void InstanceTreeRecord_Drop(CInstance* instance);
// Forgets every record (the lists must be empty).
void InstanceTreeRecord_DropAll();

// The room instances a sequence instance's instance tracks bring in: made once per key path on the
// sequence instance's first update, and replaced by another object or a given instance through an
// override. Creating runs create events, which may change anything, the sequence instance
// included: the walk goes on only while the sequence instance is in its table. Main thread only.
#include "room/Room_Layers.h"
#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "sequence/SequenceWalk.h"
#include "world/Run_Command.h"

namespace {

// Object indices up to this are objects; ids above it name existing instances.
constexpr int32_t kLastObjectReplacement = 9999;
constexpr int32_t kEveryObject = -3;

// A new instance of the object owned by the sequence instance at (0, 0): at depth 0, or on the
// layer of that id. Its id, or -1 when none was made.
int32_t CreateOwned(CSequenceInstance* owner, int32_t objectIndex, int32_t layerId) {
    CInstance* made = layerId == -1 ? Command_InstanceCreateDepth(objectIndex, 0.0f, 0.0f, 0.0f, nullptr, owner)
                                    : Command_InstanceCreateLayer(objectIndex, 0.0f, 0.0f, layerId, nullptr, owner);
    return made ? made->m_id : -1;
}

// An instance made for a sequence instance that left its table during the create events goes
// with it, as DestroyInstance would have done with it.
void DropForGoneOwner(int32_t id) {
    CInstance* made = Instance_FindById(id);
    if (!made) return;
    made->m_instFlags &= ~uint32_t(INSTFLAG_CREATED_BY_SEQUENCE);
    made->m_pSequenceInstance = nullptr;
    Command_InstanceDestroy(made);
}

}  // namespace

void CSequenceInstance::CreateTrackInstances(CSequenceBaseTrack* first, int32_t overrideObject, int32_t replacement,
                                             int32_t layerId) {
    SequenceWalkScope scope(this);
    auto wants = [](CTrackKeyBase* key) {
        auto* k = dynamic_cast<CInstanceTrackKey*>(key);
        return k && k->objectIndex != -1;
    };
    auto visit = [&](CTrackKeyBase* base) {
        auto* key = static_cast<CInstanceTrackKey*>(base);
        const TrackPath path = TrackPathStack_Copy();
        if (overrideObject == kEveryObject || overrideObject == key->objectIndex) {
            if (CreatedInstanceEntry* e = FindCreated(path)) {
                if (e->owned && e->instanceId >= 0)
                    if (CInstance* made = Instance_FindById(e->instanceId)) Command_InstanceDestroy(made);
                if (!InTable()) return;
                // The destroy events may have changed the map: the entry is looked up again.
                std::erase_if(createdInstances, [&](const auto& entry) { return entry.first == path; });
            }
            CreatedInstanceEntry entry;
            entry.key = key;
            if (replacement <= kLastObjectReplacement) {
                entry.objectIndex = replacement;
                entry.owned = true;
            } else {
                entry.instanceId = replacement;
                entry.owned = false;
            }
            createdInstances.emplace_back(path, entry);
            GCWriteBarrier(this, key);
            return;
        }
        CreatedInstanceEntry* e = FindCreated(path);
        if (!e) {
            const int32_t id = CreateOwned(this, key->objectIndex, layerId);
            if (id < 0) return;
            if (!InTable()) return DropForGoneOwner(id);
            CreatedInstanceEntry entry;
            entry.key = key;
            entry.instanceId = id;
            entry.owned = true;
            createdInstances.emplace_back(path, entry);
            GCWriteBarrier(this, key);
        } else if (e->objectIndex != -1 && e->instanceId == -1) {
            const int32_t id = CreateOwned(this, e->objectIndex, layerId);
            if (id < 0) return;
            if (!InTable()) return DropForGoneOwner(id);
            if (CreatedInstanceEntry* again = FindCreated(path)) again->instanceId = id;
            else DropForGoneOwner(id);
        }
    };
    auto goOn = [this] { return InTable(); };
    seqwalk::TrackList(first, kTrackInstance, wants, visit, goOn);
}

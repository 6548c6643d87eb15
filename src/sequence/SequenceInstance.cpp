// A sequence instance's own work: the track-path stack, pausing and resuming, marking the
// instances it drives, its audio emitters (made by a walk, stopped, released), and the objects a
// sequence's instance tracks name. The walk that creates instances runs create events and so lives
// with the rooms (room/Room_SequenceInstances.cpp).
#include "sequence/SequenceInstance.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "audio/Audio_Emitter.h"
#include "audio/Audio_Voice.h"
#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "sequence/SequenceTables.h"
#include "sequence/SequenceWalk.h"

namespace {

// The stack and the sequence instances that walks hold; both are roots while they hold anything.
std::vector<KQObjectBase*> s_pathStack;
// An instance appears once for each open scope that holds it, so nested walks of one instance add
// it again and take off one entry each.
std::vector<CSequenceInstance*> s_heldInstances;
bool s_rootsAdded = false;

// The path stack may hold null, which is skipped. The held list needs no such test because
// SequenceWalkScope adds an instance only when it isn't null.
void EnumerateWalkRoots(void*) {
    for (KQObjectBase* obj : s_pathStack)
        if (obj) GCAddRoot(obj);
    for (CSequenceInstance* inst : s_heldInstances) GCAddRoot(inst);
}

// Runs at the first push or walk. The flag keeps the enumerator from being added twice, and with
// both lists empty it reports no roots.
void EnsureRoots() {
    if (s_rootsAdded) return;
    s_rootsAdded = true;
    GCAddRootEnumerator(EnumerateWalkRoots, nullptr);
}

// A linear search by path equality. The pointer leads into the vector's own storage, so it goes
// stale once an entry is added or the map is cleared.
template <class Entry>
Entry* FindIn(std::vector<std::pair<TrackPath, Entry>>& map, const TrackPath& path) {
    for (auto& entry : map)
        if (entry.first == path) return &entry.second;
    return nullptr;
}

}  // namespace

// ---- the track-path stack ----

void TrackPathStack_Push(KQObjectBase* object) {
    EnsureRoots();
    if (s_pathStack.size() == s_pathStack.capacity()) s_pathStack.reserve(s_pathStack.empty() ? 1 : s_pathStack.size() * 2);
    s_pathStack.push_back(object);
}

void TrackPathStack_Pop() {
    if (!s_pathStack.empty()) s_pathStack.pop_back();
}

int32_t TrackPathStack_Count() { return int32_t(s_pathStack.size()); }

// Only ever shortens the stack: with 5 entries, a count of 2 keeps the lowest two, while 5, 7 or
// -1 changes nothing.
void TrackPathStack_Truncate(int32_t count) {
    if (count >= 0 && size_t(count) < s_pathStack.size()) s_pathStack.resize(size_t(count));
}

bool TrackPathStack_Contains(const KQObjectBase* object) {
    return std::find(s_pathStack.begin(), s_pathStack.end(), object) != s_pathStack.end();
}

// Keeps the stack's order, lowest entry first, so the copy tells apart the same track reached
// through different parents.
TrackPath TrackPathStack_Copy() {
    TrackPath path;
    path.items.reserve(s_pathStack.size());
    for (KQObjectBase* obj : s_pathStack) path.items.push_back(obj);
    return path;
}

// The count is taken before the walk pushes anything, which is what lets the destructor cut the
// stack back to it.
SequenceWalkScope::SequenceWalkScope(CSequenceInstance* instance)
    : m_count(TrackPathStack_Count()), m_instance(instance) {
    EnsureRoots();
    if (instance) s_heldInstances.push_back(instance);
}

SequenceWalkScope::~SequenceWalkScope() {
    TrackPathStack_Truncate(m_count);
    if (m_instance) {
        // Searches from the back so that the innermost hold goes first: of {A, B, A}, a scope on A
        // removes the third entry. The base of the next reverse iterator is the forward iterator
        // to that same element.
        auto it = std::find(s_heldInstances.rbegin(), s_heldInstances.rend(), m_instance);
        if (it != s_heldInstances.rend()) s_heldInstances.erase(std::next(it).base());
    }
}

// ---- the instance's maps ----

CreatedInstanceEntry* CSequenceInstance::FindCreated(const TrackPath& path) { return FindIn(createdInstances, path); }

AudioEmitterEntry* CSequenceInstance::FindAudio(const TrackPath& path) { return FindIn(audioEmitters, path); }

// Having an id isn't enough: the table must give back this very object for it, and destruction
// must not have begun.
bool CSequenceInstance::InTable() const {
    return !destroying && SequenceManager::GetInstance(instanceId) == this;
}

// Ids below 0 and ids the host no longer finds are skipped. The flag and the back pointer change
// together, so a marked instance points at its sequence instance and an unmarked one at null.
void CSequenceInstance::SetInstancesInSequence(bool inSequence) {
    if (!g_SequenceWorldHost.findInstance) return;
    for (size_t i = 0; i < createdInstances.size(); ++i) {
        const int32_t id = createdInstances[i].second.instanceId;
        if (id < 0) continue;
        CInstance* inst = Instance_Of(g_SequenceWorldHost.findInstance(id));
        if (!inst) continue;
        if (inSequence) {
            inst->m_instFlags |= INSTFLAG_CREATED_BY_SEQUENCE;
            inst->m_pSequenceInstance = this;
            // The game instance now refers to this object, and the collector has to be told of the
            // new reference.
            GCWriteBarrier(inst, this);
        } else {
            inst->m_instFlags &= ~uint32_t(INSTFLAG_CREATED_BY_SEQUENCE);
            inst->m_pSequenceInstance = nullptr;
        }
    }
}

// A repeated call returns at once. Voices that are paused already are left alone, and the created
// instances lose their marks, which Play doesn't put back.
void CSequenceInstance::Pause() {
    if (paused) return;
    paused = true;
    for (auto& entry : audioEmitters) {
        const int32_t voice = entry.second.voiceId;
        if (voice >= 0 && !Audio_IsPaused(voice)) Audio_PauseSound(voice);
    }
    SetInstancesInSequence(false);
}

void CSequenceInstance::Play() {
    if (!paused) return;
    paused = false;
    for (auto& entry : audioEmitters) {
        const int32_t voice = entry.second.voiceId;
        if (voice >= 0 && Audio_IsPaused(voice)) Audio_ResumeSound(voice);
    }
}

// Each voice is stopped before the emitter it plays on is freed. With the map emptied, a later
// CreateAudioEmitters starts afresh.
void CSequenceInstance::ReleaseAudio() {
    for (auto& entry : audioEmitters) {
        if (entry.second.voiceId >= 0) Audio_StopSound(entry.second.voiceId);
        if (entry.second.emitterId >= 0) Audio_FreeEmitter(entry.second.emitterId);
        entry.second.voiceId = entry.second.emitterId = -1;
    }
    audioEmitters.clear();
    audioEmitters.shrink_to_fit();
}

// Unlike ReleaseAudio this keeps the entries and their emitters, so FindAudio still finds the path
// and a new voice can use the same emitter.
void CSequenceInstance::StopAudio() {
    for (auto& entry : audioEmitters) {
        if (entry.second.voiceId >= 0) Audio_StopSound(entry.second.voiceId);
        entry.second.voiceId = -1;
    }
}

// Can be called again at any time: a path that has an entry keeps its emitter, and only new paths
// get one. The scope keeps this instance alive and restores the path stack afterwards.
void CSequenceInstance::CreateAudioEmitters(CSequenceBaseTrack* first) {
    SequenceWalkScope scope(this);
    auto wants = [](CTrackKeyBase* key) {
        auto* audio = dynamic_cast<CAudioTrackKey*>(key);
        return audio && audio->soundIndex != -1;
    };
    auto visit = [this](CTrackKeyBase*) {
        TrackPath path = TrackPathStack_Copy();
        if (FindAudio(path)) return;
        const int32_t emitter = Audio_CreateEmitter();
        // No entry is stored on failure, so the next walk tries this path again.
        if (emitter == -1) return;
        AudioEmitterEntry entry;
        entry.voiceId = -1;
        entry.direction = 1;
        entry.emitterId = emitter;
        audioEmitters.emplace_back(std::move(path), entry);
    };
    auto goOn = [] { return true; };
    seqwalk::TrackList(first, kTrackAudio, wants, visit, goOn);
}

// ---- the objects of a sequence ----

namespace {

// An index of -1 names no object. The order of first appearance is kept.
void AppendOnce(std::vector<int32_t>& out, int32_t object) {
    if (object == -1 || std::find(out.begin(), out.end(), object) != out.end()) return;
    out.push_back(object);
}

// Walks depth first through siblings, children, clip mask parts and nested sequences. `path` holds
// just the sequences open on the current branch, starting with the one asked about.
void CollectObjects(const CSequenceBaseTrack* first, std::vector<int32_t>& out, std::vector<const CSequence*>& path) {
    for (const CSequenceBaseTrack* track = first; track; track = track->nextTrack) {
        IKeyframeStore* store = const_cast<CSequenceBaseTrack*>(track)->GetKeyframeStore();
        if (track->type == kTrackInstance && store) {
            for (int32_t i = 0; i < store->count; ++i)
                if (const KeyframeBase* k = store->keyframes[i])
                    for (const auto& channel : k->channels)
                        if (auto* key = dynamic_cast<const CInstanceTrackKey*>(channel.second))
                            AppendOnce(out, key->objectIndex);
        } else if (track->type == kTrackClipMask) {
            // The mask and subject tracks hang on their own pointers, apart from the child list,
            // and need their own walks.
            const auto* clip = static_cast<const CSequenceClipMaskTrack*>(track);
            CollectObjects(clip->maskTrack, out, path);
            CollectObjects(clip->subjectTrack, out, path);
        } else if (track->type == kTrackSequence && store) {
            for (int32_t i = 0; i < store->count; ++i)
                if (const KeyframeBase* k = store->keyframes[i])
                    for (const auto& channel : k->channels) {
                        auto* key = dynamic_cast<const CSequenceTrackKey*>(channel.second);
                        const CSequence* nested = key ? SequenceManager::GetSequence(key->sequence) : nullptr;
                        // A sequence already on the path would be walked without end.
                        if (!nested || std::find(path.begin(), path.end(), nested) != path.end()) continue;
                        // Popped after the walk, so a sequence used by two sibling tracks is
                        // walked twice and AppendOnce drops the repeats; only A inside B inside A
                        // is cut off.
                        path.push_back(nested);
                        CollectObjects(nested->firstTrack, out, path);
                        path.pop_back();
                    }
        }
        CollectObjects(track->firstChild, out, path);
    }
}

}  // namespace

// The caller owns the returned array and releases it with std::free. Null with a count of 0 means
// that no objects were found or that the allocation failed.
int32_t* CSequence::GetObjects(int32_t* count) const {
    std::vector<int32_t> objects;
    std::vector<const CSequence*> path{this};
    CollectObjects(firstTrack, objects, path);
    *count = int32_t(objects.size());
    if (objects.empty()) return nullptr;
    auto* out = static_cast<int32_t*>(std::malloc(objects.size() * sizeof(int32_t)));
    if (!out) {
        *count = 0;
        return nullptr;
    }
    std::copy(objects.begin(), objects.end(), out);
    return out;
}

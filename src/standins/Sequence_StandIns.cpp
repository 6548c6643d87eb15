#include "standins/Sequence_StandIns.h"

#include "runtime/Object.h"
#include "runtime/RValue.h"
#include "sequence/Sequence.h"
#include "sequence/Skeleton.h"
#include "vm/Code_Convert.h"

namespace {

struct Tables {
    std::vector<CSequence*> sequences;
    std::vector<KQObjectBase*> sequenceObjects;  // parallel to sequences, made on first use
    std::vector<CSequenceInstance*> instances;
    std::vector<SequenceEventCall> events;
};
Tables& T() {
    static Tables t;
    return t;
}

KQObjectBase* NewOwnedObject(int32_t kind) {
    KQObjectBase* obj = NewScriptObject(0, VALUE_UNSET, kind, false);
    GCContainer_Add(obj);
    return obj;
}

}  // namespace

void SequenceStandIn_Add(CSequence* sequence) {
    if (!sequence || sequence->index < 0) return;
    Tables& t = T();
    const size_t i = size_t(sequence->index);
    if (t.sequences.size() <= i) {
        t.sequences.resize(i + 1, nullptr);
        t.sequenceObjects.resize(i + 1, nullptr);
    }
    t.sequences[i] = sequence;
}

void SequenceStandIn_Clear() {
    Tables& t = T();
    for (CSequenceInstance* inst : t.instances)
        if (inst) SequenceManager::DestroyInstance(inst);
    for (KQObjectBase* obj : t.sequenceObjects) GCContainer_Remove(obj);
    t = Tables{};
}

const std::vector<SequenceEventCall>& SequenceStandIn_EventCalls() { return T().events; }

void CSequenceInstance::Pause() { m_paused = true; }
void CSequenceInstance::Play() { m_paused = false; }

CSequence* SequenceManager::GetSequence(int32_t index) {
    const Tables& t = T();
    return index >= 0 && size_t(index) < t.sequences.size() ? t.sequences[size_t(index)] : nullptr;
}

CSequenceInstance* SequenceManager::NewInstance() {
    Tables& t = T();
    auto* inst = new CSequenceInstance;
    inst->m_id = int32_t(t.instances.size());
    t.instances.push_back(inst);
    return inst;
}

CSequenceInstance* SequenceManager::GetInstance(int32_t id) {
    const Tables& t = T();
    return id >= 0 && size_t(id) < t.instances.size() ? t.instances[size_t(id)] : nullptr;
}

void SequenceManager::DestroyInstance(CSequenceInstance* instance) {
    if (!instance) return;
    Tables& t = T();
    if (instance->m_id >= 0 && size_t(instance->m_id) < t.instances.size() && t.instances[size_t(instance->m_id)] == instance)
        t.instances[size_t(instance->m_id)] = nullptr;
    GCContainer_Remove(instance->m_pScriptObject);
    delete instance;
}

void SequenceManager::CallSequenceEvent(CSequenceInstance* instance, int32_t type, int32_t stepKind) {
    if (!instance || !GetSequence(instance->m_sequenceIndex)) return;
    if (type != kSequenceEventCreate && type != kSequenceEventDestroy && type != kSequenceEventCleanUp &&
        type != kSequenceEventStep)
        return;
    T().events.push_back({instance->m_id, type, type == kSequenceEventStep ? stepKind : 0});
}

KQObjectBase* SequenceManager::ScriptObjectOf(CSequence* sequence) {
    if (!sequence || GetSequence(sequence->index) != sequence) return nullptr;
    KQObjectBase*& obj = T().sequenceObjects[size_t(sequence->index)];
    if (!obj) obj = NewOwnedObject(OBJECT_KIND_SEQUENCE);
    return obj;
}

KQObjectBase* SequenceManager::ScriptObjectOf(CSequenceInstance* instance) {
    if (!instance) return nullptr;
    if (!instance->m_pScriptObject) instance->m_pScriptObject = NewOwnedObject(OBJECT_KIND_SEQUENCE_INSTANCE);
    return instance->m_pScriptObject;
}

CSequence* SequenceFromArgument(const RValue* arg) {
    switch (RValue_Kind(arg)) {
        case VALUE_STRING: return SequenceManager::GetSequence(Sequence_Find(ArgAsString(arg, 0)));
        case VALUE_OBJECT: {
            const KQObjectBase* obj = arg->pObj;
            if (!obj || obj->m_objectKind != OBJECT_KIND_SEQUENCE) return nullptr;
            const Tables& t = T();
            for (size_t i = 0; i < t.sequenceObjects.size(); ++i)
                if (t.sequenceObjects[i] == obj) return t.sequences[i];
            return nullptr;
        }
        default: return SequenceManager::GetSequence(ArgAsInt32(arg, 0));
    }
}

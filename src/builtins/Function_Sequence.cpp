// The sequence builtins of playing sequences: making an empty sequence, the objects a sequence's
// instance tracks name, and overriding the objects a sequence instance creates. The sequence
// tables and the instance's creation walk do the work. Newer-format games only. Main thread only.
#include <cstdlib>
#include <vector>

#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "runtime/RValue.h"
#include "sequence/Sequence.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Errors.h"
#include "world/GameHeader.h"

namespace {

BUILTIN(F_SequenceCreate) {
    SetReal(result, -1);
    CSequence* sequence = SequenceManager::CreateSequence();
    if (!sequence) {
        RaiseRuntimeError("sequence_create() - could not create new sequence");
        return;
    }
    RValue_SetObject(&result, sequence);
}

BUILTIN(F_SequenceGetObjects) {
    SetReal(result, -1);
    if (!CountIs(argc, 1, "sequence_get_objects")) return;
    const CSequence* sequence = SequenceFromArgument(Arg(args, argc, 0));
    if (!sequence) return;
    int32_t count = 0;
    int32_t* objects = sequence->GetObjects(&count);
    std::vector<double> values(objects, objects + count);
    std::free(objects);
    CreateRealArray(&result, count, values.data());
}

// The sequence is on the track-path stack while the walk runs, and off it however the walk ends.
BUILTIN(F_SequenceInstanceOverrideObject) {
    SetReal(result, -1);
    if (argc != 3) {
        RaiseRuntimeError("sequence_instance_override_object() - wrong number of arguments");
        return;
    }
    const RValue* first = Arg(args, argc, 0);
    KQObjectBase* obj = RValue_Kind(first) == VALUE_OBJECT ? first->pObj : nullptr;
    if (!obj || obj->m_objectKind != OBJECT_KIND_SEQUENCE_INSTANCE) {
        RaiseRuntimeError("sequence_instance_override_object() - specified sequence instance is not valid");
        return;
    }
    auto* instance = static_cast<CSequenceInstance*>(obj);
    CSequence* sequence = SequenceManager::GetSequence(instance->sequenceIndex);
    if (!sequence) return;
    const int32_t object = I32(args, argc, 1);
    const int32_t replacement = I32(args, argc, 2);
    SequenceWalkScope scope(instance);
    TrackPathStack_Push(sequence);
    instance->CreateTrackInstances(sequence->firstTrack, object, replacement, -1);
}

const BuiltinRow kRows[] = {
    {"sequence_create", F_SequenceCreate, 0},
    {"sequence_get_objects", F_SequenceGetObjects, 1},
    {"sequence_instance_override_object", F_SequenceInstanceOverrideObject, 3},
};

}  // namespace

void Builtins_RegisterSequence() {
    if (g_GameHeader.newerFormat) RegisterRows(kRows);
}

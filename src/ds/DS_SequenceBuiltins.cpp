// The ds_stack, ds_queue and ds_priority builtins. None takes "DsMutex": they run on the main
// thread only. Every handle is validated first (an emptied slot raises too), the copy forms the
// destination before the source; answers handed to scripts are whole copies.
#include "ds/DS_BuiltinSupport.h"
#include "ds/DS_Text.h"
#include "ds/DS_Priority.h"
#include "ds/DS_Queue.h"
#include "ds/DS_Stack.h"
#include "vm/Code_Function.h"

namespace ds_builtins {
namespace {

using Stacks = Family<CDS_Stack, g_DsStacks>;
using Queues = Family<CDS_Queue, g_DsQueues>;
using Priorities = Family<CDS_Priority, g_DsPriorities>;

// ---- stacks ----

void F_StackPush(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // Registered with -1 instead of a fixed argument count, so the handler itself refuses a call
    // that brings no value, before it looks at the handle.
    if (argc < 2) {
        RaiseRuntimeError("%s", kNoSuchStructure);
        return;
    }
    CDS_Stack* s = Stacks::Get(args, argc);
    if (!s) return;
    // Values go in from left to right: pushing 1, 2, 3 in one call leaves 3 on top.
    for (int i = 1; i < argc; ++i) s->Push(&args[i]);
}

// ---- queues ----

void F_QueueEnqueue(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    CDS_Queue* q = Queues::Get(args, argc);
    if (!q) return;
    // Argument order is queue order, so the first value given is the first dequeued. With the
    // handle alone the loop adds nothing and raises no error, unlike the stack's push.
    for (int i = 1; i < argc; ++i) q->Enqueue(&args[i]);
}

// ---- priority queues ----

void F_PriorityAdd(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // Value first, priority second: both are plain RValue pointers, so swapping them would still
    // compile.
    if (CDS_Priority* p = Priorities::Get(args, argc)) p->Add(Arg(args, argc, 1), Arg(args, argc, 2));
}

void F_PriorityChange(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CDS_Priority* p = Priorities::Get(args, argc)) p->ChangePriority(Arg(args, argc, 1), Arg(args, argc, 2));
}

void F_PriorityFindPriority(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    CDS_Priority* p = Priorities::Get(args, argc);
    if (!p) return;
    // When the lookup answers null, the result stays as the caller set it.
    if (RValue* v = p->FindPriority(Arg(args, argc, 1))) RValue_Copy(&result, v);
}

void F_PriorityDeleteValue(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (CDS_Priority* p = Priorities::Get(args, argc)) p->DeleteValue(Arg(args, argc, 1));
}

// Op fills the result itself, so an empty queue answers the real 0. A pointer into the storage
// would not do here: the deletion moves the last entry into the freed place.
template <void (CDS_Priority::*Op)(RValue*)>
void F_PriorityDeleteExtreme(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (CDS_Priority* p = Priorities::Get(args, argc)) (p->*Op)(&result);
}

}  // namespace

void RegisterStackBuiltins() {
    Stacks::RegisterCommon("ds_stack");
    RegisterBuiltin("ds_stack_push", F_StackPush, -1, 0);
    // Pop answers a pointer to the slot just above the new count, which holds the value only until
    // the next push or clear.
    RegisterBuiltin("ds_stack_pop", Stacks::Answer<&CDS_Stack::Pop>, 1, 0);
    RegisterBuiltin("ds_stack_top", Stacks::Answer<&CDS_Stack::Top>, 1, 0);
    RegisterBuiltin("ds_stack_write", Stacks::WriteText<DsStack_WriteToString>, 1, 0);
    RegisterBuiltin("ds_stack_read", Stacks::ReadText<DsStack_ReadFromString>, 2, 0);
}

void RegisterQueueBuiltins() {
    Queues::RegisterCommon("ds_queue");
    RegisterBuiltin("ds_queue_enqueue", F_QueueEnqueue, -1, 0);
    // The answered slot survives the move to the front: with tail 20 and head 16, a dequeue
    // answers slot 16, sets head to 17 and copies the 3 live entries to slots 0 to 2.
    RegisterBuiltin("ds_queue_dequeue", Queues::Answer<&CDS_Queue::Dequeue>, 1, 0);
    RegisterBuiltin("ds_queue_head", Queues::Answer<&CDS_Queue::Head>, 1, 0);
    RegisterBuiltin("ds_queue_tail", Queues::Answer<&CDS_Queue::Tail>, 1, 0);
    RegisterBuiltin("ds_queue_write", Queues::WriteText<DsQueue_WriteToString>, 1, 0);
    RegisterBuiltin("ds_queue_read", Queues::ReadText<DsQueue_ReadFromString>, 2, 0);
}

void RegisterPriorityBuiltins() {
    Priorities::RegisterCommon("ds_priority");
    RegisterBuiltin("ds_priority_add", F_PriorityAdd, 3, 0);
    RegisterBuiltin("ds_priority_change_priority", F_PriorityChange, 3, 0);
    RegisterBuiltin("ds_priority_find_priority", F_PriorityFindPriority, 2, 0);
    RegisterBuiltin("ds_priority_delete_value", F_PriorityDeleteValue, 2, 0);
    RegisterBuiltin("ds_priority_delete_min", F_PriorityDeleteExtreme<&CDS_Priority::DeleteMin>, 1, 0);
    RegisterBuiltin("ds_priority_find_min", Priorities::Answer<&CDS_Priority::FindMin>, 1, 0);
    RegisterBuiltin("ds_priority_delete_max", F_PriorityDeleteExtreme<&CDS_Priority::DeleteMax>, 1, 0);
    RegisterBuiltin("ds_priority_find_max", Priorities::Answer<&CDS_Priority::FindMax>, 1, 0);
    // The text holds the priorities first and then the values, and the reader pairs record i with
    // record n + i.
    RegisterBuiltin("ds_priority_write", Priorities::WriteText<DsPriority_WriteToString>, 1, 0);
    RegisterBuiltin("ds_priority_read", Priorities::ReadText<DsPriority_ReadFromString>, 2, 0);
}

}  // namespace ds_builtins

// The ds_stack_*, ds_queue_* and ds_priority_* builtins (the three sequence kinds share the
// family template's common handlers). None takes "DsMutex": they run on the main thread only.
// Every handle is validated first (an emptied slot raises too), the copy forms the destination
// before the source; answers handed to scripts are whole copies.
#include "builtins/DsArgs.h"
#include "ds/DS_Priority.h"
#include "ds/DS_Queue.h"
#include "ds/DS_Stack.h"
#include "ds/DS_Text.h"

namespace {

using namespace ds_args;
using Stacks = Family<CDS_Stack, g_DsStacks>;
using Queues = Family<CDS_Queue, g_DsQueues>;
using Priorities = Family<CDS_Priority, g_DsPriorities>;

// ---- stacks ----

BUILTIN(F_StackPush) {
    // The row registers this builtin with -1 instead of a fixed count, so the handler checks the
    // count itself. Fewer than two arguments means the handle or the values are missing, and that
    // raises before the handle is looked up.
    if (argc < 2) {
        RaiseRuntimeError("%s", kNoSuchStructure);
        return;
    }
    CDS_Stack* s = Stacks::Get(args, argc);
    if (!s) return;
    // Values go on in argument order, so the last argument is pushed last. With argc 4, i runs
    // through 1, 2 and 3.
    for (int i = 1; i < argc; ++i) s->Push(&args[i]);
}

// The third column is the argument count. It is -1 only for the push, whose handler loops over as
// many values as the script passed.
const BuiltinRow kStackRows[] = {
    {"ds_stack_create", Stacks::Create, 0},
    {"ds_stack_destroy", Stacks::Destroy, 1},
    {"ds_stack_clear", Stacks::Clear, 1},
    {"ds_stack_copy", Stacks::Copy, 2},
    {"ds_stack_size", Stacks::Size, 1},
    {"ds_stack_empty", Stacks::Empty, 1},
    {"ds_stack_push", F_StackPush, -1},
    {"ds_stack_pop", Stacks::Answer<&CDS_Stack::Pop>, 1},
    {"ds_stack_top", Stacks::Answer<&CDS_Stack::Top>, 1},
    {"ds_stack_write", Stacks::WriteText<DsStack_WriteToString>, 1},
    {"ds_stack_read", Stacks::ReadText<DsStack_ReadFromString>, 2},
};

// ---- queues ----

BUILTIN(F_QueueEnqueue) {
    // There is no minimum count here, unlike the push. With the handle alone the handle is still
    // validated, and the loop then runs zero times.
    CDS_Queue* q = Queues::Get(args, argc);
    if (!q) return;
    for (int i = 1; i < argc; ++i) q->Enqueue(&args[i]);
}

const BuiltinRow kQueueRows[] = {
    {"ds_queue_create", Queues::Create, 0},
    {"ds_queue_destroy", Queues::Destroy, 1},
    {"ds_queue_clear", Queues::Clear, 1},
    {"ds_queue_copy", Queues::Copy, 2},
    {"ds_queue_size", Queues::Size, 1},
    {"ds_queue_empty", Queues::Empty, 1},
    {"ds_queue_enqueue", F_QueueEnqueue, -1},
    {"ds_queue_dequeue", Queues::Answer<&CDS_Queue::Dequeue>, 1},
    {"ds_queue_head", Queues::Answer<&CDS_Queue::Head>, 1},
    {"ds_queue_tail", Queues::Answer<&CDS_Queue::Tail>, 1},
    {"ds_queue_write", Queues::WriteText<DsQueue_WriteToString>, 1},
    {"ds_queue_read", Queues::ReadText<DsQueue_ReadFromString>, 2},
};

// ---- priority queues ----

BUILTIN(F_PriorityAdd) {
    // Get has already dealt with a bad handle when it gives null, so the handler only has to skip
    // the work.
    if (CDS_Priority* p = Priorities::Get(args, argc)) p->Add(Arg(args, argc, 1), Arg(args, argc, 2));
}

BUILTIN(F_PriorityChange) {
    if (CDS_Priority* p = Priorities::Get(args, argc)) p->ChangePriority(Arg(args, argc, 1), Arg(args, argc, 2));
}

// The result is written only when the container finds the value. For one it does not hold, the
// result stays as the caller set it.
BUILTIN(F_PriorityFindPriority) {
    CDS_Priority* p = Priorities::Get(args, argc);
    if (!p) return;
    if (RValue* v = p->FindPriority(Arg(args, argc, 1))) RValue_Copy(&result, v);
}

BUILTIN(F_PriorityDeleteValue) {
    if (CDS_Priority* p = Priorities::Get(args, argc)) p->DeleteValue(Arg(args, argc, 1));
}

// One body serves both delete rows. The method is a template argument, so each row gets its own
// handler, and the method writes its answer straight into the script's result.
template <void (CDS_Priority::*Op)(RValue*)>
BUILTIN(F_PriorityDeleteExtreme) {
    if (CDS_Priority* p = Priorities::Get(args, argc)) (p->*Op)(&result);
}

// The two find rows use the family's common answer handler, while the two delete rows go through
// F_PriorityDeleteExtreme.
const BuiltinRow kPriorityRows[] = {
    {"ds_priority_create", Priorities::Create, 0},
    {"ds_priority_destroy", Priorities::Destroy, 1},
    {"ds_priority_clear", Priorities::Clear, 1},
    {"ds_priority_copy", Priorities::Copy, 2},
    {"ds_priority_size", Priorities::Size, 1},
    {"ds_priority_empty", Priorities::Empty, 1},
    {"ds_priority_add", F_PriorityAdd, 3},
    {"ds_priority_change_priority", F_PriorityChange, 3},
    {"ds_priority_find_priority", F_PriorityFindPriority, 2},
    {"ds_priority_delete_value", F_PriorityDeleteValue, 2},
    {"ds_priority_delete_min", F_PriorityDeleteExtreme<&CDS_Priority::DeleteMin>, 1},
    {"ds_priority_find_min", Priorities::Answer<&CDS_Priority::FindMin>, 1},
    {"ds_priority_delete_max", F_PriorityDeleteExtreme<&CDS_Priority::DeleteMax>, 1},
    {"ds_priority_find_max", Priorities::Answer<&CDS_Priority::FindMax>, 1},
    {"ds_priority_write", Priorities::WriteText<DsPriority_WriteToString>, 1},
    {"ds_priority_read", Priorities::ReadText<DsPriority_ReadFromString>, 2},
};

}  // namespace

// The row tables are private to this source, so these three functions are the only way to them,
// and each kind can be registered on its own.
void Builtins_RegisterDsStack() { RegisterRows(kStackRows); }
void Builtins_RegisterDsQueue() { RegisterRows(kQueueRows); }
void Builtins_RegisterDsPriority() { RegisterRows(kPriorityRows); }

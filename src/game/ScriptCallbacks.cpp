// The queue of script callbacks that other threads ask for: one ds_queue, made on the first
// request (and again when the one made is gone), holding per callback its script id, argument count and
// arguments; the asynchronous stage runs them in order under the queue's lock.
#include <cstring>
#include <vector>

#include "ds/DS_Handles.h"
#include "ds/DS_Locked.h"
#include "game/IO_Hosts.h"
#include "platform/Thread.h"
#include "runtime/RValue.h"
#include "vm/Script_Main.h"

namespace {

Mutex& CallbackMutex() {
    static Mutex mutex("comstxlcallbacks");
    return mutex;
}
int32_t s_queue = -1;
CDS_Queue* s_queueObject = nullptr;

// Whether the handle still names the queue made for the callbacks: shutting a game down frees
// every container, and a script may destroy any queue by its handle (the slot then going to
// another container). Under "DsMutex".
bool QueueStillOurs() { return s_queue >= 0 && g_DsQueues.Get(s_queue) == s_queueObject; }

}  // namespace

void PlatformFunctions_QueueCallback(int32_t scriptId, int32_t count, const RValue* values) {
    MutexLock lock(CallbackMutex());
    DsLockScope ds;
    if (!QueueStillOurs()) {
        s_queue = DsQueue_Create();
        s_queueObject = g_DsQueues.Get(s_queue);
    }
    DsQueue_Enqueue(s_queue, 2, double(scriptId), static_cast<const char*>(nullptr), double(count),
                    static_cast<const char*>(nullptr));
    for (int32_t i = 0; i < count && values; ++i) {
        const RValue& v = values[i];
        if (RValue_Kind(&v) == VALUE_STRING) {
            const char* text = v.pRefString && v.pRefString->Text() ? v.pRefString->Text() : "";
            DsQueue_Enqueue(s_queue, 1, 0.0, text);
        } else {
            double payload = 0.0;
            std::memcpy(&payload, &v.v64, sizeof payload);
            DsQueue_Enqueue(s_queue, 1, payload, static_cast<const char*>(nullptr));
        }
    }
}

void ScriptCallbacks_Forget() {
    MutexLock lock(CallbackMutex());
    s_queue = -1;
    s_queueObject = nullptr;
}

void ScriptCallbacks_RunQueued() {
    MutexLock lock(CallbackMutex());
    auto waiting = [] {
        DsLockScope ds;
        return QueueStillOurs() && DsQueue_Size(s_queue) > 0;
    };
    RValue value{{0}, 0, VALUE_UNDEFINED};
    while (waiting()) {
        DsQueue_Dequeue(s_queue, &value);
        if (RValue_Kind(&value) != VALUE_REAL || value.val < 0) continue;
        const int32_t script = int32_t(value.val);
        DsQueue_Dequeue(s_queue, &value);
        const int32_t count = RValue_Kind(&value) == VALUE_REAL && value.val > 0 ? int32_t(value.val) : 0;
        std::vector<RValue> arguments(size_t(count), RValue{{0}, 0, VALUE_UNDEFINED});
        for (RValue& argument : arguments) DsQueue_Dequeue(s_queue, &argument);
        RValue scratch{{0}, 0, VALUE_UNDEFINED};
        ScriptArguments list{count, arguments.data()};
        // An error the script leaves uncaught goes on from here, the lock released on the way.
        try {
            Script_Perform(script, nullptr, nullptr, count, &scratch, &list);
        } catch (...) {
            for (RValue& argument : arguments) RValue_Free(&argument);
            RValue_Free(&scratch);
            RValue_Free(&value);
            throw;
        }
        for (RValue& argument : arguments) RValue_Free(&argument);
        RValue_Free(&scratch);
    }
    RValue_Free(&value);
}

// event_perform_async(subtype, map): posts an asynchronous event as the platform's services post
// theirs; the asynchronous stage of a later frame (game/Async_Events.h) lends the map to the
// event's scripts as async_load and destroys it afterwards. The "Misc.." family registers it
// between event_perform and event_user. Main thread only.
#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "services/AsyncQueue.h"

BUILTIN(F_EventPerformAsync) {
    const int32_t subtype = ParamI32(args, argc, 0);
    const int32_t map = ParamI32(args, argc, 1);
    PostAsyncEvent(map, subtype);
}

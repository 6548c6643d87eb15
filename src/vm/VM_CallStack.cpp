// The running code's call stack as an array: "name:line" of every running code entry and of each
// frame's caller, innermost first, up to the depth asked for, and a real 0 after them.
#include <algorithm>
#include <cstdio>

#include "runtime/JS_Runtime.h"
#include "runtime/Object.h"
#include "vm/Code_Main.h"
#include "vm/Code_Convert.h"
#include "vm/DebugInfo.h"
#include "vm/VM_Exec.h"

namespace {
struct CallStackBuilder {
    RefDynamicArrayOfRValue* array;
    int32_t next;
    int32_t count;

    void Add(const char* name, VMBuffer* lineTable, const char* sourceText, int32_t position) {
        if (next >= count) return;
        char text[512];
        const char* n = name ? name : "";
        if (lineTable) {
            const int32_t line = DebugInfo_GetLine(DebugInfo_FindEntry(lineTable, position), sourceText);
            std::snprintf(text, sizeof text, "%s:%d", n, line);
        } else {
            std::snprintf(text, sizeof text, "%s", n);
        }
        RValue* slot = &array->m_items[next++];
        slot->kind = VALUE_UNDEFINED;
        RValue_SetString(slot, text);
    }
};
}  // namespace

RefDynamicArrayOfRValue* VM_CallStackArray(int32_t depth) {
    int32_t total = 0;
    for (VMContext* c = VMCurrentContext; c; c = c->parent) total += c->callDepth + 1;
    const int32_t count = depth < 0 ? 0 : std::min(total, depth);
    RefDynamicArrayOfRValue* array = NewArrayObject();
    array->SetLength(count + 1);
    for (int32_t i = 0; i < count + 1; ++i) {
        array->m_items[i].val = 0.0;
        array->m_items[i].flags = 0;
        array->m_items[i].kind = VALUE_REAL;
    }
    CallStackBuilder builder{array, 0, count};
    for (VMContext* c = VMCurrentContext; c && builder.next < count; c = c->parent) {
        // (a level calling out where the stack code pushes a frame: the position the frame would give)
        builder.Add(VMContext_CodeName(c), VMContext_LineTable(c), VMContext_SourceText(c),
                    c->asideReturn > 0 ? c->asideReturn : c->currentPosition);
        VMContext_WalkFrames(
            c,
            [](const VMCallerPosition& caller, void* user) {
                static_cast<CallStackBuilder*>(user)->Add(caller.codeName, caller.lineTable, caller.sourceText,
                                                          caller.returnPosition);
            },
            &builder);
    }
    return array;
}

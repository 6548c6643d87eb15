// The context chain and the frame walk. The walk trusts nothing it reads from the value stack: a
// caller position outside the block or a frame without its marker stops the process with a clear
// message rather than following a wild pointer.
#include "vm/VM_Context.h"

#include <cstdio>
#include <cstdlib>

#include "platform/Console.h"
#include "vm/VM_Errors.h"

VMContext* VMCurrentContext = nullptr;


VMFrame* VMContext_FrameAt(const VMContext* context, int32_t distance) {
    if (distance < 0 || !context->stackBlock || distance > context->stackSize ||
        size_t(distance) < sizeof(VMFrame))
        return nullptr;
    return reinterpret_cast<VMFrame*>(context->stackBlock + context->stackSize - distance);
}

namespace {
[[noreturn]] void CorruptStack(const VMFrame* frame) {
    if (g_ReleaseConsole)
        g_ReleaseConsole->Output("VM internal error: corrupted value stack (frame marker %08x)\n",
                                 frame ? frame->marker : 0u);
    VM_ExitProcess(1);
}
}  // namespace

void VMContext_WalkFrames(const VMContext* context, VMFrameVisitor visit, void* user) {
    const VMFrame* frame = context->frame;
    // A chain longer than the block could hold frames is a loop in corrupt data.
    int32_t limit = context->stackSize / int32_t(sizeof(VMFrame)) + 1;
    while (frame && limit-- > 0) {
        if (frame->marker != kVMFrameMarker) CorruptStack(frame);
        if (!frame->callerBuffer) return;
        // The caller's names come from its code entry, which outlives the call.
        const CCode* code = frame->callerCode;
        // A construction's frame resumes past its caller's call instruction (8 bytes).
        const bool asRun = frame->construction != 0;
        VMCallerPosition caller{frame->callerCode, code ? code->m_name : nullptr, code ? code->m_lineTable : nullptr,
                                code ? code->m_lineSourceText : nullptr,
                                asRun ? frame->returnPosition - 8 : frame->returnPosition, asRun};
        visit(caller, user);
        if (frame->callerFramePosition == -1) return;
        const VMFrame* next = VMContext_FrameAt(context, frame->callerFramePosition);
        if (!next) CorruptStack(frame);
        frame = next;
    }
    if (frame) CorruptStack(frame);
}

// Temporary definitions of the handlers whose instructions are built elsewhere, so that the
// machine links and runs everything else meanwhile. Each one refuses its instruction with a
// runtime error naming it; an entry is deleted here when its real handler lands.
#include "vm/VM_Errors.h"
#include "vm/VM_Handlers.h"

namespace {
uint8_t* NotAvailable(uint32_t word, uint8_t* sp, VMContext* context) {
    VMFatalError(context, "Instruction %s (%08x) is not available", vm::InstructionName(word), word);
    return sp;
}
}  // namespace

#define TARVEX_PENDING(handler) \
    uint8_t* handler(uint32_t word, uint8_t* sp, const uint8_t*, VMContext* context) { return NotAvailable(word, sp, context); }

TARVEX_PENDING(DoCall)
TARVEX_PENDING(DoCallBuiltinFast)
TARVEX_PENDING(DoCallScriptFast)

#undef TARVEX_PENDING

uint8_t* DoBreak(uint32_t word, int32_t, uint8_t* sp, const uint8_t*, VMContext* context, bool) {
    return NotAvailable(word, sp, context);
}

// The locals struct of a run or call: made by the entry and the inline script call, released by
// whoever made it when the run or call ends.
#include "runtime/Object.h"
#include "vm/VM_Exec.h"

KQObjectBase* NewLocalsObject(int32_t slotCount) {
    KQObjectBase* locals = NewScriptObject(slotCount, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    if (!locals) return nullptr;
    locals->m_className = "Locals";
    locals->SetPrototype(nullptr);
    return locals;
}

// FreeNow takes the struct out of the collector's remembered sets first.
void ReleaseLocalsObject(KQObjectBase* locals) {
    if (!locals) return;
    locals->FreeNow(false);
}

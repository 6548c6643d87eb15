// What a run takes over from its caller and gives back at its end (VM_Entry.cpp's runs, and a
// builtin's held calls on the register form). Main thread only.
#pragma once

#include <cstdint>

#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Frames.h"
#include "vm/VM_Slots.h"

// What a run takes over from its caller and gives back at its end, however it ends: the array
// owner stamp, the string scratch (a floor raised to what the caller holds) and
// the current and saved array references of the element writes. The references are raw pointers
// that no collector root keeps: a run that ends between an element access and the write through
// it (an error, or code that leaves one out) must not leave them to a later run, by which time a
// collection may have freed the array.
struct CallerRunState {
    int64_t owner = CurrentArrayOwner;
    RefDynamicArrayOfRValue* arrayReference = CurrentArrayReference;
    RefDynamicArrayOfRValue* savedArrayReference = SavedArrayReference;
    StringScratchFloor scratchFloor = RaiseStringScratchFloor();

    void Restore() const {
        CurrentArrayOwner = owner;
        CurrentArrayReference = arrayReference;
        SavedArrayReference = savedArrayReference;
        RestoreStringScratchFloor(scratchFloor);
    }
};

// What the slots of a translated entry (VM_Register.h) can hold where each instruction starts: a
// forward pass over the form's jumps to a fixpoint, each slot a set of kinds. The register loop
// reads it when it builds its own form: an operand that holds a real on every way to its reader
// needs no kind test, and a destination that never holds a reference there needs no release
// before it is written.
// Invariants: sound for every way the loop can run the form, the handlers' fallbacks included: a
// result is a real only where every way of making it gives one (an add or a multiply of values
// that are not known numbers may give a text), and a local is unset until a store reaches it
// on every way, so a read that may meet it unset keeps its test (and its "not set before
// reading it" error). Unreachable instructions see no kinds at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vmreg {

struct Operand;
struct Translation;

// The kinds a slot may hold, as a set of these bits.
enum SlotKind : uint8_t {
    kKindUnset = 1,  // a local no store has reached yet
    kKindPlain = 2,  // undefined, an int32, an int64 or a bool: nothing a release lets go of
    kKindReal = 4,
    kKindRef = 8,  // anything else, a text, an array or a struct among them
    kKindAny = 15,
};

struct SlotKinds {
    int32_t slots = 0;
    std::vector<uint8_t> before;  // instruction i, slot s: before[i * slots + s]
    uint8_t At(size_t insn, int32_t slot) const { return before[insn * size_t(slots) + size_t(slot)]; }

    // Whether operand `o` of instruction `insn`, read as stack type `type`, holds a real every
    // time the instruction runs (a value whose kind is the real's, or a typed double).
    bool HoldsReal(const Translation& form, size_t insn, const Operand& o, uint8_t type) const;
    // Whether slot operand `o` holds nothing a release must let go of, nor an unset local, when
    // instruction `insn` starts (false for anything but a slot).
    bool HoldsPlain(size_t insn, const Operand& o) const;
    // Whether local operand `o` has been stored on every way to instruction `insn` (a read of it
    // there cannot find it unset).
    bool HoldsSetLocal(size_t insn, const Operand& o) const;
    // Whether slot operand `dst` can hold no reference when instruction `insn` starts, so that
    // writing it needs no release first.
    bool HoldsNoReference(size_t insn, const Operand& dst) const;
};

SlotKinds AnalyseSlotKinds(const Translation& form);

}  // namespace vmreg

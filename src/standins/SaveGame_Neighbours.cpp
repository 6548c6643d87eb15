// The virtual-button section of saved games over the stand-in of that subsystem. The virtual
// buttons have no table yet: the buttons the options defined are written active and hidden at
// their indices with the rest of each record 0, and a load checks the part and keeps nothing.
#include "game/SaveGame_Neighbours.h"

#include "io/IO.h"
#include "ds/Buffer_Records.h"
#include "ds/Buffer_Table.h"

namespace {

constexpr int32_t kSaveMark = 852;
constexpr int32_t kButtonRecordBytes = 2 + 2 + 10 * 4;

}  // namespace

bool SaveVirtualButtonState(IBuffer* buffer) {
    BufferRecordWriter w(buffer);
    int32_t count = VirtualButtons_Count();
    if (count < 0) count = 0;
    if (count > kVirtualButtonTableSize) count = kVirtualButtonTableSize;
    w.S32(kSaveMark);
    w.S32(count);
    for (int32_t i = 0; i < count && w.ok; ++i) {
        w.S16(1);  // active, hidden: as the options make them
        w.S16(i);
        for (int32_t f = 0; f < 10; ++f) w.S32(0);
    }
    return w.ok;
}

bool LoadVirtualButtonState(IBuffer* buffer) {
    BufferRecordReader r(buffer);
    if (r.S32() != kSaveMark || !r.ok) return false;
    const int32_t count = r.S32();
    if (!r.ok || count < 0 || int64_t(count) * kButtonRecordBytes > r.Remaining()) return false;
    // Records past the table are read over so that the part ends where it should.
    for (int32_t i = 0; i < count && r.ok; ++i) {
        r.S16();
        r.S16();
        for (int32_t f = 0; f < 10; ++f) r.S32();
    }
    return r.ok;
}

// The camera and virtual-button sections of saved games over the stand-ins of those subsystems.
// A stand-in camera keeps only its inverse view-projection matrix and whether it is out of date;
// every other field of the camera record is written as a newly constructed camera holds it
// (identity projection, view and inverses, zero products, an empty rectangle, no target, no
// scripts, 2D). The stand-in table is dense, so a saved empty slot is refilled with a zero camera
// to keep the ids of the cameras after it. The virtual buttons have no table yet: the buttons the
// options defined are written active and hidden at their indices with the rest of each record 0,
// and a load checks the part and keeps nothing.
#include "game/SaveGame_Neighbours.h"

#include <array>
#include <cstring>
#include <vector>

#include "io/IO.h"
#include "gfx/CameraManager.h"
#include "ds/Buffer_Records.h"
#include "ds/Buffer_Table.h"

namespace {

constexpr int32_t kSaveMark = 852;
constexpr int32_t kCameraRecordBytes = 4 + 6 * 16 * 4 + 9 * 4 + 4 + 3 * 4 + 4 + 4;
constexpr int32_t kButtonRecordBytes = 2 + 2 + 10 * 4;

using Matrix16 = std::array<float, 16>;

Matrix16 Identity() {
    Matrix16 m{};
    m[0] = m[5] = m[10] = m[15] = 1.0f;
    return m;
}

int32_t CameraCount() {
    int32_t n = 0;
    while (CCameraManager_Get(n)) ++n;
    return n;
}

struct StagedCamera {
    bool present = false;
    Matrix16 invViewProj{};
};

}  // namespace

bool CCameraManager_Serialise(IBuffer* buffer) {
    BufferRecordWriter w(buffer);
    const int32_t count = CameraCount();
    w.S32(count);
    const Matrix16 identity = Identity();
    const Matrix16 zero{};
    for (int32_t id = 0; id < count && w.ok; ++id) {
        const CCamera* camera = CCameraManager_Get(id);
        w.S32(1);
        w.S32(id);
        Matrix16 invViewProj{};
        CCamera_GetInvViewProjMatrix(camera, invViewProj.data());
        // projection, view, view-projection, inverse projection, inverse view, inverse view-projection
        const Matrix16* matrices[6] = {&identity, &identity, &zero, &identity, &identity, &invViewProj};
        for (const Matrix16* m : matrices)
            for (float f : *m) w.F32(f);
        for (int32_t i = 0; i < 9; ++i) w.F32(0.0f);  // x, y, width, height, speeds, borders, angle
        w.S32(-1);                                      // target
        for (int32_t i = 0; i < 3; ++i) w.S32(-1);      // begin, end and update script
        w.S32(1);                                       // is 2D
        w.S32(CCamera_IsDirty(camera) ? 1 : 0);         // rebuild needed
    }
    return w.ok;
}

bool CCameraManager_Deserialise(IBuffer* buffer) {
    BufferRecordReader r(buffer);
    const int32_t count = r.S32();
    if (!r.ok || count < 0 || int64_t(count) * 4 > r.Remaining()) return false;
    std::vector<StagedCamera> cameras(static_cast<size_t>(count));
    for (StagedCamera& c : cameras) {
        c.present = r.Bool();
        if (!r.ok) return false;
        if (!c.present) continue;
        if (r.Remaining() < kCameraRecordBytes) return false;
        r.S32();  // the id: the slot index in this table
        for (int32_t m = 0; m < 5; ++m)
            for (int32_t i = 0; i < 16; ++i) r.F32();
        for (float& f : c.invViewProj) f = r.F32();
        for (int32_t i = 0; i < 9; ++i) r.F32();
        r.S32();
        for (int32_t i = 0; i < 3; ++i) r.S32();
        r.S32();
        r.S32();
        if (!r.ok) return false;
    }
    // Trailing empty slots need no camera; inner ones keep the later ids in place.
    size_t used = cameras.size();
    while (used > 0 && !cameras[used - 1].present) --used;
    Camera_StandInClear();
    for (size_t i = 0; i < used; ++i) Camera_StandInAdd(cameras[i].invViewProj.data());
    return true;
}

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

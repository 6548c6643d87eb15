/*
 * Keeps every camera in a growable table of pointers where a camera's id equals its slot, and
 * builds the view of a rectangle for a camera to apply. Lookups try the last index found, then the
 * view slots, then walk the table. Those shortcuts and the active camera are plain pointers or
 * indices into cameras the table owns, so destroying one clears them before the room's slots are
 * filled again. The cached 2D states are separate cameras outside the table, which neither the
 * room-end sweep nor a load touches.
 */
#include "gfx/CameraManager.h"

#include <cmath>
#include <cstring>

#include "ds/Buffer_Records.h"
#include "gfx/GR_Frame.h"
#include "platform/Bytes.h"
#include "platform/MemoryManager.h"
#include "runtime/GC.h"
#include "runtime/Instance.h"

CameraHost g_CameraHost = {nullptr, nullptr, nullptr, nullptr};
CCameraManager g_CameraManager;
// -1 matches no slot, so lookups find no camera until Room_CreateDefaultCamera stores a real id.
int32_t g_DefaultCameraId = -1;

namespace {

// The script instance is a collector root while the manager holds it.
bool s_rootEnumeratorAdded = false;
void EnumerateScriptInstance(void*) {
    if (g_CameraManager.m_scriptInstance) GCAddRoot(g_CameraManager.m_scriptInstance);
}

// Copies the bytes instead of casting the pointer, so a field may lie at any alignment in the
// record.
int32_t I32(const uint8_t* p, int offset) {
    int32_t v;
    std::memcpy(&v, p + offset, 4);
    return v;
}

}  // namespace

bool CCameraManager::EnsureTable() {
    if (m_table) return true;
    return Grow(1);
}

// New slots are nulled because the reallocation leaves them undefined and a null entry is what
// marks a free slot. On failure the old table and capacity stay as they were, so callers can
// simply give up.
bool CCameraManager::Grow(int32_t capacity) {
    auto* grown = static_cast<CCamera**>(MemRealloc(m_table, size_t(capacity) * sizeof(CCamera*), __FILE__, __LINE__));
    if (!grown) return false;
    for (int32_t i = m_capacity; i < capacity; ++i) grown[i] = nullptr;
    m_table = grown;
    m_capacity = capacity;
    return true;
}

// Takes the first free slot from the search start on, else doubles the table and uses the first
// new slot. With a full table of 4, the new camera gets id 4 and the capacity becomes 8. Doubling
// works because EnsureTable guarantees a capacity of at least 1. Null means the table could not
// grow.
CCamera* CCameraManager::Create() {
    if (!EnsureTable()) return nullptr;
    int32_t index = -1;
    for (int32_t i = m_searchStart < 0 ? 0 : m_searchStart; i < m_capacity; ++i) {
        if (!m_table[i]) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        index = m_capacity;
        if (!Grow(m_capacity * 2)) return nullptr;
    }
    auto* camera = new CCamera();
    camera->m_id = index;
    m_table[index] = camera;
    m_lookupCache = index;
    return camera;
}

CCamera* CCameraManager::CreateFromRoomView(const uint8_t* record) {
    if (!record) return nullptr;
    CCamera* camera = Create();
    if (!camera) return nullptr;
    camera->m_x = float(I32(record, 4));
    camera->m_y = float(I32(record, 8));
    camera->m_width = float(I32(record, 12));
    camera->m_height = float(I32(record, 16));
    camera->m_borderX = float(I32(record, 36));
    camera->m_borderY = float(I32(record, 40));
    camera->m_speedX = float(I32(record, 44));
    camera->m_speedY = float(I32(record, 48));
    camera->m_target = I32(record, 52);
    camera->m_angle = 0.0f;
    // Only the centre is passed, so size and angle must be stored on the camera first. A view at x
    // 100 with width 640 is centred on 420.
    camera->BuildOrthoMatrices(camera->m_x + camera->m_width * 0.5f, camera->m_y + camera->m_height * 0.5f);
    return camera;
}

CCamera* CCameraManager::Duplicate(int32_t id) {
    CCamera* source = Get(id);
    if (!source) return nullptr;
    // Create may move the table, but source stays valid: the table holds pointers, and the cameras
    // themselves do not move.
    CCamera* copy = Create();
    if (!copy) return nullptr;
    copy->m_x = source->m_x;
    copy->m_y = source->m_y;
    copy->m_width = source->m_width;
    copy->m_height = source->m_height;
    copy->m_speedX = source->m_speedX;
    copy->m_speedY = source->m_speedY;
    copy->m_borderX = source->m_borderX;
    copy->m_borderY = source->m_borderY;
    copy->m_angle = source->m_angle;
    copy->m_target = source->m_target;
    copy->SetBeginScript(&source->m_beginScript);
    copy->SetEndScript(&source->m_endScript);
    copy->SetUpdateScript(&source->m_updateScript);
    Matrix view = source->m_view, projection = source->m_projection;
    copy->SetViewMatrix(view);
    copy->SetProjMatrix(projection);
    // Marks the copy for the sweep in EndRoom, unless the kept flag taken over from the source
    // spares it.
    copy->m_temporary = 1;
    copy->m_kept = source->m_kept;
    return copy;
}

// Takes ownership: on each failing path the camera is deleted, so the caller must not use the
// pointer afterwards. Index -1 asks for a free slot, chosen as in Create; a lower one is refused;
// any other is the exact slot wanted, and a camera already there is destroyed.
void CCameraManager::InsertAt(CCamera* camera, int32_t index) {
    if (!camera) return;
    if (index < -1) {
        delete camera;
        return;
    }
    if (!EnsureTable()) {
        delete camera;
        return;
    }
    if (index == -1) {
        int32_t slot = -1;
        for (int32_t i = m_searchStart < 0 ? 0 : m_searchStart; i < m_capacity; ++i) {
            if (!m_table[i]) {
                slot = i;
                break;
            }
        }
        if (slot < 0) {
            slot = m_capacity;
            if (!Grow(m_capacity * 2)) {
                delete camera;
                return;
            }
        }
        camera->m_id = slot;
        m_table[slot] = camera;
        m_lookupCache = slot;
        return;
    }
    if (index >= m_capacity) {
        // Doubles when that reaches the index, else leaves 16 slots of headroom. From capacity 4,
        // index 5 gives 8 and index 20 gives 36. The sums are done in 64 bits so the test against
        // INT32_MAX comes before any overflow.
        const int64_t wanted = index < int64_t(m_capacity) * 2 ? int64_t(m_capacity) * 2 : int64_t(index) + 16;
        if (wanted > INT32_MAX || !Grow(int32_t(wanted))) {
            delete camera;
            return;
        }
    }
    if (m_table[index]) Destroy(index);
    camera->m_id = index;
    m_table[index] = camera;
}

// The cached index is trusted only if its slot still holds a camera with this id, so a stale one
// costs a walk and cannot return the wrong camera.
int32_t CCameraManager::FindIndex(int32_t id) {
    if (!m_table || id < 0) return -1;
    if (m_lookupCache >= 0 && m_lookupCache < m_capacity && m_table[m_lookupCache] &&
        m_table[m_lookupCache]->m_id == id)
        return m_lookupCache;
    for (int32_t i = 0; i < m_capacity; ++i) {
        if (m_table[i] && m_table[i]->m_id == id) {
            m_lookupCache = i;
            return i;
        }
    }
    return -1;
}

void CCameraManager::Destroy(int32_t id) {
    const int32_t index = FindIndex(id);
    if (index < 0) return;
    CCamera* camera = m_table[index];
    if (camera == m_active) m_active = nullptr;
    // One camera can sit in several slots, for instance as the default and as a room view, so the
    // loop does not stop at the first match.
    for (CCamera*& slot : m_viewSlots)
        if (slot == camera) slot = nullptr;
    delete camera;
    m_table[index] = nullptr;
    if (m_lookupCache == index) m_lookupCache = -1;
    // Must follow the clearing of the table entry: the slots are looked up again by id, and the
    // destroyed id now resolves to null.
    SetupRoomViews();
}

CCamera* CCameraManager::Get(int32_t id) {
    if (!m_table) return nullptr;
    if (m_lookupCache >= 0 && m_lookupCache < m_capacity && m_table[m_lookupCache] &&
        m_table[m_lookupCache]->m_id == id)
        return m_table[m_lookupCache];
    for (CCamera* slot : m_viewSlots)
        if (slot && slot->m_id == id) return slot;
    if (id == -1) return nullptr;
    const int32_t index = FindIndex(id);
    return index < 0 ? nullptr : m_table[index];
}

int32_t CCameraManager::IndexOf(int32_t id) { return FindIndex(id); }

// An unknown id leaves no camera active rather than keeping the previous one.
CCamera* CCameraManager::SetActive(int32_t id) {
    m_active = Get(id);
    return m_active;
}

// Without a room the slots keep their contents. Otherwise slot 0 gets the default camera and slots
// 1 to 8 the room's views 0 to 7, with null for an id that has no camera.
void CCameraManager::SetupRoomViews() {
    int32_t cameras[8];
    if (!g_CameraHost.viewCameras || !g_CameraHost.viewCameras(cameras)) return;
    m_viewSlots[0] = nullptr;
    const int32_t def = FindIndex(g_DefaultCameraId);
    if (def >= 0) m_viewSlots[0] = m_table[def];
    for (int32_t i = 0; i < 8; ++i) {
        const int32_t index = FindIndex(cameras[i]);
        m_viewSlots[i + 1] = index < 0 ? nullptr : m_table[index];
    }
}

void CCameraManager::RoomStart() {
    if (!m_scriptInstance && g_CameraHost.newScriptInstance) {
        // Registered once for the whole run, before the first instance exists. The enumerator
        // reads the field at each call, so later instances are covered and a cleared field roots
        // nothing.
        if (!s_rootEnumeratorAdded) {
            GCAddRootEnumerator(EnumerateScriptInstance, nullptr);
            s_rootEnumeratorAdded = true;
        }
        m_scriptInstance = g_CameraHost.newScriptInstance();
    }
    SetupRoomViews();
}

void CCameraManager::EndRoom() {
    m_scriptInstance = nullptr;  // left to the collector
    for (int32_t i = m_searchStart < 0 ? 0 : m_searchStart; i < m_capacity; ++i) {
        CCamera* camera = m_table[i];
        if (camera && camera->m_temporary && !camera->m_kept) Destroy(camera->m_id);
    }
    // Comes after the sweep because each Destroy may fill the slots again through SetupRoomViews.
    for (CCamera*& slot : m_viewSlots) slot = nullptr;
}

// Keeps the table and its capacity, so Create can be used again straight away; Shutdown releases
// the table too.
void CCameraManager::FreeAll() {
    for (int32_t i = 0; i < m_capacity; ++i) {
        delete m_table[i];
        m_table[i] = nullptr;
    }
    for (CCamera*& slot : m_viewSlots) slot = nullptr;
    m_active = nullptr;
    m_scriptInstance = nullptr;
    m_lookupCache = -1;
}

void CCameraManager::Shutdown() {
    FreeAll();
    MemFree(m_table);
    m_table = nullptr;
    m_capacity = 0;
    m_searchStart = 0;
}

// Writes the capacity, then a flag for each slot, followed by the camera's record where the flag
// is 1. Empty slots are written too, so the table size survives a load.
bool CCameraManager::Serialise(IBuffer* buffer) {
    if (!EnsureTable()) return false;
    BufferRecordWriter w(buffer);
    w.S32(m_capacity);
    for (int32_t i = 0; i < m_capacity && w.ok; ++i) {
        if (!m_table[i]) {
            w.S32(0);
            continue;
        }
        w.S32(1);
        if (!w.ok || !m_table[i]->Serialise(buffer)) return false;
    }
    return w.ok;
}

namespace {
// id, six matrices, nine floats, target, three scripts, two flags: every value 4 bytes.
constexpr int64_t kCameraRecordBytes = 4 + 6 * 16 * 4 + 9 * 4 + 4 + 3 * 4 + 4 + 4;
// A saved id beyond this is not a table this player made (the table doubles from 1).
constexpr int32_t kMaxSavedCameraId = 1 << 20;
}  // namespace

bool CCameraManager::Deserialise(IBuffer* buffer) {
    BufferRecordReader r(buffer);
    const int32_t count = r.S32();
    // Each slot takes at least its 4-byte flag, so a count of 3 needs 12 bytes left. This bounds
    // the allocation below by the size of the data.
    if (!r.ok || count < 0 || int64_t(count) * 4 > r.Remaining()) return false;
    // Staged: the cameras in the buffer are read whole before the table changes.
    CCamera** staged = static_cast<CCamera**>(MemAlloc(size_t(count > 0 ? count : 1) * sizeof(CCamera*), __FILE__, __LINE__, true));
    if (!staged) return false;
    int32_t read = 0;
    bool ok = true;
    for (int32_t i = 0; i < count && ok; ++i) {
        const bool present = r.Bool();
        if (!r.ok) {
            ok = false;
            break;
        }
        if (!present) continue;
        // The record size adds up to 4 + 384 + 36 + 4 + 12 + 4 + 4 = 448 bytes.
        if (r.Remaining() < kCameraRecordBytes) {
            ok = false;
            break;
        }
        auto* camera = new CCamera();
        // An id of -1 is accepted, and InsertAt then picks a free slot for that camera.
        if (!camera->Deserialise(buffer) || camera->m_id < -1 || camera->m_id > kMaxSavedCameraId) {
            delete camera;
            ok = false;
            break;
        }
        staged[read++] = camera;
    }
    if (!ok) {
        // Staged cameras are not in the table yet, so they are deleted directly and the current
        // cameras stay untouched.
        for (int32_t i = 0; i < read; ++i) delete staged[i];
        MemFree(staged);
        return false;
    }
    // Goes through Destroy so that the active camera and the view slots do not keep pointers to
    // deleted cameras.
    for (int32_t i = 0; i < m_capacity; ++i)
        if (m_table[i]) Destroy(m_table[i]->m_id);
    // The table takes the saved size, so a game saved and loaded again writes the same section.
    MemFree(m_table);
    // With a null table and capacity 0, Grow starts afresh and nulls every slot.
    m_table = nullptr;
    m_capacity = 0;
    m_lookupCache = -1;
    Grow(count > 0 ? count : 1);
    // InsertAt takes over each camera, so only the staging array is freed afterwards. If two
    // records share an id, the later one replaces the earlier.
    for (int32_t i = 0; i < read; ++i) InsertAt(staged[i], staged[i]->m_id);
    MemFree(staged);
    return true;
}

// ---- the default camera and its cache ----

namespace {

constexpr int32_t kCacheSize = 16;
struct CacheEntry {
    CCamera* camera = nullptr;  // made on first use, kept for the run
    int64_t stamp = -1;          // -1: free
};
CacheEntry s_cache[kCacheSize];
int64_t s_cacheClock = 0;

// The tolerance is absolute. Above 128, neighbouring floats lie more than 0.00001 apart, so there
// the test amounts to equality.
bool Near(float a, float b) { return std::fabs(a - b) <= 0.00001f; }

}  // namespace

// Only marks the entries free; their cameras stay allocated and are reused by the next fills.
void Camera_ClearCache() {
    for (CacheEntry& e : s_cache) e.stamp = -1;
}

void Camera_SetupFromRect(float x, float y, float width, float height, float angle, CCamera* camera) {
    if (!camera) return;
    if (!camera->Is2D()) {
        // Converts degrees to radians with the sign turned. Angle 0 gives the up vector (0, 1, 0),
        // and 90 gives about (-1, 0, 0).
        const float a = -angle * 0.017453292f;
        const float cx = x + width / 2.0f, cy = y + height / 2.0f;
        // The eye sits over the rectangle's centre, as far from the z = 0 plane as the rectangle
        // is wide.
        const float eye[3] = {cx, cy, -width}, target[3] = {cx, cy, 0.0f}, up[3] = {std::sin(a), std::cos(a), 0.0f};
        Matrix view, projection;
        Matrix_SetLookAt(view, eye, target, up);
        Matrix_SetPerspective(projection, 1.0f, -height / width, 1.0f, 32000.0f);
        camera->SetViewMatrix(view);
        camera->SetProjMatrix(projection);
        camera->Apply();
        GR_SetCurrentViewRect(x, y, width, height, angle);
        GR_SetClipRect(x, y, width, height, angle);
        return;
    }
    // The clock rises with each 2D set-up, so stamps in use are distinct and positive, and the
    // smallest belongs to the entry unused for longest.
    const int64_t now = ++s_cacheClock;
    for (CacheEntry& e : s_cache) {
        if (e.stamp < 0 || !e.camera) continue;
        const CCamera* c = e.camera;
        if (Near(c->m_height, height) && Near(c->m_width, width) && Near(c->m_x, x) && Near(c->m_y, y) &&
            Near(c->m_angle, angle)) {
            e.stamp = now;
            camera->CopyView(c);
            camera->Apply();
            return;
        }
    }
    // The rectangle is stored along with the matrices because CopyView carries both into the
    // cache, where these five fields serve as the key of later lookups.
    camera->m_x = x;
    camera->m_y = y;
    camera->m_width = width;
    camera->m_height = height;
    camera->m_angle = angle;
    camera->BuildOrthoMatrices(x + width * 0.5f, y + height * 0.5f);
    camera->Apply();
    CacheEntry* slot = nullptr;
    // Prefers a free entry, else the one with the lowest stamp. With stamps 1 to 16 in use, a new
    // rectangle replaces 1; had that entry been hit again at 17, the next miss would replace 2.
    for (CacheEntry& e : s_cache) {
        if (e.stamp < 0) {
            slot = &e;
            break;
        }
        if (!slot || e.stamp < slot->stamp) slot = &e;
    }
    if (!slot->camera) slot->camera = new CCamera();
    slot->camera->CopyView(camera);
    slot->stamp = now;
}

// Without a default camera the set-up does nothing, and the active camera becomes null.
void Camera_SetDefaultView(float x, float y, float width, float height, float angle) {
    Camera_SetupFromRect(x, y, width, height, angle, g_CameraManager.Get(g_DefaultCameraId));
    g_CameraManager.SetActive(g_DefaultCameraId);
}

void Room_CreateDefaultCamera() {
    CCamera* camera = g_CameraManager.Create();
    g_DefaultCameraId = camera ? camera->m_id : -1;
}

void CCameraManager_FreeAll() {
    g_CameraManager.FreeAll();
    Camera_ClearCache();
}

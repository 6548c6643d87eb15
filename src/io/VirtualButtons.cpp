// The table, the per-step hit test, the drawing and the saved-game part of the virtual buttons.
// The pressed mask has a bit for every record, so all 128 buttons react.
#include "io/VirtualButtons.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "ds/Buffer_Records.h"
#include "gfx/RenderStateManager.h"
#include "gfx/gl/GR_D3D_Batch.h"
#include "gfx/gl/GR_D3D_Matrix.h"
#include "io/Display.h"
#include "io/Graphics_WindowM.h"
#include "io/IO_Main.h"
#include "io/ViewPorts.h"
#include "platform/Matrix.h"
#include "services/IniFile.h"
#include "vm/Code_Constant.h"
#include "vm/Code_Convert.h"

namespace {

constexpr int32_t kSaveMark = 852;
// Two 16-bit values and ten 32-bit fields make 44 bytes. It must match the field list that save
// and load walk, because the load weighs the count against the bytes left with it.
constexpr int32_t kRecordBytes = 2 + 2 + 10 * 4;
constexpr int32_t kMaskWords = kVirtualButtonTableSize / 64;

VirtualButton* s_table = nullptr;
int32_t s_count = 0;
std::string s_texture;
// The mask of the step before; comparing it with the new one gives the press and release edges.
uint64_t s_previousMask[kMaskWords] = {};

// Button 70, for example, is bit 6 of word 1.
bool Pressed(const uint64_t* mask, int32_t i) { return (mask[i >> 6] >> (i & 63)) & 1u; }

// A "VK_" or "MB_" name as the builtin constant of that name (letters without case), low byte.
int32_t ConstantByte(const char* name) {
    const RValue* value = FindConstant(name);
    if (!value) return 0;
    const double d = RValueToReal(value);
    // The test has to come before the cast: converting a NaN, an infinity or a value beyond
    // int32_t to an integer is undefined in C++.
    if (!std::isfinite(d) || std::fabs(d) > 2147483647.0) return 0;
    return int32_t(d) & 0xFF;
}

int32_t KeyFromText(const char* text) {
    if (std::strncmp(text, "VK_", 3) == 0) return ConstantByte(text);
    // A mouse name gives key 0 on purpose, since the step looks at the mouse button only when the
    // key is 0.
    if (std::strncmp(text, "MB_", 3) == 0) return 0;
    // isspace must not be given a negative value, which a plain char above 127 could be. Empty
    // text yields its terminator, 0, and so no key.
    const unsigned char first = static_cast<unsigned char>(text[0]);
    return std::isspace(first) ? 0 : first;
}

// One of the three one-step outcomes of a button into a set: pressed on the step it went down,
// down while it stays, released on the step it came up.
void Apply(bool pressed, bool changed, uint8_t* pressedSet, uint8_t* downSet, uint8_t* releasedSet) {
    // A button held for three steps and then let go gives pressed, down, down, released. Only ones
    // are written, so marks made by another button or device in the same set stay.
    if (pressed && changed) *pressedSet = 1;
    else if (pressed) *downSet = 1;
    else if (changed) *releasedSet = 1;
}

// The window-space set-up: the client area in its own pixels (y down, the origin at its top-left
// corner); culling, depth test, lighting and fog off, blending on; all restored afterwards.
struct ScreenSpace {
    // saved[i] belongs to kStates[i], so the constructor and the destructor must both walk this
    // array in its order.
    static constexpr int kStates[4] = {RS_ZTESTENABLE, RS_CULLMODE, RS_FOGENABLE, RS_LIGHTINGENABLE};
    int32_t saved[4] = {};
    Matrix view{}, projection{};

    ScreenSpace(int32_t w, int32_t h) {
        RenderStateManager::PushState();
        for (int i = 0; i < 4; ++i) saved[i] = RenderStateManager::GetRenderState(kStates[i]);
        GR_D3D_GetMatrix(kMatrixView, &view);
        GR_D3D_GetMatrix(kMatrixProjection, &projection);
        // A client area of zero size counts as 1 by 1, so the projection is never built from a
        // zero extent.
        const float fw = float(w > 0 ? w : 1), fh = float(h > 0 ? h : 1);
        Matrix ortho, shift;
        Matrix_SetWindowSpace(ortho, shift, fw, fh);
        GR_D3D_SetMatrices(nullptr, &shift, &ortho);
        for (int index : {RS_CULLMODE, RS_ZTESTENABLE, RS_LIGHTINGENABLE, RS_FOGENABLE})
            RenderStateManager::SetRenderState(index, 0);
        RenderStateManager::SetRenderState(RS_BLENDENABLE, 1);
    }
    // Runs on every way out of the drawing once the object exists, including the return after a
    // failed vertex allocation.
    ~ScreenSpace() {
        for (int i = 0; i < 4; ++i) RenderStateManager::SetRenderState(kStates[i], saved[i]);
        RenderStateManager::SetRenderState(RS_BLENDENABLE, 1);
        GR_D3D_SetMatrices(nullptr, &view, &projection);
        RenderStateManager::PopState();
    }
};

struct ButtonVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
// The drawing passes a stride of 24 as a plain number, so a change to the layout must stop the
// build here.
static_assert(sizeof(ButtonVertex) == 24);

}  // namespace

void VirtualButtons_CreateTable() {
    VirtualButtons_FreeTable();
    s_table = new VirtualButton[kVirtualButtonTableSize]{};
    // The zeroed records have flags 0 and count as free; only the index needs a value of its own.
    for (int32_t i = 0; i < kVirtualButtonTableSize; ++i) s_table[i].index = int16_t(i);
    s_count = kVirtualButtonTableSize;
}

void VirtualButtons_EnsureTable() {
    if (!s_table) VirtualButtons_CreateTable();
}

// Pointers handed out by VirtualButton_Get and VirtualButton_FindFree are invalid after this.
void VirtualButtons_FreeTable() {
    delete[] s_table;
    s_table = nullptr;
    s_count = 0;
}

VirtualButton* VirtualButton_Get(int32_t index) {
    // The bound is the whole table, not s_count, so records above the count of a loaded game can
    // still be reached.
    return s_table && index >= 0 && index < kVirtualButtonTableSize ? &s_table[index] : nullptr;
}

int32_t VirtualButtons_Count() { return s_table ? s_count : 0; }

VirtualButton* VirtualButton_FindFree() {
    for (int32_t i = 0; i < VirtualButtons_Count(); ++i)
        if (s_table[i].flags == 0) return &s_table[i];
    return nullptr;
}

void VirtualButton_Delete(int32_t index) {
    // Clearing the flags is all it takes to free a record; the other fields keep old values until
    // the next user overwrites them. Without a table the count is 0, so the null table is never
    // indexed.
    if (index >= 0 && index < VirtualButtons_Count()) s_table[index].flags = 0;
}

void VirtualButtons_DeactivateAll() {
    // Walks all 128 records, whatever count a saved game left.
    for (int32_t i = 0; s_table && i < kVirtualButtonTableSize; ++i) s_table[i].flags = 0;
}

const char* VirtualButtons_TextureName() { return s_texture.c_str(); }

void LoadVirtualButtons(IniFile* ini) {
    if (!ini) return;
    VirtualButtons_EnsureTable();
    const int32_t n = IniFile_ReadInt(ini, "IO_VIRTUAL_BUTTONS", "NUM_BUTTONS", 0);
    const char* texture = IniFile_ReadString(ini, "IO_VIRTUAL_BUTTONS", "TEXTURE", "");
    s_texture = texture ? texture : "";
    for (int32_t i = 0; i < n; ++i) {
        VirtualButton* b = VirtualButton_FindFree();
        if (!b) break;  // a full table gives no later section a button
        char section[32];
        std::snprintf(section, sizeof section, "IO_BUTTON_%d", i);
        auto read = [&](const char* key) { return IniFile_ReadInt(ini, section, key, 0); };
        b->left = read("X");
        b->top = read("Y");
        b->width = read("W");
        b->height = read("H");
        b->u = read("U");
        b->v = read("V");
        // The hit test leaves out the right and bottom edges: X 10 with W 20 gives right 30 and
        // covers 10 to 29.
        b->right = b->left + b->width;
        b->bottom = b->top + b->height;
        const char* key = IniFile_ReadString(ini, section, "KEY", "");
        b->key = KeyFromText(key ? key : "") & 0xFF;
        const char* button = IniFile_ReadString(ini, section, "BUTTON", "");
        b->mouseButton = button && std::strncmp(button, "MB_", 3) == 0 ? ConstantByte(button) : 0;
        // The flags must be nonzero before the next turn, or VirtualButton_FindFree would return
        // this same record again. The visible bit is not set, so buttons from the options react
        // without being drawn.
        b->flags = kVirtualButtonActive;
    }
}

void VirtualButtons_Step() {
    if (!s_table) return;
    const int32_t count = s_count;
    uint64_t mask[kMaskWords] = {};
    auto* records = reinterpret_cast<PointerInputRecord*>(g_PointerInputSnapshot);
    for (int32_t r = 0; r < kPointerInputBlockSize / int32_t(sizeof(PointerInputRecord)); ++r) {
        PointerInputRecord& record = records[r];
        if (!(record.flags & 0x80000000u)) continue;
        float fx, fy;
        TransformToGui(float(record.x), float(record.y), &fx, &fy);
        // The fraction is dropped, so 29.9 becomes 29 and is still inside a right edge of 30.
        const int32_t gx = int32_t(fx), gy = int32_t(fy);
        // The search does not stop at the first hit: overlapping buttons are all pressed by one
        // pointer, and several pointers add to the same mask.
        for (int32_t i = 0; i < count; ++i) {
            const VirtualButton& b = s_table[i];
            if ((b.flags & kVirtualButtonActive) && b.left <= gx && gx < b.right && b.top <= gy && gy < b.bottom)
                mask[i >> 6] |= uint64_t(1) << (i & 63);
        }
        // Uses the record up, hit or not, so a later pass over the same snapshot does not count it
        // again.
        record.flags = 0;
    }

    // Nothing pressed now or last step: no button has anything to report (the common case).
    bool any = false;
    for (int32_t w = 0; w < kMaskWords; ++w) any = any || mask[w] != 0 || s_previousMask[w] != 0;
    // Leaving s_previousMask alone is right here, as it and the new mask are both all zero.
    if (!any) return;

    InputState& s = g_InputState;
    for (int32_t i = 0; i < count; ++i) {
        const VirtualButton& b = s_table[i];
        if (!(b.flags & kVirtualButtonActive)) continue;
        const bool pressed = Pressed(mask, i);
        const bool changed = pressed != Pressed(s_previousMask, i);
        // virtual_key_add and saved games take any value; the sets hold keys 0-255 and buttons 1-5.
        if (b.key != 0) {
            // The key indexes the input arrays directly, so a value outside them must be skipped.
            if (b.key < 0 || b.key >= kKeyCount) continue;
            Apply(pressed, changed, &s.keyPressed[b.key], &s.keyDown[b.key], &s.keyReleased[b.key]);
        } else if (b.mouseButton >= 1 && b.mouseButton <= kMouseButtons) {
            // Buttons count from 1 but the arrays from 0; the first index 0 is the device.
            const int32_t m = b.mouseButton - 1;
            Apply(pressed, changed, &s.buttonPressed[0][m], &s.buttonDown[0][m], &s.buttonReleased[0][m]);
        }
    }
    // Comes after the loop, which still needs the old mask to find the changes.
    std::memcpy(s_previousMask, mask, sizeof mask);
}

void VirtualButtons_Draw() {
    if (!s_table) return;
    int32_t visible = 0;
    // Uses the same test as the fill loop below, so exactly visible * 6 vertices are reserved and
    // written.
    for (int32_t i = 0; i < s_count; ++i) visible += (s_table[i].flags & kVirtualButtonVisible) ? 1 : 0;
    if (visible == 0) return;

    const int32_t cw = g_WindowState.clientWidth, ch = g_WindowState.clientHeight;
    // A GUI size of -1 means none is set, and the client size stands in for it.
    const float gw = float(g_GuiLayer.width == -1 ? cw : g_GuiLayer.width);
    const float gh = float(g_GuiLayer.height == -1 ? ch : g_GuiLayer.height);
    int32_t x1, y1, x2, y2;
    Window_GetAppSurfaceRect(&x1, &y1, &x2, &y2);
    // Takes the bars as equal on both sides. With a client width of 640 and x1 = 40 the span is
    // 560, so in a GUI 320 wide a left edge of 80 lands at 80 / 320 * 560 + 40 = 180.
    const float spanX = float(cw - 2 * x1), spanY = float(ch - 2 * y1);

    ScreenSpace screen(cw, ch);
    auto* v = static_cast<ButtonVertex*>(GR_D3D_AllocVertices(kPrimTriangleList, nullptr, 24, visible * 6));
    if (!v) return;
    for (int32_t i = 0; i < s_count; ++i) {
        const VirtualButton& b = s_table[i];
        if (!(b.flags & kVirtualButtonVisible)) continue;
        const float l = float(b.left) / gw * spanX + float(x1), r = float(b.right) / gw * spanX + float(x1);
        const float t = float(b.top) / gh * spanY + float(y1), bt = float(b.bottom) / gh * spanY + float(y1);
        // Two triangles that share the diagonal from top left to bottom right.
        const float corners[6][2] = {{l, t}, {r, t}, {r, bt}, {r, bt}, {l, bt}, {l, t}};
        for (const auto& c : corners) *v++ = {0.0f, 0.0f, 0xFFFFFFFFu, c[0], c[1], 0.5f};
    }
}

bool SaveVirtualButtonState(IBuffer* buffer) {
    BufferRecordWriter w(buffer);
    // Without a table this is 0, and the part is still written as a mark and an empty list.
    const int32_t count = VirtualButtons_Count();
    w.S32(kSaveMark);
    w.S32(count);
    for (int32_t i = 0; i < count && w.ok; ++i) {
        const VirtualButton& b = s_table[i];
        w.S16(int16_t(b.flags));
        w.S16(b.index);
        for (int32_t value : {b.left, b.top, b.right, b.bottom, b.width, b.height, b.u, b.v, b.key, b.mouseButton})
            w.S32(value);
    }
    return w.ok;
}

bool LoadVirtualButtonState(IBuffer* buffer) {
    BufferRecordReader r(buffer);
    if (r.S32() != kSaveMark || !r.ok) return false;
    const int32_t count = r.S32();
    // The product is taken in 64 bits because a large count times 44 overflows 32. Checking it
    // before any record is read keeps a short buffer from leaving the table half replaced.
    if (!r.ok || count < 0 || int64_t(count) * kRecordBytes > r.Remaining()) return false;
    // Without a table the part is only read over.
    const int32_t kept = !s_table ? 0 : count < kVirtualButtonTableSize ? count : kVirtualButtonTableSize;
    for (int32_t i = 0; i < count; ++i) {
        // Each record is read in full even when it is not kept, so the buffer ends up just past
        // this part.
        VirtualButton b{};
        b.flags = uint16_t(r.S16());
        b.index = int16_t(r.S16());
        int32_t* fields[10] = {&b.left, &b.top, &b.right, &b.bottom, &b.width, &b.height, &b.u, &b.v, &b.key, &b.mouseButton};
        for (int32_t* f : fields) *f = r.S32();
        if (i < kept) s_table[i] = b;
    }
    // VirtualButton_FindFree and the step now stop at this count, even if the table holds more
    // records.
    if (s_table) s_count = kept;
    return r.ok;
}

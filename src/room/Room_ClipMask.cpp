/*
 * Draws a clip mask in three passes: the mask into the stencil, the subject against it, and the
 * mask again to clear it. A callback may call ClipMask_Draw itself, and s_depth then picks the
 * next slot of s_open, so nesting follows the call stack. Whichever mask ends puts back the state
 * its surroundings drew with: the enclosing subject's record, or s_before for the outermost.
 */
#include "room/Room_ClipMask.h"

#include "gfx/RenderStateManager.h"

// The order is shared with StencilStateRecord and with the position constants below: values[i]
// belongs to kStencilStates[i], so all of them change together.
const int kStencilStates[kStencilStateCount] = {RS_STENCILREF,  RS_STENCILENABLE,   RS_STENCILFUNC,
                                                RS_STENCILPASS, RS_COLORWRITEENABLE, RS_ZWRITEENABLE,
                                                RS_ALPHATESTENABLE, RS_ALPHATESTREF, RS_ALPHATESTFUNC};

namespace {

// Positions in the nine states (1, the stencil enable, is set once around the outermost mask).
constexpr int kRef = 0, kFunc = 2, kPass = 3, kColourWrite = 4, kZWrite = 5, kAlphaTest = 6,
              kAlphaRef = 7, kAlphaFunc = 8;
constexpr int32_t kCmpEqual = 3, kCmpLessEqual = 4, kCmpGreater = 5;
constexpr int32_t kPassZero = 2, kPassReplace = 3, kPassIncrementWrap = 7;
constexpr int kMaxDepth = 64;

struct OpenMask {
    StencilStateRecord record;
    StencilStateRecord subject;  // the full state its subject draws with
};
OpenMask s_open[kMaxDepth];
int32_t s_depth = 0;
StencilStateRecord s_before;  // the nine states before the outermost mask

// A record starts with every entry marked to be skipped, so StencilState_Apply sends only those
// filled in afterwards.
StencilStateRecord Unchanged() {
    StencilStateRecord r;
    for (int32_t& v : r.values) v = kStencilUnchanged;
    return r;
}

StencilStateRecord Current() {
    StencilStateRecord r;
    for (int i = 0; i < kStencilStateCount; ++i) r.values[i] = RenderStateManager::GetRenderState(kStencilStates[i]);
    return r;
}

// Looks at the state before the outermost mask, not the present one, which AlphaTestOn may have
// changed. The answer is thus the same at every depth.
bool AlphaTestWasOff() { return s_before.values[kAlphaTest] == 0; }

// With reference 0 and "greater", pixels of alpha 0 fail and leave the stencil alone, so a sprite
// masks by its visible shape. An alpha test that was already on keeps its own settings.
void AlphaTestOn() {
    if (!AlphaTestWasOff()) return;
    RenderStateManager::SetRenderState(RS_ALPHATESTENABLE, 1);
    RenderStateManager::SetRenderState(RS_ALPHATESTREF, 0);
    RenderStateManager::SetRenderState(RS_ALPHATESTFUNC, kCmpGreater);
}

}  // namespace

void StencilState_Apply(const StencilStateRecord& record) {
    for (int i = 0; i < kStencilStateCount; ++i)
        if (record.values[i] != kStencilUnchanged) RenderStateManager::SetRenderState(kStencilStates[i], record.values[i]);
}

int32_t ClipMask_Depth() { return s_depth; }

void ClipMask_Draw(void (*drawMask)(void*), void (*drawSubject)(void*), void* context) {
    // Deeper nesting than the stencil's references can tell apart draws the subject unmasked.
    if (s_depth >= kMaxDepth) {
        if (drawSubject) drawSubject(context);
        return;
    }
    if (s_depth == 0) {
        // Taken before the stencil is enabled, so that restoring it also puts the enable state
        // back.
        s_before = Current();
        RenderStateManager::SetRenderState(RS_STENCILENABLE, 1);
    }
    // The array never moves, so this reference stays valid while nested masks use later slots.
    OpenMask& mask = s_open[s_depth];
    mask.record = Unchanged();
    // s_depth is not yet raised here: the outermost mask gets reference 1, one nested in it 2.
    mask.record.values[kRef] = s_depth + 1;
    mask.record.values[kFunc] = kCmpGreater;
    mask.record.values[kPass] = kPassReplace;
    mask.record.values[kColourWrite] = 0;
    mask.record.values[kZWrite] = 0;
    StencilState_Apply(mask.record);
    // Raised before any callback runs, so a mask opened inside one takes the next slot instead of
    // overwriting this one.
    ++s_depth;
    AlphaTestOn();
    if (drawMask) drawMask(context);

    // The subject: where the stencil holds this mask's reference (or, outermost, at most it).
    RenderStateManager::SetRenderState(RS_STENCILPASS, kPassIncrementWrap);
    RenderStateManager::SetRenderState(RS_STENCILFUNC, s_depth < 2 ? kCmpLessEqual : kCmpEqual);
    RenderStateManager::SetRenderState(RS_COLORWRITEENABLE, s_depth < 2 ? s_before.values[kColourWrite] : 0);
    RenderStateManager::SetRenderState(RS_ZWRITEENABLE, s_depth < 2 ? s_before.values[kZWrite] : 0);
    if (AlphaTestWasOff()) {
        RenderStateManager::SetRenderState(RS_ALPHATESTENABLE, s_before.values[kAlphaTest]);
        RenderStateManager::SetRenderState(RS_ALPHATESTREF, s_before.values[kAlphaRef]);
        RenderStateManager::SetRenderState(RS_ALPHATESTFUNC, s_before.values[kAlphaFunc]);
    }
    // Read back before the subject draws, because a mask nested in the subject ends by applying
    // this record.
    mask.subject = Current();
    if (drawSubject) drawSubject(context);

    // The mask again, clearing its stencil values.
    AlphaTestOn();
    RenderStateManager::SetRenderState(RS_STENCILPASS, kPassZero);
    RenderStateManager::SetRenderState(RS_STENCILFUNC, kCmpEqual);
    RenderStateManager::SetRenderState(RS_COLORWRITEENABLE, 0);
    RenderStateManager::SetRenderState(RS_ZWRITEENABLE, 0);
    if (drawMask) drawMask(context);

    // Lowered first, so the index below names the parent: when the second mask ends, s_depth goes
    // from 2 to 1 and s_open[0].subject is applied.
    --s_depth;
    if (s_depth > 0) StencilState_Apply(s_open[s_depth - 1].subject);
    else StencilState_Apply(s_before);
}

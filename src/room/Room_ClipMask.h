// Clip masks of sequence tracks, drawn with the stencil buffer: the mask's children write the
// mask's stencil reference (nothing of their colour), the subject's children draw where the
// stencil passes, and the mask's children draw again to clear their stencil values. Masks nest
// as a strict stack: each open mask keeps its stencil state record and the state its subject
// drew with, so when an inner mask ends its parent's subject goes on exactly as it was, and when
// the outermost ends the nine render states are what they were before it. Main thread only.
#pragma once

#include <cstdint>

// The nine render states a stencil state record holds, in record order.
inline constexpr int kStencilStateCount = 9;
extern const int kStencilStates[kStencilStateCount];  // 30, 25, 29, 28, 24, 4, 5, 10, 11
inline constexpr int32_t kStencilUnchanged = int32_t(0xCAFEBABEu);

struct StencilStateRecord {
    int32_t values[kStencilStateCount];
};
// Sets every value of the record that is not kStencilUnchanged.
void StencilState_Apply(const StencilStateRecord& record);

// A clip mask: the callbacks draw the mask track's children and the subject track's children.
void ClipMask_Draw(void (*drawMask)(void* context), void (*drawSubject)(void* context), void* context);
// Clip masks open now (0 outside any).
int32_t ClipMask_Depth();

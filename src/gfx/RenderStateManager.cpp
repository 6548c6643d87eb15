/*
 * Holds two copies of the 36 render and 80 sampler states, requested and applied, and sends the
 * differences through a replaceable pair of function pointers. Setters and PopState write the
 * requested copy through SetRender and SetSampler, which keep the dirty bits in step; Flush sends
 * the marked values and copies them to the applied side. Pushes save requested values, not applied
 * ones, so a pop works out afresh what the back end lacks. A static constructor fills the store
 * with defaults.
 */
#include "gfx/RenderStateManager.h"

#include <cstring>

#include "gfx/gl/GR_D3D_States.h"
#include "platform/Console.h"
#include "ds/Buffer.h"

int32_t RenderState_FloatBits(float value) {
    int32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float RenderState_BitsFloat(int32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

namespace {

constexpr int kStackValues = kRenderStateCount + kSamplerStateCount;  // 116 per slot
constexpr int kStackTop = kGPUStackSlots - 1;

struct Store {
    uint64_t renderDirty;
    // Sampler n = stage * 10 + type is bit n % 64 of word n / 64: stage 6, type 5 is n = 65, bit 1
    // of the second word.
    uint64_t samplerDirty[2];
    int32_t appliedRender[kRenderStateCount];
    int32_t appliedSampler[kSamplerStateCount];
    int32_t requestedRender[kRenderStateCount];
    int32_t requestedSampler[kSamplerStateCount];
    uint64_t anyDirty;
    int32_t stack[kGPUStackSlots][kStackValues];
    int32_t depth;
};

Store s;
RenderStateManager::Sender s_sender = RenderStateManager::DefaultSender();

int32_t RenderDefault(int index) {
    static const int32_t kDefaults[kRenderStateCount] = {
        0, 0, 3, 2, 1, 0, 5, 6, 0, 4, 0, 5, 1, 0, 0, 0, 1,
        0 /* fogstart 0.0 */, 0x3F800000 /* fogend 1.0 */,
        0, 0, 0, 0, 3, 15, 0, 1, 1, 1, 8, 0, -1, -1, 0, 5, 6,
    };
    return kDefaults[index];
}

int32_t SamplerDefault(int type) {
    static const int32_t kDefaults[kSamplerTypeCount] = {
        1, 1, 1, 1, 1, 0 /* 0.0 */, 0x41800000 /* 16.0 */, 0 /* 0.0 */, 16, 2,
    };
    return kDefaults[type];
}

// Folds the sampler words to a single 1, so the result tells zero from non-zero and not which
// state is waiting.
void RecomputeAnyDirty() { s.anyDirty = s.renderDirty | ((s.samplerDirty[0] | s.samplerDirty[1]) ? 1u : 0u); }

// The set rule shared by requests and pops: the dirty bit says whether the new requested value
// differs from what the back end has.
void SetRender(int index, int32_t value) {
    // An unchanged request returns before the dirty bits are touched, so a bit raised by Reset
    // survives it.
    if (s.requestedRender[index] == value) return;
    uint64_t bit = uint64_t(1) << index;
    // With 1 applied, a request for 0 raises the bit and a request for 1 after it clears the bit
    // again.
    if (s.appliedRender[index] == value) s.renderDirty &= ~bit;
    else s.renderDirty |= bit;
    s.requestedRender[index] = value;
    RecomputeAnyDirty();
}

void SetSampler(int n, int32_t value) {
    if (s.requestedSampler[n] == value) return;
    uint64_t bit = uint64_t(1) << (n % 64);
    uint64_t& word = s.samplerDirty[n / 64];
    if (s.appliedSampler[n] == value) word &= ~bit;
    else word |= bit;
    s.requestedSampler[n] = value;
    RecomputeAnyDirty();
}

void SaveSlot(int slot) {
    std::memcpy(s.stack[slot], s.requestedRender, sizeof s.requestedRender);
    std::memcpy(s.stack[slot] + kRenderStateCount, s.requestedSampler, sizeof s.requestedSampler);
}

// The unsigned casts turn a negative index into a huge one, so one comparison rejects both ends.
bool ValidSampler(int stage, int type) { return unsigned(stage) < kSamplerStageCount && unsigned(type) < kSamplerTypeCount; }

struct StaticInit {
    StaticInit() { RenderStateManager::Initialise(); }
} s_staticInit;

}  // namespace

RenderStateManager::Sender RenderStateManager::DefaultSender() { return Sender{GR_D3D_SetRenderState, GR_D3D_SetSamplerState}; }
void RenderStateManager::SetSender(const Sender& sender) { s_sender = sender; }

void RenderStateManager::Initialise() {
    s.renderDirty = ~uint64_t(0);
    s.samplerDirty[0] = s.samplerDirty[1] = ~uint64_t(0);
    s.depth = 0;
    // Reset has to come before the slots are filled, because SaveSlot copies the requested values
    // it writes.
    Reset();
    // Every slot starts as the defaults, so that a pop below the bottom restores a drawable state
    // rather than zeros (colour writes off, nothing drawn again).
    for (int slot = 0; slot < kGPUStackSlots; ++slot) SaveSlot(slot);
}

// Makes both copies the defaults yet marks everything dirty, so a Flush right after it sends all
// 116 values although the copies agree. The stack and its depth stay as they are.
void RenderStateManager::Reset() {
    s.renderDirty = ~uint64_t(0);
    s.samplerDirty[0] = s.samplerDirty[1] = ~uint64_t(0);
    // State 0 keeps whatever was last applied to it.
    for (int i = 1; i < kRenderStateCount; ++i) s.appliedRender[i] = RenderDefault(i);
    for (int n = 0; n < kSamplerStateCount; ++n) s.appliedSampler[n] = SamplerDefault(n % kSamplerTypeCount);
    std::memcpy(s.requestedRender, s.appliedRender, sizeof s.requestedRender);
    std::memcpy(s.requestedSampler, s.appliedSampler, sizeof s.requestedSampler);
    RecomputeAnyDirty();
}

void RenderStateManager::SetRenderState(int index, int32_t value) { SetRender(index, value); }

int32_t RenderStateManager::GetRenderState(int index) {
    return unsigned(index) < kRenderStateCount ? s.requestedRender[index] : 0;
}

void RenderStateManager::SetSamplerState(int stage, int type, int32_t value) {
    if (!ValidSampler(stage, type)) return;
    SetSampler(stage * kSamplerTypeCount + type, value);
}

int32_t RenderStateManager::GetSamplerState(int stage, int type) {
    return ValidSampler(stage, type) ? s.requestedSampler[stage * kSamplerTypeCount + type] : 0;
}

int32_t RenderStateManager::GetAppliedSamplerState(int stage, int type) {
    return ValidSampler(stage, type) ? s.appliedSampler[stage * kSamplerTypeCount + type] : 0;
}

void RenderStateManager::Flush() {
    if (s.renderDirty) {
        for (int i = 0; i < kRenderStateCount; ++i) {
            if (!(s.renderDirty >> i & 1)) continue;
            s_sender.renderState(i, s.requestedRender[i]);
            s.appliedRender[i] = s.requestedRender[i];
        }
        s.renderDirty = 0;
    }
    if (s.samplerDirty[0] | s.samplerDirty[1]) {
        for (int n = 0; n < kSamplerStateCount; ++n) {
            if (!(s.samplerDirty[n / 64] >> (n % 64) & 1)) continue;
            s_sender.samplerState(n / kSamplerTypeCount, n % kSamplerTypeCount, s.requestedSampler[n]);
            s.appliedSampler[n] = s.requestedSampler[n];
        }
        s.samplerDirty[0] = s.samplerDirty[1] = 0;
    }
    s.anyDirty = 0;
}

// Sends all 116 requested values, equal to the applied ones or not.
void RenderStateManager::ForceApplyAll() {
    s.renderDirty = ~uint64_t(0);
    s.samplerDirty[0] = s.samplerDirty[1] = ~uint64_t(0);
    s.anyDirty = ~uint64_t(0);
    Flush();
}

void RenderStateManager::PushState() {
    // Saved before the depth moves, so a pop, which steps down first, reads the same slot. At
    // depth 31 the depth stays, and the next pop restores slot 30.
    SaveSlot(s.depth);
    if (s.depth < kStackTop) ++s.depth;
    else g_DebugConsole->Output("GPU state stack has run out of space\n");
}

void RenderStateManager::PopState() {
    // At depth 0 slot 0 is restored, with its defaults or whatever the last push from there saved.
    if (s.depth > 0) --s.depth;
    else g_DebugConsole->Output("Attempting to drop below bottom of GPU state stack\n");
    const int32_t* slot = s.stack[s.depth];
    // Going through SetRender instead of copying the arrays keeps the dirty bits right: a value
    // the back end already has is not sent again.
    for (int i = 0; i < kRenderStateCount; ++i) SetRender(i, slot[i]);
    for (int n = 0; n < kSamplerStateCount; ++n) SetSampler(n, slot[kRenderStateCount + n]);
}

void RenderStateManager::WriteStates(IBuffer* buffer) {
    if (!buffer) return;
    // The buffer takes raw bytes: written out little-endian whatever the host order.
    uint8_t bytes[(kRenderStateCount - 1) * 4];
    // State i lands at byte (i - 1) * 4, since state 0 is left out; 0x3F800000 is written as 00 00
    // 80 3F.
    for (int i = 1; i < kRenderStateCount; ++i) {
        uint32_t v = uint32_t(s.requestedRender[i]);
        for (int b = 0; b < 4; ++b) bytes[(i - 1) * 4 + b] = uint8_t(v >> (8 * b));
    }
    buffer->WriteBytes(bytes, 4, kRenderStateCount - 1);
}

uint64_t RenderStateManager::AnyDirty() { return s.anyDirty; }
int32_t RenderStateManager::StackDepth() { return s.depth; }

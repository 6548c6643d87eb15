// The one store of requested render and sampler states. Every drawing module asks for states here;
// nothing reaches the back end until Flush, which the batcher runs after each batch, so a change
// never applies to vertices queued before it. Per state it keeps the value last requested and the
// value last sent, with one dirty bit; a state set and set back before a flush is never sent.
// The GPU state stack saves and restores the whole requested state (31 usable slots).
// Floating-point states are stored as their bit patterns and compared bit for bit.
// Main thread only.
#pragma once

#include <cstdint>

class IBuffer;

inline constexpr int kRenderStateCount = 36;
inline constexpr int kSamplerStageCount = 8;
inline constexpr int kSamplerTypeCount = 10;
inline constexpr int kSamplerStateCount = kSamplerStageCount * kSamplerTypeCount;
inline constexpr int kGPUStackSlots = 32;

// Render state indices (the gpu_* builtins' name table uses the same numbers).
enum RenderStateIndex : int {
    RS_ZTESTENABLE = 1, RS_FILLMODE = 2, RS_ZWRITEENABLE = 4, RS_ALPHATESTENABLE = 5,
    RS_SRCBLEND = 6, RS_DESTBLEND = 7, RS_CULLMODE = 8, RS_ZFUNC = 9, RS_ALPHATESTREF = 10,
    RS_ALPHATESTFUNC = 11, RS_BLENDENABLE = 12, RS_FOGENABLE = 13, RS_FOGCOLOR = 15,
    RS_FOGSTART = 17, RS_FOGEND = 18, RS_LIGHTINGENABLE = 21, RS_COLORWRITEENABLE = 24,
    RS_STENCILENABLE = 25, RS_STENCILFAIL = 26, RS_STENCILZFAIL = 27, RS_STENCILPASS = 28,
    RS_STENCILFUNC = 29, RS_STENCILREF = 30, RS_STENCILREADMASK = 31, RS_STENCILWRITEMASK = 32,
    RS_SEPALPHAENABLE = 33, RS_SRCBLENDALPHA = 34, RS_DESTBLENDALPHA = 35,
};
// Sampler state types, the same for every stage.
enum SamplerStateType : int {
    SS_MAGFILTER = 0, SS_MINFILTER = 1, SS_ADDRESSU = 2, SS_ADDRESSV = 3, SS_MIPFILTER = 4,
    SS_MINMIP = 5, SS_MAXMIP = 6, SS_MIPBIAS = 7, SS_MAXANISO = 8, SS_MIPENABLE = 9,
};

class RenderStateManager {
public:
    // Where Flush sends states: the back end, unless replaced (tests record the traffic).
    struct Sender {
        void (*renderState)(int index, int32_t value);
        void (*samplerState)(int stage, int type, int32_t value);
    };

    // What the global object's constructor does: every dirty bit set, depth 0, Reset, and every
    // stack slot filled with the defaults.
    static void Initialise();
    static void Reset();
    static void SetRenderState(int index, int32_t value);
    static int32_t GetRenderState(int index);
    static void SetSamplerState(int stage, int type, int32_t value);
    static int32_t GetSamplerState(int stage, int type);
    static int32_t GetAppliedSamplerState(int stage, int type);
    static void Flush();
    static void ForceApplyAll();
    static void PushState();
    static void PopState();
    // Render states 1..35 as 35 little-endian 32-bit values (140 bytes).
    static void WriteStates(IBuffer* buffer);

    // Non-zero while anything waits for a flush: the batcher tests it with one load.
    static uint64_t AnyDirty();
    static int32_t StackDepth();
    static void SetSender(const Sender& sender);
    static Sender DefaultSender();
};

// Float states travel as bit patterns.
int32_t RenderState_FloatBits(float value);
float RenderState_BitsFloat(int32_t bits);

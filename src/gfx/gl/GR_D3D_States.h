// The back end's side of render state: one description of every state the front end sent (in the
// front end's codes), a dirty mask naming which GL state group or uniform buffer depends on a
// change, and GR_D3D_ApplyStates, which the draw path runs before every draw to bring exactly the
// dirty groups up to date. No GL types here. Main thread only.
#pragma once

#include <cstdint>

// Dirty-mask bits.
inline constexpr uint32_t kDirtyMatrices = 0x1;
inline constexpr uint32_t kDirtyBlend = 0x2;
inline constexpr uint32_t kDirtyDepthStencil = 0x4;
inline constexpr uint32_t kDirtyRaster = 0x8;
inline constexpr uint32_t kDirtySampler0 = 0x10;  // << stage, stages 0..7
inline constexpr uint32_t kDirtySamplers = 0xFF0;
inline constexpr uint32_t kDirtyPixelMaterial = 0x1000;
inline constexpr uint32_t kDirtyVertexMaterial = 0x2000;
inline constexpr uint32_t kDirtyLighting = 0x4000;
// What a game-shader draw leaves for the next built-in draw: the built-in uniform buffers.
inline constexpr uint32_t kDirtyBuiltinBuffers = 0x7001;

// Sampler fields per stage, in the description's order.
enum GRSamplerField : int {
    kSamplerMag, kSamplerMin, kSamplerMip, kSamplerAddressU, kSamplerAddressV, kSamplerMinMip, kSamplerMaxMip,
    kSamplerMipBias, kSamplerMaxAniso, kSamplerFieldCount
};

struct GRStateDescription {
    int32_t srcBlend, destBlend;
    int32_t srcBlendAlpha, destBlendAlpha;
    int32_t colourWriteMask;
    uint8_t blendEnable;
    uint8_t depthEnable;
    int32_t depthCompare;
    uint8_t depthWrite;
    uint8_t lightingEnable;
    int32_t cullMode;
    int32_t fillMode;
    int32_t sampler[kSamplerFieldCount][8];  // mip levels and bias as float bits
    uint8_t alphaTestEnable;
    int32_t alphaTestRef;
    uint8_t fogEnable;
    uint32_t fogColour;  // red in the low byte
    float fogStart, fogEnd;
    uint8_t stencilEnable;
    int32_t stencilRef;
    int32_t stencilReadMask, stencilWriteMask;
    int32_t stencilCompare;
    int32_t stencilFail, stencilDepthFail, stencilPass;
};

// One light as the lighting buffer takes it: type 0 directional (xyz a direction), 1 point (xyz a
// position, with a range).
struct GRLight {
    int32_t type;
    uint8_t enabled;
    float x, y, z, range;
    float colour[4];
};
struct GRLighting {
    float ambient[4];
    GRLight lights[8];
};

const GRStateDescription& GR_D3D_StateDescription();
// The lighting flag: what the draw path reads to choose the lit shader pair.
bool GR_D3D_LightingOn();
uint32_t GR_D3D_DirtyMask();
void GR_D3D_MarkDirty(uint32_t bits);

void GR_D3D_SetRenderState(int index, int32_t value);
void GR_D3D_SetSamplerState(int stage, int type, int32_t value);
// The description's value of a front-end render state or sampler state (0 for one it does not keep).
int32_t GR_D3D_GetDescriptionRenderState(int index);
int32_t GR_D3D_GetDescriptionSamplerState(int stage, int type);
// The texture binding reports which stages hold a texture (a sampler change on an empty stage
// waits until a texture arrives there) and whether it has a single mip level (the stage then
// samples without choosing a level).
void GR_D3D_NoteStageTexture(int stage, bool bound, bool singleLevel = false);
void GR_D3D_ResetStates();
// Temporary device states (the present blit, the partial clear) save and restore the whole
// description around them.
void GR_D3D_SaveStates();
void GR_D3D_RestoreStates();
// Everything rebuilt before the next draw (a new device).
void GR_D3D_MarkAllStatesDirty();
void GR_D3D_ApplyStates(bool builtinDraw);
// Deletes every GL object of this module (device loss and shutdown); with `contextGone` the names
// are only forgotten.
void GR_D3D_ReleaseStateObjects(bool contextGone = false);

// Light data, written by the light setters; each marks the lighting buffer dirty.
void GR_D3D_SetLight(int index, const GRLight& light);
void GR_D3D_SetAmbient(const float colour[4]);
const GRLighting& GR_D3D_Lighting();

// Code translations to the device's values (D3D11 enumerations), exposed for the tests that pin them.
int32_t GR_D3D_TranslateColourBlend(int32_t code);
int32_t GR_D3D_TranslateAlphaBlend(int32_t code);

// Uniform-buffer binding points of the built-in programs.
inline constexpr int kUboMatrices = 0;
inline constexpr int kUboVertexMaterial = 1;
inline constexpr int kUboLighting = 2;
inline constexpr int kUboPixelMaterial = 3;

// The mixer: each block, every playing source is resampled to the device's rate, spread over the
// output channels with its spatial gains (ramped from the previous block's), summed in floating
// point and converted to the device's format; then the advance moves each source on by the
// frames just mixed, through its queue or around its loop, and stops the ones that ran out.
// Positions are frame offsets with a 14-bit fraction. Advance and resampler use the same
// single-precision step so the two never drift apart; position arithmetic is 64-bit so that no
// pitch or block length wraps it, and a wrapped position is reduced into the buffer so a read
// never leaves it, however far one step jumps.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "audio/al/ALInternal.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/Timing.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define TARVEX_MIX_SSE2 1
#endif

namespace {

// Whether the vector paths run (where the processor has them); tests turn them off to compare.
bool s_vectorMixing = true;

// The two process-wide blocks, used only under the context lock; they grow and never shrink.
float* s_mixBuffer = nullptr;
size_t s_mixCapacity = 0;  // bytes
float* s_scratch = nullptr;
size_t s_scratchCapacity = 0;

float* Reserve(float*& block, size_t& capacity, size_t floats) {
    size_t bytes = floats * sizeof(float);
    if (bytes > capacity) {
        MemFree(block);
        block = static_cast<float*>(MemAlloc(bytes, MEM_SITE, true));
        capacity = block ? bytes : 0;
    }
    return block;
}

uint32_t ResampleStep(const ALSource* s, const ALBuffer* b, const ALCdevice_struct* device) {
    float step = s->pitchFactor * s->pitch * float(b->frequency) / float(device->frequency) * 16384.0f;
    if (!(step > 0.0f)) return 0;
    if (step >= 4294967295.0f) return UINT32_MAX;
    return uint32_t(step);
}

struct Mono8 {
    using T = uint8_t;
    static constexpr int kChannels = 1;
    static float Conv(T s) { return float(int32_t(s) - 128) * 0.0078125f; }
};
struct Mono16 {
    using T = int16_t;
    static constexpr int kChannels = 1;
    static float Conv(T s) { return float(s) * 3.0517578e-5f; }
};
struct MonoFloat {
    using T = float;
    static constexpr int kChannels = 1;
    static float Conv(T s) { return s; }
};
template <class M>
struct StereoOf : M {
    static constexpr int kChannels = 2;
};

// The loop region [loopStart, frameCount) of a buffer, a whole buffer when the start is unusable.
uint64_t LoopStart(const ALBuffer* b) {
    return b->loopStart > 0 && b->loopStart < b->frameCount ? uint64_t(b->loopStart) : 0;
}

// Brings a frame index at or past the end of b back inside it: around the loop for a looping
// source, else into the next queued buffers. False when the data has ended.
bool Wrap(const ALSource* s, const ALBuffer*& b, uint64_t& k) {
    while (k >= uint64_t(b->frameCount)) {
        uint64_t fc = uint64_t(b->frameCount);
        if (s->looping) {
            uint64_t start = LoopStart(b);
            if (fc == 0) return false;
            k = start + (k - fc) % (fc - start);
        } else {
            b = b->queueNext;
            if (!b) return false;
            k = k - fc + LoopStart(b);
        }
    }
    return true;
}

// The vector form of the usual run (positions in 32 bits, every pair inside the buffer): `count`
// frames from position p (14-bit fraction) by `step`, each computed with the scalar path's
// operations in its order, so the two agree bit for bit. False where there is no vector form for
// the format or the processor; the caller then runs the scalar path.
template <class M>
bool InterpolateVector(float* dst, const typename M::T* src, uint32_t p, uint32_t step, uint32_t count) {
#if TARVEX_MIX_SSE2
    if constexpr (std::is_same_v<M, Mono16>) {
        if (!s_vectorMixing) return false;
        const __m128 scale = _mm_set1_ps(3.0517578e-5f), weight = _mm_set1_ps(6.1035156e-5f),
                     one = _mm_set1_ps(1.0f);
        const __m128i fraction = _mm_set1_epi32(0x3FFF);
        __m128i pos = _mm_setr_epi32(int32_t(p), int32_t(p + step), int32_t(p + 2 * step), int32_t(p + 3 * step));
        const __m128i advance = _mm_set1_epi32(int32_t(4 * step));
        uint32_t j = 0;
        for (; j + 4 <= count; j += 4) {
            // Each frame's pair (k, k + 1) in one 32-bit load: k in the low half.
            int32_t pair[4];
            for (int l = 0; l < 4; ++l) std::memcpy(&pair[l], src + ((p + uint32_t(l) * step) >> 14), 4);
            const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pair));
            const __m128 lo = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(pairs, 16), 16)), scale);
            const __m128 hi = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(pairs, 16)), scale);
            const __m128 w = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(pos, fraction)), weight);
            _mm_storeu_ps(dst + j, _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, w), lo), _mm_mul_ps(w, hi)));
            pos = _mm_add_epi32(pos, advance);
            p += 4 * step;
        }
        for (; j < count; ++j, p += step) {
            const typename M::T* f = src + (p >> 14);
            const float w = float(p & 0x3FFF) * 6.1035156e-5f;
            dst[j] = (1.0f - w) * M::Conv(f[0]) + w * M::Conv(f[1]);
        }
        return true;
    }
    if constexpr (std::is_same_v<M, StereoOf<Mono16>>) {
        if (!s_vectorMixing) return false;
        const __m128 scale = _mm_set1_ps(3.0517578e-5f), weight = _mm_set1_ps(6.1035156e-5f),
                     one = _mm_set1_ps(1.0f);
        uint32_t j = 0;
        for (; j + 2 <= count; j += 2) {
            // Two frames a step: each frame's pair of stereo frames (left and right of k, then of
            // k + 1) in one 64-bit load, regrouped into (k of the first, k of the second) and the
            // same of k + 1.
            const uint32_t pa = p, pb = p + step;
            long long a, b;
            std::memcpy(&a, src + size_t(pa >> 14) * 2, 8);
            std::memcpy(&b, src + size_t(pb >> 14) * 2, 8);
            const __m128i both = _mm_shuffle_epi32(_mm_set_epi64x(b, a), _MM_SHUFFLE(3, 1, 2, 0));
            const __m128 lo = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(both, both), 16)), scale);
            const __m128 hi = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(both, both), 16)), scale);
            const __m128i fractions = _mm_setr_epi32(int32_t(pa & 0x3FFF), int32_t(pa & 0x3FFF), int32_t(pb & 0x3FFF),
                                                     int32_t(pb & 0x3FFF));
            const __m128 w = _mm_mul_ps(_mm_cvtepi32_ps(fractions), weight);
            _mm_storeu_ps(dst + size_t(j) * 2, _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, w), lo), _mm_mul_ps(w, hi)));
            p += 2 * step;
        }
        for (; j < count; ++j, p += step) {
            const typename M::T* f = src + size_t(p >> 14) * 2;
            const float w = float(p & 0x3FFF) * 6.1035156e-5f;
            for (int ch = 0; ch < 2; ++ch) dst[j * 2 + ch] = (1.0f - w) * M::Conv(f[ch]) + w * M::Conv(f[2 + ch]);
        }
        return true;
    }
#endif
    (void)dst, (void)src, (void)p, (void)step, (void)count;
    return false;
}

// Linear interpolation in 14-bit fixed point over the source's buffer (and, without looping, its
// queue); works on copies of the source's position. Returns the frames produced, at most D.
template <class M>
uint32_t Resample(float* out, uint32_t D, const ALBuffer* b, const ALSource* s,
                  const ALCdevice_struct* device) {
    using T = typename M::T;
    constexpr int C = M::kChannels;
    const uint64_t step = ResampleStep(s, b, device);
    uint64_t k = s->offset;
    uint64_t frac = s->fraction & 0x3FFF;
    if (!b->data || !Wrap(s, b, k)) return 0;
    uint32_t i = 0;
    while (i < D) {
        const T* data = static_cast<const T*>(b->data);
        const uint64_t fc = uint64_t(b->frameCount);
        if (k + 1 < fc) {
            // Every frame whose pair (k, k + 1) lies inside the buffer, without a bounds check.
            uint64_t room = (fc - 1 - k) * 16384 - frac;  // positions left before the last frame
            uint64_t m = step ? (room + step - 1) / step : uint64_t(D - i);
            m = std::min<uint64_t>(m, D - i);
            const T* src = data + k * C;
            float* dst = out + size_t(i) * C;
            if (step == 16384 && frac == 0) {
                for (uint64_t j = 0; j < m * C; ++j) dst[j] = M::Conv(src[j]);
            } else if (room + step < (uint64_t(1) << 32) && InterpolateVector<M>(dst, src, uint32_t(frac),
                                                                              uint32_t(step), uint32_t(m))) {
                // The vector path did the run.
            } else if (room + step < (uint64_t(1) << 32)) {
                // The usual case: positions fit 32 bits, which the compiler handles better.
                // The raw samples are gathered first, then converted and interpolated in a second pass
                // that vectorises.
                constexpr uint32_t kChunk = 128;
                const uint32_t step32 = uint32_t(step), count = uint32_t(m);
                uint32_t p = uint32_t(frac);
                for (uint32_t j0 = 0; j0 < count; j0 += kChunk) {
                    const uint32_t len = std::min(kChunk, count - j0);
                    T lo[kChunk * C], hi[kChunk * C];
                    float w[kChunk];
                    for (uint32_t j = 0; j < len; ++j, p += step32) {
                        const T* f = src + size_t(p >> 14) * C;
                        w[j] = float(p & 0x3FFF) * 6.1035156e-5f;
                        for (int ch = 0; ch < C; ++ch) {
                            lo[j * C + ch] = f[ch];
                            hi[j * C + ch] = f[C + ch];
                        }
                    }
                    float* d = dst + size_t(j0) * C;
                    for (uint32_t j = 0; j < len; ++j)
                        for (int ch = 0; ch < C; ++ch)
                            d[j * C + ch] =
                                (1.0f - w[j]) * M::Conv(lo[j * C + ch]) + w[j] * M::Conv(hi[j * C + ch]);
                }
            } else {
                uint64_t p = frac;
                for (uint64_t j = 0; j < m; ++j, p += step) {
                    const T* f = src + (p >> 14) * C;
                    float w = float(uint32_t(p & 0x3FFF)) * 6.1035156e-5f;
                    for (int ch = 0; ch < C; ++ch)
                        dst[j * C + ch] = (1.0f - w) * M::Conv(f[ch]) + w * M::Conv(f[C + ch]);
                }
            }
            uint64_t p = frac + m * step;
            k += p >> 14;
            frac = p & 0x3FFF;
            i += uint32_t(m);
            if (k >= fc && !Wrap(s, b, k)) return i - 1;
            continue;
        }
        // The last frame: its partner is the loop's start or itself, never the next queued buffer.
        uint64_t next = s->looping ? LoopStart(b) : k;
        for (int ch = 0; ch < C; ++ch) {
            float w = float(uint32_t(frac)) * 6.1035156e-5f;
            out[size_t(i) * C + ch] =
                (1.0f - w) * M::Conv(data[k * C + ch]) + w * M::Conv(data[next * C + ch]);
        }
        frac += step;
        k += frac >> 14;
        frac &= 0x3FFF;
        if (k >= fc && !Wrap(s, b, k)) return i;
        ++i;
    }
    return D;
}

using Resampler = uint32_t (*)(float*, uint32_t, const ALBuffer*, const ALSource*, const ALCdevice_struct*);

Resampler ResamplerFor(int32_t channels, int32_t bytes) {
    static const Resampler table[2][3] = {
        {Resample<Mono8>, Resample<Mono16>, Resample<MonoFloat>},
        {Resample<StereoOf<Mono8>>, Resample<StereoOf<Mono16>>, Resample<StereoOf<MonoFloat>>},
    };
    int column = bytes == 1 ? 0 : bytes == 2 ? 1 : bytes == 4 ? 2 : -1;
    if (channels < 1 || channels > 2 || column < 0) return nullptr;
    return table[channels - 1][column];
}

// All of a source's channels into all output channels in one pass over the block: frame t of
// pair (j, o) is weighted g + t x delta. Strides are compile-time for the common shapes so the
// loops vectorise; the unramped form skips the ramp term.
template <int SC, int C, bool kRamp>
void MixFused(const float* in, float* out, const float* g, const float* delta, uint32_t E, int32_t sc,
              int32_t c) {
    const int32_t S = SC ? SC : sc, O = C ? C : c;
    for (uint32_t t = 0; t < E; ++t) {
        const float ft = float(t);
        for (int32_t o = 0; o < O; ++o) {
            float acc = 0.0f;
            for (int32_t j = 0; j < S; ++j) {
                float w = kRamp ? g[j * 9 + o] + ft * delta[j * 9 + o] : g[j * 9 + o];
                acc += w * in[size_t(t) * S + j];
            }
            out[size_t(t) * O + o] += acc;
        }
    }
}

#if TARVEX_MIX_SSE2
// MixFused<1, 2, kRamp> four frames a step: two frames' left and right in each vector, with the
// scalar loop's operations in its order (the weight, the product added to a zero sum, the sum to
// the output), so the two agree bit for bit.
template <bool kRamp>
void MixMonoToStereoSse2(const float* in, float* out, const float* g, const float* delta, uint32_t E) {
    const __m128 gains = _mm_setr_ps(g[0], g[1], g[0], g[1]);
    const __m128 ramps = _mm_setr_ps(delta[0], delta[1], delta[0], delta[1]);
    const __m128 zero = _mm_setzero_ps();
    __m128i frame = _mm_setr_epi32(0, 0, 1, 1);
    const __m128i two = _mm_set1_epi32(2);
    uint32_t t = 0;
    for (; t + 4 <= E; t += 4) {
        const __m128 x = _mm_loadu_ps(in + t);
        const __m128 halves[2] = {_mm_unpacklo_ps(x, x), _mm_unpackhi_ps(x, x)};
        for (int h = 0; h < 2; ++h) {
            __m128 w = gains;
            if (kRamp) w = _mm_add_ps(gains, _mm_mul_ps(_mm_cvtepi32_ps(frame), ramps));
            frame = _mm_add_epi32(frame, two);
            float* o = out + size_t(t + 2 * uint32_t(h)) * 2;
            _mm_storeu_ps(o, _mm_add_ps(_mm_loadu_ps(o), _mm_add_ps(zero, _mm_mul_ps(w, halves[h]))));
        }
    }
    for (; t < E; ++t) {
        const float ft = float(t);
        for (int o = 0; o < 2; ++o) {
            const float w = kRamp ? g[o] + ft * delta[o] : g[o];
            float acc = 0.0f;
            acc += w * in[t];
            out[size_t(t) * 2 + o] += acc;
        }
    }
}
#endif

template <bool kRamp>
void MixShape(int32_t sc, int32_t c, const float* in, float* out, const float* g, const float* delta,
              uint32_t E) {
#if TARVEX_MIX_SSE2
    if (sc == 1 && c == 2 && s_vectorMixing) return MixMonoToStereoSse2<kRamp>(in, out, g, delta, E);
#endif
    if (sc == 1 && c == 2)
        MixFused<1, 2, kRamp>(in, out, g, delta, E, sc, c);
    else if (sc == 2 && c == 2)
        MixFused<2, 2, kRamp>(in, out, g, delta, E, sc, c);
    else if (sc == 1 && c == 1)
        MixFused<1, 1, kRamp>(in, out, g, delta, E, sc, c);
    else
        MixFused<0, 0, kRamp>(in, out, g, delta, E, sc, c);
}

}  // namespace

float ChannelCoefficient(int32_t sc, int32_t c, int32_t j, int32_t o) {
    if (sc == 1) return 1.0f;
    if (sc != 2 || j < 0 || j > 1) return 0.0f;
    const int32_t side = j;  // 0 left, 1 right
    switch (c) {
        case 1:
            return 0.5f;
        case 2:
            return o == side ? 1.0f : 0.0f;
        case 4:
            return o == side || o == side + 2 ? 1.0f : 0.0f;
        case 6:
            if (o == 2 || o == 3) return 0.5f;
            return o == side || o == side + 4 ? 1.0f : 0.0f;
        case 8:
            if (o == 2 || o == 3) return 0.5f;
            return o == side || o == side + 4 || o == side + 6 ? 1.0f : 0.0f;
        default:
            return 0.0f;
    }
}

void MixSourceChannels(int32_t sc, const float* scratch, int32_t c, float* position, const float* from,
                       const float* to, uint32_t L, uint32_t E) {
    // A ramp (L >= 1) is at least as long as the block (E <= L), so each channel pair is either
    // ramped over the whole block, held at one gain, or skipped while quiet and unchanging.
    if (sc < 1 || sc > 2 || c < 1 || c > 9) return;
    const float k = L >= 1 ? 1.0f / float(L) : 0.0f;
    float g[2 * 9] = {}, delta[2 * 9] = {};
    bool ramp = false, any = false;
    for (int32_t j = 0; j < sc; ++j) {
        for (int32_t o = 0; o < c; ++o) {
            float w = ChannelCoefficient(sc, c, j, o);
            float start = w * from[o];
            float d = (w * to[o] - start) * k;
            if (std::fabs(d) > 1.1920929e-7f && L >= 1) {
                g[j * 9 + o] = start;
                delta[j * 9 + o] = d;
                ramp = any = true;
            } else if (std::fabs(start) > 0.001f) {
                g[j * 9 + o] = start;
                any = true;
            }
        }
    }
    if (!any || E == 0) return;
    if (ramp)
        MixShape<true>(sc, c, scratch, position, g, delta, E);
    else
        MixShape<false>(sc, c, scratch, position, g, delta, E);
}

void MixDevice(ALCdevice_struct* device, void* output, uint32_t n, bool pan) {
    ALMixGuard guard;
    ALCcontext* ctx = guard.Context();
    if (!ctx || !device) return;
    MutexLock lock(ctx->lock);

    int32_t m = 0;
    for (ALSource* s = ctx->sourceHead; s; s = s->next)
        if (s->state == AL_PLAYING && s->currentBuffer && (s->mask & device->mask) != 0)
            m = std::max(m, ChannelsFromFormat(s->currentBuffer->format));
    const int32_t c = std::min(std::max(device->channelCount, 0), 9);
    const int32_t bytes = BytesFromFormat(device->format);
    float* mix = Reserve(s_mixBuffer, s_mixCapacity, size_t(c) * n);
    float* scratch = Reserve(s_scratch, s_scratchCapacity, size_t(n) * size_t(std::max(m, 1)));
    if (!mix || !scratch) return;
    std::memset(mix, 0, size_t(c) * n * sizeof(float));

    const int64_t lastMix = alGetLastMixTime();
    for (ALSource* s = ctx->sourceHead; s; s = s->next) {
        ALBuffer* b = s->currentBuffer;
        if (s->state != AL_PLAYING || !b || (s->mask & device->mask) == 0) continue;
        const int32_t sc = ChannelsFromFormat(b->format), sb = BytesFromFormat(b->format);

        float* position = mix;
        uint32_t D = n;
        s->partialFrames = 0;
        if (s->offset == 0 && lastMix > 0) {
            int64_t delay = (s->startTime - lastMix) * int64_t(b->frequency) / 1000000;
            if (delay > 0 && delay < int64_t(n)) {
                position = mix + size_t(delay) * size_t(c);
                D = n - uint32_t(delay);
                s->partialFrames = int32_t(D);
            }
        }

        bool first = s->firstMix != 0;
        if (first) {
            s->currentGain = s->targetGain;
            UpdateSourceParams(s, ctx, device, s->targetGain, &s->previous, pan);
            s->firstMix = 0;
        }
        ALMixParams params;
        UpdateSourceParams(s, ctx, device, s->targetGain, &params, pan);

        // Taken before the resampler check so that a source nothing can mix still advances.
        s->pitchFactor = params.pitchFactor;
        Resampler resample = ResamplerFor(sc, sb);
        if (!resample) {
            g_DebugConsole->Output("no mixing function for %d source channels %d source bytes\n", sc, sb);
            continue;
        }
        uint32_t J = device->frequency > 0 ? resample(scratch, D, b, s, device) : 0;
        const float* from = pan ? s->previous.gains : params.gains;
        MixSourceChannels(sc, scratch, c, position, from, params.gains, first ? 0 : D, std::min(J, D));
        s->previous = params;
        s->currentGain = s->targetGain;
    }

    const size_t samples = size_t(c) * n;
    if (output && bytes == 2) {
        int16_t* out = static_cast<int16_t*>(output);
        for (size_t i = 0; i < samples; ++i)
            out[i] = int16_t(std::max(-32768.0f, std::min(32767.0f, mix[i] * 32768.0f)));
    } else if (output && bytes == 4) {
        std::memcpy(output, mix, samples * sizeof(float));
    }
    alSetLastMixTime(TimeMicroseconds());
}

void AdvanceSources(ALCdevice_struct* device, uint32_t n) {
    ALMixGuard guard;
    ALCcontext* ctx = guard.Context();
    if (!ctx || !device || device->frequency <= 0) return;
    MutexLock lock(ctx->lock);
    for (ALSource* s = ctx->sourceHead; s; s = s->next) {
        ALBuffer* b = s->currentBuffer;
        if (s->state != AL_PLAYING || !b) continue;
        uint64_t frames = s->partialFrames > 0 ? uint64_t(s->partialFrames) : n;
        uint64_t total = uint64_t(s->fraction) + uint64_t(ResampleStep(s, b, device)) * frames;
        uint64_t offset = uint64_t(s->offset) + (total >> 14);
        s->fraction = uint32_t(total & 0x3FFF);
        while (offset >= uint64_t(b->frameCount)) {
            if (s->looping && b->frameCount > 0) {
                uint64_t start = LoopStart(b), fc = uint64_t(b->frameCount);
                offset = start + (offset - fc) % (fc - start);
            } else if (s->queueHead) {
                offset -= uint64_t(b->frameCount);
                b = b->queueNext;
                s->currentBuffer = b;
                s->buffersProcessed++;
                if (!b) {
                    s->state = AL_STOPPED;
                    offset = 0;
                    break;
                }
            } else {
                s->state = AL_STOPPED;
                offset = 0;
                break;
            }
        }
        s->offset = uint32_t(offset);
    }
}

void AL_SetVectorMixing(bool on) { s_vectorMixing = on; }

// Where a source sits for the mixer: its gain on every output channel and its doppler pitch
// factor, and the speaker layout those gains are spread over. The layout's table of 512
// directions is built once per device so that each mix costs a lookup, not trigonometry.
#include <algorithm>
#include <cmath>

#include "audio/al/ALInternal.h"

namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

// panSpeakers and panDegrees run in step, by rising angle, because SetSpeakerLayout searches them
// as neighbouring arcs. outputs is in channel order instead and also holds the LFE, which has no
// direction, so channels can exceed panCount.
struct Layout {
    int32_t channels;
    int32_t panCount;
    int32_t panSpeakers[8];
    float panDegrees[8];
    int32_t outputs[9];
};

const Layout kMono = {1, 1, {kSpeakerFC}, {0.0f}, {kSpeakerFC}};
const Layout kStereo = {2, 2, {kSpeakerFL, kSpeakerFR}, {-90.0f, 90.0f}, {kSpeakerFL, kSpeakerFR}};
const Layout kQuad = {4,
                      4,
                      {kSpeakerBL, kSpeakerFL, kSpeakerFR, kSpeakerBR},
                      {-135.0f, -45.0f, 45.0f, 135.0f},
                      {kSpeakerFL, kSpeakerFR, kSpeakerBL, kSpeakerBR}};
const Layout k51 = {6,
                    5,
                    {kSpeakerBL, kSpeakerFL, kSpeakerFC, kSpeakerFR, kSpeakerBR},
                    {-110.0f, -30.0f, 0.0f, 30.0f, 110.0f},
                    {kSpeakerFL, kSpeakerFR, kSpeakerFC, kSpeakerLFE, kSpeakerBL, kSpeakerBR}};
// The back centre sits at 180 degrees and comes last, so directions between -180 and -90 fall in
// the wrap-around arc: -135 is treated as 225, halfway from the back centre to the left side.
const Layout k61 = {7,
                    6,
                    {kSpeakerSL, kSpeakerFL, kSpeakerFC, kSpeakerFR, kSpeakerSR, kSpeakerBC},
                    {-90.0f, -30.0f, 0.0f, 30.0f, 90.0f, 180.0f},
                    {kSpeakerFL, kSpeakerFR, kSpeakerFC, kSpeakerLFE, kSpeakerSL, kSpeakerSR, kSpeakerBC}};
const Layout k71 = {
    8,
    7,
    {kSpeakerBL, kSpeakerSL, kSpeakerFL, kSpeakerFC, kSpeakerFR, kSpeakerSR, kSpeakerBR},
    {-150.0f, -90.0f, -30.0f, 0.0f, 30.0f, 90.0f, 150.0f},
    {kSpeakerFL, kSpeakerFR, kSpeakerFC, kSpeakerLFE, kSpeakerSL, kSpeakerSR, kSpeakerBL, kSpeakerBR}};

// Sample size does not matter here, just the channel arrangement. An unlisted format gives null,
// which SetSpeakerLayout must handle.
const Layout* LayoutFor(int32_t format) {
    switch (format) {
        case AL_FORMAT_MONO8:
        case AL_FORMAT_MONO16:
        case AL_FORMAT_MONO_FLOAT32:
            return &kMono;
        case AL_FORMAT_STEREO8:
        case AL_FORMAT_STEREO16:
        case AL_FORMAT_STEREO_FLOAT32:
            return &kStereo;
        case AL_FORMAT_QUAD8:
        case AL_FORMAT_QUAD16:
        case AL_FORMAT_QUAD32:
            return &kQuad;
        case AL_FORMAT_51CHN8:
        case AL_FORMAT_51CHN16:
        case AL_FORMAT_51CHN32:
            return &k51;
        case AL_FORMAT_61CHN8:
        case AL_FORMAT_61CHN16:
        case AL_FORMAT_61CHN32:
            return &k61;
        case AL_FORMAT_71CHN8:
        case AL_FORMAT_71CHN16:
        case AL_FORMAT_71CHN32:
            return &k71;
        default:
            return nullptr;
    }
}

// The direction of row p in radians, positive to the right.
float RowAngle(int32_t p) {
    // Inverts PanTableIndex one quadrant at a time: there p is 128 x |right| / (|forward| +
    // |right|), so p / (128 - p) is the tangent. Row 64 gives atan(64 / 64), 45 degrees; row 320
    // gives 45 - 180 = -135.
    auto part = [](int32_t a, int32_t b) { return float(std::atan(double(float(a) / float(b)))); };
    if (p < 128) return part(p, 128 - p);
    if (p < 256) return part(p - 128, 256 - p) + kHalfPi;
    if (p < 384) return part(p - 256, 384 - p) - kPi;
    return part(p - 384, 512 - p) - kHalfPi;
}

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A zero vector stays zero instead of becoming NaN; UpdateSourceParams relies on that to recognise
// a source with no direction.
void Normalise(float* v) {
    float length = float(std::sqrt(double(Dot(v, v))));
    if (length > 0.0f) {
        v[0] /= length;
        v[1] /= length;
        v[2] /= length;
    }
}

// (R·v, U·v, -F·v): a world vector in the listener's frame.
void ToListenerSpace(const float* R, const float* U, const float* F, const float* v, float* out) {
    out[0] = Dot(R, v);
    out[1] = Dot(U, v);
    out[2] = -Dot(F, v);
}

// Holds a speed short of the limit so that the doppler denominator does not reach zero. With a
// limit of 343, a speed of 400 becomes 342.
float Limit(float v, float limit) {
    if (v >= limit) return limit - 1.0f;
    if (v <= -limit) return 1.0f - limit;
    return v;
}

// Returns the distance factor, 1 for an unknown model or unusable distances. The unclamped models
// can exceed 1 when the source is nearer than the reference distance.
float Attenuation(const ALSource* s, float distance) {
    float minDist = s->referenceDistance, maxDist = s->maxDistance, rolloff = s->rolloffFactor;
    int32_t model = s->distanceModel;
    float d = distance;
    switch (model) {
        case AL_INVERSE_DISTANCE_CLAMPED:
        case AL_LINEAR_DISTANCE_CLAMPED:
        case AL_EXPONENT_DISTANCE_CLAMPED:
            if (minDist > maxDist) return 1.0f;
            d = std::min(std::max(d, minDist), maxDist);
            // Relies on each clamped constant being one above its plain counterpart.
            model -= 1;  // each clamped model follows its plain rule on the clamped distance
            break;
        default:
            break;
    }
    switch (model) {
        case AL_INVERSE_DISTANCE: {
            float denominator = minDist + rolloff * (d - minDist);
            // With a reference distance of 1 and rolloff 1, distance 4 gives 1 / (1 + 3) = 0.25.
            // The tests keep a zero or negative denominator out of the division.
            return minDist > 0.0f && denominator > 0.0f ? minDist / denominator : 1.0f;
        }
        case AL_LINEAR_DISTANCE:
            if (maxDist == minDist) return 1.0f;
            // From 1 to 11 with rolloff 1, distance 6 gives 1 - 5 / 10 = 0.5. Capping d at maxDist
            // stops the fall there.
            return 1.0f - (std::min(d, maxDist) - minDist) * rolloff / (maxDist - minDist);
        case AL_EXPONENT_DISTANCE:
            if (d > 0.0f && minDist > 0.0f) return float(std::pow(double(d / minDist), double(-rolloff)));
            return 1.0f;
        default:
            return 1.0f;
    }
}

}  // namespace

// Must run before UpdateSourceParams uses the device, since it fills the table and speaker map
// read there. An unknown format leaves the table silent and the channel count and map as they
// were.
void SetSpeakerLayout(ALCdevice_struct* device) {
    if (!device) return;
    const Layout* layout = LayoutFor(device->format);
    for (auto& row : device->panningTable)
        for (float& g : row) g = 0.0f;
    if (!layout) return;
    const int32_t n = layout->panCount;
    float angles[8];
    for (int32_t k = 0; k < n; ++k)
        angles[k] = float(double(layout->panDegrees[k]) * 3.14159265358979323846 / 180.0);
    for (int32_t p = 0; p < 512; ++p) {
        float* row = device->panningTable[p];
        // A single speaker has no arc to pan across; in the wrap case below, the sine would
        // overwrite the cosine in the same slot.
        if (n == 1) {
            row[layout->panSpeakers[0]] = 1.0f;
            continue;
        }
        float theta = RowAngle(p);
        bool found = false;
        for (int32_t k = 0; k + 1 < n; ++k) {
            if (angles[k] <= theta && theta < angles[k + 1]) {
                // Maps the arc between two speakers onto a quarter turn, so the squared gains sum
                // to 1 and loudness stays even. In stereo, straight ahead is halfway from -90 to
                // 90, giving 0.707 to both.
                float alpha = (theta - angles[k]) * kHalfPi / (angles[k + 1] - angles[k]);
                row[layout->panSpeakers[k]] = float(std::cos(double(alpha)));
                row[layout->panSpeakers[k + 1]] = float(std::sin(double(alpha)));
                found = true;
                break;
            }
        }
        if (!found) {
            // The remaining directions lie behind, between the last speaker and the first. Adding
            // a full turn puts them past the last angle, so the arc is measured in one direction.
            if (theta < angles[0]) theta += kTwoPi;
            float alpha = (theta - angles[n - 1]) * kHalfPi / (angles[0] + kTwoPi - angles[n - 1]);
            row[layout->panSpeakers[n - 1]] = float(std::cos(double(alpha)));
            row[layout->panSpeakers[0]] = float(std::sin(double(alpha)));
        }
    }
    device->channelCount = layout->channels;
    for (int32_t i = 0; i < 9; ++i) device->speakerMap[i] = i < layout->channels ? layout->outputs[i] : 0;
}

// Uses a ratio in place of an angle to avoid trigonometry: equal forward and right give 64, hard
// right 128, directly behind 256. A zero vector gives row 0, straight ahead.
int32_t PanTableIndex(float forward, float right) {
    float d = std::fabs(forward) + std::fabs(right);
    int32_t p = 0;
    if (d > 0.0f) p = int32_t(double(128.0f * std::fabs(right) / d) + 0.5);
    if (forward < 0.0f) p = 256 - p;
    if (right < 0.0f) p = 512 - p;
    // A direction a hair left of front rounds to 0 and is mirrored to 512; the mask folds it back
    // to row 0.
    return p & 511;
}

void UpdateSourceParams(const ALSource* s, const ALCcontext* ctx, const ALCdevice_struct* device, float g,
                        ALMixParams* out, bool pan) {
    const float DF = s->dopplerFactor * ctx->dopplerFactor;
    const float minDist = s->referenceDistance;

    float P[3], Dir[3], V[3], LV[3] = {0.0f, 0.0f, 0.0f};
    if (!s->headRelative) {
        float F[3] = {ctx->listenerForward[0], ctx->listenerForward[1], ctx->listenerForward[2]};
        float U[3] = {ctx->listenerUp[0], ctx->listenerUp[1], ctx->listenerUp[2]};
        Normalise(F);
        Normalise(U);
        // Right is forward x up. It is normalised again because the two need not be perpendicular,
        // which would leave it shorter than 1.
        float R[3] = {F[1] * U[2] - F[2] * U[1], F[2] * U[0] - F[0] * U[2], F[0] * U[1] - F[1] * U[0]};
        Normalise(R);
        float rel[3];
        for (int i = 0; i < 3; ++i) rel[i] = s->position[i] - ctx->listenerPosition[i];
        ToListenerSpace(R, U, F, rel, P);
        ToListenerSpace(R, U, F, s->direction, Dir);
        ToListenerSpace(R, U, F, s->velocity, V);
        ToListenerSpace(R, U, F, ctx->listenerVelocity, LV);
    } else {
        // A head-relative source is already in listener space, and LV stays zero, so the
        // listener's own motion does not bend its pitch.
        for (int i = 0; i < 3; ++i) {
            P[i] = s->position[i];
            Dir[i] = s->direction[i];
            V[i] = s->velocity[i];
        }
    }
    float toListener[3] = {-P[0], -P[1], -P[2]};
    Normalise(toListener);
    Normalise(Dir);
    const float distance = float(std::sqrt(double(Dot(P, P))));

    const float A = Attenuation(s, distance);

    float angle = 90.0f;
    if (Dot(Dir, Dir) > 0.0f) {
        // Rounding can push the dot product of two unit vectors slightly past 1, where acos would
        // return NaN.
        float cosine = std::min(1.0f, std::max(-1.0f, Dot(toListener, Dir)));
        angle = float(std::acos(double(cosine))) * 180.0f / 3.1415927f;
    }
    float cone = 1.0f;
    if (s->coneInnerAngle <= angle && angle <= s->coneOuterAngle)
        cone = (angle - s->coneInnerAngle) / (s->coneOuterAngle - s->coneInnerAngle) *
                   (s->coneOuterGain - 1.0f) +
               1.0f;
    else if (angle > s->coneOuterAngle)
        cone = s->coneOuterGain;

    float gain = cone * A * g;
    // The source's limits apply before the listener's gain, so the master volume can still take a
    // source below minGain. If the limits cross, minGain wins because it is applied last.
    gain = std::min(gain, s->maxGain);
    gain = std::max(gain, s->minGain);
    gain *= ctx->listenerGain;

    const int32_t channels = std::min(std::max(device->channelCount, 0), 9);
    for (float& v : out->gains) v = 0.0f;
    // A direct source skips panning and doppler, but its gain still carries the cone and distance
    // factors.
    if (s->direct) {
        out->pitchFactor = 1.0f;
        for (int32_t i = 0; i < channels; ++i) out->gains[i] = gain;
        return;
    }

    // Handled apart because the speed limit below divides by DF.
    if (DF == 0.0f) {
        out->pitchFactor = 1.0f;
    } else {
        float SS = ctx->speedOfSound * ctx->dopplerVelocity;
        float limit = SS / DF;
        float vss = Limit(Dot(toListener, V), limit);
        float vls = Limit(Dot(toListener, LV), limit);
        // Both speeds are measured along the line from source to listener. With SS 343 and DF 1, a
        // source approaching a still listener at 34.3 gives 343 / 308.7, about 1.11.
        out->pitchFactor = (SS - DF * vls) / (SS - DF * vss);
    }

    // Inside the reference distance the vector is divided by more than its length, so x and z
    // shrink towards zero and the sound spreads out instead of jumping between speakers as it
    // passes the listener.
    float e = std::max(distance, minDist);
    float x = P[0], z = P[2];
    if (e > 0.0f) {
        float inv = 1.0f / e;
        x *= inv;
        z *= inv;
    }
    const float* row = device->panningTable[PanTableIndex(-z, x)];
    float DG = float(std::sqrt(double(x * x + z * z)));
    // The share that is not directional is spread evenly, at equal power. In stereo, a source hard
    // right at half the reference distance has DG 0.5 and AG 0.354, so the right gets 0.854 and
    // the left 0.354 of the gain.
    float AG = (1.0f / float(std::sqrt(double(channels > 0 ? channels : 1)))) * (1.0f - DG);
    for (int32_t i = 0; i < channels; ++i) {
        int32_t sp = device->speakerMap[i];
        // The LFE has no direction and takes the full gain, as do all channels when panning is
        // off. The range test keeps sp inside the row.
        if (sp == kSpeakerLFE || !pan || sp < 0 || sp > 8)
            out->gains[i] = gain;
        else
            out->gains[i] = (DG * row[sp] + AG) * gain;
    }
}

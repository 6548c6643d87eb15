// The move commands, built on the two place tests. The contact move steps in single precision and
// the outside move in double narrowed to single, as the motion they stand in for would; the step
// counts round ties to even, so 2.5 allows two steps and 3.5 four.
#include "world/Instance_Move.h"

#include <cmath>
#include <cstdint>

#include "runtime/Instance.h"
#include "world/Instance_Collision.h"
#include "world/Instance_Query.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr int32_t kDefaultSteps = 1000;
// Counts the heading tried before each loop, so one side covers base ± 10 to base ± 350 degrees,
// each multiple of ten except base itself.
constexpr int32_t kBounceProbes = 35;

// Both tests move the caller to the place and put it back, so a probe leaves its position as it
// was. Without a room or index they answer true, and such a place counts as free.
inline bool Free(CInstance* self, float x, float y, bool all) {
    return all ? Command_PlaceEmpty(self, x, y, -3) : Command_PlaceFree(self, x, y);
}

// A maximum above 0 but no greater than 0.5 rounds to zero steps; it does not fall back to the
// default.
int32_t StepCount(float maximum) { return maximum > 0.0f ? RoundHalfEven(maximum) : kDefaultSteps; }

double Radians(double degrees) { return degrees * double(kPi) / 180.0; }

}  // namespace

void Command_MoveContact(CInstance* self, float direction, float maximum, bool all) {
    if (!Instance_RequireSelf(self)) return;
    const float a = direction * kPi / 180.0f;
    const float dx = std::cos(a), dy = -std::sin(a);
    if (!Free(self, self->m_x, self->m_y, all)) return;
    const int32_t steps = StepCount(maximum);
    for (int32_t i = 0; i < steps; ++i) {
        const float nx = self->m_x + dx, ny = self->m_y + dy;
        // Tested before the move, so the caller stops at the last free place, possibly with a gap
        // of less than one step.
        if (!Free(self, nx, ny, all)) return;
        self->SetPosition(nx, ny);
    }
}

void Command_MoveOutside(CInstance* self, float direction, float maximum, bool all) {
    if (!Instance_RequireSelf(self)) return;
    const double a = Radians(direction);
    const float dx = float(std::cos(a)), dy = float(-std::sin(a));
    if (Free(self, self->m_x, self->m_y, all)) return;
    const int32_t steps = StepCount(maximum);
    for (int32_t i = 0; i < steps; ++i) {
        // Moves first and tests after. When the steps run out, the caller stays where the last one
        // left it.
        self->SetPosition(self->m_x + dx, self->m_y + dy);
        if (Free(self, self->m_x, self->m_y, all)) return;
    }
}

void Command_MoveBounce(CInstance* self, bool advanced, bool all) {
    if (!Instance_RequireSelf(self)) return;
    const bool startFree = Free(self, self->m_x, self->m_y, all);
    // The previous position is not tested itself; the probes below start from it.
    if (!startFree) self->SetPosition(self->m_xPrevious, self->m_yPrevious);
    const float x = self->m_x, y = self->m_y;
    if (advanced) {
        const double speed = self->m_speed;
        // The heading rounds to a multiple of ten, ties to even: 45 gives 40.
        const float base = float(RoundHalfEven(self->m_direction / 10.0f)) * 10.0f;
        auto freeAt = [&](float angle) {
            const double r = Radians(angle);
            return Free(self, float(x + std::cos(r) * speed), float(y - std::sin(r) * speed), all);
        };
        // Clockwise, then counter-clockwise, to the first free heading (or the last one tried).
        float clockwise = base - 10.0f;
        const bool firstClockwiseFree = freeAt(clockwise);
        for (int32_t probe = 1; !firstClockwiseFree && probe < kBounceProbes; ++probe) {
            clockwise -= 10.0f;
            if (freeAt(clockwise)) break;
        }
        float counter = base + 10.0f;
        const bool firstCounterFree = freeAt(counter);
        for (int32_t probe = 1; !firstCounterFree && probe < kBounceProbes; ++probe) {
            counter += 10.0f;
            if (freeAt(counter)) break;
        }
        if (startFree && firstClockwiseFree && firstCounterFree) return;
        // The two free headings lie along the surface, so this mirrors the heading in it: base 0
        // with -60 and 120 gives 240. SetDirection wraps the sum and rebuilds hspeed and vspeed.
        self->SetDirection(clockwise + counter + 180.0f - base);
        return;
    }
    const float h = self->m_hspeed, v = self->m_vspeed;
    const bool horizontalFree = Free(self, x + h, y, all);
    const bool verticalFree = Free(self, x, y + v, all);
    const bool bothFree = Free(self, x + h, y + v, all);
    if (!horizontalFree) {
        self->SetHSpeed(-h);
        if (!verticalFree) self->SetVSpeed(-v);
    } else if (!verticalFree) {
        self->SetVSpeed(-v);
    } else if (!bothFree) {
        // A corner hit: each axis is free alone but the diagonal is not, so (3, 4) becomes (-3,
        // -4).
        self->SetHSpeed(-h);
        self->SetVSpeed(-v);
    }
}

void Command_MoveTowardsPoint(CInstance* self, float x, float y, float speed) {
    if (!Instance_RequireSelf(self)) return;
    // The offset serves as a temporary velocity that sets the direction, and SetSpeed then
    // rescales it: an offset of (3, 4) at speed 2 gives (1.2, 1.6). On the point itself, a moving
    // caller gets direction 0 and a still one keeps its direction.
    self->SetHSpeed(x - self->m_x);
    self->SetVSpeed(y - self->m_y);
    self->SetSpeed(speed);
}

void Command_MoveSnap(CInstance* self, float horizontal, float vertical) {
    if (!Instance_RequireSelf(self)) return;
    float x = self->m_x, y = self->m_y;
    // With a grid of 16, both 24 and 40 snap to 32. A grid of 0 or less leaves the coordinate
    // alone, which also avoids dividing by zero.
    if (horizontal > 0.0f) x = std::nearbyint(x / horizontal) * horizontal;
    if (vertical > 0.0f) y = std::nearbyint(y / vertical) * vertical;
    self->SetPosition(x, y);
}

// WELL512a as published (Panneton, L'Ecuyer, Matsumoto), stepping the index backwards. The
// start state is computed at compile time so random draws made by other start-up
// initialisers already see it.
#include "platform/Random.h"

namespace {

struct RandomGlobals {
    uint32_t state[16];
    uint32_t index;
    uint32_t seed;
};

// Each shifted value feeds the next step, and the shift leaves every word below 65536. Seed 0
// starts with 2531011 >> 16 = 38, then (38 * 214013 + 2531011) >> 16 = 162.
constexpr void FillFromSeed(uint32_t* state, uint32_t seed) {
    uint32_t v = seed;
    for (int i = 0; i < 16; ++i) {
        v = (v * 214013u + 2531011u) >> 16;
        state[i] = v;
    }
}

constexpr RandomGlobals MakeStartState() {
    RandomGlobals g{};
    FillFromSeed(g.state, 0);
    return g;
}

constinit RandomGlobals s_random = MakeStartState();

}  // namespace

uint32_t SeedRandom(uint32_t seed) {
    s_random.seed = seed;
    FillFromSeed(s_random.state, seed);
    s_random.index = 0;
    return seed;
}

// One step rewrites two words: the current one, then the one before it, which is also the result.
// Adding 15 and masking moves the index back by one, from 0 to 15.
uint32_t WellRandom() {
    uint32_t* s = s_random.state;
    uint32_t i = s_random.index;
    uint32_t a = s[i];
    uint32_t c = s[(i + 13) & 15];
    uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    c = s[(i + 9) & 15];
    c ^= c >> 11;
    a = s[i] = b ^ c;
    uint32_t d = a ^ ((a << 5) & 0xDA442D24u);
    i = (i + 15) & 15;
    uint32_t e = s[i];
    s[i] = e ^ b ^ d ^ (e << 2) ^ (b << 18) ^ (c << 28);
    s_random.index = i;
    return s[i];
}

int32_t RandomInt(int32_t n) {
    // Negating in unsigned arithmetic also works for the lowest int32_t, giving 2^31 where signed
    // negation would overflow.
    uint32_t m = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
    if (m == 0) return 0;
    // Below |n| <= 2^31, so the remainder always fits.
    return int32_t(WellRandom() % m);
}

// Unlike RandomInt(0), x = 0 still draws and advances the generator.
double RandomReal(double x) { return double(WellRandom()) * (1.0 / 4294967296.0) * x; }

uint32_t Random_GetSeed() { return s_random.seed; }
void Random_SetSeed(uint32_t seed) { s_random.seed = seed; }

void Random_GetState(WellRandomState* out) {
    for (int i = 0; i < 16; ++i) out->state[i] = s_random.state[i];
    out->index = s_random.index;
}

void Random_SetState(const WellRandomState* in) {
    for (int i = 0; i < 16; ++i) s_random.state[i] = in->state[i];
    // WellRandom reads the word at the stored index without masking it first, so the range must
    // hold here.
    s_random.index = in->index & 15;
}

void Random_InitState() {
    FillFromSeed(s_random.state, 0);
    s_random.index = 0;
}

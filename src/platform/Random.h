// The game's pseudo-random numbers: one global WELL512a generator (sixteen 32-bit words and an
// index) plus the last seed, which the random-seed builtin reads back. The state starts as
// SeedRandom(0) would leave it, without recording a seed. Input recording saves and restores
// the words and the index. Unguarded: the game draws from the main thread only.
#pragma once

#include <cstdint>

struct WellRandomState {
    uint32_t state[16];
    uint32_t index;  // 0 to 15
};

// Fills the state from the seed by the LCG v = (v * 214013 + 2531011) >> 16, index 0, and
// remembers the seed; returns it.
uint32_t SeedRandom(uint32_t seed);
uint32_t WellRandom();
// WellRandom() mod |n| in unsigned arithmetic; n = 0 draws nothing and gives 0.
int32_t RandomInt(int32_t n);
// WellRandom() * 2^-32 * x: from 0 up to but excluding x (for positive x).
double RandomReal(double x);

uint32_t Random_GetSeed();
// The remembered seed alone (an input playback restores it with the state).
void Random_SetSeed(uint32_t seed);
void Random_GetState(WellRandomState* out);
// The index is taken modulo 16, so a damaged recording cannot index outside the state.
void Random_SetState(const WellRandomState* in);
// The start-of-process state: as SeedRandom(0), leaving the remembered seed as it is.
void Random_InitState();

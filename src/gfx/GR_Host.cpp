/*
 * Starts the shared hook table with callable placeholders, so calls work before real functions
 * arrive.
 */
#include "gfx/GR_Host.h"

namespace {
int64_t KeepBudget(int64_t budget) { return budget; }
bool No() { return false; }
void NoPush(int32_t, int32_t) {}
void Nothing() {}
}  // namespace

GfxHost g_GfxHost = {KeepBudget, No, No, NoPush, Nothing, Nothing, Nothing, Nothing, Nothing};

// Puts the process-wide state back to a fresh process's after every test of an executable, so the
// whole executable passes in one process as each test does alone. An executable opts in with one
// file that names its resets, lowest layer last:
//     static const bool s_fresh = FreshProcess_Register([] { World_ResetState(); ... });
#pragma once

#include <gtest/gtest.h>

class FreshProcessListener : public testing::EmptyTestEventListener {
public:
    explicit FreshProcessListener(void (*reset)()) : m_reset(reset) {}
    void OnTestEnd(const testing::TestInfo&) override { m_reset(); }

private:
    void (*m_reset)();
};

// Registers the reset with GoogleTest (before main runs the tests; the listener list owns it).
inline bool FreshProcess_Register(void (*reset)()) {
    testing::UnitTest::GetInstance()->listeners().Append(new FreshProcessListener(reset));
    return true;
}

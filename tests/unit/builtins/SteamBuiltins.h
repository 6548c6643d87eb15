// The Steam builtins over the fake client: each test starts Steam on the full client with its own
// scenario by registering the builtins, with the calls log and the debug lines emptied around the
// start so that a test reads only the calls and lines its own builtin calls make.
#pragma once

#include <cstdio>
#include <string>

#include "builtins/Function_Steam.h"
#include "services/Steam.h"
#include "services/SteamFixture.h"
#include "vm/Code_Function.h"

class SteamBuiltins : public SteamFixture {
protected:
    void Start(const std::string& scenario) {
        Steam_ResetState();
        CodeFunction_FreeTable();
        Install(TARVEX_FAKE_STEAM_FULL);
        Scenario(scenario);
        ClearCalls();
        debug.lines.clear();
        InitSteamFunctions();
        ASSERT_TRUE(Steam_IsInitialised()) << debug.text;
        ClearCalls();
    }
    void ClearCalls() { std::remove((m_dir + "/calls.log").c_str()); }
    void TearDown() override {
        SteamFixture::TearDown();
        CodeFunction_FreeTable();
    }
};

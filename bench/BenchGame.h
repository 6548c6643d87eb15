// Loads a benchmark program (bench/vm/BenchProgram.h) the way the player loads a game: the file
// is written to disk, read back whole and walked by the player's loader (first pass, chunk walk,
// constants and script preparation) with the builtin-variable registry a game gets. The VM and
// collector benchmarks share it, so both measure the code a real game runs.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/GameFile.h"
#include "game/StartUp.h"
#include "platform/Console.h"
#include "platform/FileAreas.h"
#include "room/Room_Class.h"
#include "room/Room_Registry.h"
#include "runtime/Object.h"
#include "runtime/RValue.h"
#include "vm/BenchProgram.h"
#include "vm/Code_Constant.h"
#include "vm/Code_Function.h"
#include "vm/Code_Main.h"
#include "vm/Script_Main.h"
#include "vm/VM_Errors.h"
#include "vm/Variable_BuiltIn.h"
#include "vm/Variable_Global.h"

namespace bench {

// "" when the program is loaded and prepared; otherwise the report line's state and reason
// ("skip ..." for a builtin not registered yet, "error ...").
inline std::string LoadBenchGame(const BenchDataFile& file, const std::string& name) {
    const std::string path = "/tmp/tarvex_bench_" + name + "_" + std::to_string(getpid()) + ".win";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(file.bytes.data(), 1, file.bytes.size(), f) != file.bytes.size()) {
        if (f) std::fclose(f);
        return "error cannot write " + path;
    }
    std::fclose(f);

    if (std::getenv("TARVEX_BENCH_VERBOSE")) Console_Settings().outputDebugString = true;
    InitialiseSubsystems();
    // The builtin-variable registry ("argument0" and the rest), as start-up will install it once
    // the game loop drops its placeholder of InitBuiltinVariables.
    BuiltinVariable_InitTable();
    RegisterInstanceBuiltinVariables();
    RegisterGlobalBuiltinVariables();
    BuiltinVariable_InstallLookup();
    uint32_t imageSize = 0;
    auto* image = reinterpret_cast<uint8_t*>(ReadWholeFile(path.c_str(), &imageSize));
    std::remove(path.c_str());
    if (!image) return "error cannot read the data file back";
    Code_Load(image, imageSize);
    const auto missing = file.Unresolved([](const std::string& called) {
        int32_t id;
        return FindFunctionByName(called.c_str(), &id);
    });
    if (!missing.empty()) return "skip builtin " + missing.front() + " is not registered yet";
    if (Code_LoadFailed() || !ProcessChunks(image, imageSize)) return "error the data file did not load";
    InitGlobalDeclaredTable();
    if (!Code_Constant_Prepare() || !Script_Prepare()) return "error the scripts did not prepare";
    // A program with objects makes instances: they go into a room of their own, with ids after
    // the harness's own instance (100001).
    if (file.objects > 0) {
        Room_Init();
        g_CurrentRoom = Room_New();
        Room_SetNextInstanceId(100002);
    }
    return "";
}

// A run's report line for a script error that reached the benchmark, with the error's message
// when the thrown value carries one.
inline std::string ScriptErrorReport(const KQTXLException& e) {
    std::string message;
    if (RValue_Kind(&e.m_value) == VALUE_OBJECT && e.m_value.pObj) {
        const RValue* m = e.m_value.pObj->GetPropertyRefByName("message");
        if (m && RValue_Kind(m) == VALUE_STRING && m->pRefString && m->pRefString->Text())
            message = m->pRefString->Text();
    }
    return "error a script error was raised" + (message.empty() ? "" : ": " + message);
}

}  // namespace bench

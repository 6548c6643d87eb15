// Shared set-up of the virtual-machine tests: data files and debug-information files written with
// gamepack (never taken from elsewhere), registered as the loaded image, and a fixture that puts
// the machine's process-wide state back between tests.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "gamepack/Assembler.h"
#include "gamepack/CodeChunk.h"
#include "gamepack/Error.h"
#include "gamepack/FormWriter.h"
#include "platform/MessageBox.h"
#include "runtime/GC.h"
#include "runtime/JS_Errors.h"
#include "runtime/Object.h"
#include "runtime/PropertyMap.h"
#include "runtime/RuntimeServices.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Main.h"
#include "vm/DebugInfo.h"
#include "vm/VM_Context.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Opcodes.h"
#include "vm/VM_RegisterRun.h"
#include "runtime/RuntimeState.h"
#include "vm/VM_State.h"

// Assembles each block and writes GEN8 (bytecode version), CODE and STRG.
inline std::vector<uint8_t> BuildCodeFile(uint32_t version, const std::map<std::string, std::string>& asmBlocks,
                                          const std::vector<gamepack::CodeEntry>& entries) {
    gamepack::FormWriter form;
    std::map<std::string, std::vector<uint8_t>> blocks;
    for (const auto& [name, text] : asmBlocks) {
        gamepack::Assembly a = gamepack::Assemble(text, form.Strings());
        EXPECT_TRUE(a.Ok()) << (a.errors.empty() ? "" : a.errors[0]);
        blocks[name] = a.code;
    }
    form.AddChunk("GEN8", {0, uint8_t(version), 0, 0});
    gamepack::WriteCodeChunk(form, entries, blocks, version);
    form.AddStringChunk();
    return form.Finish();
}

// Keeps the register form off while it lives: for tests of what only the stack code keeps (the
// locals structs, their spares), which the register form holds in slots instead.
struct StackCodeOnly {
    bool saved = VMRegisterFormEnabled;
    StackCodeOnly() { VMRegisterFormEnabled = false; }
    ~StackCodeOnly() { VMRegisterFormEnabled = saved; }
};

struct ExitCalled {
    int code;
};

class VmTest : public testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static void Reset() {
        VM_ResetState();
        Runtime_ResetState();
        VM_SetExitHook([](int code) { throw ExitCalled{code}; });
        MessageBox_SetHeadless(true);
        RuntimeServices_SetDefaults();
        Code_InstallRuntimeServices();
    }

    // Registers the bytes as the loaded image (kept alive by the fixture).
    void LoadImage(std::vector<uint8_t> bytes) {
        m_image = std::move(bytes);
        ASSERT_TRUE(Code_SetImage(m_image.data(), m_image.size()));
    }
    void LoadDebugFile(std::vector<uint8_t> bytes) {
        m_debug = std::move(bytes);
        ASSERT_TRUE(DebugFile_Set(m_debug.data(), m_debug.size()));
    }

    // The global struct and the runtime's standard objects (script errors need the error types),
    // and their release.
    void MakeScriptGlobals() {
        m_global = NewScriptObject(4, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
        GCSetGlobalObject(m_global);
        JS_InitGlobals();
        g_RuntimeJSMode = false;
    }
    void FreeScriptGlobals() {
        JS_ResetGlobals();
        GCSetGlobalObject(nullptr);
        g_RuntimeJSMode = false;
    }

    std::vector<uint8_t> m_image;
    std::vector<uint8_t> m_debug;
    KQObjectBase* m_global = nullptr;
};

// The text member of an error struct.
inline std::string MemberText(const RValue& value, const char* name) {
    if (RValue_Kind(&value) != VALUE_OBJECT || !value.pObj || !value.pObj->m_propertyMap) return "<no struct>";
    int32_t id = VariableIdOf(name);
    RValue** cell = id >= 0 ? value.pObj->m_propertyMap->FindValue(id) : nullptr;
    if (!cell) return "<missing>";
    ValueText text;
    ValueToString(text, *cell);
    return text.CStr();
}

inline const RValue* Member(const RValue& value, const char* name) {
    int32_t id = VariableIdOf(name);
    RValue** cell = id >= 0 && value.pObj->m_propertyMap ? value.pObj->m_propertyMap->FindValue(id) : nullptr;
    return cell ? *cell : nullptr;
}

// The message a call raises ("" when it raises nothing).
template <typename F>
std::string RaisedMessage(F call) {
    try {
        call();
    } catch (const KQTXLException& e) {
        return MemberText(e.m_value, "message");
    }
    return "";
}

inline RValue Value(uint32_t kind, int64_t payload = 0) {
    RValue v;
    v.v64 = payload;
    v.flags = 0;
    v.kind = kind;
    return v;
}
inline RValue Real(double d) {
    RValue v = Value(VALUE_REAL);
    v.val = d;
    return v;
}
inline RValue Str(const char* text) {
    RValue v = Value(VALUE_UNDEFINED);
    InitStringValue(&v, text);
    return v;
}

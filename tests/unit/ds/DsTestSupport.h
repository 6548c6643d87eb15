// The data-structure tests' fixture: the machine's error state and script globals (so runtime
// errors arrive as exceptions with their message), the collector's keep-alive container (so
// proxies stay reachable), the builtins registered once, and empty handle tables for every test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ds/DS_Compare.h"
#include "ds/DS_Grid.h"
#include "ds/DS_Handles.h"
#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "ds/DS_Priority.h"
#include "ds/DS_Queue.h"
#include "ds/DS_Stack.h"
#include "platform/MemoryManager.h"
#include "vm/Code_Function.h"
#include "vm/VmTestSupport.h"

template <typename T>
void ResetPool(DsHandlePool<T>& pool) {
    MemFree(pool.entries);
    pool = DsHandlePool<T>{};
}

inline void ResetDsTables() {
    Ds_FreeAll();
    ResetPool(g_DsMaps);
    ResetPool(g_DsLists);
    ResetPool(g_DsStacks);
    ResetPool(g_DsQueues);
    ResetPool(g_DsPriorities);
    ResetPool(g_DsGrids);
}

inline int32_t BuiltinIdOf(const char* name) {
    for (int32_t id = 0; id < BuiltinFunctionCount(); ++id)
        if (std::strcmp(BuiltinFunctionName(id), name) == 0) return id;
    return -1;
}

class DsTest : public VmTest {
protected:
    void SetUp() override {
        VmTest::SetUp();
        MakeScriptGlobals();
        GCContainer_Create();
        if (BuiltinIdOf("ds_exists") < 0) InitDataStructureFunctions();
        g_DsPrecision = 1e-08;
        ResetDsTables();
    }
    void TearDown() override {
        ResetDsTables();
        for (RValue& v : m_kept) RValue_Free(&v);
        m_kept.clear();
        FreeScriptGlobals();
        VmTest::TearDown();
    }

    // Calls a builtin by name; the result is kept and released by the fixture.
    RValue Call(const char* name, std::vector<RValue> args) {
        const int32_t id = BuiltinIdOf(name);
        EXPECT_GE(id, 0) << name;
        RValue result = Value(VALUE_UNDEFINED);
        if (id < 0) return result;
        BuiltinFunctionRecord* record = nullptr;
        BuiltinHandler handler = nullptr;
        int32_t count = 0;
        GetBuiltinRecord(id, &record, &handler, &count);
        CurrentBuiltinName = BuiltinFunctionName(id);
        try {
            handler(result, nullptr, nullptr, int(args.size()), args.empty() ? nullptr : args.data());
        } catch (...) {
            CurrentBuiltinName = "";
            RValue_Free(&result);
            throw;
        }
        CurrentBuiltinName = "";
        m_kept.push_back(result);
        return result;
    }
    double Num(const char* name, std::vector<RValue> args) {
        RValue r = Call(name, std::move(args));
        return r.val;
    }
    RValue Keep(RValue v) {
        m_kept.push_back(v);
        return v;
    }
    RValue S(const char* text) { return Keep(Str(text)); }

    std::vector<RValue> m_kept;
};

inline RValue Int32(int32_t n) {
    RValue v = Value(VALUE_INT32);
    v.v32 = n;
    return v;
}
inline RValue Int64(int64_t n) { return Value(VALUE_INT64, n); }
inline RValue Bool(bool b) {
    RValue v = Value(VALUE_BOOL);
    v.val = b ? 1.0 : 0.0;
    return v;
}

inline std::string TextOf(const RValue& v) {
    if (RValue_Kind(&v) == VALUE_STRING) return v.pRefString && v.pRefString->Text() ? v.pRefString->Text() : "";
    if (RValue_Kind(&v) == VALUE_REAL) {
        char b[64];
        std::snprintf(b, sizeof b, "%g", v.val);
        return b;
    }
    return std::string("<") + KindName(&v) + ">";
}

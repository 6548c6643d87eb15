// The data-structure tests' fixture: the machine's error state and script globals (so runtime
// errors arrive as exceptions with their message), the collector's keep-alive container (so
// proxies stay reachable) and empty handle tables for every test. The ds builtins' tests add the
// builtins (builtins/DsBuiltinTestSupport.h).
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

class DsTest : public VmTest {
protected:
    void SetUp() override {
        VmTest::SetUp();
        MakeScriptGlobals();
        GCContainer_Create();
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

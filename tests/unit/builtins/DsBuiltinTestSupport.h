// The ds builtins' tests' fixture: the data-structure fixture (ds/DsTestSupport.h) with the ds
// families registered once, and calls of a builtin by name.
#pragma once

#include <cstring>
#include <vector>

#include "builtins/Builtins.h"
#include "ds/DsTestSupport.h"

inline int32_t BuiltinIdOf(const char* name) {
    for (int32_t id = 0; id < BuiltinFunctionCount(); ++id)
        if (std::strcmp(BuiltinFunctionName(id), name) == 0) return id;
    return -1;
}

class DsBuiltinTest : public DsTest {
protected:
    void SetUp() override {
        DsTest::SetUp();
        if (BuiltinIdOf("ds_exists") < 0) Builtins_RegisterDs();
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
};

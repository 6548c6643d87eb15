// The registration check every builtin family's tests make: each listed name is in the builtin
// table exactly once, with its argument count and a handler.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "vm/Code_Function.h"

inline void ExpectRegisteredOnce(const std::vector<std::pair<const char*, int32_t>>& expected) {
    for (const auto& [name, count] : expected) {
        int32_t found = 0;
        for (int32_t id = 0; id < BuiltinFunctionCount(); ++id) {
            if (std::strcmp(BuiltinFunctionName(id), name) != 0) continue;
            BuiltinFunctionRecord* record = nullptr;
            BuiltinHandler handler = nullptr;
            int32_t registered = 99;
            GetBuiltinRecord(id, &record, &handler, &registered);
            EXPECT_EQ(registered, count) << name;
            EXPECT_NE(handler, nullptr) << name;
            ++found;
        }
        EXPECT_EQ(found, 1) << name;
    }
}

// The error text a description gives when it is built ("<no error>" when it builds), and a check
// over a table of failing descriptions.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "gamepack/Description.h"
#include "gamepack/Error.h"

inline std::string BuildError(const std::string& text) {
    try {
        gamepack::BuildFromDescription(text, ".");
    } catch (const gamepack::Error& error) {
        return error.what();
    }
    return "<no error>";
}

// A description and a part of the error text it must give.
struct BuildErrorCase {
    const char* text;
    const char* error;
};

// Each description fails with an error holding its part; a miss names the description and the
// error it gave.
template <size_t N>
void ExpectBuildErrors(const BuildErrorCase (&cases)[N]) {
    for (const BuildErrorCase& c : cases) {
        const std::string error = BuildError(c.text);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
    }
}

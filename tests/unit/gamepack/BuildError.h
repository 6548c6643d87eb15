// The error text a description gives when it is built ("<no error>" when it builds).
#pragma once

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

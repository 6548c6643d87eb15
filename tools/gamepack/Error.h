// The one error type of the data-file builder. Input mistakes (description files, assembler
// text) and misuse of the writers both end as an Error whose text says what and, for input, on
// which line; the command line prints it and exits with status 1.
#pragma once

#include <stdexcept>
#include <string>

namespace gamepack {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace gamepack

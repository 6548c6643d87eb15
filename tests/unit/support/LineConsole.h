// A console that keeps what the code under test writes: each Output call as one entry of `lines`
// and all of it run together in `text`. Made with a console slot (&g_DebugConsole, ...) it takes
// that slot for its lifetime and gives it back when destroyed.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Console.h"

class LineConsole : public tagIConsole {
public:
    LineConsole() = default;
    explicit LineConsole(tagIConsole** slot) : m_slot(slot), m_saved(*slot) { *slot = this; }
    ~LineConsole() override {
        if (m_slot) *m_slot = m_saved;
    }
    LineConsole(const LineConsole&) = delete;
    LineConsole& operator=(const LineConsole&) = delete;

    bool Ready() override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3))) {
        char line[2048];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        lines.emplace_back(line);
        text += line;
    }
    bool Has(const std::string& s) const { return text.find(s) != std::string::npos; }
    size_t CountOf(const std::string& s) const {
        size_t n = 0;
        for (size_t at = text.find(s); at != std::string::npos; at = text.find(s, at + 1)) ++n;
        return n;
    }

    std::vector<std::string> lines;
    std::string text;

private:
    tagIConsole** m_slot = nullptr;
    tagIConsole* m_saved = nullptr;
};

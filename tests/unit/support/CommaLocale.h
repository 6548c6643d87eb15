// A German numeric locale (decimal comma) in force for the scope, for tests that show a number is
// read or written with a point whatever the process's locale. A machine without the compiled
// locale gets one made by localedef into a temporary folder. Ready() is false when neither works
// (the test then skips).
#pragma once

#include <clocale>
#include <cstdlib>
#include <string>

#include "support/StdCapture.h"

class CommaLocale {
public:
    CommaLocale() : m_saved(std::setlocale(LC_NUMERIC, nullptr)) {
        m_ready = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
        if (m_ready) return;
        const std::string command = "localedef -i de_DE -f UTF-8 '" + m_dir.Path() + "/de_DE.UTF-8' >/dev/null 2>&1";
        (void)std::system(command.c_str());
        setenv("LOCPATH", m_dir.Path().c_str(), 1);
        m_ready = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
        unsetenv("LOCPATH");
        // The comma must really be in force.
        m_ready = m_ready && std::strtod("1,5", nullptr) == 1.5;
    }
    ~CommaLocale() { std::setlocale(LC_NUMERIC, m_saved.c_str()); }
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;
    bool Ready() const { return m_ready; }

private:
    std::string m_saved;
    TempDir m_dir;
    bool m_ready = false;
};

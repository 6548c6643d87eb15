/*
 * Opens a shared library at run time and fills a table of function pointers from it. Load runs
 * Attempt through call_once, so racing callers wait for the one try and then read its result.
 * Attempt goes through the names in order, looks up the symbols, and sets m_loaded last.
 */
#include "platform/LazyLibrary.h"

#include <dlfcn.h>

bool LazyLibrary::Load() {
    std::call_once(m_once, [this] { Attempt(); });
    return m_loaded.load(std::memory_order_relaxed);
}

void LazyLibrary::Attempt() {
    for (size_t i = 0; i < m_symbolCount; ++i) *m_symbols[i].address = nullptr;
    const char* opened = nullptr;
    for (const char* const* name = m_names; *name && !m_handle; ++name) {
        m_handle = dlopen(*name, (m_binding == Binding::AtOpen ? RTLD_NOW : RTLD_LAZY) | RTLD_LOCAL);
        if (m_handle) {
            opened = *name;
            break;
        }
        const char* why = dlerror();
        if (!m_error.empty()) m_error += "; ";
        m_error += why ? why : *name;
    }
    if (!m_handle) return;
    ++m_openCount;
    // Drops the messages of names that failed before this one opened.
    m_error.clear();
    for (size_t i = 0; i < m_symbolCount; ++i) {
        void* address = dlsym(m_handle, m_symbols[i].name);
        if (!address) {
            m_error = std::string(m_symbols[i].name) + " not found in " + opened;
            for (size_t j = 0; j < i; ++j) *m_symbols[j].address = nullptr;
            return;  // the library stays open: unloading one whose constructors ran is not safe
        }
        *m_symbols[i].address = address;
    }
    // Stored after the addresses, so a thread that sees true through Loaded also sees the
    // pointers.
    m_loaded.store(true, std::memory_order_release);
}

// A shared library opened when a feature first needs it, not when the program starts: the
// libraries of features a game may never use (HTTP with its TLS and name-resolution stack, zip
// archives) are then neither mapped nor relocated in a process that does not use them. The first
// Load opens the library and resolves every symbol of its table, all or none; later calls answer
// from that first attempt (a failure is not retried: a library that is missing stays missing
// for the process). Any thread may call Load.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

// A symbol table's entry: the library's function `prefix` `field` into `table`.field.
#define TARVEX_LAZY_SYMBOL(prefix, table, field) \
    { prefix #field, reinterpret_cast<void**>(&(table).field) }

class LazyLibrary {
public:
    // One function of the library: its name and where its address goes.
    struct Symbol {
        const char* name;
        void** address;
    };

    // When the library's own calls to other libraries are bound: all when it is opened, so that
    // one missing fails the open; or each on its first call, as the loader binds a program's
    // libraries at start (a large library tree opens in a fraction of the time).
    enum class Binding { AtOpen, OnFirstCall };

    // `names`: the library's file names to try in turn, ending with a null pointer.
    LazyLibrary(const char* const* names, const Symbol* symbols, size_t symbolCount,
                Binding binding = Binding::AtOpen)
        : m_names(names), m_symbols(symbols), m_symbolCount(symbolCount), m_binding(binding) {}
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    // True when the library is open and every symbol resolved. On failure every address of the
    // table is null and Error() says what was missing.
    bool Load();
    // Load, with the reason of a failure in *error when `error` is given.
    bool Load(std::string* error) {
        if (Load()) return true;
        if (error) *error = m_error;
        return false;
    }
    // Whether the library is open, without opening it; any thread may ask.
    bool Loaded() const { return m_loaded.load(std::memory_order_acquire); }
    const std::string& Error() const { return m_error; }
    // How many times the library was opened (0 or 1): what the tests read.
    int OpenCount() const { return m_openCount; }

private:
    void Attempt();

    const char* const* m_names;
    const Symbol* m_symbols;
    size_t m_symbolCount;
    Binding m_binding;
    std::once_flag m_once;
    void* m_handle = nullptr;
    std::atomic<bool> m_loaded{false};
    int m_openCount = 0;
    std::string m_error;
};

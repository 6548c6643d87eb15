// Libraries opened on first use: every symbol of the table or none, one open however many calls
// and threads ask, the names tried in turn, and a missing library or symbol told, not crashed on.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/LazyLibrary.h"

namespace {

using VersionFn = const char* (*)();
using Crc32Fn = unsigned long (*)(unsigned long, const unsigned char*, unsigned int);

TEST(LazyLibrary, OpensOnFirstLoadAndResolvesTheWholeTable) {
    struct Case {
        const char* label;
        std::vector<const char*> names;  // null-terminated below
        std::vector<const char*> symbols;
        bool loads;
        const char* errorHas;  // when it does not load
    };
    const Case cases[] = {
        {"present", {"libz.so.1"}, {"zlibVersion", "crc32"}, true, nullptr},
        {"second name", {"libtarvex-absent.so.9", "libz.so.1"}, {"zlibVersion", "crc32"}, true, nullptr},
        {"absent", {"libtarvex-absent.so.9"}, {"zlibVersion"}, false, "libtarvex-absent.so.9"},
        {"symbol missing",
         {"libz.so.1"},
         {"zlibVersion", "tarvex_absent_function", "crc32"},
         false,
         "tarvex_absent_function"},
    };
    using Binding = LazyLibrary::Binding;
    for (const Case& c : cases) {
        for (const Binding binding : {Binding::AtOpen, Binding::OnFirstCall}) {
            SCOPED_TRACE(binding == Binding::AtOpen ? "bound at open" : "bound on first call");
            std::vector<const char*> names = c.names;
            // The names carry no count, unlike the table, so a null must end the list; without it
            // the search for an absent library would run past the vector.
            names.push_back(nullptr);
            // Each slot starts at address 1 rather than null, so the null check after a failed
            // Load proves that the slots were cleared and not just left alone.
            std::vector<void*> addresses(c.symbols.size(), reinterpret_cast<void*>(1));
            std::vector<LazyLibrary::Symbol> table;
            // The table holds pointers into addresses, which therefore has its full size already;
            // growing it from here on could move the slots and leave the table pointing at freed
            // memory.
            for (size_t i = 0; i < c.symbols.size(); ++i) table.push_back({c.symbols[i], &addresses[i]});
            LazyLibrary library(names.data(), table.data(), table.size(), binding);
            EXPECT_FALSE(library.Loaded()) << c.label;
            EXPECT_EQ(library.OpenCount(), 0) << c.label;  // nothing happens before the first Load
            EXPECT_EQ(library.Load(), c.loads) << c.label;
            EXPECT_EQ(library.Load(), c.loads) << c.label;  // the answer of the first attempt
            EXPECT_EQ(library.Loaded(), c.loads) << c.label;
            if (c.loads) {
                EXPECT_EQ(library.OpenCount(), 1) << c.label;
                EXPECT_TRUE(library.Error().empty()) << c.label << ": " << library.Error();
                // Slots follow the order of the symbols, so a case that loads has to list
                // zlibVersion first and crc32 second.
                const auto version = reinterpret_cast<VersionFn>(addresses[0]);
                const auto crc = reinterpret_cast<Crc32Fn>(addresses[1]);
                ASSERT_NE(version, nullptr);
                ASSERT_NE(crc, nullptr);
                EXPECT_EQ(version()[0], '1') << c.label;
                // Calling through the pointer shows that the slot holds the right function:
                // 0x352441C2 is the standard CRC-32 of the three bytes abc.
                EXPECT_EQ(crc(0, reinterpret_cast<const unsigned char*>("abc"), 3), 0x352441C2ul) << c.label;
            } else {
                EXPECT_NE(library.Error().find(c.errorHas), std::string::npos)
                    << c.label << ": " << library.Error();
                for (void* a : addresses) EXPECT_EQ(a, nullptr) << c.label;  // none, not the ones found
            }
        }
    }
}

TEST(LazyLibrary, ThreadsAskingAtOnceOpenItOnce) {
    const char* const names[] = {"libz.so.1", nullptr};
    void* version = nullptr;
    const LazyLibrary::Symbol table[] = {{"zlibVersion", &version}};
    LazyLibrary library(names, table, 1);
    // Holds the threads back until all eight have been created, so that their Load calls are
    // likely to overlap; otherwise the first could finish before the last exists.
    std::atomic<bool> go{false};
    std::atomic<int> loaded{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            while (!go.load()) std::this_thread::yield();
            // version is a plain pointer read only after Load returned true, so a count of 8 also
            // needs the slot filled before Load answers any thread.
            if (library.Load() && version) loaded.fetch_add(1);
        });
    go.store(true);
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(loaded.load(), 8);
    EXPECT_EQ(library.OpenCount(), 1);
}

}  // namespace

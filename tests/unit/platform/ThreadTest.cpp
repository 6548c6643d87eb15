#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/RingBuffer.h"
#include "platform/Thread.h"
#include "platform/Timing.h"

TEST(RingBuffer, KeepsOneByteFree) {
    RingBuffer ring(8);
    const char data[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(ring.Write(data, 10), 7u);
    EXPECT_EQ(ring.Available(), 7u);
    EXPECT_EQ(ring.Write(data, 1), 0u);  // full
    char out[10] = {};
    EXPECT_EQ(ring.Read(out, 10), 7u);
    EXPECT_EQ(std::memcmp(out, "0123456", 7), 0);
    EXPECT_EQ(ring.Read(out, 1), 0u);  // empty
}

TEST(RingBuffer, TransfersAcrossTheEndAreSplit) {
    RingBuffer ring(8);
    char out[8] = {};
    ASSERT_EQ(ring.Write("abcde", 5), 5u);
    ASSERT_EQ(ring.Read(out, 5), 5u);  // positions now at 5
    EXPECT_EQ(ring.Write("FGHIJK", 6), 6u);  // 3 bytes to the end, 3 from the start
    EXPECT_EQ(ring.Available(), 6u);
    EXPECT_EQ(ring.Read(out, 4), 4u);
    EXPECT_EQ(std::memcmp(out, "FGHI", 4), 0);
    EXPECT_EQ(ring.Read(out, 8), 2u);
    EXPECT_EQ(std::memcmp(out, "JK", 2), 0);
    EXPECT_EQ(ring.Write("", 0), 0u);
    EXPECT_EQ(ring.Available(), 0u);
}

TEST(RingBuffer, WholeUnitsOnlyGoIntoAFullRing) {
    RingBuffer ring(8);  // seven bytes free
    EXPECT_EQ(ring.WriteWhole("abcdefghij", 10, 2), 6u);
    EXPECT_EQ(ring.WriteWhole("kl", 2, 2), 0u);  // one byte free: no whole unit
    EXPECT_EQ(ring.Available(), 6u);
    char out[8] = {};
    EXPECT_EQ(ring.Read(out, 4), 4u);               // positions now at 4 and 6
    EXPECT_EQ(ring.WriteWhole("MNOPQ", 5, 2), 4u);  // across the end, five free
    EXPECT_EQ(ring.Read(out, 8), 6u);
    EXPECT_EQ(std::memcmp(out, "efMNOP", 6), 0);
    EXPECT_EQ(ring.Write("xyz", 3), 3u);  // byte by byte as before
}

TEST(RingBuffer, OneWriterOneReaderKeepOrder) {
    RingBuffer ring(64);
    constexpr int kBytes = 200000;
    std::atomic<bool> ok{true};
    Thread writer{};
    Mutex term("TermMutex");
    writer.termMutex = &term;
    ASSERT_TRUE(writer.Start(
        [](Thread* t) -> int {
            auto* r = static_cast<RingBuffer*>(t->argument);
            int sent = 0;
            while (sent < kBytes) {
                uint8_t chunk[13];
                int n = std::min(13, kBytes - sent);
                for (int i = 0; i < n; ++i) chunk[i] = uint8_t((sent + i) * 7);
                int wrote = int(r->Write(chunk, uint32_t(n)));
                sent += wrote;
            }
            return 0;
        },
        &ring, "writer", kThreadPriorityNormal));
    int got = 0;
    while (got < kBytes) {
        uint8_t chunk[17];
        uint32_t n = ring.Read(chunk, sizeof chunk);
        for (uint32_t i = 0; i < n; ++i)
            if (chunk[i] != uint8_t((got + int(i)) * 7)) ok = false;
        got += int(n);
    }
    writer.Join();
    EXPECT_TRUE(ok);
}

namespace {
int NiceOfThisThread() { return getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid))); }
}  // namespace

TEST(Thread, StartsWithEachPriorityAndEndsUnderTheStopProtocol) {
    int normal = NiceOfThisThread();
    struct Case {
        int priority;
        int seenNice;
    };
    std::vector<Case> cases = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
    for (Case& c : cases) {
        Thread t{};
        Mutex term("TermMutex");
        t.termMutex = &term;
        std::atomic<int> passes{0};
        struct Arg {
            Case* c;
            std::atomic<int>* passes;
        } arg{&c, &passes};
        ASSERT_TRUE(t.Start(
            [](Thread* self) -> int {
                auto* a = static_cast<Arg*>(self->argument);
                a->c->seenNice = NiceOfThisThread();
                while (!self->ShouldStop()) {
                    ++*a->passes;
                    SleepMilliseconds(1);
                }
                return 7;
            },
            &arg, "worker", c.priority));
        EXPECT_TRUE(t.running);
        while (passes.load() == 0) SleepMilliseconds(1);
        t.RequestStopAndJoin();
        EXPECT_FALSE(t.running);
        EXPECT_TRUE(t.stop);
    }
    EXPECT_GT(cases[0].seenNice, normal);   // below normal
    EXPECT_EQ(cases[1].seenNice, normal);   // normal
    EXPECT_LE(cases[2].seenNice, normal);   // time critical where allowed, else normal
    EXPECT_EQ(cases[3].seenNice, normal);   // unknown priorities leave the default
}

// An observer that sees `running` fall sees what the thread function wrote, before any join
// (what a race detector checks here: the flag carries the function's writes).
TEST(ThreadTest, RunningFallsAfterTheFunctionsWrites) {
    Thread t{};
    std::vector<int> written;
    ASSERT_TRUE(t.Start(
        [](Thread* self) -> int {
            auto* out = static_cast<std::vector<int>*>(self->argument);
            for (int i = 0; i < 1000; ++i) out->push_back(i * 3);
            return 0;
        },
        &written, "writer", kThreadPriorityNormal));
    while (t.running.load(std::memory_order_acquire)) SleepMilliseconds(1);
    ASSERT_EQ(written.size(), 1000u);
    EXPECT_EQ(written[999], 2997);
    t.Join();
}

template <typename Lock>
void ExpectRecursiveAndExclusive(Lock& m) {
    m.Lock();
    m.Lock();  // the owner enters again without waiting for itself
    std::atomic<bool> entered{false};
    std::thread other([&] {
        m.Lock();
        entered = true;
        m.Unlock();
    });
    // Held twice, then once: the other thread stays out either way.
    for (int held = 2; held >= 1; --held) {
        SleepMicroseconds(50000, false);
        EXPECT_FALSE(entered) << "entered while the owner held it " << held << " times";
        m.Unlock();
    }
    other.join();
    EXPECT_TRUE(entered);
}

TEST(Mutex, IsRecursiveForItsOwnerAndKeepsOthersOutUntilTheLastUnlock) {
    Mutex m("test");
    ExpectRecursiveAndExclusive(m);
    EXPECT_TRUE(m.Lock());
    m.Unlock();
}

TEST(RecursiveLock, IsRecursiveForItsOwnerAndKeepsOthersOutUntilTheLastUnlock) {
    RecursiveLock m;
    ExpectRecursiveAndExclusive(m);
    // Contended by several threads (sleepers woken by each unlock): no update is lost.
    int64_t total = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 20000; ++k) {
                m.Lock();
                total = total + 1;
                m.Unlock();
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(total, 6 * 20000);
}

// The favoured (first) thread and others exclude each other both ways, each entering again as
// often as it likes; many threads taking it at once, the first among them, lose no update: where
// the kernel offers its barrier the first thread's takes are plain stores and loads.
TEST(FavouredLock, ExcludesBetweenTheFirstThreadAndOthersAndLosesNoUpdate) {
    ASSERT_TRUE(FavouredLock::IsFavouredThread()) << "the tests run on the process's first thread";
    FavouredLock m;
    ExpectRecursiveAndExclusive(m);  // the first thread holds it, another waits
    {
        // another holds it (twice), the first thread waits
        std::atomic<int> stage{0};
        std::atomic<bool> entered{false};
        std::thread holder([&] {
            EXPECT_FALSE(FavouredLock::IsFavouredThread());
            m.Lock();
            m.Lock();
            stage = 1;
            while (stage != 2) SleepMicroseconds(1000, false);
            SleepMicroseconds(50000, false);
            EXPECT_FALSE(entered);
            m.Unlock();
            SleepMicroseconds(50000, false);
            EXPECT_FALSE(entered);
            m.Unlock();
        });
        while (stage != 1) SleepMicroseconds(1000, false);
        stage = 2;
        m.Lock();
        entered = true;
        m.Unlock();
        holder.join();
    }
    int64_t total = 0;
    constexpr int kOthers = 3, kTakes = 200000;
    std::vector<std::thread> threads;
    for (int i = 0; i < kOthers; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < kTakes / 20; ++k) {
                m.Lock();
                total = total + 1;
                m.Unlock();
            }
        });
    for (int k = 0; k < kTakes; ++k) {
        m.Lock();
        m.Lock();
        total = total + 1;
        m.Unlock();
        m.Unlock();
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(total, kTakes + kOthers * (kTakes / 20));
}

TEST(Timing, ClockIsMonotonicFromInit) {
    Timing_Init();
    int64_t a = TimeMicroseconds();
    SleepMicroseconds(2000, false);
    int64_t b = TimeMicroseconds();
    EXPECT_GE(a, 0);
    EXPECT_GE(b - a, 2000);
}

TEST(Timing, SleepIsCappedAtThreeSeconds) {
    struct Case {
        int64_t in, out;
    };
    for (Case c : {Case{-5, 0}, Case{0, 0}, Case{1, 1}, Case{3000000, 3000000}, Case{5000000, 3000000}})
        EXPECT_EQ(Timing_ClampSleep(c.in), c.out) << c.in;
    int64_t t0 = TimeMicroseconds();
    SleepMicroseconds(0, true);
    SleepMicroseconds(-100, false);
    EXPECT_LT(TimeMicroseconds() - t0, 1000000);
}

namespace {
std::atomic<int> g_pumps{0};
std::atomic<int64_t> g_firstPump{-1};
void CountingPump() {
    if (g_firstPump.load() < 0) g_firstPump = TimeMicroseconds();
    ++g_pumps;
}
}  // namespace

TEST(Timing, PreciseSleepPollsTheLastMarginAndPumpsMessages) {
    Timing_Init();
    Thread_MarkMainThread();
    Timing_SetMessagePump(CountingPump);
    Timing_SetSleepMargin(10);

    // Shorter than the margin: no timer wait, the whole request is polled.
    g_pumps = 0;
    g_firstPump = -1;
    int64_t start = TimeMicroseconds();
    SleepMicroseconds(5000, true);
    int64_t elapsed = TimeMicroseconds() - start;
    EXPECT_GE(elapsed, 5000);
    // A loaded machine may deschedule the poll for most of the wait: one pump is all it can promise.
    EXPECT_GE(g_pumps.load(), 1);
    EXPECT_LT(g_firstPump.load() - start, 5000);

    // Longer: 15 ms on the timer first, then polling until the end.
    g_pumps = 0;
    g_firstPump = -1;
    start = TimeMicroseconds();
    SleepMicroseconds(25000, true);
    elapsed = TimeMicroseconds() - start;
    EXPECT_GE(elapsed, 25000);
    EXPECT_GE(g_firstPump.load() - start, 15000);
    EXPECT_GE(g_pumps.load(), 1);

    // Off the main thread the pump is not run.
    g_pumps = 0;
    Thread t{};
    ASSERT_TRUE(t.Start([](Thread*) -> int { SleepMicroseconds(2000, true); return 0; }, nullptr, "w", 1));
    t.Join();
    EXPECT_EQ(g_pumps.load(), 0);
    Timing_SetMessagePump(nullptr);
}

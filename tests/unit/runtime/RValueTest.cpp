#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "runtime/GCState.h"
#include "runtime/Object.h"
#include "runtime/RValue.h"

namespace {

RValue Make(uint32_t kind, void* p = nullptr, uint32_t flags = 0) {
    RValue v;
    v.ptr = p;
    v.flags = flags;
    v.kind = kind;
    return v;
}

RValue Undefined() { return Make(VALUE_UNDEFINED); }

}  // namespace

TEST(RValue, LayoutIsSixteenBytesWithFlagsAndKindAfterThePayload) {
    EXPECT_EQ(sizeof(RValue), 16u);
    EXPECT_EQ(offsetof(RValue, flags), 8u);
    EXPECT_EQ(offsetof(RValue, kind), 12u);
    EXPECT_EQ(sizeof(RefString), 16u);
}

TEST(RValue, ReferenceAndTracedClassesByKind) {
    struct Case {
        uint32_t kind;
        bool ref;
        bool traced;
    } cases[] = {
        {VALUE_REAL, false, false},     {VALUE_STRING, true, false},    {VALUE_ARRAY, true, true},
        {VALUE_PTR, false, false},      {VALUE_UNDEFINED, false, false}, {VALUE_OBJECT, true, true},
        {VALUE_INT32, false, false},    {VALUE_INT64, false, false},    {VALUE_ACCESSOR, false, true},
        {VALUE_NULL, false, false},     {VALUE_BOOL, false, false},     {VALUE_ITERATOR, false, false},
        {VALUE_UNSET, false, false},    {0x03000001u, true, false},     {0x7F000006u, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RValue_IsRefKind(c.kind), c.ref) << std::hex << c.kind;
        EXPECT_EQ(RValue_IsTracedKind(c.kind), c.traced) << std::hex << c.kind;
    }
}

TEST(RValue, KindNames) {
    const char* names[] = {"number", "string", "array", "ptr",   "vec3",  "undefined", "struct",  "int32",
                           "vec4",   "vec44",  "int64", "accessor", "null", "bool",      "iterator"};
    for (uint32_t k = 0; k < 15; ++k) {
        RValue v = Make(k);
        EXPECT_STREQ(KindName(&v), names[k]) << k;
    }
    RValue unset = Make(VALUE_UNSET);
    EXPECT_STREQ(KindName(&unset), "unknown");
    RValue odd = Make(15);
    EXPECT_STREQ(KindName(&odd), "unknown");

    auto* fn = new CScriptRef(0, VALUE_UNSET);
    RValue method = Make(VALUE_OBJECT, fn);
    EXPECT_STREQ(KindName(&method), "method");
    fn->FreeNow(false);
}

TEST(RValue, StringCopyAddsAReferenceAndOverwriteReleasesIt) {
    RefString* s = RefString_Create("hello");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->RefCount(), 1);
    EXPECT_EQ(s->Length(), 5);
    EXPECT_STREQ(s->Text(), "hello");

    RValue src = Make(VALUE_STRING, s, RVFLAG_WRITABLE);
    RValue dst = Undefined();
    RValue_Copy(&dst, &src);
    EXPECT_EQ(dst.pRefString, s);
    EXPECT_EQ(dst.flags, uint32_t(RVFLAG_WRITABLE));
    EXPECT_EQ(s->RefCount(), 2);

    RValue num = Make(VALUE_REAL);
    num.val = 3.5;
    RValue_Copy(&dst, &num);  // overwriting drops the string's reference
    EXPECT_EQ(s->RefCount(), 1);
    EXPECT_EQ(dst.val, 3.5);
    RValue_Free(&src);
    EXPECT_EQ(src.pRefString, nullptr);
}

// A text grown by appending to it in place, through the record's own block, the small blocks and
// large ones: after every append it holds exactly the bytes appended, a 0 after them. A short text
// that has outgrown its record's block is refused, unchanged, and joined into a new record as the
// callers do (so it stays beside its record); a longer one always grows in place.
TEST(RValue, AppendingInPlaceKeepsEveryByte) {
    RefString* s = RefString_Create("start");
    ASSERT_NE(s, nullptr);
    std::string expected = "start";
    int refused = 0;
    for (int k = 0; k < 400; ++k) {
        const std::string piece = std::string(size_t(k % 13), char('a' + k % 26)) + std::to_string(k);
        if (!RefString_AppendInPlace(s, piece.data(), int32_t(piece.size()))) {
            ++refused;
            ASSERT_LE(expected.size() + piece.size() + 1, 256u) << "append " << k;
            ASSERT_EQ(std::string(s->Text(), size_t(s->Length()) + 1), expected + std::string(1, '\0'));
            RefString* joined = RefString_CreateJoined(s->Text(), s->Length(), piece.data(), int32_t(piece.size()));
            RefString_Release(s);
            s = joined;
        }
        expected += piece;
        ASSERT_EQ(s->Length(), int32_t(expected.size()));
        ASSERT_EQ(std::string(s->Text(), size_t(s->Length()) + 1), expected + std::string(1, '\0')) << "append " << k;
        if (expected.size() < 256) {
            ASSERT_TRUE(RefString_TextInline(s)) << "append " << k;
        }
    }
    EXPECT_GT(refused, 0);
    RefString_Release(s);
}

TEST(RValue, CopyOntoItselfKeepsTheLastReference) {
    RValue v = Make(VALUE_STRING, RefString_Create("only"));
    RValue_Copy(&v, &v);
    ASSERT_NE(v.pRefString, nullptr);
    EXPECT_EQ(v.pRefString->RefCount(), 1);
    EXPECT_STREQ(v.pRefString->Text(), "only");
    RValue_Free(&v);
}

TEST(RValue, HighKindBitsTravelAndTheLowBitsDecide) {
    RefString* s = RefString_Create("xy");
    RValue src = Make(0xAB000000u | VALUE_STRING, s);
    RValue dst = Undefined();
    RValue_Copy(&dst, &src);
    EXPECT_EQ(dst.kind, 0xAB000001u);
    EXPECT_EQ(s->RefCount(), 2);  // still a string for the reference rules
    RValue_Free(&dst);
    EXPECT_EQ(s->RefCount(), 1);

    RValue num = Make(0x12000000u | VALUE_REAL);
    num.val = 7.0;
    RValue_Copy(&dst, &num);
    EXPECT_EQ(dst.kind, 0x12000000u);
    EXPECT_EQ(dst.val, 7.0);
    RValue_Free(&src);
}

TEST(RValue, UnsetValueIsNoReference) {
    RValue unset = Make(VALUE_UNSET, reinterpret_cast<void*>(0x1234));
    RValue dst = Make(VALUE_REAL);
    RValue_Copy(&dst, &unset);
    EXPECT_EQ(dst.kind, uint32_t(VALUE_UNSET));
    RValue_Free(&dst);  // nothing to release
    EXPECT_EQ(dst.ptr, reinterpret_cast<void*>(0x1234));
}

TEST(RValue, NullStringsAndDeadCountsAreLeftAlone) {
    RefString* s = RefString_Create(nullptr);
    EXPECT_EQ(s->Text(), nullptr);
    EXPECT_EQ(s->Length(), 0);
    RValue nullString = Make(VALUE_STRING, nullptr);
    RValue dst = Undefined();
    RValue_Copy(&dst, &nullString);
    RValue_Free(&dst);
    EXPECT_EQ(dst.ptr, nullptr);
    s->m_refCount.store(0);
    RefString_Release(s);  // already 0: not freed again
    EXPECT_EQ(s->RefCount(), 0);
    s->m_refCount.store(1);
    RefString_Release(s);
}

TEST(RValue, ArrayCopyCountsAndClaimsOwnerButReleaseNeverFrees) {
    auto* arr = new RefDynamicArrayOfRValue(3);
    CurrentArrayOwner = 77;
    RValue a = Make(VALUE_ARRAY, arr);
    RValue b = Undefined();
    RValue_Copy(&b, &a);
    EXPECT_EQ(arr->m_refCount, 1);
    EXPECT_EQ(arr->m_owner, 77);

    CurrentArrayOwner = 99;  // an existing stamp is never replaced
    RValue c = Undefined();
    RValue_Copy(&c, &a);
    EXPECT_EQ(arr->m_refCount, 2);
    EXPECT_EQ(arr->m_owner, 77);

    RValue_Free(&b);
    RValue_Free(&c);
    EXPECT_EQ(arr->m_refCount, 0);
    EXPECT_EQ(b.pRefArray, arr);  // payload stays until overwritten
    EXPECT_EQ(arr->m_length, 3);

    auto* unowned = new RefDynamicArrayOfRValue(0);
    RValue u = Make(VALUE_ARRAY, unowned);
    RValue_Free(&u);  // a release also stamps an unowned array
    EXPECT_EQ(unowned->m_owner, 99);
    EXPECT_EQ(unowned->m_refCount, -1);
    CurrentArrayOwner = 0;
    arr->FreeNow(false);
    unowned->FreeNow(false);
}

namespace {
struct Owned : RValueOwnedObject {
    explicit Owned(int* c) : counter(c) {}
    ~Owned() override { ++*counter; }
    int* counter;
};
}  // namespace

TEST(RValue, PtrValuesAreDeletedOnlyWithTheOwnedFlag) {
    int deleted = 0;
    auto* plain = new Owned(&deleted);
    RValue p = Make(VALUE_PTR, plain);
    RValue_Free(&p);
    EXPECT_EQ(deleted, 0);
    RValue owned = Make(VALUE_PTR, plain, RVFLAG_OWNED);
    RValue_Free(&owned);
    EXPECT_EQ(deleted, 1);
    RValue ownedNull = Make(VALUE_PTR, nullptr, RVFLAG_OWNED);
    RValue_Free(&ownedNull);
    EXPECT_EQ(deleted, 1);
}

TEST(RValue, ArrayReleaseOffTheMainThreadDefersCountsAndDeletesOwnedValues) {
    // Items: a number, a string, an inner array, an owned pointer, a bool. The thread's release
    // defers the string and the array to the main thread, deletes the owned value at once, and
    // the main thread's half drops the counts and deletes the array.
    int deleted = 0;
    auto* array = new RefDynamicArrayOfRValue(5);
    auto* inner = new RefDynamicArrayOfRValue(0);
    RefString* text = RefString_Create("item");
    array->m_items[0] = Make(VALUE_REAL);
    array->m_items[0].val = 2.5;
    array->m_items[1] = Make(VALUE_STRING, text);
    RefString_AddRef(text);  // the test's hold
    array->m_items[2] = Make(VALUE_ARRAY, inner);
    inner->IncRef();
    inner->IncRef();  // the test's hold
    array->m_items[3] = Make(VALUE_PTR, new Owned(&deleted), RVFLAG_OWNED);
    array->m_items[4] = Make(VALUE_BOOL);
    GCDeferredRelease record;
    array->ThreadFree(false, &record);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(array->m_length, 0);
    EXPECT_EQ(record.releaseCount, 2);
    EXPECT_EQ(record.arrayCount, 1);
    EXPECT_EQ(text->RefCount(), 2);  // untouched off the main thread
    EXPECT_EQ(inner->m_refCount, 2);
    record.Process();
    EXPECT_EQ(text->RefCount(), 1);
    EXPECT_EQ(inner->m_refCount, 1);
    EXPECT_EQ(record.arrayCount, 0);
    record.Destroy();
    RefString_Release(text);
    inner->FreeNow(false);
}

// The empty text and one-character ASCII texts are one shared record each, whatever makes them,
// and no number of releases frees it (from any thread); other short texts are records of their own.
TEST(RValue, EmptyAndOneCharacterTextsAreSharedAndNeverFreed) {
    RefString* a = RefString_Create("a");
    EXPECT_EQ(RefString_CreateLen("abc", 1), a);
    EXPECT_EQ(RefString_Shared("a", 1), a);
    EXPECT_STREQ(a->Text(), "a");
    EXPECT_EQ(a->Length(), 1);
    RefString* empty = RefString_Create("");
    EXPECT_EQ(RefString_CreateLen("xyz", 0), empty);
    EXPECT_STREQ(empty->Text(), "");
    EXPECT_EQ(empty->Length(), 0);
    EXPECT_EQ(RefString_Create("\x7F"), RefString_Shared("\x7F", 1));
    EXPECT_EQ(RefString_Shared("\xC3\xA9", 2), nullptr);
    EXPECT_EQ(RefString_Shared("\xC3", 1), nullptr);
    EXPECT_EQ(RefString_Shared(nullptr, 0), nullptr);
    RefString* zero = RefString_CreateLen("\0", 1);  // a zero byte is a record of its own
    EXPECT_NE(zero, RefString_Shared("", 0));
    EXPECT_EQ(zero->Length(), 1);
    RefString_Release(zero);
    RefString* nullText = RefString_Create(nullptr);
    EXPECT_EQ(nullText->Text(), nullptr);
    RefString_Release(nullText);

    const int32_t count = a->RefCount();
    RefString_AddRef(a);  // references to a shared record are not counted
    EXPECT_EQ(a->RefCount(), count);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 50000; ++i) {
                RefString* s = RefString_Create("a");
                RefString_AddRef(s);
                RefString_Release(s);
                RefString_Release(s);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(a->RefCount(), count);
    for (int i = 0; i < 1000; ++i) RefString_Release(a);  // more than were taken: still there
    EXPECT_STREQ(RefString_Create("a")->Text(), "a");
}

// Records made on the machine's thread (the test's first thread) count plainly: each step moves
// the bare count, no mode bit.
TEST(RValue, StringsOfTheMachineThreadCountPlainly) {
    ASSERT_TRUE(RefString_MakesPlainCounts());
    RefString* s = RefString_Create("plain");
    EXPECT_EQ(s->m_refCount.load(), 1);
    RefString_AddRef(s);
    RefString_AddRef(s);
    EXPECT_EQ(s->m_refCount.load(), 3);
    EXPECT_EQ(s->RefCount(), 3);
    RefString_Release(s);
    RefString_Release(s);
    EXPECT_EQ(s->RefCount(), 1);
    RefString_Release(s);
}

// A record made on another thread, or shared by its own thread, counts atomically: the mode bit
// set, RefCount without it, and copies and releases on several threads at once lose no step.
TEST(RValue, SharedStringsKeepTheCountAcrossThreads) {
    RefString* made = nullptr;
    std::thread([&made] {
        EXPECT_FALSE(RefString_MakesPlainCounts());
        made = RefString_Create("made elsewhere");
    }).join();
    RefString* mine = RefString_Create("shared here");
    RefString_AddRef(mine);
    RefString_Share(mine);
    RefString_Share(mine);  // once shared, stays as it is
    EXPECT_EQ(mine->m_refCount.load(), kRefStringAtomic + 2);
    EXPECT_EQ(mine->RefCount(), 2);
    RefString_Release(mine);
    EXPECT_EQ(made->m_refCount.load(), kRefStringAtomic + 1);
    EXPECT_EQ(made->RefCount(), 1);

    constexpr int kThreads = 4;
    constexpr int kPerThread = 50000;
    for (RefString* s : {made, mine}) {
        for (int i = 0; i < kThreads * kPerThread; ++i) RefString_AddRef(s);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([s] {
                for (int i = 0; i < kPerThread; ++i) RefString_Release(s);
            });
        }
        for (int i = 0; i < 100000; ++i) RefString_AddRef(s);  // the main thread copies meanwhile
        for (auto& t : threads) t.join();
        EXPECT_EQ(s->RefCount(), 100001);
        for (int i = 0; i < 100000; ++i) RefString_Release(s);
        EXPECT_EQ(s->RefCount(), 1);
        RefString_Release(s);  // the last reference, from this thread: freed (the sanitizers check)
    }
}

// Sharing leaves the never-freed records and null alone; their counts never move.
TEST(RValue, SharingLeavesNeverFreedRecordsAlone) {
    RefString* empty = RefString_Create("");
    RefString_Share(empty);
    RefString_Share(nullptr);
    EXPECT_EQ(empty->m_refCount.load(), kRefStringSharedCount);
    RefString_AddRef(empty);
    RefString_Release(empty);
    EXPECT_EQ(empty->m_refCount.load(), kRefStringSharedCount);
}

TEST(OwnerStack, PopsNeverGoBelowEmpty) {
    EXPECT_EQ(GCTopRoot(), nullptr);
    GCPushRoot(nullptr);
    auto* obj = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    GCPushRoot(obj);
    EXPECT_EQ(GCTopRoot(), obj);
    GCPopOneRoot();
    EXPECT_EQ(GCTopRoot(), nullptr);  // a null owner entry
    GCPushRoot(obj);
    GCPushRoot(obj);
    GCPopRoots(10);
    EXPECT_EQ(g_GCRootCount, 0);
    EXPECT_EQ(GCTopRoot(), nullptr);
    obj->FreeNow(false);
}

TEST(OwnerStack, StructCopyPassesTheBarrierOfTheCurrentOwnerOnly) {
    KQObjectBase* container = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    KQObjectBase* young = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    container->SetGeneration(3);
    young->SetGeneration(0);
    RValue v = Make(VALUE_OBJECT, young);
    RValue dst = Undefined();

    RValue_Copy(&dst, &v);  // no owner: no barrier
    EXPECT_FALSE(g_GC.generations[0].remembered.Contains(young));

    GCPushRoot(container);
    RValue_Copy(&dst, &v);
    GCPopRoots(1);
    EXPECT_TRUE(g_GC.generations[0].remembered.Contains(young));
    EXPECT_TRUE(g_GC.generations[1].remembered.Contains(container));
    EXPECT_TRUE(g_GC.generations[2].remembered.Contains(container));
    EXPECT_FALSE(g_GC.generations[3].remembered.Contains(container));

    GCWriteBarrier(nullptr, young);  // null containers do nothing
    GCWriteBarrier(container, nullptr);
    young->FreeNow(false);
    EXPECT_FALSE(g_GC.generations[0].remembered.Contains(young));
    container->FreeNow(false);
    EXPECT_FALSE(g_GC.generations[1].remembered.Contains(container));
}

// Equal texts built apart come to share one record: the later one's holder gets the first record
// with a reference added and gives its own back; a text of its own, or one that may not be looked
// up (a single character, too long, a count several threads may change), comes back as it is.
TEST(RValue, TabledTextsShareOneRecordForEqualTexts) {
    RefString_ClearTable();
    RefString* first = RefString_Create("beyano");
    EXPECT_EQ(RefString_Tabled(first), first);
    EXPECT_EQ(first->RefCount(), 2);  // its holder's and the table's

    RefString* again = RefString_Create("beyano");
    RefString_AddRef(again);  // a second holder, to watch the record given back
    EXPECT_EQ(RefString_Tabled(again), first);
    EXPECT_EQ(first->RefCount(), 3);
    EXPECT_EQ(again->RefCount(), 1);
    EXPECT_STREQ(again->Text(), "beyano");
    RefString_Release(again);
    RefString_Release(first);  // the second holder's

    // A record the table holds is held twice: a holder's append makes a new record, so the
    // table's text never changes under it.
    EXPECT_FALSE(RefString_AppendInPlace(first, "x", 1));

    const std::string longest(size_t(kRefStringTableLongest), 'q');
    const std::string tooLong(size_t(kRefStringTableLongest) + 1, 'q');
    struct Case {
        const char* text;
        bool atomic;
        bool tabled;
    } cases[] = {{"beyano", true, false}, {tooLong.c_str(), false, false}, {longest.c_str(), false, true}};
    for (const Case& c : cases) {
        RefString* kept = RefString_Create(c.text);
        RefString* s = RefString_Create(c.text);
        if (c.atomic) {
            s->m_refCount.store(kRefStringAtomic + 1);
        } else {
            EXPECT_EQ(RefString_Tabled(kept), kept) << c.text;
        }
        RefString* got = RefString_Tabled(s);
        EXPECT_EQ(got, c.tabled ? kept : s) << c.text;
        EXPECT_STREQ(got->Text(), c.text);
        RefString_Release(got);
        RefString_Release(kept);
    }
    RefString* one = RefString_Create("a");
    EXPECT_EQ(RefString_Tabled(one), one);
    RefString_ClearTable();
    EXPECT_EQ(first->RefCount(), 1);
    RefString_Release(first);
}

// Thousands of texts of one length through a table of a thousand slots: whichever record comes
// back, its text is the one asked for, and every record lives exactly as long as its references.
TEST(RValue, TabledTextsAlwaysComeBackWithTheirOwnText) {
    RefString_ClearTable();
    std::vector<RefString*> held;
    std::vector<std::string> texts;
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 3000; ++i) {
            char text[16];
            std::snprintf(text, sizeof text, "n%05d", (i * 7919) % 4000);
            RefString* got = RefString_Tabled(RefString_Create(text));
            ASSERT_STREQ(got->Text(), text) << "round " << round << ", text " << i;
            ASSERT_EQ(got->Length(), 6);
            held.push_back(got);
            texts.push_back(text);
        }
    }
    for (size_t i = 0; i < held.size(); ++i) ASSERT_STREQ(held[i]->Text(), texts[i].c_str()) << i;
    RefString_ClearTable();
    for (RefString* s : held) RefString_Release(s);
}

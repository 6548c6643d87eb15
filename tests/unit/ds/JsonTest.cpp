// JSON conversions: the printed text of every value kind, the recursion guard, deep values, maps
// to text and back, and the parser's refusals of outside text (JSON.parse and JSON.stringify of
// the script runtime: builtins/JsonGlobalTest.cpp).
#include <json-c/json_object.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "ds/DsTestSupport.h"
#include "ds/JsonTestValues.h"
#include "ds/JsonWorld.h"
#include "ds/Json_Convert.h"
#include "runtime/JS_Array.h"
#include "runtime/JS_Builtins.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_Object.h"
#include "runtime/PropertyMap.h"
#include "vm/VM_Errors.h"

namespace {

std::string Print(json_object* tree) {
    size_t length = 0;
    char* text = JsonPrint(tree, &length);
    std::string s(text, length);
    MemFree(text);
    JsonRelease(tree);
    return s;
}

// The text of a value by both roads, the tree printed and the direct writer, which must agree.
std::string Printed(const RValue& v) {
    const std::string tree = Print(JsonFromValue(&v));
    size_t length = 0;
    char* direct = JsonTextOfValue(&v, &length);
    EXPECT_EQ(std::string(direct, length), tree);
    MemFree(direct);
    return tree;
}

using namespace json_test;

class Json : public JsonWorld {};

// ---- printing ----

TEST_F(Json, PrintsEveryKindByThePlayersRules) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        RValue value;
        const char* text;
    } cases[] = {
        {Real(1), "1.0"},
        {Real(0.5), "0.5"},
        {Real(0.1), "0.10000000000000000555111512312578"},
        {Real(1e21), "1000000000000000000000.0"},
        {Real(-0.0), "-0.0"},
        {Real(std::nan("")), "\"nan\""},
        {Real(inf), "\"infinity\""},
        {Real(-inf), "\"-infinity\""},
        {Int32(5), "5"},
        {Int32(2147483647), "2147483647"},
        {Int64(int64_t(1) << 40), "1099511627776.0"},
        {Int64(2147483647), "2147483647.0"},
        {Int64(-2147483647), "-2147483647"},
        {Int64((int64_t(1) << 53) + 1), "\"@i64@20000000000001$i64$\""},
        {Int64(std::numeric_limits<int64_t>::max()), "\"@i64@7fffffffffffffff$i64$\""},
        {Bool(true), "true"},
        {Bool(false), "false"},
        {Value(VALUE_UNDEFINED), "null"},
        {Value(VALUE_PTR), "null"},
        {Value(VALUE_VEC3), "null"},
        {Str("/"), "\"\\/\""},
        {Str("a\"b\\c\td\ne\rf\bg"), "\"a\\\"b\\\\c\\td\\ne\\rf\\bg\""},
        {Str("\x01\x1f\x7f"), "\"\\u0001\\u001f\x7f\""},
        {Str("caf\xc3\xa9"), "\"caf\xc3\xa9\""},
        {StrLen("a\0b", 3), "\"a\\u0000b\""},
        {Array({}), "[ ]"},
        {Array({Real(1), Real(2)}), "[ 1.0, 2.0 ]"},
        {Array({Real(1), Str("a")}), "[ 1.0, \"a\" ]"},
        {StructValue(NewStruct()), "{ }"},
    };
    for (Case& c : cases) {
        EXPECT_EQ(Printed(c.value), c.text) << c.text;
        RValue_Free(&c.value);
    }
    // A value with no JSON at all prints null through the printer too.
    EXPECT_EQ(Print(nullptr), "null");
}

TEST_F(Json, StructsLeaveOutUnsetMembersAndMethods) {
    KQObjectBase* o = NewStruct();
    o->AddReal("a", 1, 7);
    RValue unset = Value(VALUE_UNSET);
    o->AddValue("gone", &unset, 7);
    o->AddObject("method", JS_CreateFunctionObject(JS_UnimplementedFunction, 0, false), 7);
    RValue v = Keep(StructValue(o));
    EXPECT_EQ(Printed(v), "{ \"a\": 1.0 }");
    // The same struct twice in a row gives the same text: the guard starts empty each time.
    EXPECT_EQ(Printed(v), "{ \"a\": 1.0 }");
}

TEST_F(Json, ContainerMetTwiceOrInACycleIsNullTheSecondTime) {
    KQObjectBase* inner = NewStruct();
    inner->AddReal("x", 1, 7);
    RValue innerValue = StructValue(inner);
    RValue twice = Keep(Array({innerValue, innerValue}));
    EXPECT_EQ(Printed(twice), "[ { \"x\": 1.0 }, null ]");

    KQObjectBase* self = NewStruct();
    RValue selfValue = Keep(StructValue(self));
    self->AddValue("me", &selfValue, 7);
    self->AddReal("n", 2, 7);
    // Member order is the property map's: look for each member.
    const std::string text = Printed(selfValue);
    EXPECT_NE(text.find("\"me\": null"), std::string::npos) << text;
    EXPECT_NE(text.find("\"n\": 2.0"), std::string::npos) << text;
}

// A chain of `depth` structs, each holding the next as "n".
RValue StructChain(int depth) {
    KQObjectBase* top = NewStruct();
    KQObjectBase* at = top;
    for (int i = 0; i < depth; ++i) {
        KQObjectBase* next = NewStruct();
        at->AddObject("n", next, 7);
        at = next;
    }
    return StructValue(top);
}

TEST_F(Json, DeepValuesPrintWhole) {
    // Every level is written, both roads, past the 256 levels that once became null.
    RValue v = Keep(StructChain(300));
    const std::string text = Printed(v);
    EXPECT_EQ(text.find("null"), std::string::npos);
    EXPECT_EQ(text.size(), size_t(300) * 9 + 3);  // "{ \"n\": " and " }" per level, "{ }" at the end
}

TEST_F(Json, ValuesDeeperThanTheStackRaiseAndTheStackSurvives) {
    RValue v = Keep(StructChain(200000));
    for (int road = 0; road < 2; ++road) {
        std::string message;
        try {
            if (road == 0) {
                MemFree(JsonTextOfValue(&v, nullptr));
            } else {
                JsonRelease(JsonFromValue(&v));
            }
        } catch (const KQTXLException&) {
            message = "raised";
        }
        EXPECT_EQ(message, "raised") << road;
    }
    // The conversion after the error starts as usual (the lock and the guard let go of).
    EXPECT_EQ(Printed(Keep(Array({Real(1)}))), "[ 1.0 ]");
}

TEST_F(Json, MarkedMapsAndListsPrintAsObjectsAndArrays) {
    const int32_t list = g_DsLists.Add(new CDS_List());
    RValue one = Real(1), two = Keep(Str("b"));
    g_DsLists.Get(list)->Add(&one);
    g_DsLists.Get(list)->Add(&two);
    const int32_t map = g_DsMaps.Add(new CDS_Map());
    RValue key = Keep(Str("l")), marked = Real(list);
    marked.kind |= kDsMarkList;
    g_DsMaps.Get(map)->Add(&key, &marked);
    RValue numberKey = Real(3), value = Real(4);
    g_DsMaps.Get(map)->Add(&numberKey, &value);
    char* text = nullptr;
    DsMapToJsonText(map, &text);
    ASSERT_NE(text, nullptr);
    // Key order is the map's iteration order; check the members, not their order.
    const std::string s = text;
    MemFree(text);
    EXPECT_NE(s.find("\"l\": [ 1.0, \"b\" ]"), std::string::npos) << s;
    EXPECT_NE(s.find("\"3\": 4.0"), std::string::npos) << s;

    // Keys that meet as text (the number 1 and the string "1"): one member, written the same by
    // both roads.
    const int32_t meeting = g_DsMaps.Add(new CDS_Map());
    RValue numberOne = Real(1), textOne = Keep(Str("1")), first = Keep(Str("first")), second = Keep(Str("second"));
    g_DsMaps.Get(meeting)->Add(&numberOne, &first);
    g_DsMaps.Get(meeting)->Add(&textOne, &second);
    RValue meetingMark = Real(meeting);
    meetingMark.kind |= kDsMarkMap;
    const std::string met = Printed(meetingMark);
    EXPECT_TRUE(met == "{ \"1\": \"first\" }" || met == "{ \"1\": \"second\" }") << met;

    // A mark naming no container, and a handle naming no map.
    RValue dangling = Real(99);
    dangling.kind |= kDsMarkMap;
    EXPECT_EQ(Printed(dangling), "null");
    char* untouched = nullptr;
    DsMapToJsonText(77, &untouched);
    EXPECT_EQ(untouched, nullptr);
}

// ---- round trips ----

TEST_F(Json, MapsWithMarkedListsAndMapsSurviveTextAndBack) {
    const int32_t inner = g_DsMaps.Add(new CDS_Map());
    RValue k = Keep(Str("deep")), v = Keep(Str("x/y"));
    g_DsMaps.Get(inner)->Add(&k, &v);
    const int32_t list = g_DsLists.Add(new CDS_List());
    RValue items[] = {Real(1), Keep(Str("two")), Int64((int64_t(1) << 60) + 1), Value(VALUE_UNDEFINED)};
    for (RValue& item : items) g_DsLists.Get(list)->Add(&item);
    const int32_t map = g_DsMaps.Add(new CDS_Map());
    RValue listKey = Keep(Str("list")), mapKey = Keep(Str("map")), nullKey = Keep(Str("nothing"));
    RValue listMark = Real(list), mapMark = Real(inner), nothing = Value(VALUE_PTR);
    listMark.kind |= kDsMarkList;
    mapMark.kind |= kDsMarkMap;
    g_DsMaps.Get(map)->Add(&listKey, &listMark);
    g_DsMaps.Get(map)->Add(&mapKey, &mapMark);
    g_DsMaps.Get(map)->Add(&nullKey, &nothing);

    char* text = nullptr;
    DsMapToJsonText(map, &text);
    const int32_t back = DsMapFromJsonText(text);
    ASSERT_GE(back, 0);
    EXPECT_NE(back, map);
    char* again = nullptr;
    DsMapToJsonText(back, &again);
    EXPECT_STREQ(again, text);
    MemFree(text);
    MemFree(again);

    CDS_Map* m = g_DsMaps.Get(back);
    CDS_Map::Entry* l = m->Find(&listKey);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->value.kind & kDsMarks, kDsMarkList);
    CDS_List* backList = g_DsLists.Get(int32_t(l->value.val));
    ASSERT_NE(backList, nullptr);
    ASSERT_EQ(backList->Size(), 4);
    EXPECT_EQ(RValue_Kind(backList->GetItem(2)), uint32_t(VALUE_INT64));
    EXPECT_EQ(backList->GetItem(2)->v64, (int64_t(1) << 60) + 1);
    EXPECT_EQ(RValue_Kind(backList->GetItem(3)), uint32_t(VALUE_UNDEFINED));  // null in a list
    CDS_Map::Entry* n = m->Find(&nullKey);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(RValue_Kind(&n->value), uint32_t(VALUE_PTR));  // null in a map
    CDS_Map::Entry* nested = m->Find(&mapKey);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->value.kind & kDsMarks, kDsMarkMap);
    ASSERT_NE(g_DsMaps.Get(int32_t(nested->value.val)), nullptr);
}

TEST_F(Json, MapFromTextRefusesWhatIsNotAnObject) {
    int32_t slots = 0;
    const int32_t before = DsMap_CountLive(&slots);
    for (const char* text : {"", "[1]", "5", "{\"a\":", "{\"a\":99999999999999999999999}", "{\"a\":\"\xc3\"}"})
        EXPECT_EQ(DsMapFromJsonText(text), -1) << text;
    EXPECT_EQ(DsMapFromJsonText(nullptr), -1);
    EXPECT_EQ(DsMap_CountLive(&slots), before);

    // Filling a map that exists: its handle is not the answer.
    const int32_t map = g_DsMaps.Add(new CDS_Map());
    EXPECT_EQ(DsMapFromJsonText("{\"a\":1,\"b\":{}}", map), -1);
    EXPECT_EQ(g_DsMaps.Get(map)->Size(), 2);
}

}  // namespace

// A parsed object's map is made once its members are counted: a fresh map for as many as that
// holds, the listing size for more (it does not grow through the small size). Its members are
// listed as those of a struct that got the same members one by one: the text printed back is the
// same at sizes around every slot count, with a member named again at the end (it keeps its place)
// and with a nested record among the members.
TEST_F(Json, ParsedStructsListTheirMembersAsStructsMadeMemberByMember) {
    const char* names[] = {"hp", "x", "name", "speed", "y", "tags", "id", "z", "a", "b",
                           "c",  "d", "e",    "f",     "g", "h",    "i",  "j", "k", "l"};
    for (int count = 1; count <= 20; ++count) {
        for (int variant = 0; variant < 3; ++variant) {
            std::string text = "{ ";
            KQObjectBase* made = NewStruct();
            for (int i = 0; i < count; ++i) {
                text += std::string(i ? ", " : "") + "\"" + names[i] + "\": ";
                if (variant == 2 && i == count / 2) {
                    text += "{ \"q\": 1.0, \"r\": 2.0, \"s\": 3.0, \"t\": 4.0 }";
                    KQObjectBase* nested = NewStruct();
                    for (const char* n : {"q", "r", "s", "t"}) nested->AddReal(n, double(n[0] - 'p'), 0);
                    RValue v = Keep(StructValue(nested));
                    made->AddValue(names[i], &v, 0);
                } else {
                    text += std::to_string(i) + ".0";
                    made->AddReal(names[i], double(i), 0);
                }
            }
            int read = count;
            if (variant == 1) {
                text += ", \"hp\": 99.0";
                made->AddReal("hp", 99.0, 0);
                ++read;
            }
            text += " }";
            RValue parsed = Value(VALUE_UNDEFINED);
            ASSERT_TRUE(JsonReadDirect(text.c_str(), text.size(), JsonValueForm::Structs, &parsed)) << text;
            Keep(parsed);
            ASSERT_EQ(RValue_Kind(&parsed), uint32_t(VALUE_OBJECT));
            const PropertyMap* map = parsed.pObj->m_propertyMap;
            ASSERT_NE(map, nullptr);
            if (read <= 3) {  // what a fresh map holds
                EXPECT_EQ(map->SlotCount(), kPropertyMapInitialSlots) << text;
            } else {
                EXPECT_EQ(map->SlotCount(),
                          std::max(kPropertyMapListingSlots, made->m_propertyMap->SlotCount()))
                    << text;
            }
            EXPECT_EQ(map->Count(), uint32_t(count)) << text;
            EXPECT_EQ(Printed(parsed), Printed(Keep(StructValue(made)))) << text;
        }
    }
}

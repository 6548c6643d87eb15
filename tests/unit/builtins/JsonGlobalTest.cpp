// JSON.parse and JSON.stringify of the script runtime: the JSON object holding both, what parsing
// builds, its refusals as syntax and type errors, and values through text and back.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "builtins/Function_JsonGlobal.h"
#include "ds/DsTestSupport.h"
#include "ds/JsonTestValues.h"
#include "ds/JsonWorld.h"
#include "ds/Json_Convert.h"
#include "platform/MemoryManager.h"
#include "runtime/JS_Array.h"
#include "runtime/JS_Builtins.h"
#include "runtime/JS_Errors.h"
#include "runtime/JS_Object.h"
#include "vm/VM_Errors.h"

namespace {

using namespace json_test;

class JsonGlobal : public JsonWorld {
protected:
    // The JSON object is made with the other standard objects, from the installed set-up.
    void InstallGlobalsSetup() override { JsonGlobal_Install(); }
    // The "message" of the thrown error, "" when nothing was thrown.
    static std::string ThrownMessage() {
        const RValue& ex = g_VMUnwindState.exception;
        if (!JS_ExceptionPending || RValue_Kind(&ex) != VALUE_OBJECT) return "";
        RValue m = Value(VALUE_UNSET);
        JS_GetValue(ex.pObj, &m, "message");
        std::string s = TextOf(m);
        RValue_Free(&m);
        return s;
    }
    RValue Parse(const RValue& text) {
        ClearThrown();
        RValue result = Value(VALUE_UNDEFINED);
        RValue arg = text;
        JS_JSON_Parse(result, nullptr, nullptr, 1, &arg);
        return Keep(result);
    }
    RValue Parse(const char* text) { return Parse(S(text)); }
    std::string Stringify(const RValue& v) {
        RValue result = Value(VALUE_UNDEFINED);
        RValue arg = v;
        JS_JSON_Stringify(result, nullptr, nullptr, 1, &arg);
        Keep(result);
        return TextOf(result);
    }
    static RValue Member(const RValue& obj, const char* name) {
        RValue out = Value(VALUE_UNSET);
        JS_GetValue(obj.pObj, &out, name);
        return out;
    }
};

// ---- JSON.parse ----

TEST_F(JsonGlobal, TheJsonObjectHoldsParseAndStringify) {
    RValue* json = g_JSGlobalObject->GetPropertyRefByName("JSON");
    ASSERT_NE(json, nullptr);
    ASSERT_EQ(RValue_Kind(json), uint32_t(VALUE_OBJECT));
    EXPECT_STREQ(json->pObj->ClassName(), "JSON");
    for (const char* name : {"parse", "stringify"}) {
        RValue* fn = json->pObj->GetPropertyRefByName(name);
        ASSERT_NE(fn, nullptr) << name;
        EXPECT_TRUE(RValue_IsFunctionObject(fn)) << name;
        EXPECT_EQ(fn->flags, kJSConfigurable | kJSWritable) << name;
    }
}

TEST_F(JsonGlobal, ParseBuildsObjectsArraysAndScalars) {
    RValue r = Parse("{\"a\":1,\"b\":[true,null]}");
    ASSERT_EQ(RValue_Kind(&r), uint32_t(VALUE_OBJECT));
    EXPECT_STREQ(r.pObj->ClassName(), "Object");
    RValue a = Keep(Member(r, "a"));
    EXPECT_EQ(RValue_Kind(&a), uint32_t(VALUE_REAL));
    EXPECT_EQ(a.val, 1);
    RValue b = Keep(Member(r, "b"));
    ASSERT_TRUE(JS_IsArrayObject(b.pObj));
    KQObjectBase* store = JS_ArrayElementStore(b.pObj);
    ASSERT_EQ(store->m_slotCount, 2);
    EXPECT_EQ(RValue_Kind(&store->m_slots[0]), uint32_t(VALUE_REAL));  // a number, not a bool
    EXPECT_EQ(store->m_slots[0].val, 1);
    EXPECT_EQ(RValue_Kind(&store->m_slots[1]), uint32_t(VALUE_PTR));  // not null: a null pointer
    EXPECT_EQ(store->m_slots[1].ptr, nullptr);

    struct Scalar {
        const char* text;
        uint32_t kind;
        double real;
        int64_t whole;
    } scalars[] = {
        {"5", VALUE_REAL, 5, 0},
        {"[1] \n", VALUE_OBJECT, 0, 0},
        {"5000000000", VALUE_REAL, 5e9, 0},  // read whole, not through a 32-bit accessor
        {"9223372036854775808", VALUE_REAL, 9223372036854775808.0, 0},
        {"-2.5e3", VALUE_REAL, -2500, 0},
        {"\"@i64@ff$i64$\"", VALUE_INT64, 0, 255},
        {"\"@i64@7fffffffffffffff$i64$\"", VALUE_INT64, 0, std::numeric_limits<int64_t>::max()},
        {"\"@i64@$i64$\"", VALUE_STRING, 0, 0},  // exactly 10 characters
        {"null", VALUE_PTR, 0, 0},
        {"false", VALUE_REAL, 0, 0},
    };
    for (const Scalar& c : scalars) {
        RValue v = Parse(c.text);
        EXPECT_EQ(ThrownMessage(), "") << c.text;
        EXPECT_EQ(RValue_Kind(&v), c.kind) << c.text;
        if (c.kind == VALUE_REAL) {
            EXPECT_EQ(v.val, c.real) << c.text;
        } else if (c.kind == VALUE_INT64) {
            EXPECT_EQ(v.v64, c.whole) << c.text;
        }
    }
}

TEST_F(JsonGlobal, ParseRefusesBadTextWithSyntaxErrors) {
    std::string deep(40, '[');
    deep += std::string(40, ']');
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {"1 2", "JSON.parse - unexpected non-whitespace character at pos 2 of input"},
        {"{\"a\":", "JSON.parse - error parsing input data"},
        {"", "JSON.parse - error parsing input data"},
        {"[1,x]", "JSON.parse - unexpected non-whitespace character at pos 3 of input"},
        // json-c's nesting limit of 32 stops the tokener at the 33rd bracket.
        {deep, "JSON.parse - unexpected non-whitespace character at pos 32 of input"},
        {"\"\xff\"", "JSON.parse - unexpected non-whitespace character at pos 1 of input"},
        {"99999999999999999999999", "JSON.parse - error parsing input data"},
        {"[-99999999999999999999999]", "JSON.parse - error parsing input data"},
    };
    for (const Case& c : cases) {
        RValue r = Parse(c.text.c_str());
        EXPECT_EQ(ThrownMessage(), c.message) << c.text;
        EXPECT_EQ(RValue_Kind(&r), uint32_t(VALUE_UNDEFINED)) << c.text;
        KQObjectBase* err = g_VMUnwindState.exception.pObj;
        ASSERT_NE(err, nullptr);
        EXPECT_EQ(err->m_prototype, g_JSSyntaxErrorPrototype) << c.text;
    }
    // A text embedded zero byte ends the value; the position still counts bytes of the text.
    Parse(Keep(StrLen("1\0 2", 4)));
    EXPECT_EQ(ThrownMessage(), "JSON.parse - unexpected non-whitespace character at pos 1 of input");
}

// A document damaged inside a record, at each stage of it (after a member, before a member's
// value, inside a nested record, inside an array), is refused with the syntax error, and the
// values read so far that no object holds yet are let go at once: the same document with long
// texts (blocks of their own) leaves no text's worth more behind than with one-letter texts
// (shared records).
// (What finished objects hold goes with them at a collection.)
TEST_F(JsonGlobal, ParseOfADocumentDamagedMidRecordLetsGoOfWhatItRead) {
    // The bytes a failed parse of the text leaves in blocks, the least of three parses (the first
    // makes the member names; a growing table of objects may fall in any one).
    const auto left = [&](const std::string& text) {
        uint64_t least = UINT64_MAX;
        for (int i = 0; i < 3; ++i) {
            RValue arg = Keep(StrLen(text.c_str(), int32_t(text.size())));
            ClearThrown();
            RValue r = Value(VALUE_UNDEFINED);
            const uint64_t before = MemLiveLargeBytes();
            JS_JSON_Parse(r, nullptr, nullptr, 1, &arg);
            EXPECT_EQ(ThrownMessage(), "JSON.parse - error parsing input data") << text.size();
            EXPECT_EQ(RValue_Kind(&r), uint32_t(VALUE_UNDEFINED)) << text.size();
            ClearThrown();  // the error object
            least = std::min(least, MemLiveLargeBytes() - before);
        }
        return least;
    };
    const auto damaged = [](size_t length) {
        const std::string a = "\"" + std::string(length, 'a') + "\"",
                          b = "\"" + std::string(length, 'b') + "\"";
        return std::vector<std::string>{
            "{\"s\":" + a + ",\"t\":" + b,
            "{\"s\":" + a + ",\"t\":" + b + ",\"u\":",
            "{\"s\":" + a + ",\"n\":{\"t\":" + b + ",\"u\":",
            "{\"s\":" + a + ",\"u\":[1," + a + "," + b,
            "[[" + a + "," + b + ",[" + a,
        };
    };
    // Blocks the runtime makes as it goes (its table of objects) may differ by a little, never by
    // a text of 2,000 letters.
    const std::vector<std::string> longTexts = damaged(2000), shortTexts = damaged(1);
    for (size_t i = 0; i < longTexts.size(); ++i)
        EXPECT_LT(left(longTexts[i]), left(shortTexts[i]) + 2000) << shortTexts[i];
}

TEST_F(JsonGlobal, ParseOfAnArgumentWithoutTextIsATypeError) {
    // No prototype: neither toString nor valueOf to call.
    KQObjectBase* bare = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    RValue r = Parse(Keep(StructValue(bare)));
    EXPECT_EQ(ThrownMessage(), "Could not convert JSON.parse argument to string before parsing");
    EXPECT_EQ(g_VMUnwindState.exception.pObj->m_prototype, g_JSTypeErrorPrototype);
    EXPECT_EQ(RValue_Kind(&r), uint32_t(VALUE_UNDEFINED));
}

TEST_F(JsonGlobal, ParseOfStringifyGivesTheValueBack) {
    KQObjectBase* point = NewStruct();
    point->AddReal("x", 1.5, 7);
    point->AddString("name", "p", 7);
    const RValue whole = Int64(-(int64_t(1) << 60));
    point->AddValue("whole", &whole, 7);
    const std::string escapes = "q\" b\\ s/ \b\t\n\r\x01\x1f \xc3\xa9";
    // The struct's members come back in the property map's order, which their ids decide: each
    // member is compared on its own.
    RValue backPoint = Parse(S(Stringify(Keep(StructValue(point))).c_str()));
    ASSERT_EQ(RValue_Kind(&backPoint), uint32_t(VALUE_OBJECT));
    for (const char* name : {"x", "name", "whole"}) {
        RValue a = Value(VALUE_UNSET), b = Value(VALUE_UNSET);
        JS_GetValue(point, &a, name);
        JS_GetValue(backPoint.pObj, &b, name);
        EXPECT_EQ(Stringify(Keep(b)), Stringify(Keep(a))) << name;
    }
    const std::vector<RValue> values = {
        Keep(Real(0)),
        Keep(Array({Real(1), Array({Real(2), Array({Str("deep"), Array({})})}), Str("t")})),
        Keep(Str(escapes.c_str())),
        Keep(Int64(std::numeric_limits<int64_t>::min())),
        Keep(Int64((int64_t(1) << 53) + 1)),
        Keep(Real(0.1)),
    };
    for (const RValue& v : values) {
        const std::string text = Stringify(v);
        RValue back = Parse(S(text.c_str()));
        EXPECT_EQ(ThrownMessage(), "") << text;
        EXPECT_EQ(Stringify(back), text);
    }
    // The pieces come back as they went: the text with every escape, the 64-bit integers whole.
    EXPECT_EQ(TextOf(Parse(S(Stringify(values[2]).c_str()))), escapes);
    for (size_t i = 3; i < 5; ++i) {
        RValue back = Parse(S(Stringify(values[i]).c_str()));
        const int64_t got = RValue_Kind(&back) == VALUE_INT64 ? back.v64 : int64_t(back.val);
        EXPECT_EQ(got, values[i].v64) << Stringify(values[i]);
    }
    EXPECT_EQ(Parse(S(Stringify(values[5]).c_str())).val, 0.1);
}

TEST_F(JsonGlobal, StringifyOfALongValueGivesTheWholeText) {
    // Long texts become the string's own block instead of a copy: every byte and the length.
    for (int count : {10, 1000, 3000}) {
        std::vector<RValue> items;
        std::string expected = "[";
        for (int i = 0; i < count; ++i) {
            items.push_back(Real(i));
            expected += (i ? ", " : " ") + std::to_string(i) + ".0";
        }
        expected += " ]";
        const std::string text = Stringify(Keep(Array(items)));
        EXPECT_EQ(text.size(), expected.size()) << count;
        EXPECT_EQ(text, expected) << count;
    }
}

// ---- the direct reader ----

// The text the tree path's value of a document prints as (json_parse's conversion of json-c's tree).
std::string TreeText(const std::string& text) {
    json_object* tree = JsonParseDocument(text.c_str(), text.size());
    RValue v = Value(VALUE_UNDEFINED);
    ValueFromJson(&v, tree);
    JsonRelease(tree);
    size_t n = 0;
    char* printed = JsonTextOfValue(&v, &n);
    std::string out(printed, n);
    MemFree(printed);
    RValue_Free(&v);
    return out;
}

// The direct reader's value in the given form printed, or "declined".
std::string DirectText(const std::string& text, JsonValueForm form) {
    RValue v = Value(VALUE_UNDEFINED);
    if (!JsonReadDirect(text.c_str(), text.size(), form, &v)) return "declined";
    size_t n = 0;
    char* printed = JsonTextOfValue(&v, &n);
    std::string out(printed, n);
    MemFree(printed);
    RValue_Free(&v);
    return out;
}

TEST_F(JsonGlobal, DirectReaderBuildsWhatTheTreeBuildsInBothForms) {
    const std::string nested = std::string(30, '[') + "1" + std::string(30, ']');
    const std::string texts[] = {
        "{\"a\":1,\"b\":[true,false,null],\"c\":{}}",
        " \t\r\n[ 1 , -2 , 0 , 1.5e-3 , -2.5E+3 , 0.1 , 123456789012345678 , -99 , 1e308 ] \n",
        "[\"q\\\" b\\\\ s\\/ \\b\\f\\n\\r\\t\", \"\\u00e9\\u20AC\\u0041\", "
        "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\", \"\"]",
        "{\"k\":1,\"j\":2,\"k\":3}",  // a later member replaces the earlier one in its place
        // Around the map sizes: a record nested among the members, a member named again.
        "{\"id\":1,\"name\":\"p\",\"tags\":{\"team\":\"t1\",\"rank\":2,\"none\":null},\"pos\":[1,2,3]}",
        "{\"a\":1,\"b\":2,\"c\":3,\"d\":4,\"e\":{\"f\":5,\"g\":6,\"h\":7,\"i\":8,\"j\":9,\"k\":10},\"l\":11,"
        "\"m\":12,\"a\":13,\"n\":14,\"o\":15,\"p\":16,\"q\":17,\"r\":18,\"s\":19,\"t\":20}",
        "{\"n\\u00e9\":\"x\",\"\":[[],{}],\"long member name of more than thirty bytes\":5}",
        "[\"@i64@ff$i64$\",\"@i64@$i64$\",\"@i64@zz$i64$\"]",
        "\"text\"",
        "-7",
        "[[{\"a\":[{\"b\":{\"c\":[1,2,{\"d\":null}]}}]}]]",
        nested,
    };
    for (const std::string& text : texts) {
        const std::string expected = TreeText(text);
        EXPECT_EQ(DirectText(text, JsonValueForm::Structs), expected) << text;
        EXPECT_EQ(DirectText(text, JsonValueForm::Objects), expected) << text;
    }
}

TEST_F(JsonGlobal, DirectReaderLeavesWhatIsNotPlainJsonToTheTreePath) {
    const std::string tooDeep = std::string(31, '[') + std::string(31, ']');
    const std::string declined[] = {
        "", "   ", "[1,]", "{\"a\":1,}", "[1 2]", "{\"a\" 1}", "{a:1}", "['a']", "[1]x", "1 2",
        "[01]", "[-0]", "[1.]", "[.5]", "[1e]", "[+1]", "[-]", "[1234567890123456789]",
        "[NaN]", "[Infinity]", "[TRUE]", "[nul]", "/* c */ 1", "[1] // c", "\v[1]", "[1]\f",
        "\"a\x01\"", "\"\\u0000\"", "\"\\ud83d\\ude00\"", "\"\\x41\"", "\"\\u12g4\"", "\"open",
        "\"\xff\"", "\"\xc0\x80\"", "\"\xed\xa0\x80\"", "\"\xe2\x82\"", tooDeep,
        std::string("[1]\0", 4),
    };
    for (const std::string& text : declined) {
        for (JsonValueForm form : {JsonValueForm::Objects, JsonValueForm::Structs}) {
            RValue v = Value(VALUE_REAL);
            v.val = 7;
            EXPECT_FALSE(JsonReadDirect(text.c_str(), text.size(), form, &v)) << text;
            EXPECT_EQ(RValue_Kind(&v), uint32_t(VALUE_REAL)) << text;  // left as it was
            EXPECT_EQ(v.val, 7) << text;
        }
    }
    // json_parse answers a document of only null with its parse error, JSON.parse with a null.
    RValue v = Value(VALUE_UNDEFINED);
    EXPECT_FALSE(JsonReadDirect(" null ", 6, JsonValueForm::Structs, &v));
    ASSERT_TRUE(JsonReadDirect(" null ", 6, JsonValueForm::Objects, &v));
    EXPECT_EQ(RValue_Kind(&v), uint32_t(VALUE_PTR));
    EXPECT_EQ(v.ptr, nullptr);
}

}  // namespace

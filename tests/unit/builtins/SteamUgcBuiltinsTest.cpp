// The Workshop builtins against the test Steam client: their answers without Steam (and without
// the UGC interface), the arguments they hand to Steam (read from the client's call log), the
// tags taken from an array, and the query handles and ids they give back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/Function_Steam.h"
#include "runtime/Object.h"
#include "services/SteamFixture.h"
#include "support/BuiltinCall.h"
#include "vm/Code_Function.h"

namespace {

// Sends script values through the Workshop builtins and compares the answers, and the lines the
// fake client logs, with expected texts. The helpers build 64-bit, undefined and array arguments,
// and Answer folds a result's kind and value into one string, so a table row can tell "real -1"
// from "int64 -1". Start has to run before calls that should reach Steam, as it sets the scenario,
// registers the builtins and empties the log. Ids such as 81985529216486895 go in as 64-bit values
// because a double would round that one to 81985529216486896.
RValue ArgInt64(int64_t v) {
    RValue r{};
    r.v64 = v;
    r.kind = VALUE_INT64;
    return r;
}
RValue Undefined() {
    RValue v{};
    v.kind = VALUE_UNDEFINED;
    return v;
}
// The length is set before the items are stored, so that m_items has a slot for each. An empty
// list gives an array of length 0, which the tag test uses as a case of its own.
RValue Array(std::vector<RValue> items) {
    RefDynamicArrayOfRValue* array = NewArrayObject();
    array->SetLength(int32_t(items.size()));
    for (size_t i = 0; i < items.size(); ++i) array->m_items[i] = items[i];
    RValue v{};
    v.pRefArray = array;
    v.kind = VALUE_ARRAY;
    return v;
}

// What a builtin answered: "real N", "int64 N", "undefined" or another kind's number.
std::string Answer(const char* name, std::vector<RValue> args) {
    // The expected error is empty, so a builtin that raises one fails here under its name,
    // whatever its result is.
    BuiltinOutcome out = CallBuiltin(name, std::move(args));
    EXPECT_EQ(out.error, "") << name;
    std::string text;
    switch (RValue_Kind(&out.result)) {
        case VALUE_REAL:
            // The cast drops any fraction: a real 1.5 would read as "real 1".
            text = "real " + std::to_string(int64_t(out.result.val));
            break;
        case VALUE_INT64:
            text = "int64 " + std::to_string(out.result.v64);
            break;
        case VALUE_UNDEFINED:
            text = "undefined";
            break;
        default:
            text = "kind " + std::to_string(RValue_Kind(&out.result));
    }
    // The text was built from the result beforehand, so it stays valid once the result is freed.
    RValue_Free(&out.result);
    return text;
}

class SteamUgcBuiltinsTest : public SteamFixture {
protected:
    // Registers the builtins, which starts Steam on the full client with the scenario.
    void Start(const std::string& scenario) {
        // Order matters here: what an earlier start left is dropped first, then the client and its
        // scenario are put in place, and only then does InitSteamFunctions start Steam with them.
        // A scenario written later would miss the start.
        Steam_ResetState();
        CodeFunction_FreeTable();
        Install(TARVEX_FAKE_STEAM_FULL);
        Scenario(scenario);
        InitSteamFunctions();
        ASSERT_TRUE(Steam_IsInitialised()) << debug.text;
        // Starting Steam may log calls of its own; without this a test that expects an empty log
        // could fail on them.
        ClearCalls();
    }
    // Removing a log that does not exist merely fails, and the result is ignored, so this can be
    // called when nothing was logged.
    void ClearCalls() { std::remove((m_dir + "/calls.log").c_str()); }
    void TearDown() override {
        SteamFixture::TearDown();
        CodeFunction_FreeTable();
    }
};

// The expected answer is written in the form Answer gives, kind first, so a right number of the
// wrong kind still fails.
struct Call {
    const char* name;
    std::vector<double> args;
    const char* withoutSteam;
};
// The arguments are plain numbers in every row, even where the builtin takes a text or an array,
// since these calls must stop before they reach Steam. The same rows serve both ways of lacking
// the interface.
const Call kCalls[] = {
    {"steam_ugc_create_item", {250, 0}, "real -1"},
    {"steam_ugc_start_item_update", {250, 5}, "undefined"},
    {"steam_ugc_set_item_title", {1, 0}, "real -1"},
    {"steam_ugc_set_item_description", {1, 0}, "real -1"},
    {"steam_ugc_set_item_visibility", {1, 0}, "real -1"},
    {"steam_ugc_set_item_tags", {1, 0}, "real -1"},
    {"steam_ugc_set_item_content", {1, 0}, "real -1"},
    {"steam_ugc_set_item_preview", {1, 0}, "real -1"},
    {"steam_ugc_submit_item_update", {1, 0}, "real -1"},
    {"steam_ugc_get_item_update_progress", {1, -1}, "real -1"},
    {"steam_ugc_subscribe_item", {1}, "real -1"},
    {"steam_ugc_unsubscribe_item", {1}, "real -1"},
    {"steam_ugc_num_subscribed_items", {}, "real -1"},
    {"steam_ugc_get_subscribed_items", {-1}, "real -1"},
    {"steam_ugc_get_item_install_info", {1, -1}, "real -1"},
    {"steam_ugc_get_item_update_info", {1, -1}, "real -1"},
    {"steam_ugc_download", {1, 0}, "real -1"},
    {"steam_ugc_create_query_user", {0, 0, 0, 1}, "int64 -1"},
    {"steam_ugc_create_query_user_ex", {0, 0, 0, 1, 5, 250, 250}, "int64 -1"},
    {"steam_ugc_create_query_all", {0, 0, 1}, "int64 -1"},
    {"steam_ugc_create_query_all_ex", {0, 0, 1, 250, 250}, "int64 -1"},
    {"steam_ugc_query_set_cloud_filename_filter", {1, 0}, "real -1"},
    {"steam_ugc_query_set_match_any_tag", {1, 1}, "real -1"},
    {"steam_ugc_query_set_search_text", {1, 0}, "real -1"},
    {"steam_ugc_query_set_ranked_by_trend_days", {1, 7}, "real -1"},
    {"steam_ugc_query_add_required_tag", {1, 0}, "real -1"},
    {"steam_ugc_query_add_excluded_tag", {1, 0}, "real -1"},
    {"steam_ugc_query_set_return_long_description", {1, 1}, "real -1"},
    {"steam_ugc_query_set_return_total_only", {1, 1}, "real -1"},
    {"steam_ugc_query_set_allow_cached_response", {1, 60}, "real -1"},
    {"steam_ugc_send_query", {1}, "real -1"},
    {"steam_ugc_request_item_details", {1, 60}, "real -1"},
};

// Makes reals only, so it suits numbers that a double holds exactly; the long ids go through
// ArgInt64 instead.
std::vector<RValue> Reals(const std::vector<double>& numbers) {
    std::vector<RValue> args;
    for (double d : numbers) args.push_back(ArgReal(d));
    return args;
}

TEST_F(SteamUgcBuiltinsTest, WithoutSteamOrItsUgcInterfaceEveryBuiltinGivesItsAnswerWithoutSteam) {
    // First way: with an app id of 0 Steam does not start at all. Start can't be used for this,
    // because it asserts that Steam is up.
    s_appId = 0;
    CodeFunction_FreeTable();
    InitSteamFunctions();
    ASSERT_FALSE(Steam_IsInitialised());
    for (const Call& c : kCalls) EXPECT_EQ(Answer(c.name, Reals(c.args)), c.withoutSteam) << c.name;

    // The id must be put back before Start, which would otherwise fail its assertion that Steam is
    // initialised.
    s_appId = 250;
    // Second way: Steam itself starts and only the UGC interface is refused, so the builtins have
    // to look at the interface and not just at whether Steam is up.
    Start("refuse STEAMUGC_INTERFACE_VERSION007\n");
    for (const Call& c : kCalls) EXPECT_EQ(Answer(c.name, Reals(c.args)), c.withoutSteam) << c.name;
    // The log was emptied at the end of Start, so this shows that none of the rows above reached
    // the client.
    EXPECT_EQ(Calls(), "");
}

TEST_F(SteamUgcBuiltinsTest, TagsAreTheArraysStringsAndNothingGoesWithoutOne) {
    Start("update_handle 81985529216486895\n");
    // The same long number goes in as the item id and comes back as the update handle, so a trip
    // through a double in either direction would show in its last digit.
    EXPECT_EQ(Answer("steam_ugc_start_item_update", {ArgReal(250), ArgInt64(81985529216486895ll)}),
              "int64 81985529216486895");
    EXPECT_TRUE(Called("StartItemUpdate(250, 81985529216486895)"));
    ClearCalls();
    // The array holds 1, "a", undefined and "b". The number and the undefined are passed over
    // rather than turned into text, so Steam gets just a and b, in array order.
    EXPECT_EQ(CallForReal("steam_ugc_set_item_tags",
                          {ArgInt64(81985529216486895ll),
                           Array({ArgReal(1), ArgText("a"), Undefined(), ArgText("b")})}),
              1);
    EXPECT_EQ(CallsOf("SetItemTags"), std::vector<std::string>{"SetItemTags(81985529216486895, a, b)"});
    ClearCalls();
    // With no string among the items, or no items at all, the builtin answers 0 and does not send
    // Steam an empty tag list.
    EXPECT_EQ(CallForReal("steam_ugc_set_item_tags", {ArgReal(1), Array({ArgReal(1), Undefined()})}), 0);
    EXPECT_EQ(CallForReal("steam_ugc_set_item_tags", {ArgReal(1), Array({})}), 0);
    // A second argument that is not an array sends nothing.
    EXPECT_EQ(CallForReal("steam_ugc_set_item_tags", {ArgReal(1), ArgText("a")}), 0);
    EXPECT_EQ(CallForReal("steam_ugc_set_item_tags", {ArgReal(1), ArgReal(3)}), 0);
    // Covers all four calls since the log was last emptied.
    EXPECT_FALSE(Called("SetItemTags"));
}

TEST_F(SteamUgcBuiltinsTest, SettersPassTheirArgumentsAndGiveSteamsAnswer) {
    // The client refuses a setter whose value is Bad. The call is still logged, so the two Bad
    // rows expect both the call line and an answer of 0.
    Start("refuse_set Bad\n");
    struct Case {
        const char* name;
        std::vector<RValue> args;
        double answer;
        const char* call;
    };
    // Not const, because the loop moves each row's arguments into the call; a row can be used once
    // only.
    std::vector<Case> cases;
    cases.push_back(
        {"steam_ugc_set_item_title", {ArgReal(7000), ArgText("Title")}, 1, "SetItemTitle(7000, Title)"});
    cases.push_back(
        {"steam_ugc_set_item_title", {ArgReal(7000), ArgText("Bad")}, 0, "SetItemTitle(7000, Bad)"});
    cases.push_back({"steam_ugc_set_item_description",
                     {ArgReal(7000), ArgText("Text")},
                     1,
                     "SetItemDescription(7000, Text)"});
    cases.push_back(
        {"steam_ugc_set_item_visibility", {ArgReal(7000), ArgReal(2)}, 1, "SetItemVisibility(7000, 2)"});
    cases.push_back({"steam_ugc_query_set_cloud_filename_filter",
                     {ArgReal(8000), ArgText("f.bin")},
                     1,
                     "SetCloudFileNameFilter(8000, f.bin)"});
    // A flag of 2 passes true.
    cases.push_back(
        {"steam_ugc_query_set_match_any_tag", {ArgReal(8000), ArgReal(2)}, 1, "SetMatchAnyTag(8000, 1)"});
    cases.push_back(
        {"steam_ugc_query_set_match_any_tag", {ArgReal(8000), ArgReal(0)}, 1, "SetMatchAnyTag(8000, 0)"});
    cases.push_back(
        {"steam_ugc_query_set_search_text", {ArgReal(8000), ArgText("Bad")}, 0, "SetSearchText(8000, Bad)"});
    cases.push_back({"steam_ugc_query_set_ranked_by_trend_days",
                     {ArgReal(8000), ArgReal(7)},
                     1,
                     "SetRankedByTrendDays(8000, 7)"});
    cases.push_back(
        {"steam_ugc_query_add_required_tag", {ArgReal(8000), ArgText("t")}, 1, "AddRequiredTag(8000, t)"});
    cases.push_back(
        {"steam_ugc_query_add_excluded_tag", {ArgReal(8000), ArgText("u")}, 1, "AddExcludedTag(8000, u)"});
    // A negative flag counts as true as well: -1 reaches Steam as 1, just as 2 does above, and
    // only the 0 row arrives as 0.
    cases.push_back({"steam_ugc_query_set_return_long_description",
                     {ArgReal(8000), ArgReal(-1)},
                     1,
                     "SetReturnLongDescription(8000, 1)"});
    cases.push_back({"steam_ugc_query_set_return_total_only",
                     {ArgReal(8000), ArgReal(1)},
                     1,
                     "SetReturnTotalOnly(8000, 1)"});
    cases.push_back({"steam_ugc_query_set_allow_cached_response",
                     {ArgReal(8000), ArgReal(60)},
                     1,
                     "SetAllowCachedResponse(8000, 60)"});
    for (Case& c : cases) {
        ClearCalls();
        EXPECT_EQ(CallForReal(c.name, std::move(c.args)), c.answer) << c.name;
        // The whole log is compared, so a setter that made a second call would fail, not only one
        // that passed wrong arguments.
        EXPECT_EQ(Lines(Calls()), std::vector<std::string>{c.call}) << c.name;
    }
}

TEST_F(SteamUgcBuiltinsTest, QueriesAreCreatedForTheRunningAppAndTheLoggedOnUser) {
    Start("query_handle 81985529216486895\n");
    struct Case {
        const char* name;
        std::vector<double> args;
        const char* call;
    };
    // The builtins take their arguments in another order than Steam does. In the query_all_ex row
    // the page, 3, is third for the builtin and last for Steam; in the query_user_ex row the
    // account, 77, moves from fifth to first and the page, 4, goes last. The short forms fill in
    // the rest: creator app 0, the running app 250 as consumer, and 22202, the logged-on user's
    // account. Distinct numbers make a swap visible.
    const Case cases[] = {
        {"steam_ugc_create_query_all", {0, 0, 1}, "CreateQueryAllUGCRequest(0, 0, 0, 250, 1)"},
        {"steam_ugc_create_query_all_ex", {1, 2, 3, 480, 490}, "CreateQueryAllUGCRequest(1, 2, 480, 490, 3)"},
        {"steam_ugc_create_query_user", {1, 2, 3, 4}, "CreateQueryUserUGCRequest(22202, 1, 2, 3, 0, 250, 4)"},
        {"steam_ugc_create_query_user_ex",
         {1, 2, 3, 4, 77, 480, 490},
         "CreateQueryUserUGCRequest(77, 1, 2, 3, 480, 490, 4)"},
    };
    for (const Case& c : cases) {
        ClearCalls();
        EXPECT_EQ(Answer(c.name, Reals(c.args)), "int64 81985529216486895") << c.name;
        // Only the lines picked out by "Create" are compared, so another logged call, such as one
        // asking who the user is, would not fail the row.
        EXPECT_EQ(CallsOf("Create"), std::vector<std::string>{c.call}) << c.name;
    }
    ClearCalls();
    // The handle goes back in as a 64-bit value, and the answer is the request's id, which the
    // next check builds on.
    const double id = CallForReal("steam_ugc_send_query", {ArgInt64(81985529216486895ll)});
    EXPECT_TRUE(Called("SendQueryUGCRequest(81985529216486895)"));
    // Request ids come from one counter shared by the builtins, so the next request gets the next
    // number.
    EXPECT_EQ(CallForReal("steam_ugc_request_item_details", {ArgInt64(81985529216486895ll), ArgReal(60)}),
              id + 1);
    EXPECT_TRUE(Called("RequestUGCDetails(81985529216486895, 60)"));
}

TEST_F(SteamUgcBuiltinsTest, ItemBuiltinsHandTheirIdsOnAndReadOptionalHandles) {
    // Two subscribed ids are given, hence the count of 2 below.
    Start("subscribed 4 5\nprogress 3 1 2\n");
    EXPECT_EQ(CallForReal("steam_ugc_num_subscribed_items", {}), 2);
    // The first id is taken as a base instead of a fixed number. The submit, subscribe and
    // unsubscribe requests below must then give base + 1, + 2 and + 3, so another request put
    // between them would shift these expectations.
    const double create = CallForReal("steam_ugc_create_item", {ArgReal(250), ArgReal(1)});
    EXPECT_TRUE(Called("CreateItem(250, 1)"));
    EXPECT_EQ(CallForReal("steam_ugc_submit_item_update", {ArgReal(7000), ArgText("first")}), create + 1);
    EXPECT_TRUE(Called("SubmitItemUpdate(7000, first)"));
    EXPECT_EQ(CallForReal("steam_ugc_subscribe_item", {ArgInt64(81985529216486895ll)}), create + 2);
    EXPECT_TRUE(Called("SubscribeItem(81985529216486895)"));
    EXPECT_EQ(CallForReal("steam_ugc_unsubscribe_item", {ArgReal(9)}), create + 3);
    EXPECT_TRUE(Called("UnsubscribeItem(9)"));
    // The progress builtin is registered with one argument: without a map it still asks Steam.
    ClearCalls();
    EXPECT_EQ(CallForReal("steam_ugc_get_item_update_progress", {ArgReal(7000)}), 1);
    EXPECT_TRUE(Called("GetItemUpdateProgress(7000)"));
    // A handle of -1 names no list, so the builtin answers 0 without asking Steam for the items.
    EXPECT_EQ(CallForReal("steam_ugc_get_subscribed_items", {ArgReal(-1)}), 0);
    EXPECT_FALSE(Called("GetSubscribedItems"));
    // The answer is 0 here and not the -1 of kCalls: Steam is up, and it is the map that is
    // missing.
    EXPECT_EQ(CallForReal("steam_ugc_get_item_install_info", {ArgReal(4), ArgReal(-1)}), 0);
    EXPECT_EQ(CallForReal("steam_ugc_get_item_update_info", {ArgReal(4), ArgReal(-1)}), 0);
}

}  // namespace

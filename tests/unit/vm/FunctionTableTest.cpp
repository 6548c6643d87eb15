// The builtin function table, function ids and the "FUNC" load pass.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "vm/BuiltinBindings.h"
#include "vm/ProgramFile.h"
#include "vm/VM_BuiltinKernels.h"

namespace {

// The two handlers set different results, so a linker that folds functions with identical bodies
// cannot give both one address. The tests tell them apart by address.
void HandlerA(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, 1); }
void HandlerB(RValue& result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(&result, 2); }

// The preset 12345 is neither a valid id here nor the -1 of a miss, so a lookup that forgot to
// write its output would show up in the comparison. The found flag is dropped, since a miss also
// shows in the id.
int32_t IdOf(const char* name) {
    int32_t id = 12345;
    FindFunctionByName(name, &id);
    return id;
}

int32_t s_extensionLookups = 0;
// Answers with index 7 for two names and -1 for the rest. "shared" is claimed here as well as by a
// script and a builtin, so the lookup test can see which source wins.
int32_t FindExtension(const char* name) {
    ++s_extensionLookups;
    return std::string(name) == "ext_fn" || std::string(name) == "shared" ? 7 : -1;
}

// alpha is called twice with helper in between, so its occurrence chain has two links to follow
// and has to skip an operand belonging to another function. The code is loaded but not run, so the
// second call can name 2 arguments without pushing them.
const char* kCaller = R"(
  call.i alpha 0
  popz.v
  call.i helper 0
  popz.v
  call.i alpha 2
  popz.v
  exit.i
)";

}  // namespace

using FunctionTableTest = ProgramTest;

TEST_F(FunctionTableTest, IdsFollowRegistrationAndSurviveGrowth) {
    RegisterBuiltin("first", HandlerA, 3, 1);
    EXPECT_EQ(BuiltinFunctionCapacity(), 500);
    // Starts at 1 because "first" holds id 0, which makes the id of each fnN equal N. The name is
    // a temporary that dies with the statement, so the later lookup of fn499 relies on the table
    // keeping its own copy of the text.
    for (int i = 1; i < 500; ++i) RegisterBuiltin(("fn" + std::to_string(i)).c_str(), HandlerB, -1, 0);
    EXPECT_EQ(BuiltinFunctionCount(), 500);
    EXPECT_EQ(BuiltinFunctionCapacity(), 500);
    // The 500 entries so far fill the table exactly without growing it; this one gets id 500 and
    // takes the capacity to 1000.
    RegisterBuiltin("five_hundred_and_one", HandlerB, 0, 0);
    EXPECT_EQ(BuiltinFunctionCapacity(), 1000);
    EXPECT_EQ(IdOf("first"), 0);
    EXPECT_EQ(IdOf("fn499"), 499);
    EXPECT_EQ(IdOf("five_hundred_and_one"), 500);

    BuiltinFunctionRecord* record = nullptr;
    BuiltinHandler handler = nullptr;
    int32_t argc = 99;
    GetBuiltinRecord(0, &record, &handler, &argc);
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->name, "first");
    EXPECT_EQ(handler, &HandlerA);
    EXPECT_EQ(argc, 3);
    EXPECT_EQ(record->reserved, -1);

    // Outside the table the outputs stay as the caller preset them.
    for (int32_t id : {-1, 501, 100000}) {
        // Ids run from 0 to 500 here, so 501 is the first unused one although it lies within the
        // capacity of 1000: the bound is the count, not the capacity.
        record = nullptr;
        handler = nullptr;
        argc = 99;
        GetBuiltinRecord(id, &record, &handler, &argc);
        EXPECT_EQ(record, nullptr);
        EXPECT_EQ(handler, nullptr);
        EXPECT_EQ(argc, 99);
    }
}

TEST_F(FunctionTableTest, TwiceRegisteredNameResolvesToFirstAndReplaceSwapsOnlyIt) {
    RegisterBuiltin("other", HandlerA, 0, 0);
    // A repeated name is not rejected. It takes an id of its own (1 and then 2), but lookup by
    // name stops at the lower one.
    RegisterBuiltin("psn_account_id_for_pad", HandlerA, 1, 0);
    RegisterBuiltin("psn_account_id_for_pad", HandlerB, 1, 0);
    EXPECT_EQ(BuiltinFunctionCount(), 3);
    EXPECT_EQ(IdOf("psn_account_id_for_pad"), 1);

    ReplaceBuiltin("psn_account_id_for_pad", HandlerB);
    ReplaceBuiltin("not_registered", HandlerB);  // changes nothing
    ReplaceBuiltin("psn_account_id_for", HandlerB);  // only an exact name matches
    BuiltinHandler h1 = nullptr, h2 = nullptr, h0 = nullptr;
    // Outputs the caller does not want may be passed as null.
    GetBuiltinRecord(0, nullptr, &h0, nullptr);
    GetBuiltinRecord(1, nullptr, &h1, nullptr);
    GetBuiltinRecord(2, nullptr, &h2, nullptr);
    EXPECT_EQ(h0, &HandlerA);
    EXPECT_EQ(h1, &HandlerB);
    EXPECT_EQ(h2, &HandlerB);
}

// A change of binding is noted only while some buffer holds prepared code (the only code whose
// call sites could rely on the old one): an id given another handler, the table freed, an inline
// kernel given another handler; the note goes when the last holder lets go.
TEST_F(FunctionTableTest, ABindingChangeIsNotedWhileCodeIsHeld) {
    RegisterBuiltin("alpha", HandlerA, 0, 0);
    ReplaceBuiltin("alpha", HandlerB);
    EXPECT_FALSE(g_BuiltinBindingsChanged) << "no code held";
    // The inline kernel table is global and outlives this test, so its entry is kept here and put
    // back at the end.
    const BuiltinHandler savedOrd = g_VMInlineBuiltins[vmbuiltin::kOrd];
    const std::function<void()> changes[] = {
        [] { ReplaceBuiltin("alpha", HandlerA); },
        [] { CodeFunction_FreeTable(); },
        [] { VM_RegisterInlineBuiltin(vmbuiltin::kOrd, HandlerB); },
    };
    for (const auto& change : changes) {
        // Rebuilds the starting state before any holder exists, so these rebinding steps leave no
        // note themselves. It is needed each round because the changes leave alpha rebound, the
        // table empty or the kernel replaced.
        CodeFunction_FreeTable();
        RegisterBuiltin("alpha", HandlerB, 0, 0);
        VM_RegisterInlineBuiltin(vmbuiltin::kOrd, HandlerA);
        // Two holders show that holds are counted: going from 2 to 1 must keep the note, and going
        // from 1 to 0 clears it.
        BuiltinBindings_CodeHeld(1);
        BuiltinBindings_CodeHeld(1);
        ReplaceBuiltin("alpha", HandlerB);  // the handler it holds
        ReplaceBuiltin("beta", HandlerA);   // no such builtin
        VM_RegisterInlineBuiltin(vmbuiltin::kOrd, HandlerA);
        EXPECT_FALSE(g_BuiltinBindingsChanged) << "nothing changed";
        change();
        EXPECT_TRUE(g_BuiltinBindingsChanged);
        BuiltinBindings_CodeHeld(-1);
        EXPECT_TRUE(g_BuiltinBindingsChanged) << "one holder left";
        BuiltinBindings_CodeHeld(-1);
        EXPECT_FALSE(g_BuiltinBindingsChanged);
    }
    VM_RegisterInlineBuiltin(vmbuiltin::kOrd, savedOrd);
}

// Every change of a binding moves the bindings' epoch, whether or not code is held (a call site
// keeping a handler and its name reads them again): an id given another handler, the table freed
// (its ids then registered anew), the table grown (its records may move). Nothing else moves it.
TEST_F(FunctionTableTest, EveryChangeOfABindingMovesTheEpoch) {
    struct Case {
        const char* what;
        std::function<void()> change;
        bool moves;
    };
    const std::vector<Case> cases = {
        {"another handler", [] { ReplaceBuiltin("alpha", HandlerB); }, true},
        {"the handler it holds", [] { ReplaceBuiltin("alpha", HandlerA); }, false},
        {"no such builtin", [] { ReplaceBuiltin("gamma", HandlerB); }, false},
        {"a new id within the capacity", [] { RegisterBuiltin("gamma", HandlerB, 0, 0); }, false},
        {"the table freed", [] { CodeFunction_FreeTable(); }, true},
        {"the table freed and its first id registered anew",
         [] {
             // alpha gets id 0 again, so a call site that kept this id would find a valid record
             // under the same name; the epoch is what tells it that the handler is another one.
             CodeFunction_FreeTable();
             RegisterBuiltin("alpha", HandlerB, 0, 0);
         },
         true},
        {"the table grown",
         [] {
             // alpha and beta hold ids 0 and 1, so fn2 to fn499 bring the table to exactly 500
             // entries.
             for (int i = 2; i < 500; ++i)
                 RegisterBuiltin(("fn" + std::to_string(i)).c_str(), HandlerB, 0, 0);
             // Read again once the table is full, so that the move is pinned to the registration
             // that grows it and not to one of those that filled it.
             const uint64_t full = g_BuiltinBindingsEpoch;
             RegisterBuiltin("fn500", HandlerB, 0, 0);
             EXPECT_NE(g_BuiltinBindingsEpoch, full) << "the growth itself";
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CodeFunction_FreeTable();
        RegisterBuiltin("alpha", HandlerA, 0, 0);
        RegisterBuiltin("beta", HandlerA, 0, 0);
        // Read after the setup, because freeing the table moves the epoch too.
        const uint64_t before = g_BuiltinBindingsEpoch;
        c.change();
        EXPECT_EQ(g_BuiltinBindingsEpoch != before, c.moves);
    }
}

TEST_F(FunctionTableTest, SixtyFourCharacterNameStaysFindable) {
    const char* longName = "switch_irsensor_moment_config_set_preprocess_intensity_threshold";
    ASSERT_EQ(std::strlen(longName), 64u);
    RegisterBuiltin("before", HandlerA, 0, 0);
    RegisterBuiltin(longName, HandlerB, 1, 0);
    // A name sharing its first 63 characters is another name.
    RegisterBuiltin("switch_irsensor_moment_config_set_preprocess_intensity_threshol", HandlerA, 1, 0);
    EXPECT_EQ(IdOf(longName), 1);
    EXPECT_EQ(IdOf("switch_irsensor_moment_config_set_preprocess_intensity_threshol"), 2);
    EXPECT_STREQ(BuiltinFunctionName(1), longName);
    BuiltinFunctionRecord* record = nullptr;
    GetBuiltinRecord(1, &record, nullptr, nullptr);
    // The record's own name field holds 63 characters and a terminator, so it is cut short here.
    // The full name comes from BuiltinFunctionName, and lookup must not rely on the record's copy.
    EXPECT_EQ(record->name[63], '\0');
}

TEST_F(FunctionTableTest, LookupOrderScriptThenExtensionThenBuiltin) {
    RegisterBuiltin("shared", HandlerA, 0, 0);
    RegisterBuiltin("plain", HandlerA, 0, 0);
    g_ExtensionFunctions.find = FindExtension;
    BuiltProgram built = BuildProgram({.asmBlocks = {{"s", "exit.i\n"}},
                                       .entries = {{"txl_Script_a", "s"}},
                                       .writeFunc = false,
                                       .scripts = {{"zero", 0}, {"shared", 0}, {"plain_script", 0}}});
    LoadProgram(built);

    struct Case {
        const char* name;
        bool found;
        int32_t id;
    };
    // Script ids are 100000 plus the script's index, extension ids 500000 plus the extension's,
    // and builtin ids the bare index. "shared" exists in all three and comes out as script 1,
    // hence 100001; "ext_fn" gives 500000 + 7. A miss writes -1 over the preset.
    for (const Case& c : {Case{"shared", true, 100001}, Case{"zero", true, 100000}, Case{"ext_fn", true, 500007},
                          Case{"plain", true, 1}, Case{"nosuch", false, -1}, Case{"", false, -1}}) {
        int32_t id = 12345;
        EXPECT_EQ(FindFunctionByName(c.name, &id), c.found) << c.name;
        EXPECT_EQ(id, c.id) << c.name;
    }
    int32_t id = 12345;
    EXPECT_FALSE(FindFunctionByName(nullptr, &id));
    EXPECT_EQ(id, -1);
}

TEST_F(FunctionTableTest, FuncPassWritesIdsIntoEveryCallOperand) {
    for (uint32_t version : {15u, 14u}) {
        for (auto order : {gamepack::ChainOrder::CodeOrder, gamepack::ChainOrder::Reversed}) {
            // All four combinations run inside one test, so the tables must be emptied or alpha's
            // id would not be 1 in later rounds.
            ResetTables();
            // Takes id 0, so that alpha's expected operand is 1 and cannot be confused with a word
            // that is merely zero.
            RegisterBuiltin("unused", HandlerA, 0, 0);
            RegisterBuiltin("alpha", HandlerA, -1, 0);
            BuiltProgram built = BuildProgram({.version = version,
                                               .asmBlocks = {{"main", kCaller}, {"h", "exit.i\n"}},
                                               .entries = {{"main", "main"}, {"txl_Script_helper", "h"}},
                                               .order = order,
                                               .scripts = {{"main", 0}, {"helper", 1}}});
            LoadProgram(built);
            const auto& uses = built.code.at("main").functions;
            ASSERT_EQ(uses.size(), 2u);
            ASSERT_EQ(uses[0].name, "alpha");
            // Before the load these words hold the chain's links, so each must be read for its
            // successor before the id replaces it, whichever way the chain runs.
            for (uint32_t operand : uses[0].operands) EXPECT_EQ(OperandWord(m_image, built, "main", operand), 1u);
            EXPECT_EQ(OperandWord(m_image, built, "main", uses[1].operands[0]), 100001u);
            // The instruction words themselves are untouched.
            for (uint32_t operand : uses[0].operands)
                EXPECT_EQ(vm::WordOpcode(OperandWord(m_image, built, "main", operand - 4)), 0xD9u);
        }
    }
}

TEST_F(FunctionTableTest, UnknownFunctionAtLoadEndsTheProcessWithCodeOne) {
    RegisterBuiltin("alpha", HandlerA, 0, 0);
    BuiltProgram built = BuildProgram({.asmBlocks = {{"main", "call.i missing_fn 0\npopz.v\n"}},
                                       .entries = {{"main", "main"}}});
    // Stays -1 if the load returns normally, which the check for 1 then catches. The process exit
    // arrives here as an exception.
    int code = -1;
    try {
        LoadProgram(built);
    } catch (const ExitCalled& exit) {
        code = exit.code;
    }
    EXPECT_EQ(code, 1);
    ASSERT_NE(ErrorLastString, nullptr);
    EXPECT_NE(std::string(ErrorLastString->Text()).find("Error on load\nUnable to find function missing_fn\n"),
              std::string::npos);
}

TEST_F(FunctionTableTest, AChainOutsideTheCodeFailsTheLoadBeforeWritingAnything) {
    RegisterBuiltin("alpha", HandlerA, 0, 0);
    // The name reaches the string table through a variable record.
    BuiltProgram built = BuildProgram({.asmBlocks = {{"main", kCaller}},
                                       .entries = {{"main", "main"}},
                                       .extraVariables = {{"alpha", -1, 0, {}}},
                                       .writeFunc = false});
    LoadImage(built.bytes);
    const auto& uses = built.code.at("main").functions;
    // Offset within the file of alpha's first call operand: where the code was placed plus the
    // operand's offset in that code.
    const uint32_t first = built.placements.at("main")[0] + uses[0].operands[0];
    uint32_t nameOffset = 0;
    // Compares 6 bytes, the five letters and the terminating zero, so a longer name beginning with
    // alpha does not match.
    for (size_t i = 0; i + 6 <= m_image.size(); ++i)
        if (std::memcmp(m_image.data() + i, "alpha", 6) == 0) nameOffset = uint32_t(i);
    ASSERT_NE(nameOffset, 0u);
    struct Case {
        const char* what;
        // Signed and 64 bits wide so that a target before the file's start can be written down.
        int64_t secondAt;  // where the first occurrence's distance sends the chain
    };
    const Case cases[] = {
        {"past the end of the file", int64_t(m_image.size()) + 64},
        {"inside the file but in the string table", int64_t(nameOffset)},
        {"before the start of the file", -8},
    };
    const std::vector<uint8_t> pristine(m_image.begin(), m_image.end());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::copy(pristine.begin(), pristine.end(), m_image.begin());
        // The link is relative to the operand holding it and wraps modulo 2^32. With first at 1000
        // and a target of -8 the distance is -1008, stored as 4294966288.
        const uint32_t distance = uint32_t(c.secondAt - int64_t(first));
        std::memcpy(m_image.data() + first, &distance, 4);
        // Taken after the bad link is planted, so any difference later comes from the load itself.
        const std::vector<uint8_t> before(m_image.begin(), m_image.end());
        GameEndedByError = false;  // each case shows its own report
        // One function: its name's offset, its occurrence count and the offset of its first
        // operand. A count above 1 forces the load to follow the planted link.
        uint32_t chunk[4] = {1, nameOffset, 3, first};
        int code = -1;
        try {
            FUNC_Load(reinterpret_cast<uint8_t*>(chunk), sizeof chunk, m_image.data(), m_image.size());
        } catch (const ExitCalled& exit) {
            code = exit.code;
        }
        EXPECT_EQ(code, 1);
        ASSERT_NE(ErrorLastString, nullptr);
        // Occurrences are numbered from 0: the one at first is valid, and the one its link leads
        // to is reported as 1.
        EXPECT_NE(std::string(ErrorLastString->Text()).find("Error on load\nOccurrence 1 of function alpha"),
                  std::string::npos)
            << ErrorLastString->Text();
        // Occurrence 0 was valid, so a load that patched operands while walking would already have
        // changed it. The whole chain has to be checked before the first write.
        EXPECT_TRUE(m_image == before) << "the load wrote before failing";
    }
    // A chain ends after its count: the bad distance of a last occurrence is never followed.
    std::copy(pristine.begin(), pristine.end(), m_image.begin());
    const uint32_t away = uint32_t(m_image.size()) + 64 - first;
    std::memcpy(m_image.data() + first, &away, 4);
    // With a count of 1 the operand at first is also the last.
    uint32_t one[4] = {1, nameOffset, 1, first};
    EXPECT_TRUE(FUNC_Load(reinterpret_cast<uint8_t*>(one), sizeof one, m_image.data(), m_image.size()));
    // The word held a nonzero distance before the load, so reading 0 shows that the id was
    // written.
    EXPECT_EQ(WordOf(m_image, first), 0u);  // alpha's id
}

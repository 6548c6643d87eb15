// Runtime errors: the thrown struct, its header and stack, suppression, and the uncaught path
// (handler, headless console output, exit codes) with the process end replaced by a hook.
#include "vm/VmTestSupport.h"

#include "support/StdCapture.h"

namespace {

// Entry 0 is an object's Step event that called entry 1, a script, which fails.
const std::string kEventSource = "x = 1;\n@#line txl_Object_obj_player_Step_2 10\nscr_fail();\ny = 2;";
const std::string kScriptSource = "function scr_fail() {\n  var a = [];\n  return a[5];\n}";

const char* EventName(int32_t type, int32_t) { return type == 3 ? "Step Event" : "Other Event"; }
const char* ObjectName(int32_t index) { return index == 2 ? "obj_player" : nullptr; }

// These statics outlive a test, so SetUp resets the four handler settings. They are at file scope
// because Handler is registered as a plain function and has no other way to receive state.
int s_handlerCalls = 0;
double s_handlerResult = 0;
bool s_handlerReturnsNothing = false;
bool s_handlerThrows = false;
// The handler tests create this object and return it from the globalObject hook, which lets
// Handler compare the self and other it was given with the same pointer.
KQObjectBase* s_global = nullptr;

// The registered function, reached through the machine's own call service.
void Handler(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    ++s_handlerCalls;
    EXPECT_EQ(JS_AsObject(self), s_global);  // the global object as self and other
    EXPECT_EQ(JS_AsObject(other), s_global);
    EXPECT_EQ(argc, 1);
    EXPECT_EQ(MemberText(args[0], "message"), "boom");
    if (s_handlerThrows) RaiseRuntimeError("handler failed too");
    // When the test asks for no result, the result slot stays exactly as the caller prepared it,
    // and the report must then end with code 0.
    if (!s_handlerReturnsNothing) RValue_SetReal(&result, s_handlerResult);
}

}  // namespace

class ErrorsTest : public VmTest {
protected:
    void SetUp() override {
        VmTest::SetUp();
        // The offsets used below follow from this code: pushi.e takes 4 bytes and the call with
        // its operand 8, so the call sits at 4 and returns to 12. Changing an instruction here
        // means changing the line tables and the hand-made frames too.
        LoadImage(BuildCodeFile(15, {{"event", "pushi.e 1\ncall.i scr_fail 0\npopz.v\nexit.i\n"},
                                     {"script", "pushi.e 5\npushi.e 6\nexit.i\n"}},
                                {{"gml_Object_obj_player_Step_0", "event"}, {"gml_Script_scr_fail", "script"}}));
        gamepack::CodeDebugInfo event, script;
        // Each pair is a code offset and a source position. Offset 12 maps to 52, inside
        // "scr_fail();" (46 to 56), the line after the directive. The directive carries the number
        // 10, and the tests expect that line as 11.
        event.lines = {{0, 0}, {4, 20}, {12, 52}};
        event.source = kEventSource;
        script.lines = {{0, 0}, {4, 27}};
        script.source = kScriptSource;
        // The debug entries stand in the same order as the code entries, event first and script
        // second, so each code gets its own source.
        LoadDebugFile(gamepack::BuildDebugInfoFile({event, script}));
        eventCode = Code_Get(Code_Add(0, 0));
        scriptCode = Code_Get(Code_Add(1, 0));
        g_ErrorHost.eventName = EventName;
        g_ErrorHost.objectName = ObjectName;
        // Type 3 and object 2 are the values that EventName and ObjectName answer with "Step
        // Event" and "obj_player".
        g_ErrorSite.eventType = 3;
        g_ErrorSite.objectIndex = 2;
        s_handlerCalls = 0;
        s_handlerResult = 0;
        s_handlerReturnsNothing = false;
        s_handlerThrows = false;
    }
    void TearDown() override {
        // The context is a member of the fixture, so it must leave the chain before the fixture is
        // destroyed. The check is needed because some tests never push it and one pops it itself.
        if (VMCurrentContext == &context) VMContext_Pop(&context);
        VmTest::TearDown();
    }

    // The script runs at offset 4 of its code, called from the event whose call returns to 12.
    void EnterScriptCalledFromEvent() {
        context = VMContext{};
        context.stackSize = sizeof m_stack;
        context.stackBlock = m_stack;
        // Frames are laid out from the high end of the block downwards: the outermost one starts
        // two frame sizes below the end, the call frame four.
        auto* base = reinterpret_cast<VMFrame*>(m_stack + sizeof m_stack - 2 * sizeof(VMFrame));
        auto* call = reinterpret_cast<VMFrame*>(m_stack + sizeof m_stack - 4 * sizeof(VMFrame));
        *base = VMFrame{};
        base->marker = kVMFrameMarker;
        // A position of -1 marks the outermost frame, where a walk over the callers stops.
        base->callerFramePosition = -1;
        *call = VMFrame{};
        call->marker = kVMFrameMarker;
        // The return position is what the event's line is looked up by, since the event itself is
        // waiting in its call.
        call->returnPosition = 12;
        // Positions count back from the end of the stack block, so two frame sizes lead exactly to
        // the base frame set up above.
        call->callerFramePosition = int32_t(2 * sizeof(VMFrame));
        call->callerCode = eventCode;
        call->callerBuffer = eventCode->m_buffer;
        context.frame = call;
        context.code = scriptCode;
        context.buffer = scriptCode->m_buffer;
        context.currentPosition = 4;
        context.codeSize = scriptCode->m_buffer->m_size;
        VMContext_Push(&context);
    }

    KQTXLException Raise(const char* message) {
        try {
            // The text goes through "%s" so that a percent sign in a test message is not taken as
            // a format.
            RaiseRuntimeError("%s", message);
        } catch (const KQTXLException& e) {
            return e;
        }
        ADD_FAILURE() << "nothing thrown";
        // Reached only when nothing was thrown. The undefined value lets the calling test go on to
        // its own checks after the failure is recorded.
        return KQTXLException(Value(VALUE_UNDEFINED));
    }

    CCode* eventCode = nullptr;
    CCode* scriptCode = nullptr;
    VMContext context{};
    alignas(16) uint8_t m_stack[1024] = {};
};

TEST_F(ErrorsTest, ErrorInAnObjectEventThrowsTheStruct) {
    EnterScriptCalledFromEvent();
    KQTXLException e = Raise("Array index 5 out of range");
    ASSERT_EQ(RValue_Kind(&e.m_value), uint32_t(VALUE_OBJECT));
    EXPECT_STREQ(e.m_value.pObj->ClassName(), "KQTXLException");
    ASSERT_NE(e.m_value.pObj->m_prototype, nullptr);
    EXPECT_STREQ(e.m_value.pObj->m_prototype->ClassName(), "[[KQTXLException]]");
    EXPECT_EQ(MemberText(e.m_value, "message"), "Array index 5 out of range");
    // The outermost frame's "txl_Object..." directive name gives the action number 2.
    EXPECT_EQ(MemberText(e.m_value, "longMessage"),
              "ERROR in\naction number 2\nof Step Event\nfor object obj_player:\n\n\nArray index 5 out of range\n"
              " at gml_Script_scr_fail (line 2) -   var a = [];\n");
    EXPECT_EQ(MemberText(e.m_value, "script"), "gml_Script_scr_fail");
    EXPECT_EQ(Member(e.m_value, "line")->val, 2.0);
    // The innermost entry has only name and line, while the caller's entry adds its source text.
    // The caller also appears under the directive's name, not under its code entry's name.
    EXPECT_EQ(MemberText(e.m_value, "stacktrace"),
              "[ \"gml_Script_scr_fail (line 2)\",\"txl_Object_obj_player_Step_2 (line 11) - scr_fail();\" ]");
}

// No script context is entered here, so each header comes from g_ErrorSite alone. The event type
// picks the form, and fields set for an earlier header stay set without affecting the later ones.
TEST_F(ErrorsTest, HeadersByEventKind) {
    g_ErrorHost.roomName = [](int32_t) { return "rm_start"; };
    g_ErrorHost.timelineName = [](int32_t) { return "tl_intro"; };
    g_ErrorSite.eventType = kErrorEventRoomCreation;
    EXPECT_EQ(MemberText(Raise("m").m_value, "longMessage"), "FATAL ERROR in Room Creation Code for room rm_start\n\n\nm\n");
    g_ErrorSite.eventType = kErrorEventTimeline;
    g_ErrorSite.eventSubtype = 30;
    // The counter is zero-based and the text one-based: 4 is shown as action number 5.
    g_ErrorSite.actionCounter = 4;
    // Unlike the two FATAL ERROR forms, this long message has no line break after the error text.
    EXPECT_EQ(MemberText(Raise("m").m_value, "longMessage"), "ERROR in\naction number 5\nat time step30\nof time line tl_intro:\n\n\nm");
    g_ErrorSite.eventType = kErrorEventShader;
    // Stage 1 is reported as the fragment shader.
    g_ErrorSite.shaderStage = 1;
    g_ErrorSite.shaderName = "sh_glow";
    EXPECT_EQ(MemberText(Raise("m").m_value, "longMessage"),
              "FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_glow\n\n\nm\n");
}

TEST_F(ErrorsTest, OutsideScriptsTheHeaderIsTheWholeLongMessage) {
    // Without the name hook the object is shown as <undefined>, so a host that leaves the hook out
    // still gets a full header.
    g_ErrorHost.objectName = nullptr;
    KQTXLException e = Raise("native failure");
    EXPECT_EQ(MemberText(e.m_value, "longMessage"),
              "ERROR in\naction number 1\nof Step Event\nfor object <undefined>:\n\n\nnative failure");
    EXPECT_EQ(MemberText(e.m_value, "script"), "unknown");
    EXPECT_EQ(MemberText(e.m_value, "stacktrace"), "[  ]");
    // With no current context the text is a fixed marker with line -1. The caller owns the
    // returned buffer and gives it back with MemFree.
    char* stack = CallStackText();
    EXPECT_STREQ(stack, "allocated_outside_vm:-1");
    MemFree(stack);
}

TEST_F(ErrorsTest, CallStackTextNamesEveryFrame) {
    EnterScriptCalledFromEvent();
    char* stack = CallStackText();
    // This text uses the code entry's own name for the event, where the struct's stacktrace uses
    // the directive's. The line number still follows the directive, hence 11.
    EXPECT_STREQ(stack, "gml_Script_scr_fail:2\ngml_Object_obj_player_Step_0:11\n");
    MemFree(stack);
}

// A text that is already complete may hold user data. If it were formatted again, "%s" or "%n"
// would read arguments that nobody passed.
TEST_F(ErrorsTest, FinishedTextsAreNeverFormats) {
    EXPECT_EQ(RaisedMessage([] { RaiseRuntimeErrorText("100% sure %s %n"); }), "100% sure %s %n");
    EXPECT_EQ(RaisedMessage([] { g_pRaiseRuntimeError("%s%s%s"); }), "%s%s%s");
    EXPECT_EQ(RaisedMessage([] { VM_OutOfMemoryCallback("Memory allocation failed: %d", false); }),
              "Memory allocation failed: %d");
    std::string longText(3000, 'y');
    // The formatting path has a limit: of 3000 characters 1023 arrive.
    EXPECT_EQ(RaisedMessage([&] { RaiseRuntimeError("%s", longText.c_str()); }).size(), 1023u);
}

TEST_F(ErrorsTest, SuppressedErrorsOnlySetTheFlag) {
    EnterScriptCalledFromEvent();
    {
        ErrorSuppressionScope suppress;
        EXPECT_NO_THROW(RaiseRuntimeError("ignored %d", 1));
        EXPECT_TRUE(PendingErrorFlag);
        // Neither value is an end state, so the checks below can only pass if VMFatalError itself
        // moves pc to the code's end and clears the depth.
        context.pc = 4;
        context.callDepth = 3;
        EXPECT_NO_THROW(VMFatalError(&context, "DoAdd :1: illegal array use"));
        EXPECT_EQ(context.pc, context.codeSize);  // the run ends
        EXPECT_EQ(context.callDepth, 0);
    }
    EXPECT_FALSE(PendingErrorFlag);  // the scope restores the caller's state
    // Outside the scope the same function throws, and the message arrives unchanged.
    EXPECT_EQ(RaisedMessage([&] { VMFatalError(&context, "DoDiv :: Divide by zero"); }), "DoDiv :: Divide by zero");
    EXPECT_TRUE(PendingErrorFlag);  // VMFatalError always flags
}

TEST_F(ErrorsTest, UncaughtHeadlessGoesToTheReleaseConsoleWithCodeOne) {
    EnterScriptCalledFromEvent();
    KQTXLException e = Raise("boom");
    // The report now has no running script to look at, so the stack lines it prints must come from
    // the exception struct, which stored them when it was raised.
    VMContext_Pop(&context);
    StdCapture out(STDOUT_FILENO);
    StdCapture err(STDERR_FILENO);
    // The value -1 stays if the report returns without ending the process, which makes the check
    // for 1 fail.
    int code = -1;
    try {
        UncaughtExceptionReport(&e.m_value);
    } catch (const ExitCalled& exit) {
        code = exit.code;
    }
    std::string printed = out.Stop();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(err.Stop(), "");  // no dialog, not even its stand-in
    std::string row(92, '#');
    // A search with rfind from position 0 only matches at the start, so this tests the beginning
    // of the output.
    EXPECT_EQ(printed.rfind("ERROR!!! :: " + row + "\nERROR in\naction number 2\n", 0), 0u) << printed;
    EXPECT_NE(printed.find(row + "\ngml_Script_scr_fail (line 2)\n"), std::string::npos) << printed;
    EXPECT_TRUE(GameEndedByError);
    EXPECT_TRUE(ErrorOccurredFlag);
    ASSERT_NE(ErrorLastString, nullptr);
    // The stored text starts at the row of signs, without the "ERROR!!! :: " that the console line
    // puts before it.
    EXPECT_EQ(std::string(ErrorLastString->Text()).rfind(row, 0), 0u);
}

// A thrown value that is no exception struct has neither header nor stack. Its 10000 characters
// must pass uncut, unlike a text formatted by RaiseRuntimeError, which stops at 1023.
TEST_F(ErrorsTest, UncaughtNonStructShowsItsTextAndLongTextsArriveWhole) {
    std::string longText(10000, 'z');
    RValue thrown = Str(longText.c_str());
    StdCapture out(STDOUT_FILENO);
    int code = -1;
    try {
        UncaughtExceptionReport(&thrown);
    } catch (const ExitCalled& exit) {
        code = exit.code;
    }
    EXPECT_EQ(code, 1);
    EXPECT_EQ(out.Stop(), "ERROR!!! :: " + longText + "\n\n");
    RValue_Free(&thrown);
}

TEST_F(ErrorsTest, RegisteredHandlerResultIsTheExitCode) {
    s_global = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    g_ErrorHost.globalObject = [] { return s_global; };
    RValue handler = Value(VALUE_OBJECT);
    handler.pObj = NewNativeFunctionObject(Handler);
    VM_SetUnhandledExceptionHandler(&handler);
    KQTXLException e = Raise("boom");
    struct Case {
        bool returnsNothing;
        double result;
        int code;
    };
    // The first case turns the returned number 5 into exit code 5. In the second the handler
    // leaves its result alone and the code is 0.
    for (const Case& c : {Case{false, 5, 5}, Case{true, 0, 0}}) {
        // Each report leaves suppression switched on, so it has to be cleared before the next one
        // for the check at the end of the loop to mean anything.
        ErrorSuppression = false;
        s_handlerReturnsNothing = c.returnsNothing;
        s_handlerResult = c.result;
        StdCapture out(STDOUT_FILENO);
        int code = -1;
        try {
            UncaughtExceptionReport(&e.m_value);
        } catch (const ExitCalled& exit) {
            code = exit.code;
        }
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(out.Stop(), "");  // no dialog, nothing shown
        EXPECT_TRUE(ErrorSuppression);  // suppressed for good afterwards
    }
    EXPECT_EQ(s_handlerCalls, 2);
}

// An error inside the handler must not start the handler again or escape: its own text is shown on
// the console and the exit code falls back to 1.
TEST_F(ErrorsTest, HandlerThatThrowsEndsWithCodeOne) {
    s_global = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    g_ErrorHost.globalObject = [] { return s_global; };
    RValue handler = Value(VALUE_OBJECT);
    handler.pObj = NewNativeFunctionObject(Handler);
    VM_SetUnhandledExceptionHandler(&handler);
    s_handlerThrows = true;
    KQTXLException e = Raise("boom");
    StdCapture out(STDOUT_FILENO);
    int code = -1;
    try {
        UncaughtExceptionReport(&e.m_value);
    } catch (const ExitCalled& exit) {
        code = exit.code;
    }
    EXPECT_EQ(code, 1);
    std::string printed = out.Stop();
    EXPECT_EQ(printed.rfind("ERROR!!! :: ", 0), 0u) << printed;
    EXPECT_NE(printed.find("handler failed too"), std::string::npos) << printed;
}

TEST_F(ErrorsTest, ShownOnceThenTheGameHasEnded) {
    int quits = 0;
    // A lambda can only serve as a plain function hook if it captures nothing, so the local
    // counter is reached through a static pointer.
    static int* s_quits;
    s_quits = &quits;
    g_ErrorHost.postQuit = [] { ++*s_quits; };
    StdCapture out(STDOUT_FILENO);
    ShowRuntimeError("first");
    ShowRuntimeError("second");
    // The second call prints nothing, posts no second quit and does not replace the stored text.
    EXPECT_EQ(out.Stop(), "ERROR!!! :: first\n");
    EXPECT_EQ(quits, 1);
    EXPECT_STREQ(ErrorLastString->Text(), "first");
}

TEST(ErrorsDeathTest, ProcessEndsWithTheCode) {
    // The statement runs in a child process, where the exit hook is removed so that the process
    // really ends. There is no fixture here, so headless mode is set by hand as well.
    EXPECT_EXIT(
        {
            MessageBox_SetHeadless(true);
            VM_SetExitHook(nullptr);
            RValue v;
            v.v64 = 0;
            v.flags = 0;
            v.kind = VALUE_UNDEFINED;
            UncaughtExceptionReport(&v);
        },
        testing::ExitedWithCode(1), "");
}

TEST(ErrorDialog, LayoutAndButtons) {
    // The tab is filled with spaces up to column 8. Runs of one, two and three line breaks come
    // out as one, one and two, and each is written as CR LF below a ruled line.
    char* laid = ErrorDialog_LayoutText("a\tb\r\nc\n\nd\n\n\ne");
    EXPECT_STREQ(laid, "\r\n___________________________________________\r\na       b\r\nc\r\nd\r\n\r\ne");
    // The clipboard hook is a plain function too, so what it records is static. The copy count is
    // reset because a static keeps its value when the test is repeated.
    static std::string s_clipboard;
    static int s_copies;
    s_copies = 0;
    g_pErrorDialogSetClipboard = [](const char* text) {
        s_clipboard = text;
        ++s_copies;
    };
    ErrorDialogRecord record{laid, false};
    // The result is -1 for a command that decides nothing, 1 for Abort and 0 for an allowed
    // Ignore.
    EXPECT_EQ(ErrorDialog_Command(&record, kErrorDialogCopy), -1);
    EXPECT_EQ(s_clipboard, laid);
    EXPECT_EQ(ErrorDialog_Command(&record, kErrorDialogIgnore), -1);  // hidden without the flag
    EXPECT_EQ(ErrorDialog_Command(&record, kErrorDialogClear), -1);
    // Clear takes the text out of the record, so the comparison with the laid-out text has to
    // happen before it.
    EXPECT_EQ(record.text, nullptr);
    EXPECT_EQ(ErrorDialog_Command(&record, kErrorDialogCopy), -1);  // Clear then Copy: nothing
    // The Copy after Clear never reached the clipboard hook, so an empty record does not overwrite
    // what was copied earlier.
    EXPECT_EQ(s_copies, 1);
    EXPECT_EQ(ErrorDialog_Command(&record, kErrorDialogAbort), 1);
    record.showIgnore = true;
    EXPECT_EQ(ErrorDialog_Command(&record, kErrorDialogIgnore), 0);
}

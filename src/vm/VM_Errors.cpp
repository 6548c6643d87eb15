// Runtime error reports, the exception struct and the uncaught-exception path. The error path is
// cold and may allocate freely; the suppression test at the top of RaiseRuntimeError is the only
// part on a hot path.
#include "vm/VM_Errors.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/MemoryManager.h"
#include "platform/MessageBox.h"
#include "runtime/Object.h"
#include "runtime/PropertyMap.h"
#include "runtime/RuntimeServices.h"
#include "vm/Code_Convert.h"
#include "vm/DebugInfo.h"
#include "vm/VM_Context.h"

// Turns a runtime error into a script exception object and, if nothing catches it, into a report
// and the end of the process. The raising functions format a message and pass it to
// ReportRuntimeError, which reads the running context and g_ErrorSite, builds the texts and throws
// a KQTXLException. UncaughtExceptionReport takes a value that escaped, gives it to the script
// handler or shows it, then exits. While ErrorSuppression is set, the raising functions only leave
// marks and return, so their callers must be able to carry on. The host callbacks in g_ErrorHost
// are optional and are tested before use.
bool ErrorSuppression = false;
// Set by RaiseRuntimeError only under suppression, but by VMFatalError in both cases. Here only
// VMErrors_ResetState clears it.
bool PendingErrorFlag = false;
bool ErrorOccurredFlag = false;
// Makes ShowRuntimeError act once: later calls return before they write or show anything.
bool GameEndedByError = false;
// Holds one reference, which ReplaceErrorLast swaps under the string lock.
RefString* ErrorLastString = nullptr;
bool g_ShowErrors = true;
int g_ProgramExitCode = 0;
bool g_UnsetReadsGiveValue = false;
// Says what was running when the error came: eventType selects the header layout, and the other
// fields fill it in.
VMErrorSite g_ErrorSite;
VMErrorHost g_ErrorHost = {};

namespace {

VMExitHook s_exitHook = nullptr;
// An unset value means that no handler is installed; UncaughtExceptionReport tests for a function
// object before it calls.
RValue s_unhandledHandler = {{0}, 0, VALUE_UNSET};

constexpr size_t kHeaderArea = 32768;

// The full 64-bit payload is cleared along with the kind, so the result can serve as the
// destination of RValue_Copy.
RValue FreshUndefined() {
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = VALUE_UNDEFINED;
    return v;
}

char* Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Measures first, then allocates exactly that length plus the terminator. The caller owns the text
// and releases it with MemFree.
char* Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring pass uses up its argument list, so it works on a copy and the original stays
    // valid for the second pass.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A formatting error is treated as length 0, which still leaves room for the terminator.
    if (n < 0) n = 0;
    auto* text = static_cast<char*>(MemAlloc(size_t(n) + 1, MEM_SITE, false));
    std::vsnprintf(text, size_t(n) + 1, format, args);
    va_end(args);
    return text;
}

const char* OrUndefined(const char* name) { return name ? name : "<undefined>"; }

// The action number a "txl_Object..." directive name carries in its trailing digits.
void ConsiderActionName(const char* name, int32_t* action) {
    // Other names leave the number as it was. As the stack is walked from the innermost level
    // outwards, the last matching name, the outermost one, decides the action in the header.
    if (!name || std::strncmp(name, "txl_Object", 10) != 0) return;
    size_t end = std::strlen(name);
    // Walking back from the end isolates the last run of digits: a name ending in "_12" gives 12,
    // and one without trailing digits gives 0.
    size_t start = end;
    while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9') --start;
    *action = start == end ? 0 : int32_t(std::strtol(name + start, nullptr, 10));
}

// Carries state through the plain function pointer of the frame walk. The texts are owned here
// until CreateExceptionValue frees them; action points at the number in ReportRuntimeError.
struct StackWalk {
    std::vector<char*> texts;
    int32_t* action;
};

void VisitCaller(const VMCallerPosition& caller, void* user) {
    auto* walk = static_cast<StackWalk*>(user);
    if (caller.asRun) {
        // The row of a run (see ReportRuntimeError): the line of the call, no source line.
        char* directive = nullptr;
        int32_t line = 0;
        if (caller.lineTable)
            line = DebugInfo_GetLine(DebugInfo_FindEntry(caller.lineTable, caller.returnPosition), caller.sourceText,
                                     &directive);
        ConsiderActionName(directive, walk->action);
        walk->texts.push_back(Format("%s (line %d)", directive ? directive : OrUndefined(caller.codeName), line));
        if (directive) MemFree(directive);
        return;
    }
    const char* name = caller.codeName ? caller.codeName : "<unknown>";
    // Without a line table there is neither a line nor a directive name, so the row is the bare
    // code name.
    if (!caller.lineTable) {
        walk->texts.push_back(Format("%s", name));
        return;
    }
    const LineTableEntry* entry = DebugInfo_FindEntry(caller.lineTable, caller.returnPosition);
    char* directive = nullptr;
    int32_t line = DebugInfo_GetLine(entry, caller.sourceText, &directive);
    ConsiderActionName(directive, walk->action);
    walk->texts.push_back(Format("%s (line %d) - %s", directive ? directive : name, line,
                                 DebugInfo_GetSourceLine(entry, caller.sourceText)));
    // Format has copied the directive into the row, so it can go now.
    if (directive) MemFree(directive);
}

// Line and directive name of a context's running instruction (line 0 without a line table).
int32_t RunningLine(const VMContext* c, char** directive, const LineTableEntry** entry) {
    *entry = nullptr;
    // This early return leaves directive untouched, so callers must set it to null beforehand.
    VMBuffer* lineTable = VMContext_LineTable(c);
    if (!lineTable) return 0;
    *entry = DebugInfo_FindEntry(lineTable, c->currentPosition);
    return DebugInfo_GetLine(*entry, VMContext_SourceText(c), directive);
}

// A member of a struct by name, own properties only; null when absent.
const RValue* Member(KQObjectBase* obj, const char* name) {
    int32_t id = VariableIdOf(name);
    // A negative id means the name has no variable slot, so no struct can hold it.
    if (!obj || id < 0 || !obj->m_propertyMap) return nullptr;
    RValue** cell = obj->m_propertyMap->FindValue(id);
    return cell ? *cell : nullptr;
}

void StreamMember(TErrStreamConsole& out, const RValue* v) {
    if (!v) return;
    ValueText text;
    ValueToString(text, v);
    out.Append(text.CStr());
}

void ReplaceErrorLast(const char* text) {
    RefString_Lock();
    RefString* old = ErrorLastString;
    // The new string is made before the old one is released, so text may point into the old
    // string.
    ErrorLastString = RefString_Create(text);
    if (old) RefString_Release(old);
    RefString_Unlock();
}

}  // namespace

// ---- the exception ----

KQTXLException::KQTXLException(const RValue& value) {
    // m_value must be a defined value before the copy. The exception then holds a value of its
    // own, which lets ReportRuntimeError free its local one before the throw.
    m_value = FreshUndefined();
    RValue_Copy(&m_value, &value);
}

// Throwing may copy the exception, and each destructor frees its m_value, so every copy needs a
// value of its own.
KQTXLException::KQTXLException(const KQTXLException& other) {
    m_value = FreshUndefined();
    RValue_Copy(&m_value, &other.m_value);
}

KQTXLException::~KQTXLException() { RValue_Free(&m_value); }

// ---- raising ----

void RaiseRuntimeError(const char* format, ...) {
    // The test comes before any formatting, so a suppressed error costs only the flag. Without
    // suppression this call ends in a throw and does not return.
    if (ErrorSuppression) {
        PendingErrorFlag = true;
        return;
    }
    char message[1024];
    va_list args;
    va_start(args, format);
    // A longer message is cut to 1023 bytes and still terminated.
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    ReportRuntimeError(message);
}

// The text travels as an argument, so percent signs in it are not read as format directives.
void RaiseRuntimeErrorText(const char* text) { RaiseRuntimeError("%s", text ? text : ""); }

void VM_OutOfMemoryCallback(const char* message, bool) { RaiseRuntimeErrorText(message); }

void VMFatalError(VMContext* context, const char* format, ...) {
    // Set ahead of the suppression test, so the flag also stands when the error is thrown.
    PendingErrorFlag = true;
    if (ErrorSuppression) {
        if (context) {
            // With no exception to unwind it, the context itself is changed: pc moves to the end
            // of the code, the call depth drops to zero and stoppedByError records the cause.
            context->pc = context->codeSize;
            context->callDepth = 0;
            context->stoppedByError = 1;
        }
        return;
    }
    char message[1025];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    ReportRuntimeError(message);
}

// Always leaves by throwing. What it allocates is freed before that, except the stack texts, which
// CreateExceptionValue takes over.
void ReportRuntimeError(const char* message) {
    if (!message) message = "";
    VMContext* context = VMCurrentContext;

    // 1-2: position of the running instruction and the action number.
    int32_t action = g_ErrorSite.actionCounter + 1;
    char* directive = nullptr;
    const LineTableEntry* entry = nullptr;
    int32_t line = context ? RunningLine(context, &directive, &entry) : 0;
    ConsiderActionName(directive, &action);

    // 3: stack texts, innermost first, across the chain of runs.
    StackWalk walk{{}, &action};
    // Each level adds its own row and then its frames before the walk moves to its parent, which
    // keeps the rows in call order.
    for (VMContext* c = context; c; c = c->parent) {
        if (c == context) {
            walk.texts.push_back(Format("%s (line %d)", directive ? directive : OrUndefined(VMContext_CodeName(c)), line));
        } else if (c->asideReturn > 0) {
            // A level calling out as the stack code's frame would: its row as that frame's caller.
            VisitCaller(VMCallerPosition{c->code, VMContext_CodeName(c), VMContext_LineTable(c),
                                         VMContext_SourceText(c), c->asideReturn, false},
                        &walk);
        } else {
            char* name = nullptr;
            const LineTableEntry* e = nullptr;
            int32_t l = RunningLine(c, &name, &e);
            ConsiderActionName(name, &action);
            walk.texts.push_back(Format("%s (line %d)", name ? name : OrUndefined(VMContext_CodeName(c)), l));
            if (name) MemFree(name);
        }
        VMContext_WalkFrames(c, VisitCaller, &walk);
    }

    // 4: the header.
    std::vector<char> header(kHeaderArea);
    const VMErrorHost& host = g_ErrorHost;
    // Room creation and shader errors belong to no action, so their headers leave the number out.
    // Each snprintf cuts at the size of the header area.
    switch (g_ErrorSite.eventType) {
        case kErrorEventRoomCreation:
            std::snprintf(header.data(), kHeaderArea, "%sFATAL ERROR in Room Creation Code for room %s\n\n\n%s\n", "",
                          OrUndefined(host.roomName ? host.roomName(g_ErrorSite.roomIndex) : nullptr), message);
            break;
        case kErrorEventShader:
            std::snprintf(header.data(), kHeaderArea, "%s%s\n\n\n%s\n",
                          g_ErrorSite.shaderStage == 0 ? "FATAL ERROR in Vertex Shader compilation\n\nShaderName: "
                                                       : "FATAL ERROR in Fragment Shader compilation\n\nShaderName: ",
                          g_ErrorSite.shaderName ? g_ErrorSite.shaderName : "", message);
            break;
        case kErrorEventTimeline:
            std::snprintf(header.data(), kHeaderArea, "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s",
                          "", action, g_ErrorSite.eventSubtype,
                          OrUndefined(host.timelineName ? host.timelineName(g_ErrorSite.timelineIndex) : nullptr), message);
            break;
        default:
            std::snprintf(header.data(), kHeaderArea, "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", "",
                          action,
                          OrUndefined(host.eventName ? host.eventName(g_ErrorSite.eventType, g_ErrorSite.eventSubtype) : nullptr),
                          OrUndefined(host.objectName ? host.objectName(g_ErrorSite.objectIndex) : nullptr), message);
            break;
    }

    // 5: the long message.
    char* longMessage;
    // Three forms: the header alone outside any context, with line and source text when there is a
    // line table, and otherwise with just the code name.
    if (!context) {
        longMessage = Format("%s", header.data());
    } else if (VMContext_LineTable(context)) {
        longMessage = Format("%s\n at %s (line %d) - %s\n", header.data(),
                             directive ? directive : OrUndefined(VMContext_CodeName(context)), line,
                             DebugInfo_GetSourceLine(entry, VMContext_SourceText(context)));
    } else {
        longMessage = Format("%s\nat %s\n", header.data(), OrUndefined(VMContext_CodeName(context)));
    }

    // 6: the struct, thrown.
    const char* script = directive ? directive : context && VMContext_CodeName(context) ? VMContext_CodeName(context) : "unknown";
    // The extra slot keeps the size above zero when no context was running and there are no rows.
    char** texts = static_cast<char**>(MemAlloc(sizeof(char*) * (walk.texts.size() + 1), MEM_SITE, true));
    for (size_t i = 0; i < walk.texts.size(); ++i) texts[i] = walk.texts[i];
    RValue value;
    // The texts in the array are freed inside this call, so only the array itself is released
    // afterwards.
    CreateExceptionValue(&value, message, longMessage, script, line < 0 ? 0 : line, texts, int32_t(walk.texts.size()));
    MemFree(texts);
    MemFree(longMessage);
    // Freed only now because script may point to it.
    if (directive) MemFree(directive);
    KQTXLException exception(value);
    RValue_Free(&value);
    throw exception;
}

// Builds the object that script code catches. It frees every string in stackTexts and nulls its
// slot, but the array stays with the caller. Whatever out held before is overwritten without being
// released.
void CreateExceptionValue(RValue* out, const char* message, const char* longMessage, const char* script,
                          int32_t line, char** stackTexts, int32_t count) {
    // A new prototype is made for each exception. It carries toString, so that function does not
    // appear among the exception's own members.
    KQObjectBase* proto = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    proto->m_flags |= OBJFLAG_EXTENSIBLE;
    proto->SetClassName("[[KQTXLException]]");
    proto->SetGetOwnHook(g_DefaultPropertyHooks.getOwn);
    proto->AddObject("toString", NewNativeFunctionObject(StructToString), RVFLAG_CONFIGURABLE | RVFLAG_WRITABLE);

    KQObjectBase* obj = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    obj->m_flags |= OBJFLAG_EXTENSIBLE;
    // UncaughtExceptionText recognises the object by exactly this class name; both places must
    // change together.
    obj->SetClassName("KQTXLException");
    obj->SetHooks(g_DefaultPropertyHooks.getOwn, g_DefaultPropertyHooks.del, g_DefaultPropertyHooks.define);
    obj->SetPrototype(proto);
    // The members are writable, so script may alter them before a rethrow; the uncaught report
    // prints what they hold then.
    const uint32_t flags = RVFLAG_ENUMERABLE | RVFLAG_CONFIGURABLE | RVFLAG_WRITABLE;
    obj->AddString("message", message ? message : "", flags);
    obj->AddString("longMessage", longMessage ? longMessage : "", flags);
    obj->AddString("script", script ? script : "", flags);
    obj->AddReal("line", double(line), flags);

    RefDynamicArrayOfRValue* array = NewArrayObject();
    array->SetLength(count);
    for (int32_t i = count - 1; i >= 0; --i) {
        // The length is checked again for each item. If the array is shorter than asked for, the
        // text is not stored but is still freed below.
        if (array->m_length > i) InitStringValue(&array->m_items[i], stackTexts[i] ? stackTexts[i] : "");
        if (stackTexts[i]) MemFree(stackTexts[i]);
        stackTexts[i] = nullptr;
    }
    RValue arrayValue;
    arrayValue.pRefArray = array;
    arrayValue.flags = 0;
    arrayValue.kind = VALUE_ARRAY;
    obj->AddValue("stacktrace", &arrayValue, flags);
    array->DecRef();  // the member holds the reference now

    // The creation reference of obj passes to out, so it is not released here.
    out->pObj = obj;
    out->flags = 0;
    out->kind = VALUE_OBJECT;
}

// Gives one "name:line" row for each level and frame, innermost first, with -1 where no line is
// known. The caller frees the text.
char* CallStackText() {
    if (!VMCurrentContext) return Format("%s", "allocated_outside_vm:-1");
    struct Collect {
        ValueText text;
    } collect;
    for (VMContext* c = VMCurrentContext; c; c = c->parent) {
        int32_t line = -1;
        if (VMBuffer* lineTable = VMContext_LineTable(c))
            line = DebugInfo_GetLine(DebugInfo_FindEntry(lineTable, c->currentPosition), VMContext_SourceText(c));
        char* row = Format("%s:%d\n", OrUndefined(VMContext_CodeName(c)), line);
        collect.text.Append(row);
        MemFree(row);
        // The callback is a plain function pointer, so the lambda captures nothing and reaches
        // collect through the user argument.
        VMContext_WalkFrames(
            c,
            [](const VMCallerPosition& caller, void* user) {
                int32_t l = -1;
                if (caller.lineTable)
                    l = DebugInfo_GetLine(DebugInfo_FindEntry(caller.lineTable, caller.returnPosition), caller.sourceText);
                char* r = Format("%s:%d\n", OrUndefined(caller.codeName), l);
                static_cast<Collect*>(user)->text.Append(r);
                MemFree(r);
            },
            &collect);
    }
    // collect ends with this function, so its text is copied out.
    return Format("%s", collect.text.CStr());
}

// ---- uncaught ----

void VM_SetUnhandledExceptionHandler(const RValue* function) {
    if (!function) {
        // The value is reset right after its release, so a second clear or a later copy finds no
        // stale reference.
        RValue_Free(&s_unhandledHandler);
        s_unhandledHandler.v64 = 0;
        s_unhandledHandler.kind = VALUE_UNSET;
        return;
    }
    RValue_Copy(&s_unhandledHandler, function);
}

// Points at the live slot, so what it shows changes with the next VM_SetUnhandledExceptionHandler
// call.
const RValue* VM_GetUnhandledExceptionHandler() { return &s_unhandledHandler; }

// An exception struct prints its long message between two rows of '#' and then its stack rows; any
// other thrown value prints as its string form. The caller frees the text.
char* UncaughtExceptionText(const RValue* value) {
    TErrStreamConsole text;
    KQObjectBase* obj = RValue_Kind(value) == VALUE_OBJECT ? value->pObj : nullptr;
    if (obj && obj->ClassName() && std::strcmp(obj->ClassName(), "KQTXLException") == 0) {
        char row[93];
        std::memset(row, '#', 92);
        row[92] = 0;
        text.Output("%s\n", row);
        StreamMember(text, Member(obj, "longMessage"));
        text.Output("%s\n", row);
        const RValue* stack = Member(obj, "stacktrace");
        // The kind is checked because script can replace the member with something that is not an
        // array.
        if (stack && RValue_Kind(stack) == VALUE_ARRAY && stack->pRefArray) {
            for (int32_t i = 0; i < stack->pRefArray->m_length; ++i) {
                StreamMember(text, &stack->pRefArray->m_items[i]);
                text.Append("\n");
            }
        }
    } else {
        ValueText t;
        ValueToString(t, value);
        text.Append(t.CStr());
        text.Append("\n");
    }
    return Format("%s", text.GetText());
}

// Does not return: both branches settle an exit code and end in VM_ExitProcess.
void UncaughtExceptionReport(const RValue* value) {
    int code = 1;
    if (RValue_IsFunctionObject(&s_unhandledHandler)) {
        RValue result = FreshUndefined();
        RValue argument = FreshUndefined();
        RValue_Copy(&argument, value);
        // The call uses its own copy, so a handler that installs or clears the handler does not
        // release the function being run.
        RValue handler = FreshUndefined();
        RValue_Copy(&handler, &s_unhandledHandler);
        try {
            KQObjectBase* global = g_ErrorHost.globalObject ? g_ErrorHost.globalObject() : nullptr;
            g_RuntimeServices.callFunction(&result, global, &handler, 1, &argument);
            // Set only after the call, so an error inside the handler still throws and reaches the
            // catch below. It is set before the conversion, so an error raised there is only
            // flagged.
            ErrorSuppression = true;  // for good: the game is ending on the handler's terms
            code = RValueToInt32(&result);
        } catch (const KQTXLException& thrown) {
            // The handler itself failed: nothing is left to catch it, so say why and end with 1.
            ErrorSuppression = true;
            char* text = UncaughtExceptionText(&thrown.m_value);
            ReleaseConsole_WriteWhole("ERROR!!! :: ", text);
            MemFree(text);
            code = 1;
        }
        RValue_Free(&result);
        RValue_Free(&argument);
        RValue_Free(&handler);
    } else {
        char* text = UncaughtExceptionText(value);
        ShowRuntimeError(text);
        MemFree(text);
        code = 1;
    }
    VM_ExitProcess(code);
}

void VM_SetExitHook(VMExitHook hook) { s_exitHook = hook; }

// The code is stored before the hook runs, and the flush comes after it so that anything the hook
// wrote is included. std::_Exit flushes nothing itself and skips static destructors and atexit
// functions.
void VM_ExitProcess(int code) {
    g_ProgramExitCode = code;
    if (s_exitHook) s_exitHook(code);
    std::fflush(nullptr);
    std::_Exit(code);
}

// ---- showing ----

void ReleaseConsole_WriteWhole(const char* prefix, const char* text) {
    if (!g_ReleaseConsole) return;
    if (!text) text = "";
    constexpr size_t kPiece = 3072;  // well inside the console's 4095-byte format area
    size_t length = std::strlen(text);
    size_t first = length < kPiece ? length : kPiece;
    // The prefix goes out with the first piece only. A text of 7000 bytes is sent as 3072, 3072
    // and 856; an empty one still gives the prefix and the line end.
    g_ReleaseConsole->Output("%s%.*s", prefix ? prefix : "", int(first), text);
    for (size_t at = first; at < length; at += kPiece) {
        size_t n = length - at < kPiece ? length - at : kPiece;
        g_ReleaseConsole->Output("%.*s", int(n), text + at);
    }
    g_ReleaseConsole->Output("\n");
}

void ShowRuntimeError(const char* text) {
    // One error ends the game; anything that follows would only repeat the dialog and the quit
    // request.
    if (GameEndedByError) return;
    if (!text) text = "";
    // A message box cannot scroll: the whole text always goes to the console, before the dialog
    // so that it is readable while the dialog waits.
    ReleaseConsole_WriteWhole("ERROR!!! :: ", text);
    if (!MessageBox_IsHeadless()) {
        GR_D3D_BeforeMessageBox();
        if (g_ShowErrors) ShowErrorText(text, false);
    }
    if (g_ErrorHost.clearInput) g_ErrorHost.clearInput();
    // The stored text and both flags are in place before the host is asked to change room and
    // quit, so those callbacks already see the final state.
    ReplaceErrorLast(text);
    ErrorOccurredFlag = true;
    GameEndedByError = true;
    if (g_ErrorHost.setRoomChangeRequest) g_ErrorHost.setRoomChangeRequest(-400);
    if (g_ErrorHost.postQuit) g_ErrorHost.postQuit();
}

// Returns true only when the dialog was shown and answered 1. With a debugger connected the text
// goes there instead and the result is false.
bool ShowErrorText(const char* text, bool showIgnore) {
    GR_D3D_BeforeMessageBox();
    char* laidOut = ErrorDialog_LayoutText(text);
    // The record owns one laid-out text, which stays allocated after the dialog closes and is
    // released by the next call.
    if (g_ErrorDialogRecord.text) MemFree(g_ErrorDialogRecord.text);
    g_ErrorDialogRecord.text = laidOut;
    g_ErrorDialogRecord.showIgnore = showIgnore;
    if (!(g_ErrorHost.debuggerConnected && g_ErrorHost.debuggerConnected()))
        return ShowErrorDialog(&g_ErrorDialogRecord) == 1;
    if (g_ErrorHost.debuggerShowError) g_ErrorHost.debuggerShowError(text);
    return false;
}

char* ErrorDialog_LayoutText(const char* text) {
    if (!text) text = "";
    const size_t length = std::strlen(text);
    // Twice the length covers line ends that grow to two bytes; the extra 256 cover the frame and
    // some tabs, which take seven.
    const size_t capacity = length * 2 + 256;
    auto* out = static_cast<char*>(MemAlloc(capacity + 1, MEM_SITE, false));
    size_t n = 0;
    auto put = [&](const char* s, size_t count) {
        // Writing stops at capacity, and the buffer has one byte more, so the terminator always
        // fits.
        for (size_t i = 0; i < count && n < capacity; ++i) out[n++] = s[i];
    };
    put("\r\n", 2);
    put("___________________________________________", 43);
    put("\r\n", 2);
    for (const char* p = text; *p; ++p) {
        if (*p == '\t') {
            put("       ", 7);
        } else if (*p == '\n' || *p == '\r') {
            // p[1] can be read even at the last character, where it is the terminator.
            if (p[1] == '\n' || p[1] == '\r') ++p;  // a pair of line-end characters is one line end
            put("\r\n", 2);
        } else {
            put(p, 1);
        }
    }
    out[n] = 0;
    return out;
}

void Ext_WriteOutput(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // A longer text is cut before the character the limit splits, not inside it.
    if (n >= int(sizeof text)) {
        const size_t length = sizeof text - 1;
        size_t lead = length;
        while (lead > 0 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80) --lead;
        if (lead > 0) {
            // lead now stands on the first byte of the last character, which tells its full size.
            // If E2 82 are the bytes at 1021 and 1022, 1021 + 3 exceeds 1023 and the text ends at
            // 1021; a complete character stays.
            const unsigned char first = static_cast<unsigned char>(text[--lead]);
            const size_t need = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
            if (lead + need > length) text[lead] = 0;
        }
    }
    if (g_DebugConsole) g_DebugConsole->Output("%s", text);
}

void ErrorDialog_Init() {}

// ---- TErrStreamConsole ----

TErrStreamConsole::TErrStreamConsole() {
    m_text = static_cast<char*>(MemAlloc(m_capacity, MEM_SITE, false));
    // If the allocation fails, m_text stays null and Append ignores every piece.
    if (m_text) m_text[0] = 0;
}

TErrStreamConsole::~TErrStreamConsole() {
    if (m_text) MemFree(m_text);
}

void TErrStreamConsole::Output(const char* format, ...) {
    // Formatted output is cut at this size. Long texts such as the long message go straight to
    // Append, which has no such limit.
    char area[16384];
    va_list args;
    va_start(args, format);
    std::vsnprintf(area, sizeof area, format, args);
    va_end(args);
    Append(area);
}

void TErrStreamConsole::Append(const char* piece) {
    if (!m_text || !piece) return;
    size_t n = std::strlen(piece);
    if (m_length + n + 2 > m_capacity) {
        // The old capacity plus the piece always covers the new length, and the extra 1024 bytes
        // let short pieces follow without another reallocation.
        size_t grown = m_capacity + n + 1024;
        auto* p = static_cast<char*>(MemRealloc(m_text, grown, MEM_SITE));
        // Nothing has been changed yet, so a failed growth drops this piece whole and leaves
        // length and capacity as they were.
        if (!p) return;
        m_text = p;
        m_capacity = grown;
    }
    // n + 1 takes the terminator along, so the text is complete after every append.
    std::memcpy(m_text + m_length, piece, n + 1);
    m_length += n;
}

// Returns the state to its start values, including the host callbacks, which have to be installed
// again afterwards. The exit hook is left in place.
void VMErrors_ResetState() {
    ErrorSuppression = false;
    PendingErrorFlag = false;
    ErrorOccurredFlag = false;
    GameEndedByError = false;
    g_ShowErrors = true;
    g_UnsetReadsGiveValue = false;
    g_ProgramExitCode = 0;
    g_ErrorSite = VMErrorSite{};
    g_ErrorHost = VMErrorHost{};
    if (ErrorLastString) {
        RefString_Release(ErrorLastString);
        ErrorLastString = nullptr;
    }
    VM_SetUnhandledExceptionHandler(nullptr);
}

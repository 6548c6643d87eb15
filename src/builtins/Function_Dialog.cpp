// The dialog builtins: message, question, text and number prompts, login and the file dialogs.
// The modal forms stop the game until the player answers and clear the input afterwards, so the
// keys and clicks that closed the dialog never reach the game. Every dialog's title is the
// window caption.
// Prefixes: show_ (message, question, error, info), load_info, get_ (integer, string, login,
// open and save file names).
#include <cstdlib>
#include <string>

#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "debug/Debug.h"
#include "io/Graphics_WindowM.h"
#include "io/IO_Main.h"
#include "io/InputQuery.h"
#include "platform/Console.h"
#include "platform/FileAreas.h"
#include "platform/MemoryManager.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"
#include "world/GameHeader.h"

namespace {

std::string ValueText_Of(const RValue* value) {
    ValueText text;
    ValueToString(text, value);
    return std::string(text.CStr(), text.length);
}

// A message or default text: the value's text, with older-format games' "#" line breaks.
std::string Prepared(const RValue* value) {
    std::string text = ValueText_Of(value);
    ProcessHashNewlines(text.data());
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

const char* Title() { return Window_GetCaption(); }

bool DebuggingOn() { return g_GameHeader.newerFormat && g_GameHeader.debugDisabled == 0; }

// A modal dialog holds the main thread: while a debugger is connected a thread keeps answering
// it for as long as the dialog is open. `notice` queues "Show modal dialog" for the debugger.
class ModalDialog {
public:
    explicit ModalDialog(bool notice) : m_kept(Debugger_IsConnected()) {
        if (!m_kept) return;
        if (notice && DebuggingOn()) Debug_AddMessage(1, "Show modal dialog");
        Debugger_StartThread();
    }
    ~ModalDialog() {
        if (m_kept) Debugger_StopThread();
    }
    ModalDialog(const ModalDialog&) = delete;
    ModalDialog& operator=(const ModalDialog&) = delete;

private:
    bool m_kept;
};

BUILTIN(F_ShowMessage) {
    const std::string text = Prepared(Arg(args, argc, 0));
    {
        ModalDialog modal(true);
        ShowMessageBox(text.c_str());
    }
    IO_Clear();
}

BUILTIN(F_ShowQuestion) {
    const std::string text = Prepared(Arg(args, argc, 0));
    int yes;
    {
        ModalDialog modal(true);
        yes = InputQuery_ShowQuestion(Title(), text.c_str());
    }
    RValue_SetReal(&result, yes ? 1.0 : 0.0);
    IO_Clear();
}

template <bool Question>
BUILTIN(F_ShowAsync) {
    const std::string text = Prepared(Arg(args, argc, 0));
    const int32_t id = Question ? InputQuery_ShowQuestionAsync(Title(), text.c_str())
                                : InputQuery_ShowMessageAsync(Title(), text.c_str());
    RValue_SetReal(&result, id);
    IO_Clear();
}

BUILTIN(F_ShowError) {
    (void)ParamFlag(args, argc, 1);  // the abort flag changes nothing
    const std::string message = ValueText_Of(Arg(args, argc, 0));
    RaiseRuntimeErrorText(message.c_str());
    // Only reached inside a script try block, where the raise just marks the error.
    if (DebuggingOn()) Debug_AddMessage(1, "Show error");
}

BUILTIN(F_ShowInfo) {
    g_DebugConsole->Output("show_info(str) not supported\n");
    IO_Clear();
}

BUILTIN(F_LoadInfo) {
    g_DebugConsole->Output("load_info(str) not supported\n");
    RValue_SetReal(&result, 0.0);
}

// Whether the player confirmed; the answer in `answer`.
bool Prompt(int argc, RValue* args, std::string* answer) {
    const std::string prompt = ValueText_Of(Arg(args, argc, 0));
    const std::string preset = Prepared(Arg(args, argc, 1));
    char* out = nullptr;
    bool ok;
    {
        ModalDialog modal(false);
        ok = InputQuery_GetString(Title(), prompt.c_str(), preset.c_str(), &out) != 0;
    }
    *answer = out ? out : "";
    MemFree(out);
    IO_Clear();
    return ok;
}

BUILTIN(F_GetString) {
    std::string answer;
    Prompt(argc, args, &answer);
    RValue_SetString(&result, answer.c_str());
}

BUILTIN(F_GetInteger) {
    std::string answer;
    if (Prompt(argc, args, &answer)) RValue_SetReal(&result, std::strtod(answer.c_str(), nullptr));
    else RValue_SetUndefined(&result);
}

BUILTIN(F_GetStringAsync) {
    const std::string prompt = ValueText_Of(Arg(args, argc, 0));
    const std::string preset = Prepared(Arg(args, argc, 1));
    RValue_SetReal(&result, InputQuery_GetStringAsync(Title(), prompt.c_str(), preset.c_str()));
}

BUILTIN(F_GetLoginAsync) {
    const std::string user = ValueText_Of(Arg(args, argc, 0));
    std::string password = ValueText_Of(Arg(args, argc, 1));
    RValue_SetReal(&result, InputQuery_GetLoginAsync(user.c_str(), password.c_str()));
    for (char& c : password) c = 0;
}

// get_open_filename(filter, name) and the _ext forms with a directory and a title. The chosen
// file becomes usable by the file builtins wherever it lies.
template <bool Save, bool Ext>
BUILTIN(F_FileDialog) {
    const std::string filter = ValueText_Of(Arg(args, argc, 0));
    const std::string name = ValueText_Of(Arg(args, argc, 1));
    const std::string directory = Ext ? ValueText_Of(Arg(args, argc, 2)) : std::string();
    const std::string title = Ext ? ValueText_Of(Arg(args, argc, 3)) : std::string();
    const char* dir = Ext ? directory.c_str() : nullptr;
    const char* caption = Ext ? title.c_str() : nullptr;
    std::string path;
    bool chosen;
    {
        ModalDialog modal(false);
        chosen = Save ? ShowSaveFileDialog(filter.c_str(), name.c_str(), dir, caption, &path)
                      : ShowOpenFileDialog(filter.c_str(), name.c_str(), dir, caption, &path);
    }
    if (chosen) Whitelist_Add(Save ? &g_SaveWhitelist : &g_BundleWhitelist, path.c_str(), false);
    RValue_SetString(&result, chosen ? path.c_str() : "");
    IO_Clear();
}

}  // namespace

const BuiltinRow kRows[] = {
    {"show_message", F_ShowMessage, 1},
    {"show_message_async", F_ShowAsync<false>, 1},
    {"show_question", F_ShowQuestion, 1},
    {"show_question_async", F_ShowAsync<true>, 1},
    {"show_error", F_ShowError, 2},
    {"show_info", F_ShowInfo, 0},
    {"load_info", F_LoadInfo, 1},
    {"get_integer", F_GetInteger, 2},
    {"get_integer_async", F_GetStringAsync, 2},
    {"get_string", F_GetString, 2},
    {"get_string_async", F_GetStringAsync, 2},
    {"get_login_async", F_GetLoginAsync, 2},
    {"get_open_filename", F_FileDialog<false, false>, 2},
    {"get_open_filename_ext", F_FileDialog<false, true>, 4},
    {"get_save_filename", F_FileDialog<true, false>, 2},
    {"get_save_filename_ext", F_FileDialog<true, true>, 4},
};

void Builtins_RegisterDialog() { RegisterRows(kRows); }

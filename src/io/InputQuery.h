// The dialogs a game asks the player with: the modal text prompt and yes/no question, and the
// asynchronous prompt, question, message and login, whose answers arrive as "dialog" events
// (other event 63) through the asynchronous request list. Every dialog is a zenity child
// (platform/Zenity.h); without a display or zenity a dialog is answered at once as Cancel or No
// (a message as OK), and asynchronous requests still get their event. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "services/AsyncQueue.h"

inline constexpr int32_t kAsyncSubtypeDialog = 63;
// The shared text buffers hold at most this many bytes and a terminator.
inline constexpr size_t kInputQueryBufferSize = 8194;
// Typed text is kept whole up to this many characters.
inline constexpr size_t kInputQueryMaxTypedChars = 4096;

enum DialogKind : int32_t { kDialogInput = 0, kDialogQuestion = 1, kDialogMessage = 2, kDialogLogin = 3 };

// The dialog state all dialogs share: the last answer stays in `text` until the next dialog.
struct InputQueryState {
    std::string caption;
    std::string prompt;
    std::string text;    // the default on entry, the UTF-8 answer on exit
    std::string second;  // the login's default password while its dialog is open
    bool async = false;  // the open dialog belongs to an asynchronous request
    int32_t id = -1;     // that request's id
};
extern InputQueryState g_InputQuery;

// 1 when the player pressed OK: the previous *out (MemAlloc'd or null) is freed and replaced by a
// new copy of the answer; 0 on Cancel, *out unchanged. The modal forms pump the window's
// messages while they wait.
int InputQuery_GetString(const char* caption, const char* prompt, const char* defaultText, char** out);
// 1 for Yes, 0 for No (also when the dialog cannot be shown).
int InputQuery_ShowQuestion(const char* caption, const char* question);

// The asynchronous forms: each answers the request id at once.
int32_t InputQuery_GetStringAsync(const char* caption, const char* prompt, const char* defaultText);
int32_t InputQuery_ShowQuestionAsync(const char* caption, const char* question);
int32_t InputQuery_ShowMessageAsync(const char* caption, const char* message);
int32_t InputQuery_GetLoginAsync(const char* defaultUser, const char* defaultPassword);

// An asynchronous dialog request: an entry of the request list and of the dialog queue.
class DIALOG_REQ_CONTEXT : public HTTP_REQ_CONTEXT {
public:
    DIALOG_REQ_CONTEXT(HttpProcessCallback process, DialogKind kind, const char* first, const char* second,
                       const char* third);
    ~DIALOG_REQ_CONTEXT() override;

    DIALOG_REQ_CONTEXT* m_pDialogNext = nullptr;  // newer to older
    // Input: caption, prompt, default. Question and message: caption, text. Login: default user
    // name, default password.
    std::string m_text1, m_text2, m_text3;
    DialogKind m_kind = kDialogInput;
};

// Opens the dialog of the queue's oldest request (nothing when the queue is empty).
void DialogQueue_ShowNext();
// Under "HttpMutex": marks the request with the id done with the status and a copy of the text as
// its data; an id not on the list changes nothing.
void DialogRequest_Finish(int32_t id, int32_t status, const std::string& text);
// As DialogRequest_Finish for a login: text = user name, '#', password; n the user name's length.
void DialogRequest_FinishLogin(int32_t id, int32_t n, const std::string& text);

// The pump's part: polls the open asynchronous dialog without waiting and finishes its request
// when the player has closed it. The game's message pump calls it.
void InputQuery_Poll();
// Shut-down: ends an open dialog and forgets the queue (the request list owns the records).
void InputQuery_FreeAll();

// The file dialogs: the chosen path (UTF-8) in `path` and true, or false when the player
// cancelled or no dialog could be shown. `filter` is "description|patterns|..."; `directory` and
// `title` may be null. The save form appends the filter's first extension to a name typed
// without one.
bool ShowOpenFileDialog(const char* filter, const char* name, const char* directory, const char* title,
                        std::string* path);
bool ShowSaveFileDialog(const char* filter, const char* name, const char* directory, const char* title,
                        std::string* path);
// The zenity arguments of a file dialog's filter: one "--file-filter=description | patterns"
// per pair, ';' between patterns becoming ' '.
void FileDialog_FilterArgs(const char* filter, std::vector<std::string>* args);
// The save form's default extension: after the first '|', the text after the first '.' of that
// field; empty when there is none or it is a wildcard.
std::string FileDialog_DefaultExtension(const char* filter);

// A copy of the text cut to at most `maxBytes` bytes at a character boundary.
std::string Utf8CutBytes(const std::string& text, size_t maxBytes);
// A copy of the text cut to at most `maxChars` characters.
std::string Utf8CutChars(const std::string& text, size_t maxChars);

/*
 * Asks the player questions through zenity child processes, either blocking in RunModal or queued
 * as request records. Ask pushes a record at the head of s_queue and DialogQueue_ShowNext opens
 * the one at the tail, so asynchronous dialogs appear one at a time, oldest first. InputQuery_Poll
 * notices that the child has ended and FinishOpen stores the answer in the record, which stays
 * queued until its process callback has built the event map; only then does Delivered open the
 * next dialog. Modal and asynchronous dialogs share the texts in g_InputQuery.
 */
#include "io/InputQuery.h"

#include <cstdlib>
#include <cstring>

#include "ds/DS_Locked.h"
#include "io/Graphics_WindowM.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/MessageBox.h"
#include "platform/Thread.h"
#include "platform/Zenity.h"
#include "vm/Code_Convert.h"

InputQueryState g_InputQuery;

namespace {

constexpr size_t kMaxTextBytes = kInputQueryBufferSize - 1;
// A map entry's "no text" (a real entry): typed, because the entries are read as C varargs.
constexpr const char* kReal = nullptr;

// The dialog queue (newest at the head) and the dialog on screen: the oldest request's child.
DIALOG_REQ_CONTEXT* s_queue = nullptr;
DIALOG_REQ_CONTEXT* s_open = nullptr;
ZenityChild s_child;
// Tells the two windows of one login apart: false while the user name is asked for, true once
// FinishOpen has moved on to the password.
bool s_loginPasswordStage = false;
// The user name typed in the first login window, held until the password arrives. CloseOpen wipes
// it, so it has to be copied out before that call.
std::string s_loginUser;

// The writes go through a volatile pointer so that the optimiser cannot drop them as dead stores;
// clear() by itself only resets the length and leaves the characters in memory.
void Wipe(std::string& text) {
    volatile char* p = text.data();
    for (size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

// zenity reads markup in --text, so the prompt is escaped; the caption and the entry text are
// passed on unchanged.
std::vector<std::string> InputArgs(const std::string& caption, const std::string& prompt, const std::string& text) {
    return {"--entry", "--title=" + caption, "--text=" + Zenity_EscapeMarkup(prompt), "--entry-text=" + text};
}

std::vector<std::string> QuestionArgs(const std::string& caption, const std::string& question) {
    return {"--question", "--title=" + caption, "--text=" + Zenity_EscapeMarkup(question), "--ok-label=Yes",
            "--cancel-label=No"};
}

std::vector<std::string> MessageArgs(const std::string& caption, const std::string& message) {
    return {"--info", "--title=" + caption, "--text=" + Zenity_EscapeMarkup(message)};
}

// The password never goes on a command line: the field starts empty and an empty answer stands
// for the default.
std::vector<std::string> LoginArgs(bool passwordStage, const std::string& user) {
    if (passwordStage) return {"--entry", "--hide-text", "--title=Login", "--text=Password"};
    return {"--entry", "--title=Login", "--text=Username", "--entry-text=" + user};
}

// Shows a modal dialog: whether it was confirmed, its answer in `answer`. A dialog that cannot
// be shown is not confirmed.
bool RunModal(const std::vector<std::string>& args, std::string* answer) {
    // Cleared first, so that both early returns and a cancelled dialog leave the caller an empty
    // answer.
    answer->clear();
    if (!Zenity_Available()) return false;
    ZenityChild child;
    if (!Zenity_Start(child, args)) return false;
    // The child is a local one, apart from s_child, so a modal dialog can run while an
    // asynchronous one is still open.
    Zenity_Wait(child, Window_PumpMessages);
    if (!child.confirmed) return false;
    *answer = Zenity_Answer(child);
    return true;
}

// Walks the shared request list, so the caller must hold HttpMutex, as both finish functions do.
HTTP_REQ_CONTEXT* FindRequest(int32_t id) {
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r; r = r->m_pNext)
        if (r->m_id == id) return r;
    return nullptr;
}

// Replaces the record's buffer with a new copy and counts the terminator in its size: "abc" gives
// m_bufferSize 4.
void SetData(HTTP_REQ_CONTEXT* request, const std::string& text) {
    MemFree(request->m_pBuffer);
    request->m_pBuffer = reinterpret_cast<uint8_t*>(DuplicateString(text.c_str()));
    request->m_bufferSize = int32_t(text.size() + 1);
}

const char* DataText(HTTP_REQ_CONTEXT* request) {
    return request->m_pBuffer ? reinterpret_cast<const char*>(request->m_pBuffer) : "";
}

// Follows the links rather than the records, so removing the head needs no special case. A request
// that is not queued changes nothing, which the destructor relies on after Delivered has already
// removed it.
void Dequeue(DIALOG_REQ_CONTEXT* request) {
    for (DIALOG_REQ_CONTEXT** link = &s_queue; *link; link = &(*link)->m_pDialogNext) {
        if (*link == request) {
            *link = request->m_pDialogNext;
            request->m_pDialogNext = nullptr;
            break;
        }
    }
}

// Ends the open state but leaves the request in the queue, and leaves g_InputQuery.text as the
// last answer. It wipes the login's user name and default password, so anything built from them
// must be ready beforehand.
void CloseOpen() {
    s_open = nullptr;
    s_loginPasswordStage = false;
    Wipe(s_loginUser);
    Wipe(g_InputQuery.second);
    g_InputQuery.async = false;
}

// The open dialog was closed: `confirmed` and `answer` as the player left it.
void FinishOpen(bool confirmed, const std::string& answer) {
    DIALOG_REQ_CONTEXT* request = s_open;
    const int32_t id = request->m_id;
    switch (request->m_kind) {
        case kDialogInput:
            // An empty answer that was confirmed and a cancelled dialog both give an empty text;
            // only the status, 1 or 0, tells them apart.
            g_InputQuery.text = confirmed ? Utf8CutChars(answer, kInputQueryMaxTypedChars) : std::string();
            CloseOpen();
            DialogRequest_Finish(id, confirmed ? 1 : 0, g_InputQuery.text);
            return;
        case kDialogQuestion:
            // ProcessInput turns this text into a number as well, so Yes arrives as value 1 and
            // No, the empty text, as value 0.
            g_InputQuery.text = confirmed ? "1" : "";
            CloseOpen();
            DialogRequest_Finish(id, confirmed ? 1 : 0, g_InputQuery.text);
            return;
        case kDialogMessage:
            g_InputQuery.text = "OK";  // OK is the message's only answer
            CloseOpen();
            DialogRequest_Finish(id, 1, g_InputQuery.text);
            return;
        case kDialogLogin:
            break;
    }
    // Cancelling either of the two login windows cancels the whole login, with length 0 and no
    // text.
    if (!confirmed) {
        g_InputQuery.text.clear();
        CloseOpen();
        DialogRequest_FinishLogin(id, 0, std::string());
        return;
    }
    if (!s_loginPasswordStage) {
        s_loginUser = Utf8CutChars(answer, kInputQueryMaxTypedChars);
        s_loginPasswordStage = true;
        // Returning here keeps s_open set, so the request is still the open one and the next polls
        // watch the password window in s_child.
        if (Zenity_Start(s_child, LoginArgs(true, s_loginUser))) return;
        FinishOpen(false, std::string());  // the password dialog could not be shown
        return;
    }
    // The field was shown empty, so an empty answer selects the default password kept in
    // g_InputQuery.second. This has to be read before CloseOpen wipes it.
    const std::string password = answer.empty() ? g_InputQuery.second : Utf8CutChars(answer, kInputQueryMaxTypedChars);
    std::string text = s_loginUser + "#" + password;
    const int32_t n = int32_t(s_loginUser.size());
    g_InputQuery.text.clear();  // the password stays out of the shared buffer
    CloseOpen();
    DialogRequest_FinishLogin(id, n, text);
    Wipe(text);
}

int32_t Ask(DialogKind kind, HttpProcessCallback process, const char* a, const char* b, const char* c) {
    GR_D3D_BeforeMessageBox();
    auto* request = new DIALOG_REQ_CONTEXT(process, kind, a, b, c);
    const int32_t id = request->m_id;
    // Taken before the push. If older requests are queued, one of them is open or waiting for its
    // event, and Delivered will get to this one later.
    const bool wasEmpty = s_queue == nullptr;
    request->m_pDialogNext = s_queue;
    s_queue = request;
    if (wasEmpty) DialogQueue_ShowNext();
    return id;
}

// The end of every process callback: the delivered request leaves the queue and the next
// waiting dialog opens.
int32_t Delivered(HTTP_REQ_CONTEXT* request, int32_t map, int32_t* mapOut) {
    // The delivered record must leave first: it is finished, and as the oldest entry it would make
    // DialogQueue_ShowNext return without opening anything.
    Dequeue(static_cast<DIALOG_REQ_CONTEXT*>(request));
    *mapOut = map;
    DialogQueue_ShowNext();
    return kAsyncSubtypeDialog;
}

// Serves both the prompt and the question. The answer goes out as text and as a number: "12.5"
// gives value 12.5, while "abc" or an empty text gives 0.
int32_t ProcessInput(HTTP_REQ_CONTEXT* request, void*, int32_t* mapOut) {
    const char* result = DataText(request);
    const int32_t map = DsMap_CreateFromList(4, "id", double(request->m_id), kReal, "result", 0.0, result,
                                             "value", std::strtod(result, nullptr), kReal, "status",
                                             double(request->m_status.load()), kReal);
    return Delivered(request, map, mapOut);
}

int32_t ProcessMessage(HTTP_REQ_CONTEXT* request, void*, int32_t* mapOut) {
    const int32_t map = DsMap_CreateFromList(2, "id", double(request->m_id), kReal, "status",
                                             double(request->m_status.load()), kReal);
    return Delivered(request, map, mapOut);
}

// Splits the record's text at the length in m_received, not at a '#', so a user name may itself
// contain one. For "bob" and "pw" the size is 6 and n is 3: the name is the first 3 bytes and the
// password starts at offset 4. A cancelled login has size 0, and both come out empty.
int32_t ProcessLogin(HTTP_REQ_CONTEXT* request, void*, int32_t* mapOut) {
    const char* data = DataText(request);
    const size_t size = request->m_bufferSize > 0 ? size_t(request->m_bufferSize - 1) : 0;
    const size_t n = size_t(request->m_received.load());
    const std::string user(data, n < size ? n : size);
    const char* password = n + 1 <= size ? data + n + 1 : "";
    const int32_t map = DsMap_CreateFromList(4, "id", double(request->m_id), kReal, "username", 0.0, user.c_str(),
                                             "password", 0.0, password, "status", double(request->m_status.load()),
                                             kReal);
    // The event map carries the password from here; the record's copy goes now.
    if (request->m_pBuffer) std::memset(request->m_pBuffer, 0, size);
    return Delivered(request, map, mapOut);
}

}  // namespace

// Looks at the first byte that would be dropped and steps back while it is a UTF-8 continuation
// byte (10xxxxxx). Cutting "aé" (61 C3 A9) to 2 bytes starts at A9, steps back to C3 and returns
// "a".
std::string Utf8CutBytes(const std::string& text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    size_t end = maxBytes;
    while (end > 0 && (uint8_t(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// Counts only bytes that start a character and cuts where the first one too many begins. With a
// limit of 2, "aéb" is cut at byte 3, giving "aé".
std::string Utf8CutChars(const std::string& text, size_t maxChars) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((uint8_t(text[i]) & 0xC0) == 0x80) continue;
        if (chars == maxChars) return text.substr(0, i);
        ++chars;
    }
    return text;
}

// ---- modal ----

int InputQuery_GetString(const char* caption, const char* prompt, const char* defaultText, char** out) {
    GR_D3D_BeforeMessageBox();
    g_InputQuery.caption = caption ? caption : "";
    g_InputQuery.prompt = prompt ? prompt : "";
    g_InputQuery.async = false;
    g_InputQuery.text = Utf8CutBytes(defaultText ? defaultText : "", kMaxTextBytes);
    std::string answer;
    const bool ok = RunModal(InputArgs(g_InputQuery.caption, g_InputQuery.prompt, g_InputQuery.text), &answer);
    g_InputQuery.text = ok ? Utf8CutChars(answer, kInputQueryMaxTypedChars) : std::string();
    if (!ok) return 0;
    // defaultText was copied into g_InputQuery.text before the dialog ran and is not read again,
    // so a caller may pass *out itself as the default.
    MemFree(*out);
    *out = DuplicateString(g_InputQuery.text.c_str());
    return 1;
}

int InputQuery_ShowQuestion(const char* caption, const char* question) {
    GR_D3D_BeforeMessageBox();
    g_InputQuery.caption = caption ? caption : "";
    g_InputQuery.prompt = question ? question : "";
    g_InputQuery.async = false;
    std::string answer;
    const bool yes = RunModal(QuestionArgs(g_InputQuery.caption, g_InputQuery.prompt), &answer);
    g_InputQuery.text = yes ? "1" : "";
    g_DebugConsole->Output(yes ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
    return yes ? 1 : 0;
}

// ---- asynchronous ----

DIALOG_REQ_CONTEXT::DIALOG_REQ_CONTEXT(HttpProcessCallback process, DialogKind kind, const char* first,
                                       const char* second, const char* third)
    : HTTP_REQ_CONTEXT(nullptr, 0, process, nullptr, nullptr, false),
      m_text1(first ? first : ""),
      m_text2(second ? second : ""),
      m_text3(third ? third : ""),
      m_kind(kind) {}

DIALOG_REQ_CONTEXT::~DIALOG_REQ_CONTEXT() {
    // A record deleted before its event (the list emptied) takes its dialog with it.
    if (s_open == this) {
        Zenity_Kill(s_child);
        CloseOpen();
    }
    // Keeps the queue from pointing at a deleted record when this one was still waiting.
    Dequeue(this);
    // For a login this is the default password; for a prompt, m_text3 is the default answer.
    Wipe(m_text2);
    Wipe(m_text3);
}

int32_t InputQuery_GetStringAsync(const char* caption, const char* prompt, const char* defaultText) {
    return Ask(kDialogInput, ProcessInput, caption, prompt, defaultText);
}

int32_t InputQuery_ShowQuestionAsync(const char* caption, const char* question) {
    return Ask(kDialogQuestion, ProcessInput, caption, question, nullptr);
}

int32_t InputQuery_ShowMessageAsync(const char* caption, const char* message) {
    return Ask(kDialogMessage, ProcessMessage, caption, message, nullptr);
}

int32_t InputQuery_GetLoginAsync(const char* defaultUser, const char* defaultPassword) {
    return Ask(kDialogLogin, ProcessLogin, defaultUser, defaultPassword, nullptr);
}

void DialogQueue_ShowNext() {
    // One child handle serves all asynchronous dialogs, so nothing new may start while s_open is
    // set.
    if (s_open || !s_queue) return;
    DIALOG_REQ_CONTEXT* request = s_queue;
    while (request->m_pDialogNext) request = request->m_pDialogNext;
    if (request->m_state.load() == kHttpStateFinished) return;  // answered, waiting for its event
    // Set before the child is started, because FinishOpen takes its request from s_open even when
    // the start fails.
    s_open = request;
    g_InputQuery.async = true;
    g_InputQuery.id = request->m_id;
    std::vector<std::string> args;
    switch (request->m_kind) {
        case kDialogInput:
            g_InputQuery.caption = request->m_text1;
            g_InputQuery.prompt = request->m_text2;
            g_InputQuery.text = Utf8CutBytes(request->m_text3, kMaxTextBytes);
            args = InputArgs(g_InputQuery.caption, g_InputQuery.prompt, g_InputQuery.text);
            break;
        case kDialogQuestion:
        case kDialogMessage:
            g_InputQuery.caption = request->m_text1;
            g_InputQuery.prompt = request->m_text2;
            g_InputQuery.text.clear();
            args = request->m_kind == kDialogQuestion ? QuestionArgs(g_InputQuery.caption, g_InputQuery.prompt)
                                                      : MessageArgs(g_InputQuery.caption, g_InputQuery.prompt);
            break;
        case kDialogLogin:
            g_InputQuery.caption = "Login";
            g_InputQuery.prompt.clear();
            g_InputQuery.text = Utf8CutBytes(request->m_text1, kMaxTextBytes);
            g_InputQuery.second = Utf8CutBytes(request->m_text2, kMaxTextBytes);
            s_loginPasswordStage = false;
            args = LoginArgs(false, g_InputQuery.text);
            break;
    }
    // Nobody could answer, or the dialog cannot be shown: answered at once as cancelled.
    if (!Zenity_Available() || !Zenity_Start(s_child, args)) FinishOpen(false, std::string());
}

void DialogRequest_Finish(int32_t id, int32_t status, const std::string& text) {
    MutexLock http(HttpMutex());
    HTTP_REQ_CONTEXT* request = FindRequest(id);
    if (!request) return;
    SetData(request, text);
    // Counts the terminator, unlike the login form below, which stores the user name's length in
    // this field.
    request->m_received.store(int32_t(text.size() + 1));
    request->m_status.store(status);
    // Stored last and with release order, so a thread that reads the finished state with acquire
    // order also sees the data, length and status written above.
    request->m_state.store(kHttpStateFinished, std::memory_order_release);
}

void DialogRequest_FinishLogin(int32_t id, int32_t n, const std::string& text) {
    MutexLock http(HttpMutex());
    HTTP_REQ_CONTEXT* request = FindRequest(id);
    if (!request) return;
    SetData(request, text);
    request->m_received.store(n);
    // Turns the '#' into a terminator, so the buffer holds two strings one after the other:
    // "bob#pw" with n 3 becomes "bob", 0, "pw".
    if (n > 0 && size_t(n) < text.size()) request->m_pBuffer[n] = 0;
    // For a non-empty user name the status is the offset of the password in the buffer, 4 for
    // "bob"; an empty name gives 0, the same as a cancelled login.
    request->m_status.store(n > 0 ? n + 1 : 0);
    request->m_state.store(kHttpStateFinished, std::memory_order_release);
}

void InputQuery_Poll() {
    if (!s_open || !Zenity_Poll(s_child)) return;
    const bool confirmed = s_child.confirmed;
    std::string answer = Zenity_Answer(s_child);
    // Must come before FinishOpen, which may start the login's password window in s_child;
    // resetting it afterwards would throw that new child away.
    s_child = ZenityChild{};
    FinishOpen(confirmed, answer);
    Wipe(answer);
}

void InputQuery_FreeAll() {
    if (s_open) Zenity_Kill(s_child);
    s_child = ZenityChild{};
    // With s_open cleared, the destructors that run later, when the request list deletes the
    // records, leave s_child alone.
    CloseOpen();
    for (DIALOG_REQ_CONTEXT* r = s_queue; r;) {
        // Read before the link is cut, or the walk would stop at the first record. The records
        // themselves are not deleted here.
        DIALOG_REQ_CONTEXT* next = r->m_pDialogNext;
        r->m_pDialogNext = nullptr;
        r = next;
    }
    s_queue = nullptr;
    Wipe(g_InputQuery.text);
}

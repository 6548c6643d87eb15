// The dialogs over a fake zenity first on PATH: a script that records its argument vector (one
// NUL-terminated element each) and answers from files, per call n: out.n (written to standard
// output) and exit.n (its exit status, 0 without the file). DISPLAY is set, so the dialogs run;
// without a display or zenity they are answered at once. Asynchronous requests are delivered
// here as the asynchronous stage delivers them: the finished record's process callback builds
// the map, then the record goes.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ds/DS_Handles.h"
#include "ds/DS_Locked.h"
#include "ds/DS_Map.h"
#include "io/InputQuery.h"
#include "platform/MemoryManager.h"
#include "platform/Thread.h"
#include "services/AsyncQueue.h"

namespace {

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tarvex-dialogs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        const char* display = std::getenv("DISPLAY");
        hadDisplay_ = display != nullptr;
        oldDisplay_ = display ? display : "";
        WriteZenity(
            "#!/bin/sh\n"
            "d=$(dirname \"$0\")\n"
            "n=$(cat \"$d/count\" 2>/dev/null || echo 0); n=$((n+1)); echo $n > \"$d/count\"\n"
            ": > \"$d/args.$n\"\n"
            "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$d/args.$n\"; done\n"
            "[ -f \"$d/out.$n\" ] && cat \"$d/out.$n\"\n"
            "[ -f \"$d/kill.$n\" ] && kill -9 $$\n"
            "exit $(cat \"$d/exit.$n\" 2>/dev/null || echo 0)\n");
        setenv("PATH", (dir_ + ":" + oldPath_).c_str(), 1);
        setenv("DISPLAY", ":99", 1);
        unsetenv("WAYLAND_DISPLAY");
    }
    void TearDown() override {
        InputQuery_FreeAll();
        while (HTTP_REQ_CONTEXT* r = g_pHttpHead) AsyncRequest_Remove(r);
        setenv("PATH", oldPath_.c_str(), 1);
        if (hadDisplay_) setenv("DISPLAY", oldDisplay_.c_str(), 1);
        else unsetenv("DISPLAY");
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }

    void WriteZenity(const std::string& script) {
        const std::string file = dir_ + "/zenity";
        std::ofstream(file) << script;
        chmod(file.c_str(), 0755);
    }
    // The answer of the n-th call: what it prints (a line feed added) and its exit status.
    void Answer(int n, const std::string& out, int exit = 0) {
        std::ofstream(dir_ + "/out." + std::to_string(n)) << out << "\n";
        std::ofstream(dir_ + "/exit." + std::to_string(n)) << exit;
    }
    void KillCall(int n) { std::ofstream(dir_ + "/kill." + std::to_string(n)) << "x"; }
    // The argument vector of the n-th call; empty when there was none.
    std::vector<std::string> Args(int n) {
        std::ifstream in(dir_ + "/args." + std::to_string(n), std::ios::binary);
        std::vector<std::string> args;
        std::string a;
        while (std::getline(in, a, '\0')) args.push_back(a);
        return args;
    }
    bool Called(int n) { return access((dir_ + "/args." + std::to_string(n)).c_str(), F_OK) == 0; }

    // Waits for the open asynchronous dialog, as the message pump would poll it.
    static void PumpUntilFinished(int32_t id) {
        for (int i = 0; i < 500; ++i) {
            InputQuery_Poll();
            {
                MutexLock http(HttpMutex());
                for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r; r = r->m_pNext)
                    if (r->m_id == id && r->m_state.load() == kHttpStateFinished) return;
            }
            usleep(10000);
        }
        FAIL() << "request " << id << " never finished";
    }
    // Delivers the finished request with the id: its event map's entries as texts ("n:" reals).
    static std::map<std::string, std::string> Deliver(int32_t id) {
        HTTP_REQ_CONTEXT* request = nullptr;
        {
            MutexLock http(HttpMutex());
            for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r; r = r->m_pNext)
                if (r->m_id == id && r->m_state.load() == kHttpStateFinished) request = r;
        }
        std::map<std::string, std::string> entries;
        if (!request) return entries;
        AsyncRequest_Unlink(request);
        int32_t map = -1;
        EXPECT_EQ(request->m_pProcess(request, request->m_pUserData, &map), kAsyncSubtypeDialog);
        delete request;
        CDS_Map* m = g_DsMaps.Get(map);
        for (RValue* k = m ? m->FindFirst() : nullptr; k; k = m->FindNext(k)) {
            CDS_Map::Entry* e = m->Find(k);
            const std::string key = k->pRefString->Text();
            if (RValue_Kind(&e->value) == VALUE_STRING) entries[key] = e->value.pRefString->Text();
            else {
                std::ostringstream text;
                text << "n:" << e->value.val;
                entries[key] = text.str();
            }
        }
        DsMap_DestroyHandle(map);
        return entries;
    }

    std::string dir_, oldPath_, oldDisplay_;
    bool hadDisplay_ = false;
};

TEST_F(Dialogs, GetStringPassesOneArgumentPerOptionAndReturnsTheTypedText) {
    Answer(1, "R\xC3\xA9ponse \"x\" --y");
    char* out = nullptr;
    ASSERT_EQ(InputQuery_GetString("Caf\xC3\xA9", "a <b> & \"c\" 'd'", "def ault", &out), 1);
    EXPECT_STREQ(out, "R\xC3\xA9ponse \"x\" --y");
    EXPECT_EQ(Args(1), (std::vector<std::string>{"--entry", "--title=Caf\xC3\xA9",
                                                  "--text=a &lt;b&gt; &amp; \"c\" 'd'", "--entry-text=def ault"}));
    // Cancel leaves the previous text alone and empties the shared buffer.
    Answer(2, "ignored", 1);
    EXPECT_EQ(InputQuery_GetString("c", "p", "d", &out), 0);
    EXPECT_STREQ(out, "R\xC3\xA9ponse \"x\" --y");
    EXPECT_EQ(g_InputQuery.text, "");
    MemFree(out);
}

TEST_F(Dialogs, LongTextsAreCutAtCharacterBoundaries) {
    // A default of 8,192 ASCII bytes and one two-byte character: the character does not fit.
    const std::string preset = std::string(8192, 'a') + "\xC3\xA9";
    // An answer of 4,096 two-byte characters is kept whole; one more character is cut.
    std::string typed;
    for (int i = 0; i < 4097; ++i) typed += "\xC3\xA9";
    Answer(1, typed);
    char* out = nullptr;
    ASSERT_EQ(InputQuery_GetString("c", "p", preset.c_str(), &out), 1);
    EXPECT_EQ(Args(1)[3], "--entry-text=" + std::string(8192, 'a'));
    EXPECT_EQ(std::string(out), typed.substr(0, 8192));
    MemFree(out);
}

TEST_F(Dialogs, QuestionIsYesOnlyWhenConfirmed) {
    struct Case {
        const char* name;
        int exit;
        bool killed;
        int expected;
    } cases[] = {{"yes", 0, false, 1}, {"no", 1, false, 0}, {"killed", 0, true, 0}};
    int n = 0;
    for (const Case& c : cases) {
        ++n;
        Answer(n, "", c.exit);
        if (c.killed) KillCall(n);
        EXPECT_EQ(InputQuery_ShowQuestion("T", "Sure?"), c.expected) << c.name;
        EXPECT_EQ(g_InputQuery.text, c.expected ? "1" : "") << c.name;
    }
    EXPECT_EQ(Args(1), (std::vector<std::string>{"--question", "--title=T", "--text=Sure?", "--ok-label=Yes",
                                                  "--cancel-label=No"}));
}

TEST_F(Dialogs, ADialogThatCannotBeShownIsCancelled) {
    // Only the fake's folder on PATH, so that no real zenity stands in. A zenity that cannot
    // start, no zenity at all, then no display: never OK, never Yes, nothing run.
    setenv("PATH", dir_.c_str(), 1);
    WriteZenity("#!/nonexistent/interpreter\n");
    char* out = nullptr;
    EXPECT_EQ(InputQuery_GetString("c", "p", "d", &out), 0);
    EXPECT_EQ(InputQuery_ShowQuestion("c", "q"), 0);
    EXPECT_EQ(out, nullptr);
    unlink((dir_ + "/zenity").c_str());
    EXPECT_EQ(InputQuery_ShowQuestion("c", "q"), 0);
    WriteZenity("#!/bin/sh\necho yes > \"$(dirname \"$0\")/args.1\"\n");
    unsetenv("DISPLAY");
    EXPECT_EQ(InputQuery_ShowQuestion("c", "q"), 0);
    EXPECT_FALSE(Called(1));
}

TEST_F(Dialogs, AsynchronousDialogsOpenOneAtATimeInQueueOrder) {
    const int32_t first = InputQuery_ShowMessageAsync("T", "one");
    const int32_t second = InputQuery_ShowMessageAsync("T", "two");
    EXPECT_NE(first, second);
    PumpUntilFinished(first);
    // The second dialog waits for the first's event, however long the pump runs.
    for (int i = 0; i < 5; ++i) InputQuery_Poll();
    EXPECT_FALSE(Called(2));
    EXPECT_EQ(Deliver(first), (std::map<std::string, std::string>{{"id", "n:" + std::to_string(first)},
                                                                   {"status", "n:1"}}));
    PumpUntilFinished(second);
    EXPECT_EQ(Args(2), (std::vector<std::string>{"--info", "--title=T", "--text=two"}));
    EXPECT_EQ(Deliver(second)["status"], "n:1");
}

TEST_F(Dialogs, InputAndQuestionEventsCarryResultValueAndStatus) {
    struct Case {
        bool question;
        const char* out;
        int exit;
        const char* result;
        const char* value;
        const char* status;
    } cases[] = {
        {false, "12abc", 0, "12abc", "n:12", "n:1"}, {false, "1.5", 0, "1.5", "n:1.5", "n:1"},
        {false, "abc", 0, "abc", "n:0", "n:1"},      {false, "typed", 1, "", "n:0", "n:0"},
        {true, "", 0, "1", "n:1", "n:1"},            {true, "", 1, "", "n:0", "n:0"},
    };
    int n = 0;
    for (const Case& c : cases) {
        ++n;
        Answer(n, c.out, c.exit);
        const int32_t id = c.question ? InputQuery_ShowQuestionAsync("T", "q") : InputQuery_GetStringAsync("T", "p", "d");
        PumpUntilFinished(id);
        auto map = Deliver(id);
        EXPECT_EQ(map["id"], "n:" + std::to_string(id));
        EXPECT_EQ(map["result"], c.result) << n;
        EXPECT_EQ(map["value"], c.value) << n;
        EXPECT_EQ(map["status"], c.status) << n;
    }
}

TEST_F(Dialogs, LoginAsksUserThenPasswordWithoutPuttingThePasswordOnTheCommandLine) {
    // Per case the user-name dialog's answer, then (when it was confirmed) the password dialog's.
    // An empty user name is status 0 with the password still reported; an empty password answer
    // stands for the default; Cancel reports nothing and asks no password.
    struct Case {
        const char* user;
        int userExit;
        const char* password;
        const char* username;
        const char* reported;
        const char* status;
    } cases[] = {
        {"bob", 0, "s3cr#t", "bob", "s3cr#t", "n:4"},
        {"", 0, "", "", "default-pw", "n:0"},
        {"carol", 1, nullptr, "", "", "n:0"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const int userCall = ++n;
        Answer(userCall, c.user, c.userExit);
        if (c.password) Answer(++n, c.password);
        const int32_t id = InputQuery_GetLoginAsync("alice", "default-pw");
        PumpUntilFinished(id);
        EXPECT_EQ(g_InputQuery.second, "");  // the default password is gone once the request finished
        auto map = Deliver(id);
        EXPECT_EQ(map["username"], c.username) << c.user;
        EXPECT_EQ(map["password"], c.reported) << c.user;
        EXPECT_EQ(map["status"], c.status) << c.user;
    }
    EXPECT_EQ(Args(1), (std::vector<std::string>{"--entry", "--title=Login", "--text=Username", "--entry-text=alice"}));
    EXPECT_EQ(Args(2), (std::vector<std::string>{"--entry", "--hide-text", "--title=Login", "--text=Password"}));
    EXPECT_FALSE(Called(n + 1));  // the cancelled login asked no password
}

TEST_F(Dialogs, WithoutADisplayAsynchronousRequestsAreAnsweredAtOnce) {
    unsetenv("DISPLAY");
    const int32_t message = InputQuery_ShowMessageAsync("T", "m");
    const int32_t question = InputQuery_ShowQuestionAsync("T", "q");
    EXPECT_EQ(Deliver(message)["status"], "n:1");
    EXPECT_EQ(Deliver(question)["status"], "n:0");
    const int32_t login = InputQuery_GetLoginAsync("u", "p");
    auto map = Deliver(login);
    EXPECT_EQ(map["status"], "n:0");
    EXPECT_EQ(map["password"], "");
    EXPECT_FALSE(Called(1));
}

TEST_F(Dialogs, FileDialogsPassFiltersAndAppendTheDefaultExtensionOnSave) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    Answer(1, "/tmp/chosen/notes");
    std::string path;
    ASSERT_TRUE(ShowSaveFileDialog("Text|*.txt|All|*.*", "notes", "/tmp/chosen", "Save it", &path));
    EXPECT_EQ(path, "/tmp/chosen/notes.txt");
    EXPECT_EQ(Args(1), (std::vector<std::string>{"--file-selection", "--title=Save it", "--filename=/tmp/chosen/notes",
                                                  "--file-filter=Text | *.txt", "--file-filter=All | *.*", "--save",
                                                  "--confirm-overwrite"}));
    Answer(2, "/tmp/chosen/a.b.c");
    ASSERT_TRUE(ShowOpenFileDialog("Images|*.png;*.jpg", "", nullptr, nullptr, &path));
    EXPECT_EQ(path, "/tmp/chosen/a.b.c");
    EXPECT_EQ(Args(2), (std::vector<std::string>{"--file-selection", "--file-filter=Images | *.png *.jpg"}));
    Answer(3, "", 1);
    EXPECT_FALSE(ShowOpenFileDialog("", "x", nullptr, nullptr, &path));
    EXPECT_EQ(path, "");
    char after[4096];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(cwd, after);
}

TEST(FileDialogFilter, DefaultExtensionIsTheFirstPatternsWhenItHasOne) {
    struct Case {
        const char* filter;
        const char* ext;
    } cases[] = {{"Text|*.txt|All|*.*", "txt"}, {"Any|*.*", ""}, {"Docs|*.md;*.txt", "md"},
                 {"Nothing", ""},               {"", ""},        {"Make|Makefile", ""}};
    for (const Case& c : cases) EXPECT_EQ(FileDialog_DefaultExtension(c.filter), c.ext) << c.filter;
}

}  // namespace

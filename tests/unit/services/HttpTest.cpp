// The HTTP client against the local peer (tests/peers/http_server.py and its HTTPS form): the
// header-line parser, the limit of eight workers with the longest-waiting request started first,
// certificate checking that a trusted authority satisfies, the time and body limits that end
// every request (downloads into files streamed to disk), and the shutdown that ends them all. Finished
// records are taken off the request list here as the asynchronous stage would deliver them.
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "NetworkFixture.h"
#include "services/CurlLibrary.h"
#include "services/Http.h"

namespace {

using Lines = std::vector<std::pair<std::string, std::string>>;

// Name and value arrive as pointer and length, so they are copied by length and not read up to a
// terminator. The context is the Lines that the caller passed along with this function.
void Collect(void* context, const char* name, size_t nameLength, const char* value, size_t valueLength) {
    static_cast<Lines*>(context)->emplace_back(std::string(name, nameLength),
                                               std::string(value, valueLength));
}

TEST(HttpHeaderLines, NamesAndValuesOfTheLinesThatHaveThem) {
    struct Case {
        const char* text;
        Lines expected;
    };
    // A line counts only if it holds a colon followed by a blank, and the first such pair splits
    // it: "B: x: y" gives "x: y", while "C:tight" and the status line are dropped. Carriage return
    // and line feed each end a line, empty lines are skipped, and the last line needs no ending.
    // An empty name or value is still reported.
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nA: 1\r\nB: x: y\r\n\r\n", {{"A", "1"}, {"B", "x: y"}}},
        {"NoSeparator\r\nC:tight\r\nD: \r\n", {{"D", ""}}},
        {"\n\n\rE: lf only\nF: cr only\rG: end", {{"E", "lf only"}, {"F", "cr only"}, {"G", "end"}}},
        {": nameless\r\n", {{"", "nameless"}}},
        {"", {}},
    };
    for (const Case& c : cases) {
        Lines got;
        HttpParseHeaderLines(c.text, std::strlen(c.text), Collect, &got);
        EXPECT_EQ(got, c.expected) << c.text;
    }
}

// Whether this process maps a file whose name holds `part`.
bool Mapped(const char* part) {
    // Linux lists every mapped file of the process here, one mapping to a line, so a library
    // opened at run time appears by its path.
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

// libcurl is not linked: the client opens it when it is first asked for something.
TEST(HttpLibrary, OpenedByTheFirstUse) {
    // Another test in the same process may already have opened the library, and then there is no
    // unopened state left to check.
    if (!Curl_Loaded()) {
        EXPECT_FALSE(Mapped("libcurl")) << "mapped before any request";
    }
    // Making a URL canonical needs the library but no connection, so it serves as the first use.
    EXPECT_EQ(Http_CanonicalUrl("http://127.0.0.1/x"), "http://127.0.0.1/x");
    EXPECT_TRUE(Curl_Loaded());
    EXPECT_TRUE(Mapped("libcurl"));
    EXPECT_NE(Curl_Load(), nullptr);
}

TEST(HttpCanonicalUrl, AsTheRequestSendsIt) {
    LineConsole console{&g_DebugConsole};
    // Port 443 turns http into https, a blank is escaped, a missing path becomes "/", and a user
    // and password are kept. A URL without a host gives an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1:8080/a/b?x=1&y=2", "http://127.0.0.1:8080/a/b?x=1&y=2"},
        {"http://example.com:443/secure", "https://example.com:443/secure"},
        {"https://example.com/a b", "https://example.com/a%20b"},
        {"http://user:pw@example.com", "http://user:pw@example.com/"},
        {"http://", ""},
    };
    for (const auto& [url, expected] : cases) EXPECT_EQ(Http_CanonicalUrl(url), expected) << url;
    // Only the URL without a host may print, so one line for the five cases also shows that the
    // other four were silent.
    ASSERT_EQ(console.lines.size(), 1u);
    // rfind with start 0 can match only at the very beginning, so this is a prefix test; the rest
    // of the text is left open.
    EXPECT_EQ(console.lines[0].rfind("InternetCanonicalizeUrl: ", 0), 0u) << console.lines[0];
}

// A copy of what the tests check in a request record, because the record itself is removed from
// the list as soon as it has been read.
struct Finished {
    std::string url;
    std::string body;
    std::string error;
    int status = 0;
    int received = 0;
    int bufferSize = 0;
    bool fileWritten = false;
};

class HttpClientTest : public testing::Test {
protected:
    // The authority file and the limits belong to the client as a whole, not to one request, so
    // they are put back here or the next test would inherit them. Workers are waited for before
    // the records are removed, since a running worker still needs its record.
    void TearDown() override {
        Http_SetCertificateAuthorityFile(nullptr);
        Http_SetLimits(0, 0, 0);
        // At most 2000 rounds of 5 ms, about ten seconds, so a stuck worker cannot hang the run.
        for (int i = 0; i < 2000 && Http_RunningWorkers() > 0; ++i) {
            HttpPoll();
            ::poll(nullptr, 0, 5);
        }
        while (HTTP_REQ_CONTEXT* r = g_pHttpHead) AsyncRequest_Remove(r);
    }

    // Returns the first record with this URL, so tests that ask about single requests give each
    // one its own number in the query.
    static HTTP_REQ_CONTEXT* Find(const std::string& url) {
        for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r; r = r->m_pNext)
            if (r->m_pURL && url == r->m_pURL) return r;
        return nullptr;
    }
    // Answers -1 when no record has the URL, which includes a request that has finished and been
    // taken off the list.
    static int StateOf(const std::string& url) {
        HTTP_REQ_CONTEXT* r = Find(url);
        return r ? r->m_state.load() : -1;
    }

    // The finished records of this poll, taken off the list in list order.
    static std::vector<Finished> TakeFinished() {
        std::vector<Finished> out;
        for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r;) {
            // Taken before the record can be removed, as r must not be used after that.
            HTTP_REQ_CONTEXT* next = r->m_pNext;
            if (r->m_state.load() == kHttpStateFinished) {
                // The file path, error text and written flag are in the derived record; the list
                // links only the base type.
                auto* record = static_cast<HTTP_REQ_CONTEXT_WIN32*>(r);
                Finished f;
                f.url = r->m_pURL;
                // A download's count is of the bytes sent to its file: the buffer holds none of them.
                if (!record->m_pFilePath)
                    f.body.assign(reinterpret_cast<const char*>(r->m_pBuffer), size_t(r->m_received.load()));
                // A null error text, the mark of success, becomes an empty string that can be
                // compared and printed.
                f.error = record->m_pErrorText ? record->m_pErrorText : "";
                f.status = r->m_status.load();
                f.received = r->m_received.load();
                f.bufferSize = r->m_bufferSize;
                f.fileWritten = record->m_fileWritten;
                out.push_back(f);
                AsyncRequest_Remove(r);
            }
            r = next;
        }
        return out;
    }

    // Polls (as each frame does) until `count` requests have finished, at most about ten seconds.
    std::vector<Finished> PumpFinished(size_t count, const std::function<void()>& afterPoll = nullptr) {
        // Gives up after 2000 rounds, so the result may hold fewer than `count` entries and
        // callers check its size before indexing. It may also hold more, when several requests
        // finish in the last poll.
        std::vector<Finished> all;
        for (int i = 0; i < 2000 && all.size() < count; ++i) {
            HttpPoll();
            // Runs between the poll and the removal, so the callback still finds the finished
            // records on the list.
            if (afterPoll) afterPoll();
            for (Finished& f : TakeFinished()) all.push_back(f);
            ::poll(nullptr, 0, 5);
        }
        return all;
    }

    // Captures the debug console for the whole test, so that tests can check what the client
    // prints.
    LineConsole console{&g_DebugConsole};
};

TEST_F(HttpClientTest, EightWorkersAndTheLongestWaitingRequestStartsFirst) {
    PeerProcess peer("http_server.py", "plain");
    const int port = peer.Port();
    ASSERT_GT(port, 0);
    // The number n makes every URL distinct, which Find and the sorted bodies below both rely on.
    auto url = [&](int n) {
        return "http://127.0.0.1:" + std::to_string(port) + "/hold?total=10&n=" + std::to_string(n);
    };
    for (int n = 0; n < 10; ++n) HttpGet(url(n).c_str(), 0, nullptr, nullptr, nullptr);
    // No poll has run yet: HttpGet itself starts workers until eight are running and leaves
    // requests 8 and 9 waiting.
    EXPECT_EQ(Http_RunningWorkers(), 8);
    EXPECT_EQ(StateOf(url(8)), kHttpStateWaitGet);
    EXPECT_EQ(StateOf(url(9)), kHttpStateWaitGet);

    // When the first worker is reaped, the older of the two waiting requests takes its place.
    bool checked = false;
    std::vector<Finished> done = PumpFinished(10, [&] {
        // Acts once, in the first poll after which request 8 no longer waits. At that moment
        // request 9 must still be waiting and the count must be back at eight, so one ending has
        // led to one start.
        if (checked || StateOf(url(8)) == kHttpStateWaitGet) return;
        checked = true;
        EXPECT_EQ(StateOf(url(9)), kHttpStateWaitGet);
        EXPECT_EQ(Http_RunningWorkers(), 8);
    });
    // Without this the test would pass even if the callback had never reached its checks.
    EXPECT_TRUE(checked);
    ASSERT_EQ(done.size(), 10u);
    std::vector<std::string> bodies;
    for (const Finished& f : done) {
        EXPECT_EQ(f.status, 200) << f.url;
        EXPECT_EQ(f.error, "") << f.url;
        bodies.push_back(f.body);
    }
    // Requests may finish in any order. Each n is a single digit, so sorting the texts puts
    // request n at index n.
    std::sort(bodies.begin(), bodies.end());
    EXPECT_EQ(bodies.front(), "n=0 late=0 max=8");
    EXPECT_EQ(bodies[8], "n=8 late=1 max=8");
    EXPECT_EQ(bodies[9], "n=9 late=1 max=8");
}

TEST_F(HttpClientTest, CertificatesAreCheckedAndATrustedAuthoritySatisfiesThem) {
    PeerProcess peer("https_server.py", "tls");
    const int port = peer.Port();
    ASSERT_GT(port, 0);
    // The peer prints a "cert " line as well as its port; the part after those five characters is
    // the path of its certificate.
    const std::string line = peer.Line();
    ASSERT_EQ(line.rfind("cert ", 0), 0u) << line;
    const std::string cert = line.substr(5);
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/echo";

    HttpGet(url.c_str(), 0, nullptr, nullptr, nullptr);
    std::vector<Finished> refused = PumpFinished(1);
    ASSERT_EQ(refused.size(), 1u);
    // With no authority set, the request fails while being sent, before any reply, hence status 0
    // and an empty body.
    EXPECT_EQ(refused[0].error.rfind("HttpSendRequest: ", 0), 0u) << refused[0].error;
    EXPECT_EQ(refused[0].status, 0);
    EXPECT_EQ(refused[0].body, "");

    // The peer's own certificate becomes the authority. The same URL then succeeds, so the setting
    // reaches requests made after it without restarting the client.
    Http_SetCertificateAuthorityFile(cert.c_str());
    HttpGet(url.c_str(), 0, nullptr, nullptr, nullptr);
    std::vector<Finished> trusted = PumpFinished(1);
    ASSERT_EQ(trusted.size(), 1u);
    EXPECT_EQ(trusted[0].error, "");
    EXPECT_EQ(trusted[0].status, 200);
    EXPECT_EQ(trusted[0].body.rfind("GET /echo ua=Tarvex HTTP", 0), 0u) << trusted[0].body;
}

TEST_F(HttpClientTest, AClosedPortFailsToConnectWithoutAStatus) {
    g_HttpUsed = true;
    HttpGet("http://127.0.0.1:1/", 0, nullptr, nullptr, nullptr);
    std::vector<Finished> done = PumpFinished(1);
    // Cleared before the first assertion, because a failing ASSERT returns at once and would leave
    // the flag set for later tests.
    g_HttpUsed = false;
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].status, 0);
    EXPECT_EQ(done[0].error.rfind("InternetConnect: ", 0), 0u) << done[0].error;
    // back() on an empty vector is undefined, so an empty console has to stop the test here.
    ASSERT_FALSE(console.lines.empty());
    EXPECT_EQ(console.lines.back(), "HttpError:" + done[0].error + "\n");
}

TEST_F(HttpClientTest, RequestsPastTheTimeLimitFailAndTheOnesWaitingBehindThemRun) {
    PeerProcess peer("http_server.py", "plain");
    const int port = peer.Port();
    ASSERT_GT(port, 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    // The first limit is the time. It has to be well under the ten seconds PumpFinished waits,
    // because the eight endless bodies must fail before request nine can start.
    Http_SetLimits(1500, 0, 0);
    // Eight bodies that never end hold every worker; the ninth request waits behind them.
    for (int n = 0; n < 8; ++n)
        HttpGet((base + "/drip?n=" + std::to_string(n)).c_str(), 0, nullptr, nullptr, nullptr);
    HttpGet((base + "/file").c_str(), 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(StateOf(base + "/file"), kHttpStateWaitGet);
    std::vector<Finished> done = PumpFinished(9);
    ASSERT_EQ(done.size(), 9u);
    for (const Finished& f : done) {
        // The ninth request waits about as long as the limit before it gets a worker and still
        // succeeds, so waiting does not use up its time. It is picked out by URL since the
        // finishing order is not fixed.
        if (f.url == base + "/file") {
            EXPECT_EQ(f.body, "file body\n");
            EXPECT_EQ(f.error, "");
            continue;
        }
        // The headers came, the body did not end in time: a failure that keeps none of it.
        EXPECT_EQ(f.status, 200) << f.url;
        EXPECT_EQ(f.error.rfind("InternetReadFile: ", 0), 0u) << f.error;
        EXPECT_EQ(f.received, 0) << f.url;
    }
}

TEST_F(HttpClientTest, BodiesPastTheLimitFailAndKeepNothing) {
    PeerProcess peer("http_server.py", "plain");
    const int port = peer.Port();
    ASSERT_GT(port, 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    // The process id keeps runs side by side apart; the mkdir below fails if the folder already
    // exists.
    const std::string folder = ::testing::TempDir() + "http-limits-" + std::to_string(getpid());
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    // Replies kept in memory may reach 204800 bytes and files 409600, the numbers in the messages
    // below. The 307200 bytes of /slow lie between them, so the same reply fails in memory and
    // succeeds as a file.
    Http_SetLimits(0, 200 * 1024, 400 * 1024);
    struct Case {
        const char* path;
        const char* file;   // null: the reply is kept in memory
        const char* error;  // "" when the request succeeds
        int received;
        bool written;
    };
    const Case cases[] = {
        {"/flood", nullptr, "InternetReadFile: response larger than the limit of 204800 bytes\n", 0, false},
        {"/flood?length=300000", nullptr,
         "InternetReadFile: response larger than the limit of 204800 bytes\n", 0, false},
        {"/flood", "flood.bin", "InternetReadFile: response larger than the limit of 409600 bytes\n", 0,
         false},
        // A file's limit is its own: 300 KB go to disk, and the record's buffer never grows.
        {"/slow", "slow.bin", "", 307200, true},
        {"/slow", nullptr, "InternetReadFile: response larger than the limit of 204800 bytes\n", 0, false},
    };
    for (const Case& c : cases) {
        const std::string url = base + c.path;
        const std::string target = c.file ? folder + "/" + c.file : "";
        if (c.file)
            HttpGetFile(url.c_str(), target.c_str(), nullptr, nullptr, nullptr);
        else
            HttpGet(url.c_str(), 0, nullptr, nullptr, nullptr);
        // One request at a time, so the single finished record belongs to this case.
        std::vector<Finished> done = PumpFinished(1);
        ASSERT_EQ(done.size(), 1u) << c.path;
        EXPECT_EQ(done[0].error, c.error) << c.path;
        EXPECT_EQ(done[0].received, c.received) << c.path;
        EXPECT_EQ(done[0].fileWritten, c.written) << c.path;
        // The remaining checks concern the target file, which a reply kept in memory does not
        // have.
        if (!c.file) continue;
        EXPECT_EQ(done[0].bufferSize, kHttpReceiveBufferSize) << c.path;
        struct stat st {};
        const bool exists = ::stat(target.c_str(), &st) == 0;
        // The target exists exactly when the record says it was written; a failed download must
        // not leave a shortened file under the final name.
        EXPECT_EQ(exists, c.written) << c.path;
        if (exists) {
            EXPECT_EQ(st.st_size, c.received) << c.path;
        }
    }
    // Nothing is left behind: no part file of the failed download.
    DIR* dir = ::opendir(folder.c_str());
    ASSERT_NE(dir, nullptr);
    std::vector<std::string> names;
    // Skips "." and "..", which readdir also returns.
    while (dirent* e = ::readdir(dir))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    ::closedir(dir);
    EXPECT_EQ(names, std::vector<std::string>{"slow.bin"});
    // rmdir removes only an empty directory, so the one remaining file goes first.
    std::remove((folder + "/slow.bin").c_str());
    ::rmdir(folder.c_str());
}

TEST_F(HttpClientTest, ShutdownEndsRunningAndWaitingRequestsWithTheirCleanUp) {
    PeerProcess peer("http_server.py", "plain");
    const int port = peer.Port();
    ASSERT_GT(port, 0);
    // Static because the clean-up lambda captures nothing. It is set to 0 separately, since the
    // initialisation of a static happens just once even if the test is repeated.
    static int cleaned;
    cleaned = 0;
    auto cleanup = [](HTTP_REQ_CONTEXT*) { ++cleaned; };
    // Nine bodies that never end: eight occupy the workers and one stays waiting, so the shutdown
    // meets both kinds.
    for (int n = 0; n < 9; ++n) {
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/drip?n=" + std::to_string(n);
        HttpGet(url.c_str(), 0, nullptr, cleanup, nullptr);
    }
    ASSERT_EQ(Http_RunningWorkers(), 8);
    Http_Shutdown();
    EXPECT_EQ(Http_RunningWorkers(), 0);
    AsyncRequest_FreeFinished();
    // Nine and not eight: the request that never got a worker has its clean-up run too.
    EXPECT_EQ(cleaned, 9);
    EXPECT_EQ(g_pHttpHead, nullptr);
    // The client serves again after it.
    HttpGet(("http://127.0.0.1:" + std::to_string(port) + "/file").c_str(), 0, nullptr, nullptr, nullptr);
    std::vector<Finished> done = PumpFinished(1);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].body, "file body\n");
}

}  // namespace

// The HTTP client against the local peer (tests/peers/http_server.py and its HTTPS form): the
// header-line parser, the limit of eight workers with the longest-waiting request started first,
// and certificate checking that a trusted authority satisfies. Finished records are taken off the
// request list here as the asynchronous stage would deliver them.
#include <poll.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "NetworkFixture.h"
#include "services/Http.h"

namespace {

using Lines = std::vector<std::pair<std::string, std::string>>;

void Collect(void* context, const char* name, size_t nameLength, const char* value, size_t valueLength) {
    static_cast<Lines*>(context)->emplace_back(std::string(name, nameLength), std::string(value, valueLength));
}

TEST(HttpHeaderLines, NamesAndValuesOfTheLinesThatHaveThem) {
    struct Case {
        const char* text;
        Lines expected;
    };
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

TEST(HttpCanonicalUrl, AsTheRequestSendsIt) {
    LineConsole console{&g_DebugConsole};
    const std::pair<const char*, const char*> cases[] = {
        {"http://127.0.0.1:8080/a/b?x=1&y=2", "http://127.0.0.1:8080/a/b?x=1&y=2"},
        {"http://example.com:443/secure", "https://example.com:443/secure"},
        {"https://example.com/a b", "https://example.com/a%20b"},
        {"http://user:pw@example.com", "http://user:pw@example.com/"},
        {"http://", ""},
    };
    for (const auto& [url, expected] : cases) EXPECT_EQ(Http_CanonicalUrl(url), expected) << url;
    ASSERT_EQ(console.lines.size(), 1u);
    EXPECT_EQ(console.lines[0].rfind("InternetCanonicalizeUrl: ", 0), 0u) << console.lines[0];
}

struct Finished {
    std::string url;
    std::string body;
    std::string error;
    int status = 0;
};

class HttpClientTest : public testing::Test {
protected:
    void TearDown() override {
        Http_SetCertificateAuthorityFile(nullptr);
        for (int i = 0; i < 2000 && Http_RunningWorkers() > 0; ++i) {
            HttpPoll();
            ::poll(nullptr, 0, 5);
        }
        while (HTTP_REQ_CONTEXT* r = g_pHttpHead) AsyncRequest_Remove(r);
    }

    static HTTP_REQ_CONTEXT* Find(const std::string& url) {
        for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r; r = r->m_pNext)
            if (r->m_pURL && url == r->m_pURL) return r;
        return nullptr;
    }
    static int StateOf(const std::string& url) {
        HTTP_REQ_CONTEXT* r = Find(url);
        return r ? r->m_state.load() : -1;
    }

    // The finished records of this poll, taken off the list in list order.
    static std::vector<Finished> TakeFinished() {
        std::vector<Finished> out;
        for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r;) {
            HTTP_REQ_CONTEXT* next = r->m_pNext;
            if (r->m_state.load() == kHttpStateFinished) {
                auto* record = static_cast<HTTP_REQ_CONTEXT_WIN32*>(r);
                Finished f;
                f.url = r->m_pURL;
                f.body.assign(reinterpret_cast<const char*>(r->m_pBuffer), size_t(r->m_received.load()));
                f.error = record->m_pErrorText ? record->m_pErrorText : "";
                f.status = r->m_status.load();
                out.push_back(f);
                AsyncRequest_Remove(r);
            }
            r = next;
        }
        return out;
    }

    // Polls (as each frame does) until `count` requests have finished, at most about ten seconds.
    std::vector<Finished> PumpFinished(size_t count, const std::function<void()>& afterPoll = nullptr) {
        std::vector<Finished> all;
        for (int i = 0; i < 2000 && all.size() < count; ++i) {
            HttpPoll();
            if (afterPoll) afterPoll();
            for (Finished& f : TakeFinished()) all.push_back(f);
            ::poll(nullptr, 0, 5);
        }
        return all;
    }

    LineConsole console{&g_DebugConsole};
};

TEST_F(HttpClientTest, EightWorkersAndTheLongestWaitingRequestStartsFirst) {
    PeerProcess peer("http_server.py", "plain");
    const int port = peer.Port();
    ASSERT_GT(port, 0);
    auto url = [&](int n) {
        return "http://127.0.0.1:" + std::to_string(port) + "/hold?total=10&n=" + std::to_string(n);
    };
    for (int n = 0; n < 10; ++n) HttpGet(url(n).c_str(), 0, nullptr, nullptr, nullptr);
    EXPECT_EQ(Http_RunningWorkers(), 8);
    EXPECT_EQ(StateOf(url(8)), kHttpStateWaitGet);
    EXPECT_EQ(StateOf(url(9)), kHttpStateWaitGet);

    // When the first worker is reaped, the older of the two waiting requests takes its place.
    bool checked = false;
    std::vector<Finished> done = PumpFinished(10, [&] {
        if (checked || StateOf(url(8)) == kHttpStateWaitGet) return;
        checked = true;
        EXPECT_EQ(StateOf(url(9)), kHttpStateWaitGet);
        EXPECT_EQ(Http_RunningWorkers(), 8);
    });
    EXPECT_TRUE(checked);
    ASSERT_EQ(done.size(), 10u);
    std::vector<std::string> bodies;
    for (const Finished& f : done) {
        EXPECT_EQ(f.status, 200) << f.url;
        EXPECT_EQ(f.error, "") << f.url;
        bodies.push_back(f.body);
    }
    std::sort(bodies.begin(), bodies.end());
    EXPECT_EQ(bodies.front(), "n=0 late=0 max=8");
    EXPECT_EQ(bodies[8], "n=8 late=1 max=8");
    EXPECT_EQ(bodies[9], "n=9 late=1 max=8");
}

TEST_F(HttpClientTest, CertificatesAreCheckedAndATrustedAuthoritySatisfiesThem) {
    PeerProcess peer("https_server.py", "tls");
    const int port = peer.Port();
    ASSERT_GT(port, 0);
    const std::string line = peer.Line();
    ASSERT_EQ(line.rfind("cert ", 0), 0u) << line;
    const std::string cert = line.substr(5);
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/echo";

    HttpGet(url.c_str(), 0, nullptr, nullptr, nullptr);
    std::vector<Finished> refused = PumpFinished(1);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].error.rfind("HttpSendRequest: ", 0), 0u) << refused[0].error;
    EXPECT_EQ(refused[0].status, 0);
    EXPECT_EQ(refused[0].body, "");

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
    g_HttpUsed = false;
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].status, 0);
    EXPECT_EQ(done[0].error.rfind("InternetConnect: ", 0), 0u) << done[0].error;
    ASSERT_FALSE(console.lines.empty());
    EXPECT_EQ(console.lines.back(), "HttpError:" + done[0].error + "\n");
}

}  // namespace

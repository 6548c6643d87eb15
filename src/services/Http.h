// The HTTP client: GET, POST and custom requests for scripts and extensions, each run by a worker
// thread of its own over libcurl (one easy handle per worker, at most eight workers; further
// requests wait on the request list and start as workers end), handing every result back through
// the asynchronous request queue. The client builds no event map: each caller passes the process
// callback that turns the finished record into one.
// Every request ends: it has an overall time limit and a limit on the body it takes (a download
// into a file streams to disk as it arrives and has a larger one); past either it fails, keeps no
// body and still raises its event.
// Invariants: a worker writes only its own record (the header map under "DsMutex"); the worker
// table changes only under "HttpMutex"; only HttpPoll sets state 7, after the worker has ended, so
// a record is never delivered or deleted while its worker runs. TLS peers and host names are
// always verified against the system's CA bundle.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "services/AsyncQueue.h"

// A request of the client: the body to send (its own block, so that a reply arriving while the
// body is still going out never overwrites it) and the text of the last failure.
class HTTP_REQ_CONTEXT_WIN32 : public HTTP_REQ_CONTEXT {
public:
    HTTP_REQ_CONTEXT_WIN32(const char* url, HttpProcessCallback process, HttpCleanupCallback cleanup,
                           void* userData);
    ~HTTP_REQ_CONTEXT_WIN32() override;

    uint8_t* m_pBody = nullptr;
    int32_t m_bodyLength = 0;
    char* m_pErrorText = nullptr;  // none until the first failure; at most 511 characters
    int32_t m_kind = 0;            // which worker runs it (HttpWorkerKind)
    // A download into a file: the resolved path the body is streamed to (through a part file
    // beside it, renamed into place when the transfer succeeds; "" keeps no body), and whether
    // the file was written. Null for a reply kept in the buffer.
    char* m_pFilePath = nullptr;
    bool m_fileWritten = false;
};

// A custom request: its verb and header text ("Name: value\r\n" lines), owned copies.
class HTTP_REQ_CONTEXT_FULL : public HTTP_REQ_CONTEXT_WIN32 {
public:
    using HTTP_REQ_CONTEXT_WIN32::HTTP_REQ_CONTEXT_WIN32;
    ~HTTP_REQ_CONTEXT_FULL() override;

    char* m_pVerb = nullptr;
    char* m_pHeaders = nullptr;
};

enum HttpWorkerKind : int32_t { kHttpWorkerGet = 0, kHttpWorkerPost = 1, kHttpWorkerCustom = 2 };

inline constexpr int32_t kHttpReceiveBufferSize = 0x20000;
inline constexpr int32_t kHttpMaxWorkers = 8;
// A request ends with a failure once this long has passed since its worker started it, or once
// its body passes the limit of its target (a Content-Length above it fails at the headers).
inline constexpr int64_t kHttpTimeLimitMs = 10 * 60 * 1000;
inline constexpr int64_t kHttpMemoryBodyLimit = int64_t(256) << 20;
inline constexpr int64_t kHttpFileBodyLimit = int64_t(1) << 30;

// Starts a GET of the url. Nothing is returned: a caller that wants the id reads the request
// counter before the call. When the client cannot be set up no record is made.
void HttpGet(const char* url, int32_t unused, HttpProcessCallback process, HttpCleanupCallback cleanup,
             void* userData);
// A GET whose body is streamed into the file at the resolved `path` (see m_pFilePath).
void HttpGetFile(const char* url, const char* path, HttpProcessCallback process, HttpCleanupCallback cleanup,
                 void* userData);
// A POST of the body text (its length without the terminator) as a form.
void HttpPost(const char* url, const char* body, HttpProcessCallback process, HttpCleanupCallback cleanup,
              void* userData);
// Any verb with the header text (none: no headers) and the body; a body length below 0 means a
// terminated text whose length is taken; no body sends none.
void HttpRequest(const char* url, const char* verb, const char* headers, const void* body,
                 HttpProcessCallback process, HttpCleanupCallback cleanup, void* userData, int32_t bodyLength);
// The asynchronous stage's first step: ends the records of ended workers (state 7, their error
// texts on the debug console once the HTTP builtins have been used) and starts waiting requests,
// the longest-waiting first.
void HttpPoll();
// At exit: running transfers are told to stop and their workers awaited (a few seconds at most);
// their records and the waiting ones become finished, for AsyncRequest_FreeFinished to clean up
// and free without an event. A worker that does not end in time keeps its record.
void Http_Shutdown();

// Set by the HTTP builtins: from then on failed transfers are reported as "HttpError:" lines.
extern std::atomic<bool> g_HttpUsed;

// The header lines of a response, as the header map takes them: the text is cut into lines at CR
// and LF (empty lines disappear), a line without ": " is passed over (the status line), and every
// other line gives its text before the first ": " as the name and the rest as the value.
using HttpHeaderVisitor = void (*)(void* context, const char* name, size_t nameLength, const char* value,
                                   size_t valueLength);
void HttpParseHeaderLines(const char* text, size_t length, HttpHeaderVisitor visit, void* context);

// The URL as a request sends it: parsed, unsafe characters percent-encoded, and "http" on port
// 443 sent as https. A URL that does not parse is reported ("InternetCanonicalizeUrl" on the
// debug console) and gives "", with which the request then fails to connect; so does any URL
// when libcurl cannot be opened.
std::string Http_CanonicalUrl(const char* url);

// Tests only: the file of certificate authorities that workers started from now on trust in place
// of the system's bundle (null: the system's again). Verification itself stays on.
void Http_SetCertificateAuthorityFile(const char* path);
// Tests only: the limits of transfers started from now on (0 or less: the default of each).
void Http_SetLimits(int64_t timeMs, int64_t memoryBodyLimit, int64_t fileBodyLimit);
// Tests only: workers running now.
int32_t Http_RunningWorkers();

// The HTTP client over libcurl. Each request runs on a worker thread of its own with an easy
// handle from a pool of eight; the response's status line and headers are taken in at the blank
// line that ends them (state 3, from then on a progress event each frame), the body is appended
// to the record's buffer (or a download's part file) as it arrives, and HttpPoll on the main
// thread ends the record (state 7) once the thread has ended. A transfer past its time or body
// limit fails and keeps no body. Redirects are followed (at most 10) and the headers kept are those of
// the final response. A failure keeps "operation: message" in the record under the names
// scripts and logs know: "InternetConnect" (name resolution, connection), "HttpSendRequest"
// (sending, TLS), "InternetReadFile" (receiving), "InternetCanonicalizeUrl" (the URL).
#include "services/Http.h"

#include "services/CurlLibrary.h"

#include <fcntl.h>
#include <pthread.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "ds/DS_Handles.h"
#include "ds/DS_Map.h"
#include "platform/Console.h"
#include "platform/FileAreas.h"
#include "platform/MemoryManager.h"
#include "platform/Thread.h"
#include "vm/Code_Convert.h"

std::atomic<bool> g_HttpUsed{false};

namespace {

constexpr int32_t kErrorTextSize = 512;
// A Content-Length grows the buffer ahead of the body only this far; the rest grows as bytes
// arrive, so a peer cannot make the player reserve gigabytes by announcing them.
constexpr int64_t kMaxPregrow = 16 * 1024 * 1024;
// Counts are 32-bit: no body limit may pass this.
constexpr int64_t kMaxBody = 0x7FFFFFF0;
// How long Http_Shutdown waits for the workers it has told to stop.
constexpr int kShutdownWaitMs = 3000;

const char kAgent[] = "Tarvex HTTP";
const char kOpConnect[] = "InternetConnect";
const char kOpSend[] = "HttpSendRequest";
const char kOpRead[] = "InternetReadFile";
const char kOpUrl[] = "InternetCanonicalizeUrl";

// ---- the client's globals ----

bool s_globalReady = false;
std::once_flag s_globalOnce;
CURLcode s_globalCode = CURLE_OK;
// Set once by OpenRoot: the library's functions, or null with the reason it could not be opened.
const CurlFunctions* s_curl = nullptr;
std::string s_loadError;

struct Worker {
    pthread_t thread{};
    HTTP_REQ_CONTEXT_WIN32* record = nullptr;
    CURL* easy = nullptr;
    std::atomic<bool> ended{false};
};

// Under "HttpMutex": the running workers, the idle easy handles, the CA file and limits of tests.
Worker* s_workers[kHttpMaxWorkers];
int32_t s_workerCount = 0;
CURL* s_idleHandles[kHttpMaxWorkers];
int32_t s_idleCount = 0;
std::string s_caFile;
int64_t s_timeLimitMs = kHttpTimeLimitMs;
int64_t s_memoryBodyLimit = kHttpMemoryBodyLimit;
int64_t s_fileBodyLimit = kHttpFileBodyLimit;
// Set while Http_Shutdown stops the transfers: every running transfer aborts.
std::atomic<bool> s_stopping{false};

// libcurl opened and curl_global_init run once for the process, when the first request asks;
// a failure of either is reported each time a request asks.
bool OpenRoot() {
    std::call_once(s_globalOnce, [] {
        s_curl = Curl_Load(&s_loadError);
        if (!s_curl) return;
        s_globalCode = s_curl->global_init(CURL_GLOBAL_DEFAULT);
        s_globalReady = s_globalCode == CURLE_OK;
    });
    if (!s_globalReady)
        g_DebugConsole->Output("%s: %s\n", "InternetOpen",
                               s_curl ? s_curl->easy_strerror(s_globalCode) : s_loadError.c_str());
    return s_globalReady;
}

// The last failure wins; the text is cut to the record's 512 bytes.
void SetError(HTTP_REQ_CONTEXT_WIN32* record, const char* operation, const char* message) {
    if (!record->m_pErrorText) record->m_pErrorText = static_cast<char*>(MemAlloc(kErrorTextSize, MEM_SITE, true));
    if (!record->m_pErrorText) return;
    std::snprintf(record->m_pErrorText, kErrorTextSize, "%s: %s\n", operation, message);
}

// ---- one transfer ----

// What the callbacks of one transfer share with the worker.
struct Transfer {
    HTTP_REQ_CONTEXT_WIN32* record = nullptr;
    CURL* easy = nullptr;
    int64_t bodyLimit = 0;
    std::string headers;  // the lines of the response being read, up to its blank line
    bool headersIn = false;
    bool tooLarge = false;
    bool outOfMemory = false;
    // A download into a file: the part file being written, and whether writing it failed.
    ReplacementFile part;
    bool writeFailed = false;
};

// The part file a download is written to, beside its target (as every save is written); false
// when it cannot be made.
bool OpenPart(Transfer* t) {
    return t->part.fd >= 0 || ReplacementFile_Open(&t->part, t->record->m_pFilePath);
}

// Grows the record's buffer to at least `need` bytes (never shrinks it).
bool GrowBuffer(HTTP_REQ_CONTEXT* record, int64_t need) {
    if (need <= record->m_bufferSize) return true;
    auto* grown = static_cast<uint8_t*>(MemReallocUncleared(record->m_pBuffer, uint64_t(need), MEM_SITE));
    if (!grown) return false;
    record->m_pBuffer = grown;
    record->m_bufferSize = int32_t(need);
    return true;
}

struct HeaderSink {
    CDS_Map* map;
};

void AddHeader(void* context, const char* name, size_t nameLength, const char* value, size_t valueLength) {
    auto* sink = static_cast<HeaderSink*>(context);
    RValue key{{0}, 0, VALUE_UNDEFINED};
    RValue text{{0}, 0, VALUE_UNDEFINED};
    key.pRefString = RefString_CreateLen(name, int32_t(nameLength));
    key.kind = VALUE_STRING;
    text.pRefString = RefString_CreateLen(value, int32_t(valueLength));
    text.kind = VALUE_STRING;
    sink->map->Add(&key, &text);  // a repeated header keeps its first value
    RValue_Free(&key);
    RValue_Free(&text);
}

// Whether the header text has a line naming that header (the name in lower case).
bool HasHeader(const char* text, const char* name) {
    if (!text) return false;
    const size_t n = std::strlen(name);
    for (const char* line = text; *line;) {
        if (strncasecmp(line, name, n) == 0 && line[n] == ':') return true;
        const char* next = std::strpbrk(line, "\r\n");
        if (!next) break;
        line = next + 1;
    }
    return false;
}

// The blank line after a response's headers. Interim responses (1xx) and redirects that will be
// followed are dropped: the map holds the headers of the response whose body is read.
void HeadersComplete(Transfer* t) {
    long code = 0;
    s_curl->easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 100 && code < 200) {
        t->headers.clear();
        return;
    }
    // curl follows a redirect that names where to go (it may not have made that URL yet here).
    if (code >= 300 && code < 400 && code != 304 && HasHeader(t->headers.c_str(), "location")) {
        t->headers.clear();
        return;
    }
    HTTP_REQ_CONTEXT_WIN32* record = t->record;
    record->m_status.store(int32_t(code), std::memory_order_relaxed);
    {
        DsLockScope ds;
        if (CDS_Map* map = g_DsMaps.Get(record->m_resultMap)) {
            HeaderSink sink{map};
            HttpParseHeaderLines(t->headers.data(), t->headers.size(), AddHeader, &sink);
        }
    }
    t->headers.clear();
    t->headersIn = true;
    record->m_state.store(kHttpStateReceiving, std::memory_order_release);
    curl_off_t length = -1;
    s_curl->easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    // A length that is negative or does not fit the 32-bit count is unknown.
    if (length >= 0 && length <= kMaxBody) {
        record->m_expectedLength.store(int32_t(length), std::memory_order_relaxed);
        // A body announced beyond the limit is refused before any of it is taken.
        if (length > t->bodyLimit)
            t->tooLarge = true;
        else if (length >= record->m_bufferSize && !record->m_pFilePath)
            GrowBuffer(record, std::min<int64_t>(length + 1, kMaxPregrow));
    } else {
        record->m_expectedLength.store(-1, std::memory_order_relaxed);
    }
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (t->headersIn) return n;  // trailers after a chunked body: the map has its headers
    const bool blank = (n == 2 && data[0] == '\r' && data[1] == '\n') || (n == 1 && data[0] == '\n');
    if (blank) {
        HeadersComplete(t);
        if (t->tooLarge) return 0;
    } else if (t->headers.size() + n < 1024 * 1024) {
        t->headers.append(data, n);
    }
    return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    HTTP_REQ_CONTEXT* record = t->record;
    const size_t n = size * count;
    if (!t->headersIn) HeadersComplete(t);  // a response without a blank line (HTTP/0.9 style)
    const int64_t received = record->m_received.load(std::memory_order_relaxed);
    if (t->tooLarge || received + int64_t(n) > t->bodyLimit) {
        t->tooLarge = true;
        return 0;
    }
    if (t->record->m_pFilePath) {
        // A download: straight to its part file (a refused name keeps nothing but the count).
        if (t->record->m_pFilePath[0]) {
            if (!OpenPart(t) || !WriteAllToFd(t->part.fd, data, n)) {
                t->writeFailed = true;
                return 0;
            }
        }
        record->m_received.store(int32_t(received + int64_t(n)), std::memory_order_release);
        return n;
    }
    if (int64_t(record->m_bufferSize) - received < int64_t(n)) {
        int64_t grown = int64_t(record->m_bufferSize) + record->m_bufferSize / 2;
        grown = std::max<int64_t>(grown, received + int64_t(n));
        grown = std::min<int64_t>(std::max<int64_t>(grown, 1),
                                  std::max<int64_t>(t->bodyLimit, received + int64_t(n)));
        if (!GrowBuffer(record, grown)) {
            t->outOfMemory = true;
            return 0;
        }
    }
    std::memcpy(record->m_pBuffer + received, data, n);
    record->m_received.store(int32_t(received + int64_t(n)), std::memory_order_release);
    return n;
}

// Called by curl at least once a second while a transfer runs: a non-zero answer aborts it.
int OnProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return s_stopping.load(std::memory_order_relaxed) ? 1 : 0;
}

// Which operation a failure belongs to, by how far the transfer came.
const char* OperationOf(CURL* easy, CURLcode code, bool headersIn) {
    if (headersIn) return kOpRead;
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_URL_MALFORMAT: return kOpConnect;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_OPERATION_TIMEDOUT: {
            curl_off_t connected = 0;
            s_curl->easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connected);
            return connected > 0 ? kOpSend : kOpConnect;
        }
        default: return kOpSend;
    }
}

}  // namespace

std::string Http_CanonicalUrl(const char* url) {
    if (!OpenRoot()) return "";
    CURLU* u = s_curl->url();
    if (!u) return "";
    std::string result;
    const CURLUcode rc = s_curl->url_set(u, CURLUPART_URL, url ? url : "", CURLU_URLENCODE);
    if (rc != CURLUE_OK) {
        g_DebugConsole->Output("%s: %s\n", kOpUrl, s_curl->url_strerror(rc));
    } else {
        char* scheme = nullptr;
        char* port = nullptr;
        s_curl->url_get(u, CURLUPART_SCHEME, &scheme, 0);
        s_curl->url_get(u, CURLUPART_PORT, &port, 0);
        if (scheme && port && std::strcmp(scheme, "http") == 0 && std::strcmp(port, "443") == 0)
            s_curl->url_set(u, CURLUPART_SCHEME, "https", 0);
        s_curl->free(scheme);
        s_curl->free(port);
        char* full = nullptr;
        if (s_curl->url_get(u, CURLUPART_URL, &full, 0) == CURLUE_OK && full) result = full;
        s_curl->free(full);
    }
    s_curl->url_cleanup(u);
    return result;
}

namespace {

curl_slist* AddHeaderLines(curl_slist* list, const char* text) {
    if (!text) return list;
    std::string line;
    for (const char* p = text;; ++p) {
        if (*p == '\r' || *p == '\n' || *p == 0) {
            if (!line.empty()) list = s_curl->slist_append(list, line.c_str());
            line.clear();
            if (*p == 0) break;
        } else {
            line.push_back(*p);
        }
    }
    return list;
}

void RunTransfer(Worker* worker) {
    HTTP_REQ_CONTEXT_WIN32* record = worker->record;
    CURL* easy = worker->easy;
    record->m_status.store(0, std::memory_order_relaxed);  // none until a response arrives
    if (!easy) {
        SetError(record, kOpConnect, "no transfer handle");
        return;
    }
    s_curl->easy_reset(easy);
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    const std::string url = Http_CanonicalUrl(record->m_pURL);
    std::string caFile;
    int64_t timeLimitMs = 0;
    int64_t bodyLimit = 0;
    {
        MutexLock http(HttpMutex());
        caFile = s_caFile;
        timeLimitMs = s_timeLimitMs;
        bodyLimit = record->m_pFilePath ? s_fileBodyLimit : s_memoryBodyLimit;
    }
    Transfer t;
    t.record = record;
    t.easy = easy;
    t.bodyLimit = std::min(bodyLimit, kMaxBody);

    s_curl->easy_setopt(easy, CURLOPT_URL, url.c_str());
    s_curl->easy_setopt(easy, CURLOPT_USERAGENT, kAgent);
    s_curl->easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    s_curl->easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    s_curl->easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    s_curl->easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    s_curl->easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    s_curl->easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 60L);
    s_curl->easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    s_curl->easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 60L);
    s_curl->easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(timeLimitMs));
    s_curl->easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    s_curl->easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
    s_curl->easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    s_curl->easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.empty()) s_curl->easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
    s_curl->easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    s_curl->easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    s_curl->easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    s_curl->easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    s_curl->easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    // Bodies go at once, without waiting for a "100 Continue".
    curl_slist* headers = s_curl->slist_append(nullptr, "Expect:");

    const char* verb = "GET";
    if (record->m_kind == kHttpWorkerPost) {
        verb = "POST";
    } else if (record->m_kind == kHttpWorkerCustom) {
        auto* full = static_cast<HTTP_REQ_CONTEXT_FULL*>(record);
        verb = full->m_pVerb ? full->m_pVerb : "GET";
    }
    const bool isGet = std::strcmp(verb, "GET") == 0;
    const bool isPost = std::strcmp(verb, "POST") == 0;
    if (record->m_kind == kHttpWorkerCustom) {
        // A custom verb other than GET and POST stays in state 1 until its headers arrive.
        if (isPost) record->m_state.store(kHttpStateSendingCustomPost, std::memory_order_release);
        if (isGet) record->m_state.store(kHttpStateSending, std::memory_order_release);
    }
    // GET asks for no particular types; every other verb accepts any.
    headers = s_curl->slist_append(headers, isGet ? "Accept:" : "Accept: */*");
    if (record->m_kind == kHttpWorkerPost)
        headers = s_curl->slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
    if (record->m_kind == kHttpWorkerCustom) {
        const char* given = static_cast<HTTP_REQ_CONTEXT_FULL*>(record)->m_pHeaders;
        headers = AddHeaderLines(headers, given);
        // A custom request's body goes with the caller's headers only: no form type of curl's.
        if (!HasHeader(given, "content-type")) headers = s_curl->slist_append(headers, "Content-Type:");
    }
    s_curl->easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    const bool hasBody = record->m_pBody && record->m_bodyLength > 0;
    if (isPost || hasBody) {
        s_curl->easy_setopt(easy, CURLOPT_POST, 1L);
        s_curl->easy_setopt(easy, CURLOPT_POSTFIELDS,
                            hasBody ? reinterpret_cast<const char*>(record->m_pBody) : "");
        s_curl->easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                            curl_off_t(hasBody ? record->m_bodyLength : 0));
    }
    if (!isGet && !isPost) s_curl->easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb);
    if (std::strcmp(verb, "HEAD") == 0) s_curl->easy_setopt(easy, CURLOPT_NOBODY, 1L);
    if (record->m_kind != kHttpWorkerCustom) record->m_state.store(kHttpStateSending, std::memory_order_release);

    const CURLcode code = url.empty() ? CURLE_URL_MALFORMAT : s_curl->easy_perform(easy);
    if (code != CURLE_OK) {
        std::string message = errorBuffer[0] ? errorBuffer : s_curl->easy_strerror(code);
        if (t.tooLarge)
            message = "response larger than the limit of " + std::to_string(t.bodyLimit) + " bytes";
        if (t.outOfMemory) message = "out of memory";
        if (t.writeFailed) message = std::string("could not write ") + record->m_pFilePath;
        if (url.empty()) message = "no valid URL";
        SetError(record, OperationOf(easy, code, t.headersIn), message.c_str());
    }
    // Past a limit the request failed: what came of its body is not kept.
    if (t.tooLarge || code == CURLE_OPERATION_TIMEDOUT) {
        record->m_received.store(0, std::memory_order_release);
    }
    if (record->m_pFilePath && record->m_pFilePath[0]) {
        // The part file takes the target's place only when the whole body is in; an empty body
        // still makes an empty file.
        const bool whole = code == CURLE_OK && !url.empty() && OpenPart(&t);
        if (!whole) ReplacementFile_Abandon(&t.part);
        record->m_fileWritten = whole && ReplacementFile_Commit(&t.part);
    }
    s_curl->easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    s_curl->easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
    s_curl->slist_free_all(headers);
}

void* WorkerMain(void* argument) {
    auto* worker = static_cast<Worker*>(argument);
    RunTransfer(worker);
    worker->ended.store(true, std::memory_order_release);
    return nullptr;
}

// Under "HttpMutex". False when eight workers run; otherwise true, also when the thread could not
// be made (then the record is removed and no event ever comes for it).
bool HttpStartThread(HTTP_REQ_CONTEXT_WIN32* record) {
    MutexLock http(HttpMutex());
    if (s_workerCount >= kHttpMaxWorkers) return false;
    auto* worker = new Worker;
    worker->record = record;
    worker->easy = s_idleCount > 0 ? s_idleHandles[--s_idleCount] : s_curl->easy_init();
    const int rc = pthread_create(&worker->thread, nullptr, WorkerMain, worker);
    if (rc != 0) {
        g_DebugConsole->Output("%s: %s\n", "Create Http Thread", std::strerror(rc));
        if (worker->easy) s_idleHandles[s_idleCount++] = worker->easy;
        delete worker;
        AsyncRequest_Remove(record);
        return true;
    }
    s_workers[s_workerCount++] = worker;
    return true;
}

void Start(HTTP_REQ_CONTEXT_WIN32* record, int32_t kind, int32_t waitState) {
    record->m_kind = kind;
    MutexLock http(HttpMutex());
    if (!HttpStartThread(record)) record->m_state.store(waitState, std::memory_order_release);
}

// A copy of the body in a block of its own; false when there is no memory for it.
bool KeepBody(HTTP_REQ_CONTEXT_WIN32* record, const void* body, int32_t length) {
    if (!body || length <= 0) return true;
    record->m_pBody = static_cast<uint8_t*>(MemAlloc(uint64_t(length), MEM_SITE, false));
    if (!record->m_pBody) return false;
    std::memcpy(record->m_pBody, body, size_t(length));
    record->m_bodyLength = length;
    return true;
}

}  // namespace

HTTP_REQ_CONTEXT_WIN32::HTTP_REQ_CONTEXT_WIN32(const char* url, HttpProcessCallback process,
                                               HttpCleanupCallback cleanup, void* userData)
    : HTTP_REQ_CONTEXT(url, kHttpReceiveBufferSize, process, cleanup, userData, false) {}

HTTP_REQ_CONTEXT_WIN32::~HTTP_REQ_CONTEXT_WIN32() {
    MemFree(m_pBody);
    MemFree(m_pErrorText);
    MemFree(m_pFilePath);
}

HTTP_REQ_CONTEXT_FULL::~HTTP_REQ_CONTEXT_FULL() {
    MemFree(m_pVerb);
    MemFree(m_pHeaders);
}

void HttpGet(const char* url, int32_t, HttpProcessCallback process, HttpCleanupCallback cleanup, void* userData) {
    if (!OpenRoot()) return;
    auto* record = new HTTP_REQ_CONTEXT_WIN32(url, process, cleanup, userData);
    Start(record, kHttpWorkerGet, kHttpStateWaitGet);
}

void HttpGetFile(const char* url, const char* path, HttpProcessCallback process, HttpCleanupCallback cleanup,
                 void* userData) {
    if (!OpenRoot()) return;
    auto* record = new HTTP_REQ_CONTEXT_WIN32(url, process, cleanup, userData);
    record->m_pFilePath = DuplicateString(path ? path : "");
    for (char* c = record->m_pFilePath; c && *c; ++c)
        if (*c == '\\') *c = '/';
    Start(record, kHttpWorkerGet, kHttpStateWaitGet);
}

void HttpPost(const char* url, const char* body, HttpProcessCallback process, HttpCleanupCallback cleanup,
              void* userData) {
    if (!OpenRoot()) return;
    auto* record = new HTTP_REQ_CONTEXT_WIN32(url, process, cleanup, userData);
    const size_t length = body ? std::strlen(body) : 0;
    KeepBody(record, body, int32_t(std::min<size_t>(length, size_t(kMaxBody))));
    Start(record, kHttpWorkerPost, kHttpStateWaitPost);
}

void HttpRequest(const char* url, const char* verb, const char* headers, const void* body,
                 HttpProcessCallback process, HttpCleanupCallback cleanup, void* userData, int32_t bodyLength) {
    if (!OpenRoot()) return;
    auto* record = new HTTP_REQ_CONTEXT_FULL(url, process, cleanup, userData);
    if (body && bodyLength < 0) {
        bodyLength = int32_t(std::min<size_t>(std::strlen(static_cast<const char*>(body)), size_t(kMaxBody)));
    }
    KeepBody(record, body, bodyLength);
    record->m_pVerb = DuplicateString(verb ? verb : "GET");
    record->m_pHeaders = DuplicateString(headers);
    Start(record, kHttpWorkerCustom, kHttpStateWaitCustom);
}

void HttpPoll() {
    MutexLock http(HttpMutex());
    for (int32_t i = 0; i < s_workerCount; ++i) {
        Worker* worker = s_workers[i];
        if (!worker->ended.load(std::memory_order_acquire)) continue;
        pthread_join(worker->thread, nullptr);
        HTTP_REQ_CONTEXT_WIN32* record = worker->record;
        if (record->m_pErrorText && g_HttpUsed.load(std::memory_order_relaxed))
            g_DebugConsole->Output("HttpError:%s\n", record->m_pErrorText);
        record->m_state.store(kHttpStateFinished, std::memory_order_release);
        if (worker->easy) s_idleHandles[s_idleCount++] = worker->easy;
        delete worker;
        // The last entry moves into this slot; it is looked at on the next call.
        s_workers[i] = s_workers[--s_workerCount];
        s_workers[s_workerCount] = nullptr;

        // A free worker: the request that has waited longest (nearest the tail) starts.
        HTTP_REQ_CONTEXT* oldest = nullptr;
        for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r; r = r->m_pNext) {
            const int32_t state = r->m_state.load(std::memory_order_acquire);
            if (r->m_active.load(std::memory_order_acquire) &&
                (state == kHttpStateWaitPost || state == kHttpStateWaitGet || state == kHttpStateWaitCustom))
                oldest = r;
        }
        if (oldest) {
            oldest->m_state.store(kHttpStateNew, std::memory_order_release);
            HttpStartThread(static_cast<HTTP_REQ_CONTEXT_WIN32*>(oldest));
        }
    }
}

void HttpParseHeaderLines(const char* text, size_t length, HttpHeaderVisitor visit, void* context) {
    size_t start = 0;
    while (start < length) {
        size_t end = start;
        while (end < length && text[end] != '\r' && text[end] != '\n') ++end;
        const char* line = text + start;
        const size_t n = end - start;
        for (size_t i = 0; i + 1 < n; ++i) {
            if (line[i] == ':' && line[i + 1] == ' ') {
                visit(context, line, i, line + i + 2, n - i - 2);
                break;
            }
        }
        start = end + 1;
    }
}

void Http_Shutdown() {
    s_stopping.store(true, std::memory_order_relaxed);
    for (int waited = 0; waited < kShutdownWaitMs; waited += 10) {
        bool running = false;
        {
            MutexLock http(HttpMutex());
            for (int32_t i = 0; i < s_workerCount; ++i)
                running |= !s_workers[i]->ended.load(std::memory_order_acquire);
        }
        if (!running) break;
        usleep(10 * 1000);
    }
    MutexLock http(HttpMutex());
    int32_t kept = 0;
    for (int32_t i = 0; i < s_workerCount; ++i) {
        Worker* worker = s_workers[i];
        if (!worker->ended.load(std::memory_order_acquire)) {
            s_workers[kept++] = worker;  // still the worker's: its record stays as it is
            continue;
        }
        pthread_join(worker->thread, nullptr);
        worker->record->m_state.store(kHttpStateFinished, std::memory_order_release);
        if (worker->easy) s_curl->easy_cleanup(worker->easy);
        delete worker;
    }
    s_workerCount = kept;
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r; r = r->m_pNext) {
        const int32_t state = r->m_state.load(std::memory_order_acquire);
        if (state == kHttpStateWaitPost || state == kHttpStateWaitGet || state == kHttpStateWaitCustom)
            r->m_state.store(kHttpStateFinished, std::memory_order_release);
    }
    while (s_idleCount > 0) s_curl->easy_cleanup(s_idleHandles[--s_idleCount]);
    s_stopping.store(false, std::memory_order_relaxed);
}

void Http_SetLimits(int64_t timeMs, int64_t memoryBodyLimit, int64_t fileBodyLimit) {
    MutexLock http(HttpMutex());
    s_timeLimitMs = timeMs > 0 ? timeMs : kHttpTimeLimitMs;
    s_memoryBodyLimit = memoryBodyLimit > 0 ? memoryBodyLimit : kHttpMemoryBodyLimit;
    s_fileBodyLimit = fileBodyLimit > 0 ? fileBodyLimit : kHttpFileBodyLimit;
}

void Http_SetCertificateAuthorityFile(const char* path) {
    MutexLock http(HttpMutex());
    s_caFile = path ? path : "";
}

int32_t Http_RunningWorkers() {
    MutexLock http(HttpMutex());
    return s_workerCount;
}

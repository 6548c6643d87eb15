// The asynchronous request queue: every result that arrives outside the script's own flow (HTTP,
// dialogs, grouped saves, networking, extensions, event_perform_async) is a request record on
// one singly linked list, which the asynchronous stage of the frame walks on the main thread
// and delivers as an "other" event with its map in async_load.
// Invariants: the list (its head and every link) is read and changed only under "HttpMutex";
// "HttpMutex" is always taken before "DsMutex", never inside it; a record's state, active flag,
// status and byte counts are atomics, because producer threads write them while the stage reads.
// Records are made by producers on any thread and deleted only by the stage or
// AsyncRequest_Remove, through the virtual destructor.
#pragma once

#include <atomic>
#include <cstdint>

class HTTP_REQ_CONTEXT;
class Mutex;

// Builds the event's map (its handle through `mapOut`) and answers the event subtype to raise.
using HttpProcessCallback = int32_t (*)(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapOut);
using HttpCleanupCallback = void (*)(HTTP_REQ_CONTEXT* request);
using HttpPollCallback = void (*)(HTTP_REQ_CONTEXT* request);

// Record states the stage acts on; every other value is left alone.
enum HttpRequestState : int32_t {
    kHttpStateNew = 1,
    kHttpStateReceiving = 3,  // a progress event each frame
    kHttpStateSending = 5,            // a GET or POST (or a custom GET) opened and being sent
    kHttpStateSendingCustomPost = 6,  // a custom request with the verb POST, before opening
    kHttpStateFinished = 7,  // delivered and deleted by the next stage
    kHttpStateWaitPost = 8,  // 8 to 10: waiting for an HTTP worker
    kHttpStateWaitGet = 9,
    kHttpStateWaitCustom = 10,
};

class HTTP_REQ_CONTEXT {
public:
    // Under "HttpMutex" and then "DsMutex": fills the record (state 1, active, status 200, the
    // next id of the request counter, an owned copy of the text, a buffer of the size filled with
    // 0xFF when the size is above 0, a new empty result map) and links it at the tail when
    // `append` is set and the list is not empty, else at the head.
    HTTP_REQ_CONTEXT(const char* text, int32_t bufferSize, HttpProcessCallback process,
                     HttpCleanupCallback cleanup, void* userData, bool append);
    // Under "HttpMutex": frees the buffer and the text, and under "DsMutex" the result map.
    virtual ~HTTP_REQ_CONTEXT();
    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

    HTTP_REQ_CONTEXT* m_pNext = nullptr;
    uint8_t* m_pBuffer = nullptr;
    void* m_pUserData = nullptr;  // the producer's; its clean-up frees it
    char* m_pURL = nullptr;
    HttpProcessCallback m_pProcess = nullptr;
    HttpCleanupCallback m_pCleanup = nullptr;
    HttpPollCallback m_pPoll = nullptr;  // set by producers that work on the main thread
    std::atomic<uint8_t> m_active{1};
    std::atomic<int32_t> m_state{kHttpStateNew};
    int32_t m_id = 0;
    std::atomic<int32_t> m_status{200};
    int32_t m_resultMap = -1;
    int32_t m_bufferSize = 0;
    std::atomic<int32_t> m_received{0};
    std::atomic<int32_t> m_expectedLength{-1};
    // The asynchronous stage that last visited the record (the stage's own count, main thread
    // only): its walk starts again at the head after each delivery, and a record is polled and
    // raises its progress event only on its first visit of a stage.
    uint32_t m_visitedStage = 0;
};

// The payload of a simple event: its map, subtype and buffer (-1 for none).
struct AsyncEventRecord {
    int32_t map;
    int32_t subtype;
    int32_t buffer;
};

// ---- the list and its lock ----
// "HttpMutex": re-entrant, made by its first user on any thread, never destroyed.
Mutex& HttpMutex();
void HttpLock();
void HttpUnlock();
// Scopes hold it with MutexLock (platform/Thread.h), so an error unwinding through releases it.
// The head of the request list; read or written only under "HttpMutex".
extern HTTP_REQ_CONTEXT* g_pHttpHead;
// The shared request counter (HTTP requests, dialogs, events, saves, Steam): builtins read it
// before they create a request to answer its id.
extern std::atomic<int32_t> g_HttpRequestCount;

// Unlinks the record (searching from the head, under "HttpMutex") and deletes it; a record not on
// the list is left alone.
void AsyncRequest_Remove(HTTP_REQ_CONTEXT* request);
// Under "HttpMutex": takes the record off the list without deleting it; false when it was not on.
bool AsyncRequest_Unlink(HTTP_REQ_CONTEXT* request);
// At shutdown, under "HttpMutex": every finished record still waiting for its asynchronous stage
// (a game may end before its first one) is unlinked, cleaned up and deleted, as delivery would
// have done; records in any other state may still be in a producer's hands and stay.
void AsyncRequest_FreeFinished();

// ---- simple events ----
// A finished record at the tail carrying {map, subtype, -1}: the next asynchronous stage sets
// async_load to the map, raises the subtype and destroys the map. Any thread.
HTTP_REQ_CONTEXT* PostAsyncEvent(int32_t map, int32_t subtype);
// The same with a buffer that the record deletes after the event.
void PostAsyncEventWithBuffer(int32_t map, int32_t buffer, int32_t subtype);
// The simple event's process callback: its map through `mapOut`, its subtype as the answer.
int32_t AsyncEvent_Process(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapOut);
// The simple event's clean-up: its map destroyed (a handle that names nothing is passed over),
// its buffer deleted when it has one, the payload freed.
void AsyncEvent_Cleanup(HTTP_REQ_CONTEXT* request);

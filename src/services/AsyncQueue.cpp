#include "services/AsyncQueue.h"

#include <cstring>
#include <new>

#include "ds/Buffer_Table.h"
#include "ds/DS_Handles.h"
#include "ds/DS_Map.h"
#include "platform/MemoryManager.h"
#include "platform/Thread.h"
#include "vm/Code_Convert.h"

HTTP_REQ_CONTEXT* g_pHttpHead = nullptr;
std::atomic<int32_t> g_HttpRequestCount{0};

Mutex& HttpMutex() {
    // Made by whichever thread asks first (the language serialises that call) and never
    // destroyed: a producer may still post while static destructors run.
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex* const mutex = new (storage) Mutex("HttpMutex");
    return *mutex;
}

void HttpLock() { HttpMutex().Lock(); }
void HttpUnlock() { HttpMutex().Unlock(); }

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* text, int32_t bufferSize, HttpProcessCallback process,
                                   HttpCleanupCallback cleanup, void* userData, bool append)
    : m_pUserData(userData), m_pProcess(process), m_pCleanup(cleanup), m_bufferSize(bufferSize) {
    MutexLock http(HttpMutex());
    DsLockScope ds;
    if (bufferSize > 0) {
        m_pBuffer = static_cast<uint8_t*>(MemAlloc(uint64_t(bufferSize), MEM_SITE, false));
        std::memset(m_pBuffer, 0xFF, size_t(bufferSize));
    }
    if (append && g_pHttpHead) {
        HTTP_REQ_CONTEXT* tail = g_pHttpHead;
        while (tail->m_pNext) tail = tail->m_pNext;
        tail->m_pNext = this;
    } else {
        m_pNext = g_pHttpHead;
        g_pHttpHead = this;
    }
    m_pURL = DuplicateString(text);
    m_id = g_HttpRequestCount.fetch_add(1);
    m_resultMap = g_DsMaps.Add(new CDS_Map(kDsMapDefaultBuckets));
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT() {
    MutexLock http(HttpMutex());
    MemFree(m_pBuffer);
    m_pBuffer = nullptr;
    MemFree(m_pURL);
    m_pURL = nullptr;
    if (m_resultMap != -1) {
        DsLockScope ds;
        DsMap_DestroyHandle(m_resultMap);
        m_resultMap = -1;
    }
}

bool AsyncRequest_Unlink(HTTP_REQ_CONTEXT* request) {
    if (!request) return false;
    MutexLock http(HttpMutex());
    for (HTTP_REQ_CONTEXT** link = &g_pHttpHead; *link; link = &(*link)->m_pNext) {
        if (*link == request) {
            *link = request->m_pNext;
            request->m_pNext = nullptr;
            return true;
        }
    }
    return false;
}

void AsyncRequest_Remove(HTTP_REQ_CONTEXT* request) {
    MutexLock http(HttpMutex());
    if (AsyncRequest_Unlink(request)) delete request;
}

void AsyncRequest_FreeFinished() {
    MutexLock http(HttpMutex());
    HTTP_REQ_CONTEXT** link = &g_pHttpHead;
    while (HTTP_REQ_CONTEXT* request = *link) {
        if (request->m_state.load(std::memory_order_acquire) != kHttpStateFinished) {
            link = &request->m_pNext;
            continue;
        }
        *link = request->m_pNext;
        request->m_pNext = nullptr;
        if (request->m_pCleanup) request->m_pCleanup(request);
        delete request;
    }
}

// ---- simple events ----

int32_t AsyncEvent_Process(HTTP_REQ_CONTEXT*, void* userData, int32_t* mapOut) {
    const auto* event = static_cast<const AsyncEventRecord*>(userData);
    if (!event) return -1;
    if (mapOut) *mapOut = event->map;
    return event->subtype;
}

void AsyncEvent_Cleanup(HTTP_REQ_CONTEXT* request) {
    auto* event = static_cast<AsyncEventRecord*>(request ? request->m_pUserData : nullptr);
    if (!event) return;
    {
        // As a rule the stage has already destroyed the map it lent the event, so its slot is
        // empty here. A handle that never named a map (a script may post -1) is passed over:
        // an error raised from this clean-up would have no script to land in.
        DsLockScope ds;
        DsMap_DestroyHandle(event->map);
    }
    if (event->buffer >= 0) DeleteBuffer(event->buffer);
    delete event;
    request->m_pUserData = nullptr;
}

namespace {

HTTP_REQ_CONTEXT* PostEvent(int32_t map, int32_t buffer, int32_t subtype) {
    auto* event = new AsyncEventRecord{map, subtype, buffer};
    auto* request = new HTTP_REQ_CONTEXT(nullptr, 0, AsyncEvent_Process, AsyncEvent_Cleanup, event, true);
    // Until now the record sat in state 1, which the stage passes over.
    request->m_state.store(kHttpStateFinished, std::memory_order_release);
    return request;
}

}  // namespace

HTTP_REQ_CONTEXT* PostAsyncEvent(int32_t map, int32_t subtype) { return PostEvent(map, -1, subtype); }

void PostAsyncEventWithBuffer(int32_t map, int32_t buffer, int32_t subtype) {
    PostEvent(map, buffer, subtype);
}

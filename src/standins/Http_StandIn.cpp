// Least code behind services/Http.h until the HTTP client lands: no download is made; the request
// is finished at once as failed (no HTTP status, no bytes), so its process callback runs in the
// next asynchronous stage as it would for a request that could not connect.
#include "services/Http.h"

void HttpGet(const char* url, int32_t, HttpProcessCallback process, HttpCleanupCallback cleanup, void* userData) {
    auto* request = new HTTP_REQ_CONTEXT(url, 0, process, cleanup, userData, true);
    request->m_status.store(0, std::memory_order_relaxed);
    request->m_received.store(0, std::memory_order_relaxed);
    request->m_state.store(kHttpStateFinished, std::memory_order_release);
}

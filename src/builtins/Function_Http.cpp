// The HTTP builtins of the file family: each starts a request of the HTTP client and answers its
// id at once; the outcome arrives as an HTTP asynchronous event whose map one of the three
// completions below builds: the reply as text, written to a file of the save area, or copied into
// a buffer. A header map becomes "Name: value" lines; a Content-Length line always states the
// bytes actually sent, and entries that would smuggle in lines of their own are left out.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "builtins/BuiltinFamily.h"
#include "builtins/Function_File.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_Handles.h"
#include "ds/DS_Locked.h"
#include "ds/DS_Map.h"
#include "platform/Console.h"
#include "platform/FileAreas.h"
#include "platform/Files.h"
#include "platform/MemoryManager.h"
#include "runtime/RValue.h"
#include "services/Http.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"

namespace {

constexpr int32_t kAsyncSubtypeHttp = 62;
constexpr size_t kPathCapacity = 2048;

bool UrlAccepted(const char* url) {
    return url && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

// Whether the transfer failed before anything could be trusted (the client kept a failure).
bool TransferFailed(HTTP_REQ_CONTEXT* request) {
    return static_cast<HTTP_REQ_CONTEXT_WIN32*>(request)->m_pErrorText != nullptr;
}

int32_t HttpCompleteText(HTTP_REQ_CONTEXT* request, void*, int32_t* mapOut) {
    const int32_t received = request->m_received.load(std::memory_order_acquire);
    // A body holding a zero byte is cut there.
    const std::string text(reinterpret_cast<const char*>(request->m_pBuffer), size_t(received > 0 ? received : 0));
    const DsMapListEntry entries[] = {
        {"id", double(request->m_id), nullptr},
        {"url", 0.0, request->m_pURL ? request->m_pURL : ""},
        {"result", 0.0, text.c_str()},
        {"http_status", double(request->m_status.load()), nullptr},
        {"response_headers", double(request->m_resultMap), nullptr},
        {"status", received > 0 ? 0.0 : -1.0, nullptr},
    };
    *mapOut = DsMap_CreateFromEntries(entries, 6);
    return kAsyncSubtypeHttp;
}

int32_t HttpCompleteFile(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapOut) {
    const char* path = static_cast<const char*>(userData);
    // The client streamed the body to the file as it came; a transfer that failed left the file
    // as it was (an empty file would pass for an empty reply).
    const bool written = path && path[0] && !TransferFailed(request) &&
                         static_cast<HTTP_REQ_CONTEXT_WIN32*>(request)->m_fileWritten;
    const DsMapListEntry entries[] = {
        {"id", double(request->m_id), nullptr},
        {"url", 0.0, request->m_pURL ? request->m_pURL : ""},
        {"result", 0.0, path ? path : ""},
        {"http_status", double(request->m_status.load()), nullptr},
        {"response_headers", double(request->m_resultMap), nullptr},
        {"status", written ? 0.0 : -1.0, nullptr},
    };
    *mapOut = DsMap_CreateFromEntries(entries, 6);
    return kAsyncSubtypeHttp;
}

void FreePath(HTTP_REQ_CONTEXT* request) {
    MemFree(request->m_pUserData);
    request->m_pUserData = nullptr;
}

// The buffer a reply goes into: its handle and the buffer itself, so that a handle reused by
// another buffer meanwhile is noticed.
struct BufferTarget {
    int32_t handle;
    IBuffer* buffer;
};

int32_t HttpCompleteBuffer(HTTP_REQ_CONTEXT* request, void* userData, int32_t* mapOut) {
    auto* target = static_cast<BufferTarget*>(userData);
    const int32_t received = request->m_received.load(std::memory_order_acquire);
    IBuffer* buffer = target ? GetBuffer(target->handle) : nullptr;
    if (buffer != (target ? target->buffer : nullptr)) buffer = nullptr;
    int32_t position = 0;
    if (buffer) {
        const int32_t end = CopyToBuffer(buffer, request->m_pBuffer, received, 0, received, buffer->Position(), true,
                                         false, false);
        const int32_t copied = end >= 0 ? end - buffer->Position() : 0;
        position = buffer->Seek(0, copied);
    }
    const DsMapListEntry entries[] = {
        {"id", double(request->m_id), nullptr},
        {"url", 0.0, request->m_pURL ? request->m_pURL : ""},
        {"result", double(position), nullptr},
        {"http_status", double(request->m_status.load()), nullptr},
        {"response_headers", double(request->m_resultMap), nullptr},
        {"contentLength", double(received), nullptr},
        {"sizeDownloaded", double(received), nullptr},
        {"status", received > 0 ? 0.0 : -1.0, nullptr},
    };
    *mapOut = DsMap_CreateFromEntries(entries, 8);
    if (buffer) {
        buffer->Release();
        if (buffer->RefCount() < 0) g_DebugConsole->Output("Decrementing buffer ref count to less than zero\n");
    }
    return kAsyncSubtypeHttp;
}

void FreeBufferTarget(HTTP_REQ_CONTEXT* request) {
    delete static_cast<BufferTarget*>(request->m_pUserData);
    request->m_pUserData = nullptr;
}

void SetId(RValue& result, int32_t id) { RValue_SetReal(&result, double(id)); }

// The common start of the request builtins: the HTTP-used flag set, the result preset to -1 and
// the URL (argument 0) read; false when the URL is refused.
bool BeginRequest(RValue& result, int argc, RValue* args, std::string* url) {
    g_HttpUsed = true;
    RValue_SetReal(&result, -1.0);
    *url = ParamText(args, argc, 0);
    return UrlAccepted(url->c_str());
}

BUILTIN(F_HttpGet) {
    std::string url;
    if (!BeginRequest(result, argc, args, &url)) return;
    const int32_t id = g_HttpRequestCount.load();
    HttpGet(url.c_str(), 0, HttpCompleteText, nullptr, nullptr);
    SetId(result, id);
}

BUILTIN(F_HttpGetFile) {
    std::string url;
    if (!BeginRequest(result, argc, args, &url)) return;
    char path[kPathCapacity];
    ResolveSavePath(path, sizeof path, ParamText(args, argc, 1));
    if (path[0]) CreateParentDirectory(path);
    const int32_t id = g_HttpRequestCount.load();
    HttpGetFile(url.c_str(), path, HttpCompleteFile, FreePath, DuplicateString(path));
    SetId(result, id);
}

BUILTIN(F_HttpPostString) {
    std::string url;
    if (!BeginRequest(result, argc, args, &url)) return;
    const char* body = ParamText(args, argc, 1);
    const int32_t id = g_HttpRequestCount.load();
    HttpPost(url.c_str(), body, HttpCompleteText, nullptr, nullptr);
    SetId(result, id);
}

bool HasLineBreak(const char* text) { return std::strpbrk(text, "\r\n") != nullptr; }

bool IsContentLength(const RValue* key) {
    return RValue_Kind(key) == VALUE_STRING && key->pRefString && key->pRefString->Text() &&
           std::strcmp(key->pRefString->Text(), "Content-Length") == 0;
}

// The header lines of the map (none for a handle that names no map). A "Content-Length" entry
// (that spelling) may lower `bodyLength` (never for a text body, whose whole text is sent); every
// Content-Length line, however spelt, then states `sent(bodyLength)`, the bytes that will go.
std::string HeaderText(int32_t mapId, bool textBody, int32_t* bodyLength, int32_t (*sent)(int32_t)) {
    std::string text;
    DsLockScope ds;
    CDS_Map* map = g_DsMaps.Get(mapId);
    if (!map) return text;
    if (!textBody) {
        map->ForEach([&](const CDS_Map::Entry& e) {
            if (!IsContentLength(&e.key)) return;
            ValueText value;
            ValueToString(value, &e.value);
            char* end = nullptr;
            const long long n = std::strtoll(value.CStr(), &end, 10);
            // A length that is not a count of bytes says nothing.
            if (end == value.CStr() || n < 0 || n > 0x7FFFFFFF) return;
            if (*bodyLength < 0 || n < *bodyLength) *bodyLength = int32_t(n);
        });
    }
    map->ForEach([&](const CDS_Map::Entry& e) {
        ValueText key;
        ValueToString(key, &e.key);
        ValueText value;
        ValueToString(value, &e.value);
        if (HasLineBreak(key.CStr()) || HasLineBreak(value.CStr())) {
            g_DebugConsole->Output("http_request: invalid header %s\n", key.CStr());
            return;
        }
        text += key.CStr();
        text += ": ";
        // Whatever the spelling of its name, the line must not promise other bytes than go.
        if (strcasecmp(key.CStr(), "Content-Length") == 0) {
            text += std::to_string(sent(*bodyLength));
        } else {
            text += value.CStr();
        }
        text += "\r\n";
    });
    return text;
}

BUILTIN(F_HttpRequest) {
    g_HttpUsed = true;
    const std::string url = ParamText(args, argc, 0);
    const std::string verb = ParamText(args, argc, 1);
    const int32_t headerMap = ParamI32(args, argc, 2);
    const RValue* bodyArg = Arg(args, argc, 3);

    std::string textBody;
    bool isText = false;
    IBuffer* buffer = nullptr;
    int32_t bufferHandle = -1;
    int32_t bodyLength = -1;
    if (RValue_Kind(bodyArg) == VALUE_STRING) {
        const RefString* s = bodyArg->pRefString;
        if (s && s->Text() && s->Length() > 0) {
            textBody.assign(s->Text(), size_t(s->Length()));
            isText = true;
            bodyLength = int32_t(textBody.size());
        }
    } else {
        bufferHandle = ArgAsInt32(bodyArg, 0);
        buffer = GetBuffer(bufferHandle);
        if (buffer && buffer->UsedSize() > 0) bodyLength = buffer->UsedSize();
    }
    const bool bufferBody = buffer && buffer->UsedSize() > 0;
    // What goes: the text, the buffer's first bytes, or nothing.
    int32_t (*sent)(int32_t) = [](int32_t n) { return n; };
    if (!isText && !bufferBody) sent = [](int32_t) { return 0; };
    const std::string headers = HeaderText(headerMap, isText, &bodyLength, sent);

    RValue_SetReal(&result, -1.0);
    if (!UrlAccepted(url.c_str())) return;
    const int32_t id = g_HttpRequestCount.load();
    if (isText) {
        HttpRequest(url.c_str(), verb.c_str(), headers.c_str(), textBody.data(), HttpCompleteText, nullptr, nullptr,
                    bodyLength);
    } else if (bufferBody) {
        HttpRequest(url.c_str(), verb.c_str(), headers.c_str(), buffer->Data(), HttpCompleteText, nullptr, nullptr,
                    bodyLength);
    } else if (buffer) {
        // The reply goes into the buffer, which stays alive (undeletable) until then.
        buffer->AddRef();
        auto* target = new BufferTarget{bufferHandle, buffer};
        HttpRequest(url.c_str(), verb.c_str(), headers.c_str(), nullptr, HttpCompleteBuffer, FreeBufferTarget, target,
                    -1);
        if (g_HttpRequestCount.load() == id) {
            buffer->Release();
            delete target;
        }
    } else {
        HttpRequest(url.c_str(), verb.c_str(), headers.c_str(), nullptr, HttpCompleteText, nullptr, nullptr, -1);
    }
    // No record made (the client could not be set up): there is no request to wait for.
    if (g_HttpRequestCount.load() == id) return;
    SetId(result, id);
}

BUILTIN(F_HttpGetRequestCrossorigin) {
    RValue_SetString(&result, "");
}

BUILTIN(F_HttpSetRequestCrossorigin) {}

}  // namespace

const BuiltinRow kRows[] = {
    {"http_get", F_HttpGet, 1},
    {"http_get_file", F_HttpGetFile, 2},
    {"http_post_string", F_HttpPostString, 2},
    {"http_request", F_HttpRequest, 4},
    {"http_get_request_crossorigin", F_HttpGetRequestCrossorigin, 0},
    {"http_set_request_crossorigin", F_HttpSetRequestCrossorigin, 1},
};

void Builtins_RegisterHttp() { RegisterRows(kRows); }

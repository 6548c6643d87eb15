// Starts an HTTP GET whose result reaches `process` in the asynchronous stage of the frame.
#pragma once

#include <cstdint>

#include "services/AsyncQueue.h"

void HttpGet(const char* url, int32_t unused, HttpProcessCallback process, HttpCleanupCallback cleanup, void* userData);

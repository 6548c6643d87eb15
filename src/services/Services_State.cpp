// See Services_State.h.
#include "services/Services_State.h"

#include "services/Buffer_Async.h"
#include "services/Extension_Main.h"
#include "services/Http.h"
#include "services/Network.h"
#include "services/ReliableUdp.h"
#include "services/Steam.h"

// Sockets are freed first, then the socket table, reliable-UDP, buffer, extension and Steam layers
// are reset in turn, and last the HTTP and network settings return to fixed values.
void Services_ResetState() {
    FreeAllSockets();
    SocketTable_Reset();
    ReliableUdp_Reset();
    BufferAsync_Reset();
    Extension_FreeAll();
    Steam_ResetState();
    Http_SetLimits(0, 0, 0);
    Http_SetCertificateAuthorityFile(nullptr);
    g_network_timeout = 50000;
    g_network_async_connect = false;
    g_network_debug = false;
}

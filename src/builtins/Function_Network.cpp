// The network builtins. Script indexes are checked before an entry is touched: outside 0..1023,
// free, or (for connects) a server entry raises "Illegal socket index" instead of being used, and
// a send size is cut to the bytes the buffer holds. Network failures are not script errors: they
// give -1 or a negative code, with their texts on the debug console.
#include "builtins/Function_Network.h"

#include <string>

#include "builtins/BuiltinFamily.h"
#include "ds/Buffer_Table.h"
#include "platform/Thread.h"
#include "runtime/RValue.h"
#include "services/Network.h"
#include "services/Socket.h"
#include "services/SocketServer.h"
#include "services/WebSocket.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"

namespace {

int32_t IntArg(const RValue* args, int argc, int i) { return RValueToInt32(Arg(args, argc, i)); }
// Building a std::string from a null pointer is undefined, so a missing text becomes an empty one
// here. The returned string owns its characters, which keeps c_str() usable for as long as the
// caller holds it.
std::string TextArg(const RValue* args, int argc, int i) {
    const char* text = ParamText(args, argc, i);
    return text ? text : "";
}

// The range tests must stay ahead of the table access, or a bad script index would read outside
// the array. The handlers that come here hold SocketMutex while they test and use the entry.
bool ValidIndex(int32_t index) { return index >= 0 && index < kSocketTableSize && g_SocketTable[index].used; }

// The socket an operation works on: the entry's own, or a server's listening socket.
kqSocket* EntrySocket(int32_t index) {
    // Null covers a bad index as well as an entry with neither a socket nor a server, so callers
    // need just one test. The entry's own socket wins over a listening one.
    if (!ValidIndex(index)) return nullptr;
    const SocketTableEntry& entry = g_SocketTable[index];
    if (entry.socket) return entry.socket;
    return entry.server ? entry.server->m_listen : nullptr;
}

// The first `size` bytes of the buffer, cut to what it holds; null when there is no buffer.
const uint8_t* BufferBytes(int32_t buffer, int32_t* size) {
    // The size is changed in place, so callers must use it after this call, not the script's
    // number. With a 200-byte buffer, 500 becomes 200 and -5 becomes 0. The pointer still belongs
    // to the buffer, and without a buffer the size is left alone.
    IBuffer* b = GetBuffer(buffer);
    if (!b) return nullptr;
    if (*size > b->Size()) *size = b->Size();
    if (*size < 0) *size = 0;
    return b->Data();
}

BUILTIN(F_CreateSocket) {
    SetReal(result, -1.0);
    SetReal(result, Network_CreateSocket(IntArg(args, argc, 0)));
}

BUILTIN(F_CreateSocketExt) {
    SetReal(result, -1.0);
    SetReal(result, Network_CreateSocketExt(IntArg(args, argc, 0), IntArg(args, argc, 1)));
}

void CreateServer(RValue& result, int argc, RValue* args, bool raw) {
    // The -1 is written before the arguments are converted, so a call that ends early still leaves
    // the failure value.
    SetReal(result, -1.0);
    SetReal(result,
            Network_CreateServer(IntArg(args, argc, 0), IntArg(args, argc, 1), IntArg(args, argc, 2), raw));
}
BUILTIN(F_CreateServer) { CreateServer(result, argc, args, false); }
BUILTIN(F_CreateServerRaw) { CreateServer(result, argc, args, true); }

// All four connects: framed or not, and whether the result is the index (async) or 0.
void Connect(RValue& result, int argc, RValue* args, bool framed, bool indexResult) {
    SetReal(result, -1.0);
    // Start-up runs before the mutex is taken, the same order as in broadcast and resolve.
    SocketStartup();
    // The lock lasts until the function returns, on the error paths too, and so covers the connect
    // itself. Other code that wants this mutex waits meanwhile.
    MutexLock lock(SocketMutex());
    if (framed && argc != 3) {
        RaiseRuntimeError("Illegal argument count");
        return;
    }
    const int32_t index = IntArg(args, argc, 0);
    // ValidIndex comes first because the two tests after it index the table. EntrySocket is not
    // used here since it would hand back a server's listening socket, which must not be connected.
    if (!ValidIndex(index) || !g_SocketTable[index].socket || g_SocketTable[index].server) {
        RaiseRuntimeError("Illegal socket index");
        return;
    }
    kqSocket* socket = g_SocketTable[index].socket;
    const std::string address = TextArg(args, argc, 1);
    const int32_t port = IntArg(args, argc, 2);
    int32_t rc;
    // A WebSocket goes through ConnectWrap even for a raw connect, with framed passed as false.
    // The direct Connect is left to raw connects on other kinds of socket.
    if (framed || socket->m_kind == kSocketWebSocket) rc = ConnectWrap(socket, address.c_str(), port, framed);
    else rc = socket->Connect(address.c_str(), port);
    // For index 5, a return code of 0 gives 5 from the async builtins and 0 from the others; a
    // code of -3 gives -1 and -3.
    if (indexResult)
        SetReal(result, rc >= 0 ? index : -1);
    else
        SetReal(result, rc);
}
BUILTIN(F_Connect) { Connect(result, argc, args, true, false); }
BUILTIN(F_ConnectRaw) { Connect(result, argc, args, false, false); }
BUILTIN(F_ConnectAsync) { Connect(result, argc, args, true, true); }
BUILTIN(F_ConnectRawAsync) { Connect(result, argc, args, false, true); }

void Send(RValue& result, int argc, RValue* args, bool framed) {
    SetReal(result, -1.0);
    MutexLock lock(SocketMutex());
    kqSocket* socket = EntrySocket(IntArg(args, argc, 0));
    int32_t size = IntArg(args, argc, 2);
    const uint8_t* data = BufferBytes(IntArg(args, argc, 1), &size);
    // A bad socket or buffer ends quietly with the -1 set above, with no script error; broadcast,
    // by contrast, raises one for a bad buffer.
    if (!socket || !data) return;
    int32_t rc;
    // For a WebSocket the framed flag is handed on to the frame writer, while other sockets choose
    // between two methods by it.
    if (socket->m_kind == kSocketWebSocket) rc = WriteWebSocketFrame(socket, data, size, framed);
    else rc = framed ? socket->SendPacket(data, size) : socket->Send(data, size);
    SetReal(result, rc);
}
BUILTIN(F_SendPacket) { Send(result, argc, args, true); }
BUILTIN(F_SendRaw) { Send(result, argc, args, false); }

BUILTIN(F_SendBroadcast) {
    SetReal(result, -1.0);
    SocketStartup();
    MutexLock lock(SocketMutex());
    int32_t size = IntArg(args, argc, 3);
    const uint8_t* data = BufferBytes(IntArg(args, argc, 2), &size);
    // The buffer is tested before the socket, so when both are bad the script gets the buffer
    // error rather than a quiet -1.
    if (!data) {
        RaiseRuntimeError("Illegal Buffer ID");
        return;
    }
    kqSocket* socket = EntrySocket(IntArg(args, argc, 0));
    if (!socket) return;
    const int32_t rc = socket->Broadcast(IntArg(args, argc, 1), data, size);
    // Broadcast reports success as 0, which is turned into the byte count. Asking for 500 bytes of
    // a 200-byte buffer gives 200 on success, because size was already cut; a nonzero code is
    // passed on as it is.
    SetReal(result, rc == 0 ? size : rc);
}

void SendUdp(RValue& result, int argc, RValue* args, bool header) {
    SetReal(result, -1.0);
    MutexLock lock(SocketMutex());
    const int32_t index = IntArg(args, argc, 0);
    int32_t size = IntArg(args, argc, 4);
    const uint8_t* data = BufferBytes(IntArg(args, argc, 3), &size);
    // The index itself is handed to Network_SendUdp, so this tests just that the entry is in use
    // and does not ask for a socket in it.
    if (!ValidIndex(index) || !data) return;
    const std::string address = TextArg(args, argc, 1);
    SetReal(result, Network_SendUdp(index, address.c_str(), IntArg(args, argc, 2), data, size, header));
}
BUILTIN(F_SendUdp) { SendUdp(result, argc, args, true); }
BUILTIN(F_SendUdpRaw) { SendUdp(result, argc, args, false); }

BUILTIN(F_Resolve) {
    SocketStartup();
    MutexLock lock(SocketMutex());
    // Both temporary strings live until the end of the statement, so the two pointers stay good
    // through the SetText call.
    SetText(result, ResolveAddressText(TextArg(args, argc, 0).c_str()).c_str());
}

BUILTIN(F_Destroy) {
    SetUndefined(result);
    FreeSocket(IntArg(args, argc, 0));
}

BUILTIN(F_SetTimeout) {
    SetReal(result, 0.0);
    MutexLock lock(SocketMutex());
    kqSocket* socket = EntrySocket(IntArg(args, argc, 0));
    if (!socket) return;
    // Whatever nonzero code SetTimeouts gives is reduced to -1. The 0 set at the start also stands
    // when the index leads to no socket.
    SetReal(result, socket->SetTimeouts(IntArg(args, argc, 1), IntArg(args, argc, 2)) == 0 ? 0 : -1);
}

BUILTIN(F_SetConfig) {
    // 0 is the standing answer, and the cases below change it just for a failed SetLinger or an
    // unknown setting.
    SetReal(result, 0.0);
    MutexLock lock(SocketMutex());
    const int32_t setting = IntArg(args, argc, 0);
    const RValue* value = Arg(args, argc, 1);
    switch (setting) {
        case 0:
            g_network_timeout = RValueToInt32(value);
            return;
        case 1:
            g_network_async_connect = RValueToBool(value);
            return;
        case 2:
        // These three settings share a meaning for the value: it is a table index, not a number or
        // flag to store. An index that is not in use leaves the 0 in place and raises nothing.
        case 3:
        case 4: {
            const int32_t index = RValueToInt32(value);
            if (!ValidIndex(index)) return;
            const SocketTableEntry& entry = g_SocketTable[index];
            // Settings 2 and 3 write to the entry's own socket, so a server entry has to be turned
            // away before the write below. Setting 4 is let through because EntrySocket can give
            // it the listening socket.
            if (setting != 4 && !entry.socket) {
                RaiseRuntimeError(setting == 2 ? "unable to enable reliable UDP on a server it must be a socket"
                                               : "unable to disable reliable UDP on a server it must be a socket");
                return;
            }
            if (setting == 4) {
                kqSocket* socket = EntrySocket(index);
                if (socket && socket->SetLinger() != 0) SetReal(result, -1.0);
                return;
            }
            // 2 stores true and 3 stores false. The entry is a const reference, but that covers
            // the pointer and not the socket behind it, so this write is allowed.
            entry.socket->m_reliable = setting == 2;
            return;
        }
        default:
            SetReal(result, -1.0);
            RaiseRuntimeError("network_set_config : unknown parameter");
    }
}

}  // namespace

const BuiltinRow kRows[] = {
    {"network_create_socket", F_CreateSocket, 1},
    {"network_create_socket_ext", F_CreateSocketExt, 2},
    {"network_create_server", F_CreateServer, 3},
    {"network_create_server_raw", F_CreateServerRaw, 3},
    {"network_connect", F_Connect, 3},
    {"network_connect_raw", F_ConnectRaw, 3},
    {"network_connect_async", F_ConnectAsync, 3},
    {"network_connect_raw_async", F_ConnectRawAsync, 3},
    {"network_send_packet", F_SendPacket, 3},
    {"network_send_raw", F_SendRaw, 3},
    // Four arguments, as the handler reads them (socket, port, buffer, size).
    {"network_send_broadcast", F_SendBroadcast, 4},
    {"network_send_udp", F_SendUdp, 5},
    {"network_send_udp_raw", F_SendUdpRaw, 5},
    {"network_resolve", F_Resolve, 1},
    {"network_destroy", F_Destroy, 1},
    {"network_set_timeout", F_SetTimeout, 3},
    {"network_set_config", F_SetConfig, 2},
};

void Builtins_RegisterNetwork() {
    // The table is emptied on every call, so this belongs to start-up: running it again later
    // would clear entries that scripts still hold indexes to.
    SocketTable_Reset();
    RegisterRows(kRows);
}

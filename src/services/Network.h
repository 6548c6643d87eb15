// Networking, HTTP, Steam and extensions, as their callers use them until those services land
// (src/stand_ins.txt; the least code lives in src/standins/Neighbours.cpp).
#pragma once

int PrepareExtensions();
void FreeAllSockets();
void Steam_Shutdown();
void Network_Update();
void Steam_Update();
// The asynchronous stage's pollers, run before it walks the request list: push notifications
// (none on this platform), script callbacks queued by other threads, ended HTTP workers.
void PushNotifications_Poll();
void ScriptCallbacks_RunQueued();
void HttpPoll();

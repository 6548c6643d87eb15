// The "Networking.." builtin family: sockets, servers, sends and the network settings.
#pragma once

// Empties the socket table and registers the network builtins in their table order.
void Builtins_RegisterNetwork();

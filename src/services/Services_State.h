// The services library's process-wide state as a fresh process has it: no socket, reliable-UDP
// peer, asynchronous buffer group or extension package, the network and HTTP settings at their
// defaults, Steam not initialised and its library let go. What stays: libcurl's global set-up
// (made once a process, as libcurl asks) and an HTTP worker that did not stop within the exit
// wait (its record is still the worker's), and the libraries external calls loaded with their
// table of functions (unloading code that may have started threads of its own is not safe).
#pragma once

void Services_ResetState();

// The sequence library's process-wide state as a fresh process has it: no sequence, sequence
// instance or curve, empty message and moment queues, track ids from 0 and the change counter at
// 1, no data-file sequence counted. The collector's root enumerator this library adds once stays
// (the collector keeps its enumerators), and so do the hosts the world installs (the program's
// wiring).
#pragma once

void Sequence_ResetState();

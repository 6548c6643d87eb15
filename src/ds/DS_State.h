// The data-structure library's process-wide state as a fresh process has it: no container and no
// buffer (their tables forgotten, so handles start from 0), the comparison precision, the grids'
// checked mode and the secure map's labels, and no map lent to an event. The grid accessor binder
// the builtins install is the program's wiring and stays.
#pragma once

void DS_ResetState();

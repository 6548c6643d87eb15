// The machine identifier: a keyed hash of the system's machine id (/etc/machine-id, else
// /var/lib/dbus/machine-id), written as a lower-case GUID, so nothing handed to a game or stored
// in a file reveals the raw id (the scheme of systemd's application-specific ids: HMAC-SHA-256
// keyed by the machine id over a fixed, public label). A machine without a readable id answers
// "NOT SUPPORTED". Every caller that binds data to the machine uses this one function.
#pragma once

// A new MemAlloc'd text in *out (the caller frees it with MemFree).
void OS_GetMachineId(char** out);

// Tests: the two files read in order (null restores the system's), or a fixed identifier that
// OS_GetMachineId returns unchanged (null goes back to the files). Not thread-safe: set up first.
void OS_SetMachineIdFiles(const char* first, const char* second);
void OS_SetMachineIdOverride(const char* identifier);

// The operating-system information builtins and the run-time switches beside them.
#pragma once

// Registers os_get_info and its kin (with their Ondrel_ names).
void Builtins_RegisterOsInfo();
// The same in the platform registration's groups: system queries, state queries, system
// settings, and the application surface with the extension stubs.
void Builtins_RegisterSystemQueries();
void Builtins_RegisterStateQueries();
void Builtins_RegisterSystemSettings();
void Builtins_RegisterRunModeRows();
// Tests: where the display adapter's ids are read ("/sys/class/drm" when null).
void OsInfo_SetDrmRoot(const char* root);

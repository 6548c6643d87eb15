// The operating-system information builtins and the run-time switches beside them.
#pragma once

// Registers os_get_info and its kin (with their Ondrel_ names).
void Builtins_RegisterOsInfo();
// Tests: where the display adapter's ids are read ("/sys/class/drm" when null).
void OsInfo_SetDrmRoot(const char* root);

// The operating-system information builtins: what the system is, its language and region, the
// machine identifier, the display adapter, the network state, and the application surface's
// switches. Several answers are fixed because the question belongs to other platforms (the
// device kind, the session key, permissions). Main thread only.
// Prefixes held here: os_*, Ondrel_* (configuration, timer, platform, device, CPU, session key),
// get_timer, code_is_compiled, window_has_focus, application_surface_*, application_get_position
// and extension_stubfunc_*.
#include "builtins/Function_Os.h"

#include <glob.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "builtins/BuiltinFamily.h"
#include "builtins/PlatformFunctions.h"
#include "ds/DS_Handles.h"
#include "ds/DS_Map.h"
#include "game/IO_Hosts.h"
#include "game/Options.h"
#include "game/RunState.h"
#include "gfx/gl/GR_D3D_Device.h"
#include "io/Graphics_WindowM.h"
#include "io/ViewPorts.h"
#include "platform/MachineId.h"
#include "platform/MemoryManager.h"
#include "platform/OsInfo.h"
#include "platform/Timing.h"
#include "runtime/Instance.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Slots.h"
#include "world/GameHeader.h"

namespace {

constexpr size_t kMachineIdLimit = 2047;
std::string s_drmRoot = "/sys/class/drm";

// A hexadecimal id file of the first DRM card's device ("0x10de\n"); 0 when absent.
double DrmId(const char* file) {
    glob_t found{};
    double id = 0.0;
    const std::string pattern = s_drmRoot + "/card*/device/" + file;
    if (glob(pattern.c_str(), 0, nullptr, &found) == 0 && found.gl_pathc > 0) {
        if (FILE* f = std::fopen(found.gl_pathv[0], "r")) {
            unsigned long value = 0;
            if (std::fscanf(f, "%lx", &value) == 1) id = double(uint32_t(value));
            std::fclose(f);
        }
    }
    globfree(&found);
    return id;
}

void AddPointer(CDS_Map* map, const char* key) {
    RValue k{};
    RValue_SetString(&k, key);
    RValue v{};
    v.ptr = nullptr;
    v.kind = VALUE_PTR;
    map->Add(&k, &v);
    RValue_Free(&k);
}

BUILTIN(F_OsGetInfo) {
    auto* map = new CDS_Map();
    int32_t handle = -1;
    {
        DsLockScope lock;
        const char* renderer = GR_D3D_RendererName();
        map->AddNameValue("video_adapter_description", 0.0, renderer ? renderer : "");
        map->AddNameValue("video_adapter_vendorid", DrmId("vendor"), nullptr);
        map->AddNameValue("video_adapter_deviceid", DrmId("device"), nullptr);
        map->AddNameValue("video_adapter_subsysid", DrmId("subsystem_device"), nullptr);
        map->AddNameValue("video_adapter_revision", DrmId("revision"), nullptr);
        map->AddNameValue("video_adapter_dedicatedvideomemory", 0.0, nullptr);
        map->AddNameValue("video_adapter_dedicatedsystemmemory", 0.0, nullptr);
        map->AddNameValue("video_adapter_sharedsystemmemory", 0.0, nullptr);
        AddPointer(map, "video_d3d11_device");
        AddPointer(map, "video_d3d11_context");
        AddPointer(map, "video_d3d11_swapchain");
        handle = g_DsMaps.Add(map);
    }
    char* id = nullptr;
    OS_GetMachineId(&id);
    std::string udid = id ? id : "NOT SUPPORTED";
    MemFree(id);
    if (udid.size() > kMachineIdLimit) udid.resize(kMachineIdLimit);
    map->AddNameValue("udid", 0.0, udid.c_str());
    map->AddNameValue("is64bit", 1.0, nullptr);
    SetReal(result, double(handle));
}

BUILTIN(F_OsGetConfig) {
    const char* name = g_GeneralHeader.configName;
    SetText(result, name && *name ? name : "Default");
}
BUILTIN(F_OsGetLanguage) { SetText(result, OS_LanguageCode().c_str()); }
BUILTIN(F_OsGetRegion) { SetText(result, OS_RegionCode().c_str()); }
BUILTIN(F_Zero) { SetReal(result, 0.0); }
BUILTIN(F_MinusOne) { SetReal(result, -1.0); }
BUILTIN(F_EmptyString) { SetText(result, ""); }
BUILTIN(F_GetPlatform) { SetReal(result, OS_GetType()); }
BUILTIN(F_GetTimer) { SetReal(result, double(TimeMicroseconds())); }
// 1 during the one step after the window lost the focus to another application.
BUILTIN(F_OsIsPaused) { SetReal(result, PauseEvent_IsPaused() ? 1.0 : 0.0); }
BUILTIN(F_WindowHasFocus) { SetReal(result, g_WindowState.window && g_WindowState.focus ? 1.0 : 0.0); }
// The argument (a flag other platforms read) is checked for its kind and otherwise ignored.
BUILTIN(F_OsIsNetworkConnected) {
    if (argc > 0) ParamFlag(args, argc, 0);
    SetReal(result, OS_IsNetworkConnected() ? 1.0 : 0.0);
}
// The display never turns here: locking keeps landscape, unlocking gives back the options' set.
BUILTIN(F_OsLockOrientation) {
    SetReal(result, 0.0);
    if (ParamI32(args, argc, 0) > 0) {
        const int32_t landscapeOnly[4] = {1, 0, 0, 0};
        Display_SetOrientations(landscapeOnly);
    } else {
        Display_SetOrientations(g_IniOptions.orientation);
    }
}
// Power saving is the system's own business on Linux: the flag is read and has no effect.
BUILTIN(F_OsPowersaveEnable) { ParamFlag(args, argc, 0); }
BUILTIN(F_AppSurfaceDrawEnable) { g_RunGlobals.appSurfaceDraw = ParamReal(args, argc, 0) > 0.5; }
// Disabling keeps the surface's size, so room drawing can bring it back at that size.
BUILTIN(F_AppSurfaceEnable) {
    const double enable = ParamReal(args, argc, 0);
    if (g_RunGlobals.appSurfaceEnabled) {
        g_RunGlobals.appSurfaceRestoreWidth = g_RunGlobals.appSurfaceWidth;
        g_RunGlobals.appSurfaceRestoreHeight = g_RunGlobals.appSurfaceHeight;
    }
    g_RunGlobals.appSurfaceEnabled = enable > 0.5;
}
BUILTIN(F_AppSurfaceIsEnabled) { SetReal(result, g_RunGlobals.appSurfaceEnabled ? 1.0 : 0.0); }
BUILTIN(F_AppGetPosition) {
    int32_t rect[4] = {};
    Window_GetAppSurfaceRect(&rect[0], &rect[1], &rect[2], &rect[3]);
    NewArrayValue(&result, 0);
    for (int32_t i = 3; i >= 0; --i) {
        RValue v{};
        RValue_SetReal(&v, double(rect[i]));
        ArraySetElement(&result, &v, self, i);
    }
}

}  // namespace

void OsInfo_SetDrmRoot(const char* root) { s_drmRoot = root ? root : "/sys/class/drm"; }

const BuiltinRow kRows[] = {
    {"os_get_info", F_OsGetInfo, 0},
    {"os_get_config", F_OsGetConfig, 0},
    {"Ondrel_GetConfig", F_OsGetConfig, 0},
    {"os_get_language", F_OsGetLanguage, 0},
    {"os_get_region", F_OsGetRegion, 0},
    {"os_request_permission", F_Zero, 1},
    {"os_check_permission", F_Zero, 1},
    {"code_is_compiled", F_Zero, 0},
    {"get_timer", F_GetTimer, 0},
    {"Ondrel_GetTimer", F_GetTimer, 0},
    {"Ondrel_GetPlatform", F_GetPlatform, 0},
    {"Ondrel_GetDevice", F_MinusOne, 0},
    {"Ondrel_GetCPUDetails", F_Zero, 0},
    {"Ondrel_GetSessionKey", F_Zero, 0},
};

const BuiltinRow kStateRows[] = {
    {"os_is_paused", F_OsIsPaused, 0},
    {"window_has_focus", F_WindowHasFocus, 0},
};

const BuiltinRow kSettingsRows[] = {
    {"os_is_network_connected", F_OsIsNetworkConnected, -1},
    {"os_powersave_enable", F_OsPowersaveEnable, 1},
    {"os_lock_orientation", F_OsLockOrientation, 1},
};

const BuiltinRow kRunModeRows[] = {
    {"application_surface_draw_enable", F_AppSurfaceDrawEnable, 1},
    {"application_surface_enable", F_AppSurfaceEnable, 1},
    {"application_surface_is_enabled", F_AppSurfaceIsEnabled, 0},
    {"application_get_position", F_AppGetPosition, 0},
    {"extension_stubfunc_real", F_Zero, 0},
    {"extension_stubfunc_string", F_EmptyString, 0},
};

void Builtins_RegisterSystemQueries() { RegisterRows(kRows); }
void Builtins_RegisterStateQueries() { RegisterRows(kStateRows); }
void Builtins_RegisterSystemSettings() { RegisterRows(kSettingsRows); }
void Builtins_RegisterRunModeRows() { RegisterRows(kRunModeRows); }
void Builtins_RegisterOsInfo() {
    Builtins_RegisterSystemQueries();
    Builtins_RegisterStateQueries();
    Builtins_RegisterSystemSettings();
    Builtins_RegisterRunModeRows();
}

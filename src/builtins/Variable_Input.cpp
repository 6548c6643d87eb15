// The builtins of mouse and keyboard state, the cursor sprite, the game's identity and
// directories, the application surface and display facts, and the six platform variables
// (os_type is os_linux on this player; os_version is uname's release as major x 65536 + minor).
// Input state belongs to the input layer and is read and written through its own calls;
// directory results always end in a separator.
#include <cstdlib>
#include <cstring>

#include "builtins/Builtins.h"
#include "debug/Debug.h"
#include "game/GameMain.h"
#include "game/RunState.h"
#include "gfx/Font.h"
#include "io/IO.h"
#include "platform/Files.h"
#include "platform/MemoryManager.h"
#include "platform/OsInfo.h"
#include "runtime/Utf.h"
#include "vm/Code_Convert.h"
#include "vm/Variable_Accessors.h"
#include "vm/Variable_Hosts.h"
#include "world/GameHeader.h"

namespace {

// The accessors of this family ignore the instance and the array index, and they report success
// with true. In the physics and room families, false is returned after a runtime error has been
// raised.
bool GetMouseX(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, double(Window_ViewsMouseGetX(0)));
    return true;
}
bool GetMouseY(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, double(Window_ViewsMouseGetY(0)));
    return true;
}

// Integer input state: read as a real, written rounded through the input layer's setter (which
// keeps its own ranges).
template <int32_t (*Get)(), void (*Set)(int32_t)>
struct IntState {
    static bool Read(CInstance*, int32_t, RValue* result) {
        // An int32_t fits a double exactly, so no key or button code loses precision on its way to
        // the script.
        RValue_SetReal(result, double(Get()));
        return true;
    }
    static bool Write(CInstance*, int32_t, const RValue* value) {
        // SetterRound takes halves to the even neighbour, so 2.5 sets 2 and 3.5 sets 4.
        Set(SetterRound(RValueToReal(value)));
        return true;
    }
};
// IntState needs a getter without arguments and a setter with one. These four wrappers adapt the
// mouse calls by fixing their extra argument at 0, which the setters take last.
int32_t MouseButtonOf0() { return IO_GetMouseButton(0); }
void SetMouseButtonOf0(int32_t value) { IO_SetMouseButton(value, 0); }
int32_t MouseLastButtonOf0() { return IO_GetMouseLastButton(0); }
void SetMouseLastButtonOf0(int32_t value) { IO_SetMouseLastButton(value, 0); }
using MouseButton = IntState<MouseButtonOf0, SetMouseButtonOf0>;
using MouseLastButton = IntState<MouseLastButtonOf0, SetMouseLastButtonOf0>;
using KeyboardKey = IntState<IO_GetKey, IO_SetKey>;
using KeyboardLastKey = IntState<IO_GetLastKey, IO_SetLastKey>;

bool GetLastChar(CInstance*, int32_t, RValue* result) {
    char text[8] = {};
    const uint32_t c = uint32_t(IO_GetLastChar());
    // The encoder's return value is the number of bytes written, so it is also the index of the
    // terminator: code 233 becomes two bytes and text[2] ends the string. Code 0 skips this and
    // leaves the zeroed buffer, which reads as an empty string.
    if (c) text[JS_EncodeUtf8(c, text)] = '\0';
    RValue_SetString(result, text);
    return true;
}
bool SetLastChar(CInstance*, int32_t, const RValue* value) {
    // A value that is not a string leaves the last character as it was, whereas SetKeyboardString
    // clears its text in that case.
    if (RValue_Kind(value) != VALUE_STRING || !value->pRefString || !value->pRefString->Text()) return true;
    // The first byte of the text is what gets stored, so "A" passes 65. Going through uint8_t
    // keeps bytes above 127 positive where char is signed.
    IO_SetLastChar(int32_t(uint8_t(value->pRefString->Text()[0])));
    return true;
}
bool GetKeyboardString(CInstance*, int32_t, RValue* result) {
    const char* text = IO_GetKeyboardString();
    // A null from the input layer is turned into an empty string before the result is built.
    RValue_SetString(result, text ? text : "");
    return true;
}
bool SetKeyboardString(CInstance*, int32_t, const RValue* value) {
    // The kind is tested first because pRefString has meaning only for a string value; the later
    // tests then guard the dereferences in the next line.
    const bool isString = RValue_Kind(value) == VALUE_STRING && value->pRefString && value->pRefString->Text();
    IO_SetKeyboardString(isString ? value->pRefString->Text() : "");
    return true;
}

bool GetCursorSprite(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, double(g_RunGlobals.cursorSprite));
    return true;
}
bool SetCursorSprite(CInstance*, int32_t, const RValue* value) {
    // The rounded number is stored as it is, negative values included, and GetCursorSprite hands
    // back the same number.
    g_RunGlobals.cursorSprite = SetterRound(RValueToReal(value));
    return true;
}

// ---- identity and directories ----

bool GetGameId(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, double(g_RunGlobals.gameId));
    return true;
}
// A game without a name of its own shows the player's.
bool GetDisplayName(CInstance*, int32_t, RValue* result) {
    const std::string& name = g_GameHeader.gameName;
    RValue_SetString(result, name.empty() ? "Made with Tarvex: Pandim" : name.c_str());
    return true;
}
bool GetProjectName(CInstance*, int32_t, RValue* result) {
    // An empty project name is returned empty; there is no substitute as there is for the display
    // name.
    RValue_SetString(result, g_GameHeader.projectName.c_str());
    return true;
}
bool GetSaveId(CInstance*, int32_t, RValue* result) {
    // The character pointer is used within this one expression, so it stays valid even if
    // GetSavePrePend returns its string by value.
    SetResultDirectoryString(result, GetSavePrePend().c_str());
    return true;
}
bool GetWorkingDirectory(CInstance*, int32_t, RValue* result) {
    SetResultDirectoryString(result, WorkingDirectory());
    return true;
}
bool GetTempDirectory(CInstance*, int32_t, RValue* result) {
    // The caller owns this buffer. It must be released with MemFree, and only after the result has
    // been built from it.
    char* path = Path_GetTempDirectory();
    SetResultDirectoryString(result, path);
    MemFree(path);
    return true;
}
bool GetProgramDirectory(CInstance*, int32_t, RValue* result) {
    // The directory comes from the path of the running executable, not from the working directory.
    // The returned buffer is owned here and freed once the result is set.
    char* directory = Path_GetDirectory(GetExecutablePath().c_str(), false);
    SetResultDirectoryString(result, directory);
    MemFree(directory);
    return true;
}

// ---- display ----

bool GetApplicationSurface(CInstance*, int32_t, RValue* result) {
    // The inner cast settles the sign: a 32-bit id of 0xFFFFFFFF reads as -1, not as 4294967295.
    RValue_SetReal(result, double(int32_t(g_RunGlobals.appSurfaceId)));
    return true;
}
bool GetFontTexturePageSize(CInstance*, int32_t, RValue* result) {
    // The fields below are overwritten by hand, so whatever the result held must be released first
    // or a reference could leak. Unlike the other numeric getters here, this one answers a 64-bit
    // integer instead of a real.
    RValue_Free(result);
    result->v64 = g_FontTexturePageSize;
    result->flags = 0;
    result->kind = VALUE_INT64;
    return true;
}
bool SetFontTexturePageSize(CInstance*, int32_t, const RValue* value) {
    // Conversion goes through ArgAsInt32, not through RValueToReal and SetterRound as in the other
    // integer setters, so their rounding rule should not be assumed here.
    g_FontTexturePageSize = ArgAsInt32(value, 0);
    return true;
}
bool GetDisplayAA(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, double(IO_DisplayAA()));
    return true;
}
// A constant answer, used for webgl_enabled.
bool GetOne(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, 1.0);
    return true;
}

// ---- platform ----

bool GetOsType(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, OS_GetType());
    return true;
}
// A constant answer shared by os_device and os_browser.
bool GetMinusOne(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, -1.0);
    return true;
}
bool GetOsVersion(CInstance*, int32_t, RValue* result) {
    // With the packing described at the top, release 5.15 reads as 5 x 65536 + 15 = 327695.
    RValue_SetReal(result, OS_GetVersion());
    return true;
}
// One body serves browser_width and browser_height; the flag picks the side at compile time. Both
// report the back buffer's size.
template <bool Height>
bool GetBrowserSize(CInstance*, int32_t, RValue* result) {
    int32_t w = 0, h = 0;
    IO_BackBufferSize(&w, &h);
    RValue_SetReal(result, double(Height ? h : w));
    return true;
}

// Each row ties a script name to its getter and setter, and a null setter means the row offers no
// way to write.
const BuiltinAccessorRow kRows[] = {
    {"mouse_x", GetMouseX, nullptr},
    {"mouse_y", GetMouseY, nullptr},
    {"mouse_button", MouseButton::Read, MouseButton::Write},
    {"mouse_lastbutton", MouseLastButton::Read, MouseLastButton::Write},
    {"keyboard_key", KeyboardKey::Read, KeyboardKey::Write},
    {"keyboard_lastkey", KeyboardLastKey::Read, KeyboardLastKey::Write},
    {"keyboard_lastchar", GetLastChar, SetLastChar},
    {"keyboard_string", GetKeyboardString, SetKeyboardString},
    {"cursor_sprite", GetCursorSprite, SetCursorSprite},
    {"game_id", GetGameId, nullptr},
    {"game_display_name", GetDisplayName, nullptr},
    {"game_project_name", GetProjectName, nullptr},
    {"game_save_id", GetSaveId, nullptr},
    {"working_directory", GetWorkingDirectory, nullptr},
    {"temp_directory", GetTempDirectory, nullptr},
    {"program_directory", GetProgramDirectory, nullptr},
    {"application_surface", GetApplicationSurface, nullptr},
    {"font_texture_page_size", GetFontTexturePageSize, SetFontTexturePageSize},
    {"display_aa", GetDisplayAA, nullptr},
    {"webgl_enabled", GetOne, nullptr},
    {"os_type", GetOsType, nullptr},
    {"os_device", GetMinusOne, nullptr},
    {"os_version", GetOsVersion, nullptr},
    {"os_browser", GetMinusOne, nullptr},
    {"browser_width", GetBrowserSize<false>, nullptr},
    {"browser_height", GetBrowserSize<true>, nullptr},
};

}  // namespace

// The row count is computed from the array itself, so a new row needs no other change here. This
// works only while kRows is visible as an array and not as a pointer.
void Builtins_RegisterInputVariables() { Variables_RegisterFamily(kRows, sizeof(kRows) / sizeof(kRows[0])); }

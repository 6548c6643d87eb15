// The high-score table's builtins and the legacy splash builtins. The splash builtins only keep
// their settings: the splash display itself shows nothing on this platform, but games written for
// the older tool still call them and expect input to be cleared afterwards.
// Prefixes: highscore_, draw_highscore, splash_, show_image, show_video, show_text.
#include <cstdint>
#include <cstdio>
#include <string>

#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "game/HighScore.h"
#include "game/Splash.h"
#include "gfx/GR_Text.h"
#include "io/IO_Main.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"

namespace {

// The one settings record behind all the splash builtins. The setters and the show_ forms write
// into it, nothing here resets it, and Splash_Settings hands it out, so a value set by one call
// still holds for later splashes.
SplashSettings s_splash;

BUILTIN(F_HighscoreAdd) {
    const char* name = ParamText(args, argc, 0);
    HighscoreAdd(name, ParamI32(args, argc, 1));
}

BUILTIN(F_HighscoreClear) { HighscoreClear(); }

// A place outside 1 to 10 answers "" and 0 rather than reading past the table.
BUILTIN(F_HighscoreName) {
    const char* name = HighscoreGetName(ParamI32(args, argc, 0));
    RValue_SetString(&result, name ? name : "");
}

BUILTIN(F_HighscoreValue) {
    RValue_SetReal(&result, double(HighscoreGetValue(ParamI32(args, argc, 0))));
}

// Names start at x1 and values end at x2, one place per row from y1 downwards.
BUILTIN(F_DrawHighscore) {
    const int32_t x1 = ParamI32(args, argc, 0);
    const int32_t y1 = ParamI32(args, argc, 1);
    const int32_t x2 = ParamI32(args, argc, 2);
    const int32_t y2 = ParamI32(args, argc, 3);
    // The subtraction is done in 64 bits because the difference of two extreme coordinates can
    // overflow 32. Division truncates: y1 = 100 and y2 = 305 give 205 / 10 = 20, so the rows start
    // at 100, 120 and on to 280. With y2 above y1 the step is negative and the rows climb.
    const int32_t rowHeight = int32_t((int64_t(y2) - y1) / 10);
    int32_t y = y1;
    for (int32_t place = 1; place <= kHighscorePlaces; ++place) {
        const char* name = HighscoreGetName(place);
        GR_Text_Draw(float(x1), float(y), name ? name : "", -1, -1);
        char value[256];
        std::snprintf(value, sizeof value, "%d", HighscoreGetValue(place));
        // Measured with the same trailing arguments as the draw below, so the text's right edge
        // lands on x2: with x2 = 300 and a width of 40 it starts at 260.
        const int32_t width = GR_Text_StringWidth(value, -1, -1);
        GR_Text_Draw(float(x2 - width), float(y), value, -1, -1);
        y += rowHeight;
    }
}

BUILTIN(F_SplashSetCaption) {
    const char* text = ParamText(args, argc, 0);
    s_splash.caption = text ? text : "";
    // Tells a null text from an empty one, since both leave the caption empty.
    s_splash.hasCaption = text != nullptr;
}

// The flag to set is a template argument, so each row of the table gets its own plain function and
// a further flag needs only a row.
template <bool SplashSettings::*Field>
BUILTIN(F_SplashSetBool) {
    s_splash.*Field = ParamFlag(args, argc, 0);
}

BUILTIN(F_SplashSetSize) {
    s_splash.width = ParamI32(args, argc, 0);
    s_splash.height = ParamI32(args, argc, 1);
}

BUILTIN(F_SplashSetColor) { s_splash.colour = ParamI32(args, argc, 0); }

BUILTIN(F_SplashSetScale) {
    s_splash.scale = ParamReal(args, argc, 0);
}

enum class SplashKind { Image, Video, Text };

// The display operation for the kind, its error when it fails, then the input clear every splash
// ends with (the player had lost focus to the splash window).
void ShowSplash(SplashKind kind) {
    bool shown = false;
    const char* error = nullptr;
    switch (kind) {
        case SplashKind::Image: shown = ShowSplashImage(); error = "Image file not found."; break;
        case SplashKind::Video: shown = ShowSplashVideo(); error = "Video file not found (or name too long)."; break;
        case SplashKind::Text: shown = ShowSplashText(); error = "Text file not found."; break;
    }
    // A failed show does not leave early: the input is cleared after the error too.
    if (!shown) RaiseRuntimeErrorText(error);
    IO_Clear();
}

// Argument 1 decides both flags, overriding earlier splash_set_fullscreen and splash_set_main
// calls: true gives fullscreen on and main off. The setters, by contrast, change one flag each and
// may leave the two equal.
void SetFullscreen(RValue* args, int argc) {
    s_splash.fullscreen = ParamFlag(args, argc, 1);
    s_splash.main = !s_splash.fullscreen;
}

BUILTIN(F_SplashShowImage) { ShowSplash(SplashKind::Image); }
BUILTIN(F_SplashShowText) { ShowSplash(SplashKind::Text); }
BUILTIN(F_SplashShowVideo) { ShowSplash(SplashKind::Video); }

BUILTIN(F_ShowImage) {
    // The settings are written before the show, so that they already hold when the display
    // operation runs.
    SetFullscreen(args, argc);
    ShowSplash(SplashKind::Image);
}

BUILTIN(F_ShowVideo) {
    SetFullscreen(args, argc);
    ShowSplash(SplashKind::Video);
}

BUILTIN(F_ShowText) {
    SetFullscreen(args, argc);
    // Replaces the colour left by splash_set_color, for later splashes as well.
    s_splash.colour = ParamI32(args, argc, 2);
    ShowSplash(SplashKind::Text);
}

}  // namespace

// A reference to the live record, not a copy: a reader that keeps it sees later changes.
const SplashSettings& Splash_Settings() { return s_splash; }

// Being const, the table is local to this file, which lets the sibling files use the same name for
// theirs.
const BuiltinRow kRows[] = {
    {"highscore_add", F_HighscoreAdd, 2},
    {"highscore_clear", F_HighscoreClear, 0},
    {"highscore_name", F_HighscoreName, 1},
    {"highscore_value", F_HighscoreValue, 1},
    {"draw_highscore", F_DrawHighscore, 4},
    {"splash_set_caption", F_SplashSetCaption, 1},
    {"splash_set_fullscreen", F_SplashSetBool<&SplashSettings::fullscreen>, 1},
    {"splash_set_border", F_SplashSetBool<&SplashSettings::border>, 1},
    {"splash_set_size", F_SplashSetSize, 2},
    {"splash_set_adapt", F_SplashSetBool<&SplashSettings::adapt>, 1},
    {"splash_set_top", F_SplashSetBool<&SplashSettings::top>, 1},
    {"splash_set_color", F_SplashSetColor, 1},
    {"splash_set_main", F_SplashSetBool<&SplashSettings::main>, 1},
    {"splash_set_scale", F_SplashSetScale, 1},
    {"splash_set_cursor", F_SplashSetBool<&SplashSettings::cursor>, 1},
    {"splash_set_interrupt", F_SplashSetBool<&SplashSettings::interrupt>, 1},
    {"splash_set_stop_key", F_SplashSetBool<&SplashSettings::stopKey>, 1},
    {"splash_set_stop_mouse", F_SplashSetBool<&SplashSettings::stopMouse>, 1},
    {"splash_show_image", F_SplashShowImage, 2},
    {"splash_show_text", F_SplashShowText, 2},
    {"splash_show_video", F_SplashShowVideo, 2},
    {"show_image", F_ShowImage, 3},
    {"show_video", F_ShowVideo, 3},
    {"show_text", F_ShowText, 4},
};

void Builtins_RegisterHighscore() { RegisterRows(kRows); }

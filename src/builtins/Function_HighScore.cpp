// The high-score table's builtins and the legacy splash builtins. The splash builtins only keep
// their settings: the splash display itself shows nothing on this platform, but games written for
// the older tool still call them and expect input to be cleared afterwards.
#include <cstdint>
#include <cstdio>
#include <string>

#include "builtins/BuiltinArgs.h"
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

SplashSettings s_splash;

int32_t Int(RValue* args, int argc, int i) { return ArgAsInt32(Arg(args, argc, i), 0); }
bool Bool(RValue* args, int argc, int i) { return ArgAsBool(Arg(args, argc, i), 0); }

void F_HighscoreAdd(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const char* name = ArgAsString(Arg(args, argc, 0), 0);
    HighscoreAdd(name, Int(args, argc, 1));
}

void F_HighscoreClear(RValue&, CInstance*, CInstance*, int, RValue*) { HighscoreClear(); }

// A place outside 1 to 10 answers "" and 0 rather than reading past the table.
void F_HighscoreName(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* name = HighscoreGetName(Int(args, argc, 0));
    RValue_SetString(&result, name ? name : "");
}

void F_HighscoreValue(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(&result, double(HighscoreGetValue(Int(args, argc, 0))));
}

void F_DrawHighscore(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t x1 = Int(args, argc, 0);
    const int32_t y1 = Int(args, argc, 1);
    const int32_t x2 = Int(args, argc, 2);
    const int32_t y2 = Int(args, argc, 3);
    const int32_t rowHeight = int32_t((int64_t(y2) - y1) / 10);
    int32_t y = y1;
    for (int32_t place = 1; place <= kHighscorePlaces; ++place) {
        const char* name = HighscoreGetName(place);
        GR_Text_Draw(float(x1), float(y), name ? name : "", -1, -1);
        char value[256];
        std::snprintf(value, sizeof value, "%d", HighscoreGetValue(place));
        const int32_t width = GR_Text_StringWidth(value, -1, -1);
        GR_Text_Draw(float(x2 - width), float(y), value, -1, -1);
        y += rowHeight;
    }
}

void F_SplashSetCaption(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const char* text = ArgAsString(Arg(args, argc, 0), 0);
    s_splash.caption = text ? text : "";
    s_splash.hasCaption = text != nullptr;
}

template <bool SplashSettings::*Field>
void F_SplashSetBool(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    s_splash.*Field = Bool(args, argc, 0);
}

void F_SplashSetSize(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    s_splash.width = Int(args, argc, 0);
    s_splash.height = Int(args, argc, 1);
}

void F_SplashSetColor(RValue&, CInstance*, CInstance*, int argc, RValue* args) { s_splash.colour = Int(args, argc, 0); }

void F_SplashSetScale(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    s_splash.scale = ArgAsReal(Arg(args, argc, 0), 0);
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
    if (!shown) RaiseRuntimeErrorText(error);
    IO_Clear();
}

void SetFullscreen(RValue* args, int argc) {
    s_splash.fullscreen = Bool(args, argc, 1);
    s_splash.main = !s_splash.fullscreen;
}

void F_SplashShowImage(RValue&, CInstance*, CInstance*, int, RValue*) { ShowSplash(SplashKind::Image); }
void F_SplashShowText(RValue&, CInstance*, CInstance*, int, RValue*) { ShowSplash(SplashKind::Text); }
void F_SplashShowVideo(RValue&, CInstance*, CInstance*, int, RValue*) { ShowSplash(SplashKind::Video); }

void F_ShowImage(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    SetFullscreen(args, argc);
    ShowSplash(SplashKind::Image);
}

void F_ShowVideo(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    SetFullscreen(args, argc);
    ShowSplash(SplashKind::Video);
}

void F_ShowText(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    SetFullscreen(args, argc);
    s_splash.colour = Int(args, argc, 2);
    ShowSplash(SplashKind::Text);
}

}  // namespace

const SplashSettings& Splash_Settings() { return s_splash; }

void InitHighscoreFunctions() {
    RegisterBuiltin("highscore_add", F_HighscoreAdd, 2, 0);
    RegisterBuiltin("highscore_clear", F_HighscoreClear, 0, 0);
    RegisterBuiltin("highscore_name", F_HighscoreName, 1, 0);
    RegisterBuiltin("highscore_value", F_HighscoreValue, 1, 0);
    RegisterBuiltin("draw_highscore", F_DrawHighscore, 4, 0);
    RegisterBuiltin("splash_set_caption", F_SplashSetCaption, 1, 0);
    RegisterBuiltin("splash_set_fullscreen", F_SplashSetBool<&SplashSettings::fullscreen>, 1, 0);
    RegisterBuiltin("splash_set_border", F_SplashSetBool<&SplashSettings::border>, 1, 0);
    RegisterBuiltin("splash_set_size", F_SplashSetSize, 2, 0);
    RegisterBuiltin("splash_set_adapt", F_SplashSetBool<&SplashSettings::adapt>, 1, 0);
    RegisterBuiltin("splash_set_top", F_SplashSetBool<&SplashSettings::top>, 1, 0);
    RegisterBuiltin("splash_set_color", F_SplashSetColor, 1, 0);
    RegisterBuiltin("splash_set_main", F_SplashSetBool<&SplashSettings::main>, 1, 0);
    RegisterBuiltin("splash_set_scale", F_SplashSetScale, 1, 0);
    RegisterBuiltin("splash_set_cursor", F_SplashSetBool<&SplashSettings::cursor>, 1, 0);
    RegisterBuiltin("splash_set_interrupt", F_SplashSetBool<&SplashSettings::interrupt>, 1, 0);
    RegisterBuiltin("splash_set_stop_key", F_SplashSetBool<&SplashSettings::stopKey>, 1, 0);
    RegisterBuiltin("splash_set_stop_mouse", F_SplashSetBool<&SplashSettings::stopMouse>, 1, 0);
    RegisterBuiltin("splash_show_image", F_SplashShowImage, 2, 0);
    RegisterBuiltin("splash_show_text", F_SplashShowText, 2, 0);
    RegisterBuiltin("splash_show_video", F_SplashShowVideo, 2, 0);
    RegisterBuiltin("show_image", F_ShowImage, 3, 0);
    RegisterBuiltin("show_video", F_ShowVideo, 3, 0);
    RegisterBuiltin("show_text", F_ShowText, 4, 0);
}

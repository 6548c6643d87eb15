// The modal message box of start-up failures and a few builtins: an SDL message box with the
// window caption as title. Without a display, or when running headless, nobody could answer
// it: the text goes to standard error and the call returns as if confirmed.
#pragma once

#include <string>

// Result of a confirmed box.
constexpr int kMessageBoxOk = 1;

int ShowMessageBox(const char* utf8Text);

// Set by the command line ("-headless") and by the window layer (its caption).
void MessageBox_SetHeadless(bool headless);
bool MessageBox_IsHeadless();
void MessageBox_SetCaption(const std::string& caption);
const std::string& MessageBox_GetCaption();

// True when a box could be shown on a display at all.
bool MessageBox_HasDisplay();

// Graphics hook run before any modal box or the error dialog; nothing needs doing before an SDL
// box, so it does nothing.
void GR_D3D_BeforeMessageBox();

// The modal "Code Error" dialog as an SDL message box: Abort ends it; Copy puts the text on the
// clipboard and Clear forgets it, and both leave the dialog open (shown again, since a message box
// closes on any button). Without a display, or headless, nobody could answer: the text goes to
// standard error and the answer is Abort.
#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/MemoryManager.h"
#include "platform/MessageBox.h"
#include "platform/Thread.h"
#include "vm/VM_Errors.h"

ErrorDialogRecord g_ErrorDialogRecord = {nullptr, false};

namespace {
void SdlSetClipboard(const char* text) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    SDL_SetClipboardText(text);
}
}  // namespace

void (*g_pErrorDialogSetClipboard)(const char* text) = SdlSetClipboard;

int ErrorDialog_Command(ErrorDialogRecord* record, int button) {
    switch (button) {
        case kErrorDialogAbort: return 1;
        case kErrorDialogIgnore: return record->showIgnore ? 0 : -1;
        case kErrorDialogCopy:
            if (record->text && g_pErrorDialogSetClipboard) g_pErrorDialogSetClipboard(record->text);
            return -1;
        case kErrorDialogClear:
            if (record->text) MemFree(record->text);
            record->text = nullptr;
            return -1;
        default: return -1;
    }
}

bool g_BreakOnError = false;

bool NativeDebuggerAttached() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return false;
    char line[256];
    bool traced = false;
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            traced = std::strtol(line + 10, nullptr, 10) != 0;
            break;
        }
    }
    std::fclose(f);
    return traced;
}

int ShowErrorDialog(ErrorDialogRecord* record) {
    if (g_BreakOnError && NativeDebuggerAttached()) std::raise(SIGTRAP);
    for (int i = 0; i < 2; ++i) {
        SleepMilliseconds(100);
        if (g_ErrorHost.processMessages) g_ErrorHost.processMessages();
    }
    if (MessageBox_IsHeadless() || !MessageBox_HasDisplay()) {
        std::fprintf(stderr, "%s\n", record->text ? record->text : "");
        std::fflush(stderr);
        return 1;
    }
    for (;;) {
        SDL_MessageBoxButtonData buttons[4];
        int count = 0;
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                            kErrorDialogAbort, "Abort"};
        if (record->showIgnore) buttons[count++] = {0, kErrorDialogIgnore, "Ignore"};
        buttons[count++] = {0, kErrorDialogCopy, "Copy"};
        buttons[count++] = {0, kErrorDialogClear, "Clear"};
        SDL_MessageBoxData box{};
        box.flags = SDL_MESSAGEBOX_ERROR;
        box.window = nullptr;
        box.title = "Code Error";
        box.message = record->text ? record->text : " ";
        box.numbuttons = count;
        box.buttons = buttons;
        int pressed = kErrorDialogAbort;
        if (SDL_ShowMessageBox(&box, &pressed) != 0) {
            std::fprintf(stderr, "%s\n", record->text ? record->text : "");
            std::fflush(stderr);
            return 1;
        }
        int result = ErrorDialog_Command(record, pressed);
        if (result >= 0) return result;
    }
}

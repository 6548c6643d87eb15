// The system clipboard's text and the native handles extensions are given. The clipboard is SDL's
// (UTF-8 both ways; under the offscreen video driver SDL keeps the text inside the process). Its
// failures are not reported: reading gives an empty text, writing leaves what the system did.
// window_handle is the main window (an SDL_Window) and window_device the back end's GL context,
// both as pointer values; nothing tracks what native code does with them. The "Misc.." family
// registers these (Function_Misc.cpp). Main thread only.
#include <SDL.h>

#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "gfx/gl/GR_D3D_Device.h"
#include "io/Graphics_WindowM.h"
#include "runtime/RValue.h"

namespace {

void SetPointer(RValue& result, void* pointer) {
    RValue_Free(&result);
    result.ptr = pointer;
    result.flags = 0;
    result.kind = VALUE_PTR;
}

}  // namespace

BUILTIN(F_ClipboardHasText) { SetFlag(result, SDL_HasClipboardText() == SDL_TRUE); }

BUILTIN(F_ClipboardGetText) {
    char* text = SDL_HasClipboardText() ? SDL_GetClipboardText() : nullptr;
    SetText(result, text ? text : "");
    SDL_free(text);
}

BUILTIN(F_ClipboardSetText) {
    // A string value without text touches nothing.
    const RValue* value = Arg(args, argc, 0);
    if (RValue_Kind(value) == VALUE_STRING && (!value->pRefString || !value->pRefString->m_pText)) {
        SetReal(result, 0);
        return;
    }
    const char* text = ParamText(args, argc, 0);
    // An empty text empties the clipboard.
    SDL_SetClipboardText(text ? text : "");
}

BUILTIN(F_WindowHandle) { SetPointer(result, MainWindow_Handle()); }

BUILTIN(F_WindowDevice) { SetPointer(result, GR_D3D_Context()); }

/*
 * Turns a value into text and sends it to the release console, in pieces when it is long, and
 * under the header's conditions to the debugger's queue whole.
 */
#include "game/DebugMessage.h"

#include <cstring>

#include "debug/Debug.h"
#include "game/RunState.h"
#include "platform/Console.h"
#include "vm/Code_Convert.h"

namespace {
constexpr size_t kWholeLineBytes = 1024;
constexpr size_t kPieceBytes = 1023;
}  // namespace

void ShowDebugMessageText(const char* text) {
    if (!text) text = "";
    size_t length = std::strlen(text);
    if (length <= kWholeLineBytes) {
        g_ReleaseConsole->Output("%s\n", text);
    } else {
        // Subtracting one keeps the tail from being empty: 2,046 bytes give one piece and a tail
        // of 1,023, 2,047 give two and a tail of 1. The line break comes with the tail.
        size_t pieces = (length - 1) / kPieceBytes;
        char piece[kPieceBytes + 1];
        const char* p = text;
        for (size_t i = 0; i < pieces; ++i, p += kPieceBytes) {
            std::memcpy(piece, p, kPieceBytes);
            piece[kPieceBytes] = 0;
            g_ReleaseConsole->Output("%s", piece);
        }
        g_ReleaseConsole->Output("%s\n", p);
    }
    if (g_GameHeader.newerFormat && g_GameHeader.debugDisabled == 0) Debug_AddMessage(1, "%s", text);
}

void ShowDebugMessage(const RValue* value) {
    if (RValue_Kind(value) == VALUE_STRING) {
        ShowDebugMessageText(value->pRefString ? value->pRefString->Text() : "");
        return;
    }
    ValueText text;
    ValueToString(text, value);
    ShowDebugMessageText(text.CStr());
}

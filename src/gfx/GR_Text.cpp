/*
 * Draws and measures strings with the current font and alignment, which one shared state holds
 * between calls. A draw or measure call copies the text, picks a font and splits the copy into a
 * list of zero-terminated code point lines; a scope object frees the copy and the list when the
 * call returns. Plain and transformed drawing each have one template that places the lines, and
 * the public variants pass it the font method to call. The default font and its texture are built
 * once and outlive the calls, until shutdown.
 */
#include "gfx/GR_Text.h"

#include <cmath>
#include <cstring>

#include "debug/Debug.h"
#include "gfx/Font.h"
#include "gfx/GR_Draw.h"
#include "gfx/GR_Host.h"
#include "gfx/GR_Texture.h"
#include "platform/Bytes.h"
#include "platform/Console.h"
#include "platform/EmbeddedImages.h"
#include "platform/MemoryManager.h"
#include "platform/Text.h"
#include "platform/Utf8.h"
#include "vm/VM_Errors.h"

namespace {

struct TextState {
    // An id, looked up again at each use; -1 when no existing font is chosen.
    int32_t font = -1;
    // 0 is left or top, 1 centre or middle, 2 right or bottom; the setters turn other values into
    // 0.
    int32_t halign = 0, valign = 0;
    // Owned here: made on first need and deleted by GR_Text_Shutdown.
    CFontQV* defaultFont = nullptr;
    int32_t legacyTexture = -1;
};
TextState s_text;

bool IsBreak(uint32_t c) { return c == '\r' || c == '\n'; }

// Characters a break takes: CR LF and LF CR are one break.
int32_t BreakLength(const uint32_t* u, int32_t i) {
    // Reads one element past i, so the buffer needs a terminator after its last character. Two
    // equal characters, as in LF LF, are two breaks and leave a blank line between them.
    if ((u[i] == '\r' && u[i + 1] == '\n') || (u[i] == '\n' && u[i + 1] == '\r')) return 2;
    return 1;
}

// Appends in text order. The node comes zeroed, so its next pointer already ends the list; start
// points into the list's own text buffer.
void AddLine(TextLineList* list, uint32_t* start) {
    auto* node =
        static_cast<TextLineList::Node*>(MemAlloc(sizeof(TextLineList::Node), __FILE__, __LINE__, true));
    node->start = start;
    if (list->last)
        list->last->next = node;
    else
        list->first = node;
    list->last = node;
    ++list->count;
}

// The caller's text as this game reads it: a copy with '#' breaks rewritten in older games.
char* GameText(const char* text) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text);
    auto* copy = static_cast<char*>(MemAlloc(n + 1, __FILE__, __LINE__, false));
    std::memcpy(copy, text, n + 1);
    // The rewrite works in place, which is why the caller's string is copied first.
    if (!g_GfxHost.newerFormat()) ProcessHashNewlines(copy);
    return copy;
}

// Owns the text copy and the lines for one call, but not the font. Prepare must run before the
// destructor does, because text has no initial value.
struct Prepared {
    CFontQV* font;
    TextLineList lines;
    char* text;
    int32_t separation;
    ~Prepared() {
        TextLineList_Free(&lines);
        MemFree(text);
    }
};

void Prepare(Prepared* p, const char* text, int32_t separation, int32_t width) {
    p->font = GR_Text_ChooseFont();
    p->lines = TextLineList{};
    p->text = GameText(text);
    // The font must be chosen by now: both the default separation and the wrapping below measure
    // with it.
    p->separation = separation < 0 ? p->font->TextHeight() : separation;
    GR_Text_SplitLines(p->font, p->text, width, &p->lines);
}

int32_t LineOffset(CFontQV* font, const uint32_t* line) {
    if (s_text.halign == 0) return 0;
    const int32_t w = font->TextWidth(line);
    return s_text.halign == 1 ? -(w / 2) : -w;
}

// How far the block moves up for its vertical alignment. It counts a full separation for each
// line, the last included: 3 lines at 15 rise 45 for bottom and 45 / 2 = 22 for middle.
int32_t BlockRise(int32_t separation, int32_t count) {
    if (s_text.valign == 1) return separation * count / 2;
    if (s_text.valign == 2) return separation * count;
    return 0;
}

struct TimingBar {
    TimingBar() { DebugOverlay_BeginTiming(0xFFFF00, "Text"); }
    ~TimingBar() { DebugOverlay_EndTiming(); }
};

template <typename DrawLine>
void DrawLines(float x, float y, const char* text, int32_t separation, int32_t width, DrawLine draw) {
    Prepared p;
    Prepare(&p, text, separation, width);
    y -= float(BlockRise(p.separation, p.lines.count));
    for (TextLineList::Node* n = p.lines.first; n; n = n->next) {
        // A blank line has a zero at its start; it is not drawn but still takes its separation
        // below.
        if (n->start[0]) draw(p.font, x + float(LineOffset(p.font, n->start)), y, n->start);
        y += float(p.separation);
    }
}

// Rotates the layout by hand: the font draws one line at an angle, while the line starts are
// worked out here. Unlike the plain path, offsets stay in floats, so halves are not rounded.
template <typename DrawLine>
void DrawLinesTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xScale,
                          float yScale, float angle, DrawLine draw) {
    Prepared p;
    Prepare(&p, text, separation, width);
    const float a = angle * 3.1415927f / 180.0f, s = std::sin(a), c = std::cos(a);
    // The step from one line to the next, at right angles to the text. At angle 0 it is (0,
    // separation * yScale); at 90 degrees it points along +x, as the text then runs up the screen.
    const float stepX = s * yScale * float(p.separation), stepY = c * yScale * float(p.separation);
    const float lines = float(p.lines.count);
    if (s_text.valign == 1) {
        x -= stepX * lines / 2.0f;
        y -= stepY * lines / 2.0f;
    } else if (s_text.valign == 2) {
        x -= stepX * lines;
        y -= stepY * lines;
    }
    // The font's own scale goes only into the drawing call; steps and alignment offsets use the
    // caller's scale alone.
    const float sx = xScale * p.font->xScale, sy = yScale * p.font->yScale;
    for (TextLineList::Node* n = p.lines.first; n; n = n->next) {
        if (n->start[0]) {
            float o = 0.0f;
            if (s_text.halign != 0) {
                const float w = float(p.font->TextWidth(n->start)) * xScale;
                o = s_text.halign == 1 ? -(w * 0.5f) : -w;
            }
            // The alignment offset runs along the baseline, whose direction is (c, -s) because y
            // grows downwards.
            draw(p.font, x + o * c, y - o * s, sx, sy, n->start);
        }
        x += stepX;
        y += stepY;
    }
}

}  // namespace

// Decides where wrapping may cut and what is trimmed. The no-break spaces 0xA0, 0x2007 and 0x202F
// are left out, so they hold words together.
bool GR_Text_IsSpace(uint32_t c) {
    return c == 0 || (c >= 0x9 && c <= 0xD) || c == 0x20 || c == 0x85 || c == 0x1680 || c == 0x180E ||
           (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200D) || c == 0x2028 || c == 0x2029 ||
           c == 0x205F || c == 0x3000;
}

void TextLineList_Free(TextLineList* list) {
    for (TextLineList::Node* n = list->first; n;) {
        TextLineList::Node* next = n->next;
        MemFree(n);
        n = next;
    }
    MemFree(list->text);
    *list = TextLineList{};
}

// Decodes once into a buffer the list owns, then ends lines by writing zeros over breaks and
// spaces, so no line is copied. A break at the very end adds no blank line: "a" plus LF is one
// line, and an empty text gives none.
void GR_Text_SplitLines(CFontQV* font, const char* text, int32_t width, TextLineList* list) {
    if (!text) return;
    int32_t n = 0;
    for (const char* p = text; *p; Utf8_DecodeChar(&p)) ++n;
    // Two zeros past the end: a break test may look one character ahead.
    auto* u = static_cast<uint32_t*>(MemAlloc((uint64_t(n) + 2) * 4, __FILE__, __LINE__, true));
    list->text = u;
    int32_t k = 0;
    for (const char* p = text; *p;) u[k++] = Utf8_DecodeChar(&p);
    int32_t pos = 0;
    while (pos < n) {
        const int32_t start = pos;
        if (width < 0) {
            int32_t e = pos;
            while (e < n && !IsBreak(u[e])) ++e;
            // The break has to be measured before the zero is written over its first character.
            const int32_t after = e < n ? e + BreakLength(u, e) : n;
            u[e] = 0;
            AddLine(list, u + start);
            pos = after;
            continue;
        }
        // Leading spaces stay in the line but do not count towards the width.
        int32_t i = start;
        while (i < n && u[i] == ' ') ++i;
        const int32_t measured = i;
        int32_t sum = 0;
        while (i < n && !IsBreak(u[i])) {
            const int32_t advance = font->GetGlyphShift(u[i]);
            // A line exactly as wide as the limit still fits.
            if (sum + advance > width) break;
            sum += advance;
            ++i;
        }
        if (i < n && IsBreak(u[i])) {
            const int32_t after = i + BreakLength(u, i);
            u[i] = 0;
            AddLine(list, u + start);
            pos = after;
            continue;
        }
        if (i == n) {
            AddLine(list, u + start);
            break;
        }
        if (i == measured) {
            // Not even one character fits: the lines so far stand, the rest is dropped.
            char* stack = CallStackText();
            g_ReleaseConsole->Output("string \"%s\" with width %d - unable to fit\ncallstack - %s\n", text,
                                     int(width), stack ? stack : "");
            MemFree(stack);
            return;
        }
        // Here u[i] is the first character that does not fit. With 10-pixel characters and width
        // 85, "hello world" stops at i = 8; the search back finds the space at 5, so the line is
        // "hello" and the next starts at 6.
        int32_t cut = i;
        if (!GR_Text_IsSpace(u[i])) {
            int32_t j = i - 1;
            while (j > start && u[j] != ' ') --j;
            if (j > start) {
                cut = j;
            } else {
                // No space to go back to: the word is kept whole and runs past the width, up to
                // the next space or the end.
                cut = i;
                while (cut < n && !GR_Text_IsSpace(u[cut])) ++cut;
            }
        }
        // Takes one separator, or a whole two-character break. Further spaces open the next line.
        // Worked out before the zero below can overwrite u[cut].
        int32_t after = cut < n ? cut + (IsBreak(u[cut]) ? BreakLength(u, cut) : 1) : n;
        // Drops white space before the cut, so that it does not shift centred or right-aligned
        // lines.
        int32_t e = cut;
        while (e > start && GR_Text_IsSpace(u[e - 1])) --e;
        u[e] = 0;
        AddLine(list, u + start);
        pos = after;
    }
}

CFontQV* GR_Text_ChooseFont() {
    // Looking the id up on each call lets a font that has gone since GR_Text_SetFont fall back to
    // the default.
    if (CFontQV* f = Font_Get(s_text.font)) return f;
    GR_Text_MakeDefaultFont();
    return s_text.defaultFont;
}

void GR_Text_MakeDefaultFont() {
    if (s_text.defaultFont) return;
    auto* font = new CFontQV;
    if (g_GfxHost.newerFormat()) {
        font->InitFromRecord(Font_BuiltinRecord());
    } else {
        // The debug overlay's image, entered as a texture once; its blob stays in the program.
        const uint8_t* table = g_EmbeddedImageTable;
        // The table starts with a count, followed by pairs of size and offset, the offset counted
        // from the table's start. The count is checked before the pair is read.
        if (s_text.legacyTexture < 0 && ReadU32(table) > uint32_t(kBuiltinFontImage))
            s_text.legacyTexture =
                GR_Texture_CreateFromTXTR(table + ReadU32(table + 8 + 8 * kBuiltinFontImage),
                                          ReadU32(table + 4 + 8 * kBuiltinFontImage), 0, 0);
        font->InitFromBitmapStrip(Font_BuiltinStrip(), 32, 136, s_text.legacyTexture);
    }
    s_text.defaultFont = font;
}

void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width) {
    TimingBar bar;
    // The top byte is dropped because alpha is passed separately.
    const uint32_t colour = GR_GetColour() & 0xFFFFFFu;
    const float alpha = GR_GetAlpha();
    DrawLines(x, y, text, separation, width, [&](CFontQV* f, float lx, float ly, const uint32_t* line) {
        f->DrawText(lx, ly, line, colour, alpha);
    });
}

// Colours and alpha come from the caller; the current draw colour and alpha are not read.
void GR_Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width, uint32_t c1,
                        uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    DrawLines(x, y, text, separation, width, [&](CFontQV* f, float lx, float ly, const uint32_t* line) {
        f->DrawTextColour(lx, ly, line, c1, c2, c3, c4, alpha);
    });
}

void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width,
                             float xScale, float yScale, float angle) {
    TimingBar bar;
    const uint32_t colour = GR_GetColour() & 0xFFFFFFu;
    const float alpha = GR_GetAlpha();
    DrawLinesTransformed(x, y, text, separation, width, xScale, yScale, angle,
                         [&](CFontQV* f, float lx, float ly, float sx, float sy, const uint32_t* line) {
                             f->DrawTextTransformed(lx, ly, line, sx, sy, angle, colour, alpha);
                         });
}

void GR_Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t width,
                                   float xScale, float yScale, float angle, uint32_t c1, uint32_t c2,
                                   uint32_t c3, uint32_t c4, float alpha) {
    DrawLinesTransformed(x, y, text, separation, width, xScale, yScale, angle,
                         [&](CFontQV* f, float lx, float ly, float sx, float sy, const uint32_t* line) {
                             f->DrawTextTransformedColour(lx, ly, line, sx, sy, angle, c1, c2, c3, c4, alpha);
                         });
}

// Width of the widest line after splitting, before any scaling. It can exceed the given width when
// a long word was kept whole; null or empty text gives 0.
int32_t GR_Text_StringWidth(const char* text, int32_t separation, int32_t width) {
    Prepared p;
    Prepare(&p, text, separation, width);
    int32_t widest = 0;
    for (TextLineList::Node* n = p.lines.first; n; n = n->next) {
        const int32_t w = p.font->TextWidth(n->start);
        if (w > widest) widest = w;
    }
    return widest;
}

int32_t GR_Text_StringHeight(const char* text, int32_t separation, int32_t width) {
    Prepared p;
    Prepare(&p, text, separation, width);
    if (p.lines.count == 0) return 0;
    // The last line counts its font height instead of a separation: height 16, separation 20 and 3
    // lines give 16 + 20 * 2 = 56.
    return p.font->TextHeight() + p.separation * (p.lines.count - 1);
}

// An id that does not exist selects the default font, built at once, and GR_Text_GetFont then
// returns -1.
void GR_Text_SetFont(int32_t font) {
    if (Font_Exists(font)) {
        s_text.font = font;
        return;
    }
    GR_Text_MakeDefaultFont();
    s_text.font = -1;
}
int32_t GR_Text_GetFont() { return s_text.font; }
void GR_Text_SetHAlign(int32_t align) { s_text.halign = align == 1 || align == 2 ? align : 0; }
int32_t GR_Text_GetHAlign() { return s_text.halign; }
void GR_Text_SetVAlign(int32_t align) { s_text.valign = align == 1 || align == 2 ? align : 0; }
int32_t GR_Text_GetVAlign() { return s_text.valign; }

// Keeps the default font and its texture, so drawing after a restart need not build them again.
void GR_Text_Reset() {
    s_text.font = -1;
    s_text.halign = s_text.valign = 0;
    GR_SetAlpha(1.0f);
    GR_ResetColour();
}

void GR_Text_Shutdown() {
    // The font goes before the texture it may have been built on. Clearing both fields lets a
    // later call build them anew.
    delete s_text.defaultFont;
    s_text.defaultFont = nullptr;
    if (s_text.legacyTexture >= 0) GR_Texture_Free(s_text.legacyTexture);
    s_text.legacyTexture = -1;
    GR_Text_Reset();
}

// The text front end: the current font and alignment, the default font made on first need, and
// the splitting of a text into lines at CR, LF, CR LF and LF CR and, with a width, by wrapping
// words. Each call chooses its font, splits, aligns each line and hands it to the font's
// drawing. Texts are UTF-8; older-format games first turn '#' into line breaks ("\#" is a plain
// '#'). A separation below 0 is the height of "M"; a width below 0 does not wrap. Main thread only.
#pragma once

#include <cstdint>

class CFontQV;

// The lines of one split text: the decoded code points (ended by zeros written into them) and
// the start of each line.
struct TextLineList {
    struct Node {
        Node* next;
        uint32_t* start;
    };
    Node* first = nullptr;
    Node* last = nullptr;
    int32_t count = 0;
    uint32_t* text = nullptr;
};
void TextLineList_Free(TextLineList* list);

void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width);
void GR_Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width, uint32_t c1,
                        uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width,
                             float xScale, float yScale, float angle);
void GR_Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t width,
                                   float xScale, float yScale, float angle, uint32_t c1, uint32_t c2,
                                   uint32_t c3, uint32_t c4, float alpha);
int32_t GR_Text_StringWidth(const char* text, int32_t separation, int32_t width);
int32_t GR_Text_StringHeight(const char* text, int32_t separation, int32_t width);

void GR_Text_SetFont(int32_t font);
int32_t GR_Text_GetFont();
void GR_Text_SetHAlign(int32_t align);
int32_t GR_Text_GetHAlign();
void GR_Text_SetVAlign(int32_t align);
int32_t GR_Text_GetVAlign();
// Game end (and before a restart): font -1, alignments 0, the default draw colour, alpha 255.
void GR_Text_Reset();
// Graphics shutdown: deletes the default font, forgets the legacy font texture, then resets.
void GR_Text_Shutdown();
void GR_Text_MakeDefaultFont();
// The font a call would use: the current font when it exists, else the default font.
CFontQV* GR_Text_ChooseFont();
// Splits `text` (UTF-8, taken as it is) for `font`; a null text leaves the list untouched.
void GR_Text_SplitLines(CFontQV* font, const char* text, int32_t width, TextLineList* list);
bool GR_Text_IsSpace(uint32_t ch);

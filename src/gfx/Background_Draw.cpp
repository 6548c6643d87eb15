// The draw operations of backgrounds: each hands its arguments to the page-entry routine when
// the background has a page entry, else to the texture routine with the background's own texture
// (none for a background of the data file, which then draws nothing).
#include "gfx/GR_Quad.h"
#include "sprites/Background.h"

void CBackground::DrawPart(float left, float top, float width, float height, float x, float y, float xScale,
                           float yScale, uint32_t colour, float alpha) const {
    if (m_texturePage)
        GR_TPE_DrawPart(m_texturePage, left, top, width, height, x, y, xScale, yScale, 0.0f, colour, alpha);
    else
        GR_Texture_DrawPart(m_textureId, left, top, width, height, x, y, xScale, yScale, 0.0f, colour, alpha);
}

void CBackground::DrawGeneral(float left, float top, float width, float height, float x, float y, float xScale,
                              float yScale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                              uint32_t colour4, float alpha) const {
    const float radians = angle * 3.1415927f / 180.0f;
    if (m_texturePage)
        GR_TPE_DrawGeneral(m_texturePage, left, top, width, height, x, y, xScale, yScale, radians, colour1, colour2,
                           colour3, colour4, alpha);
    else
        GR_Texture_DrawGeneral(m_textureId, left, top, width, height, x, y, xScale, yScale, radians, colour1, colour2,
                               colour3, colour4, alpha);
}

void CBackground::DrawTiled(float x, float y, float xScale, float yScale, bool horizontal, bool vertical,
                            float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                            float alpha) const {
    if (m_texturePage)
        GR_TPE_DrawTiled(m_texturePage, 0.0f, 0.0f, x, y, xScale, yScale, horizontal, vertical, colour, alpha);
    else
        GR_Texture_DrawTiled(m_textureId, 0.0f, 0.0f, x, y, xScale, yScale, horizontal, vertical, areaLeft, areaTop,
                             areaWidth, areaHeight, colour, alpha);
}

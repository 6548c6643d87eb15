/*
 * Draws a table of the current context's sources as overlay text, with bars for their queued
 * buffers. A row takes its numbers from the source record, while the current buffer is shown only
 * if the front end's voice table has that slot in use. The context lock is held over the whole
 * walk, since the source list and the buffer queues are followed through raw pointers. Column
 * positions come from measured text widths, so they follow the overlay's font.
 */
#include "audio/Audio_Debug.h"

#include <cstring>

#include "audio/Audio_Voice.h"
#include "audio/al/ALInternal.h"
#include "debug/DebugOverlay.h"

namespace {

constexpr uint32_t kShadow = 0x0FF00000;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBarText = 0xFFFF0000;
constexpr uint32_t kMarker = 0xFFFF0000;

// A state outside these three, such as that of a source which has not been played, returns false
// and leaves the colour alone; the caller then draws no row.
bool RowColour(int32_t state, uint32_t* colour) {
    switch (state) {
        case AL_PLAYING: *colour = 0xFFFFFFFF; return true;
        case AL_PAUSED: *colour = 0xFF00FFFF; return true;
        case AL_STOPPED: *colour = 0xFF0000FF; return true;
        default: return false;
    }
}

// The front end's voice in the source's slot is in use: only then is its current buffer shown.
bool Live(const ALSource* source) {
    const std::vector<AudioVoice*>& voices = Audio_Voices();
    // Voice slots count from 0 and source ids from 1, so id 1 looks at slot 0; id 0 gives -1 and
    // is refused.
    const int32_t slot = source->id - 1;
    return slot >= 0 && size_t(slot) < voices.size() && voices[size_t(slot)] && voices[size_t(slot)]->active == 1;
}

float Width(const char* text) { return DebugOverlay_TextWidth(text, std::strlen(text)); }

}  // namespace

void Audio_SetDebug(bool on) { g_DebugOverlayFlags = on ? kDebugOverlayAudio : 0; }

void DrawAudioDebug() {
    const float w3 = Width("MMM"), w5 = Width("MMMMM"), w8 = Width("MMMMMMMM");
    ALCcontext* context = al_CurrentContext();
    if (!context) return;
    context->lock.Lock();
    const float line = g_DebugOverlayLineHeight;
    DebugOverlay_DrawTextShadowed(10, 100, kShadow, kWhite, "Audio Debug!");
    DebugOverlay_DrawTextShadowed(10, 100 + line, kShadow, kWhite, "Active Sources");
    float y = 100 + 2 * line;
    for (const ALSource* source = context->sourceHead; source; source = source->next) {
        uint32_t colour = 0;
        if (!RowColour(source->state, &colour)) continue;
        const ALBuffer* current = Live(source) ? source->currentBuffer : nullptr;
        DebugOverlay_DrawTextShadowed(10, y, kShadow, colour, "%d", source->id);
        DebugOverlay_DrawTextShadowed(w3 + 10, y, kShadow, colour, "%d", current ? current->id : -1);
        DebugOverlay_DrawTextShadowed(2 * w3 + 10, y, kShadow, colour, "%d", source->buffersProcessed);
        DebugOverlay_DrawTextShadowed(3 * w3 + 10, y, kShadow, colour, "%d", source->buffersQueued);
        // Printed as a whole number in steps of 1/65536: a gain of 0.5 shows as 32768.
        DebugOverlay_DrawTextShadowed(4 * w3 + 10, y, kShadow, colour, "%d", int32_t(source->currentGain * 65536.0f));
        DebugOverlay_DrawTextShadowed(4 * w3 + w5 + 10, y, kShadow, colour, "%-10s",
                                      current ? ALBuffer_Name(current) : "none");
        DebugOverlay_DrawTextShadowed(4 * w3 + w5 + 2 * w8 + 10, y, kShadow, colour, "%08x", source->offset);
        float x = 4 * w3 + w5 + 3 * w8 + 10;
        for (const ALBuffer* buffer = source->queueHead; buffer; buffer = buffer->queueNext) {
            DebugOverlay_DrawRect(x, y, 100, line, colour);
            DebugOverlay_DrawTextShadowed(x + 40, y, 0, kBarText, "%d", buffer->id);
            // The marker sits at the offset's share of the 100 wide bar: offset 11025 of 44100
            // frames lands 25 right of its left edge. The frame count test avoids a division by
            // zero.
            if (buffer == source->currentBuffer && buffer->frameCount > 0)
                DebugOverlay_DrawRect(x + float(source->offset) * 100.0f / float(buffer->frameCount), y, 1, line,
                                      kMarker);
            x += 105;
        }
        // Skipped sources do not get here, so the rows stay packed.
        y += line;
    }
    context->lock.Unlock();
}

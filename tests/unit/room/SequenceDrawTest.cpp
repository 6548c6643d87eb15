// A sequence element drawn on a real context: its sequence instance's evaluated graphic track shows
// the key's sprite where the node's matrix and the element's transform put it, coloured by the
// node and the element; invisible tracks and elements without an evaluation draw nothing.
#include <gtest/gtest.h>

#include <vector>

#include "gfx/DrawSupport.h"
#include "gfx/GR_Texture.h"
#include "platform/Matrix.h"
#include "room/Room_LayerDraw.h"
#include "room/Room_Layers.h"
#include "sequence/ParameterTracks.h"
#include "sequence/Sequence.h"
#include "sprites/Sprite_Class.h"
#include "sprites/Sprite_Main.h"

namespace {

constexpr uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;

class SequenceDraw : public DrawOnScreen {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DrawOnScreen::SetUp());
        Sequence_FreeAll();
        const std::vector<uint32_t> texels(4 * 4, kWhite);
        page = GR_Texture_CreateFromRGBA(4, 4, reinterpret_cast<const uint8_t*>(texels.data()), 4 * 4 * 4);
        ASSERT_GE(page, 0);
        entry = TexturePageEntry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(page)};
        sprite.pageEntries.push_back(&entry);
        sprite.name = "spr_seq";
        sprite.width = sprite.height = 4;
        sprite.frameCount = 1;
        sprite.xOrigin = sprite.yOrigin = 2;
        sprite.boundingRadius = 6;
        savedItems = g_SpriteItems;
        savedCount = g_SpriteCount;
        items[0] = &sprite;
        g_SpriteItems = items;
        g_SpriteCount = 1;
        g_SpriteCullingOff = true;

        // A graphic track showing sprite 0 over the whole sequence, at (10, 6).
        seq = SequenceManager::CreateSequence();
        seq->length = 60;
        graphic = static_cast<CSequenceGraphicTrack*>(Sequence_NewTrack(kTrackGraphic));
        KeyChannelMap keys;
        auto* key = new CGraphicTrackKey;
        key->spriteIndex = 0;
        KeyChannelMap_Set(keys, 0, key);
        ASSERT_TRUE(graphic->keyframeStore->AddKeyframe(0, 60, false, false, keys));
        auto* position = static_cast<CSequenceRealTrack*>(Sequence_NewTrack(kTrackReal));
        position->subType = kSubTypePosition;
        KeyChannelMap values;
        for (int32_t c = 0; c < 2; ++c) {
            auto* v = new CRealTrackKey;
            v->channel = c;
            v->value = c == 0 ? 10.0f : 6.0f;
            KeyChannelMap_Set(values, c, v);
        }
        ASSERT_TRUE(position->keyframeStore->AddKeyframe(0, 60, false, false, values));
        graphic->AddChild(position);
        seq->AddTrack(graphic);
        inst = SequenceManager::NewInstance();
        inst->sequenceIndex = seq->sequenceIndex;
        element.m_instanceIndex = inst->instanceId;
        element.m_sequenceIndex = seq->sequenceIndex;
    }
    void TearDown() override {
        Sequence_FreeAll();
        g_SpriteItems = savedItems;
        g_SpriteCount = savedCount;
        g_SpriteCullingOff = false;
        sprite.pageEntries.clear();
        GR_Texture_Free(page);
        DrawOnScreen::TearDown();
    }
    void Evaluate(float head) {
        float world[16];
        Matrix_SetIdentity(*reinterpret_cast<Matrix*>(world));
        const SequenceElementState state;
        TrackPathStack_Push(seq);
        EvaluateTracks(state, seq, inst, &inst->activeTracks, inst, world, nullptr, seq->firstTrack, head, head, 1.0f,
                       true);
        TrackPathStack_Pop();
        inst->headPosition = inst->lastHeadPosition = head;
    }
    void Draw() {
        GR_Draw_Clear(kBlack);
        LayerSequence_Draw(GRIntRect{0, 0, kW, kH}, &layer, &element);
        GR_D3D_FlushBatch();
    }
    // The drawn square's pixels: inside, and just outside each side.
    void ExpectSquareAt(int x, int y, uint32_t colour) {
        EXPECT_EQ(Pixel(x + 1, y + 1), colour) << x << "," << y;
        EXPECT_EQ(Pixel(x + 3, y + 3), colour) << x << "," << y;
        EXPECT_EQ(Pixel(x - 1, y + 1), kBlack);
        EXPECT_EQ(Pixel(x + 4, y + 1), kBlack);
        EXPECT_EQ(Pixel(x + 1, y - 1), kBlack);
        EXPECT_EQ(Pixel(x + 1, y + 4), kBlack);
    }

    int32_t page = -1;
    TexturePageEntry entry;
    CSprite sprite;
    CSprite* items[1] = {};
    CSprite** savedItems = nullptr;
    int32_t savedCount = 0;
    CSequence* seq = nullptr;
    CSequenceGraphicTrack* graphic = nullptr;
    CSequenceInstance* inst = nullptr;
    CLayer layer;
    CLayerSequenceElement element;
};

TEST_F(SequenceDraw, AGraphicTrackDrawsItsSpriteWhereTheNodeAndTheElementPutIt) {
    // Not evaluated yet: nothing.
    Draw();
    EXPECT_EQ(Pixel(9, 5), kBlack);
    Evaluate(0);
    // The sprite's origin (2, 2) lands on the position (10, 6): its top-left at (8, 4).
    Draw();
    ExpectSquareAt(8, 4, kWhite);
    // The element moves the whole sequence; the layer offset moves the sprite within it.
    element.m_x = 4;
    element.m_y = 8;
    layer.m_xoffset = 2;
    Draw();
    ExpectSquareAt(14, 12, kWhite);
    // Turned by 90 degrees about the element's position: (10, 4) from it goes to (4, -10).
    layer.m_xoffset = 0;
    element.m_x = 4;
    element.m_y = 20;
    element.m_angle = 90;
    Draw();
    ExpectSquareAt(4 + 4, 20 - 8 - 4, kWhite);
}

TEST_F(SequenceDraw, TheElementsBlendAndAlphaColourTheSprite) {
    Evaluate(0);
    element.m_blend = 0xFF0000FFu;  // red
    Draw();
    ExpectSquareAt(8, 4, 0xFF0000FFu);
}

TEST_F(SequenceDraw, InvisibleTracksAndSequenceOriginsAreHonoured) {
    Evaluate(0);
    seq->xorigin = 4;
    seq->yorigin = 2;
    Draw();
    ExpectSquareAt(4, 2, kWhite);
    graphic->SetVisible(false);
    Draw();
    EXPECT_EQ(Pixel(5, 3), kBlack);
    EXPECT_EQ(Pixel(9, 5), kBlack);
}

}  // namespace

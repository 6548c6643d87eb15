// The filter pass of a filter host on a real context: it runs only inside a draw event of subtype
// 0, replaces the target's content with what the filter's shader makes of it, and keeps its own
// surface between passes, making it again only when the target's size changes.
#include <gtest/gtest.h>

#include "DrawSupport.h"
#include "gfx/Effects.h"
#include "gfx/GR_Surface.h"
#include "gfx/GR_Texture.h"
#include "sprites/TBitmap.h"
#include "support/ShaderTable.h"
#include "vm/VM_Errors.h"
#include "vm/VmTestSupport.h"

namespace {

class FilterPass : public DrawOnScreen {
protected:
    void SetUp() override {
        VM_ResetState();
        Runtime_ResetState();
        RuntimeServices_SetDefaults();
        Code_InstallRuntimeServices();
        m_global = NewScriptObject(4, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
        GCSetGlobalObject(m_global);
        GCContainer_Create();
        ASSERT_NO_FATAL_FAILURE(DrawOnScreen::SetUp());
        // The tint shader with its tint left 0: whatever it filters becomes transparent black.
        ASSERT_TRUE(LoadShaderRecords({TintShader("_filter_t_shader", 1)}));
        m_source = GR_Surface_Create(16, 8, -1);
        ASSERT_GE(m_source, 0);
        ASSERT_TRUE(GR_Surface_SetTarget(0, m_source));
        GR_Draw_Clear(0xFFFFFFFFu);
        EffectInstance* fx = EffectsManager::CreateEffectInstance("_filter_t");
        ASSERT_NE(fx, nullptr);
        ASSERT_EQ(fx->m_host->m_objectKind, OBJECT_KIND_FILTER_HOST);
        m_fx = fx;
        GCContainer_Add(fx);
        m_host = static_cast<FilterHost*>(fx->m_host);
    }
    void TearDown() override {
        g_ErrorSite.eventType = g_ErrorSite.eventSubtype = 0;
        m_host->FreeSurface();
        GR_Surface_ResetTarget();
        GR_Surface_Free(m_source, true);
        EffectsManager::Clear();
        Shader_FreeAll();
        DrawOnScreen::TearDown();
        GCSetGlobalObject(nullptr);
    }
    // Pixel (0, 0) of the source, red in the low byte.
    uint32_t SourcePixel() {
        TBitmap* b = GR_Surface_GetPixels(m_source, 0, 0, 1, 1);
        EXPECT_NE(b, nullptr);
        if (!b) return 0;
        const uint8_t* p = b->GetScanline(0, nullptr, nullptr);
        const uint32_t c = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        delete b;
        return c;
    }
    static void InDrawEvent(int32_t type, int32_t subtype) {
        g_ErrorSite.eventType = type;
        g_ErrorSite.eventSubtype = subtype;
    }
    KQObjectBase* m_global = nullptr;
    KQObjectBase* m_fx = nullptr;
    FilterHost* m_host = nullptr;
    int32_t m_source = -1;
};

TEST_F(FilterPass, OutsideTheDrawEventNothingHappens) {
    for (auto [type, subtype] : {std::pair{0, 0}, std::pair{8, 64}, std::pair{3, 0}}) {
        InDrawEvent(type, subtype);
        m_host->Apply();
    }
    EXPECT_EQ(m_host->m_surface, -1);
    EXPECT_EQ(SourcePixel(), 0xFFFFFFFFu);
    EXPECT_EQ(GR_Surface_GetTarget(), m_source);
}

TEST_F(FilterPass, TheTargetTakesTheFilteredPictureAndTheSurfaceStays) {
    InDrawEvent(8, 0);
    m_host->Apply();
    EXPECT_EQ(SourcePixel(), 0u);
    EXPECT_EQ(GR_Surface_GetTarget(), m_source);
    const int32_t surface = m_host->m_surface;
    EXPECT_EQ(GR_Surface_GetWidth(surface), 16);
    m_host->Apply();
    EXPECT_EQ(m_host->m_surface, surface);
    EXPECT_EQ(m_host->m_surfaceMade, 1);

    ASSERT_TRUE(GR_Surface_ResetTarget());
    ASSERT_TRUE(GR_Surface_Resize(m_source, 8, 8));
    ASSERT_TRUE(GR_Surface_SetTarget(0, m_source));
    m_host->Apply();
    EXPECT_EQ(m_host->m_surfaceMade, 2);
    EXPECT_EQ(GR_Surface_GetWidth(m_host->m_surface), 8);
    EXPECT_EQ(GR_Surface_GetHeight(m_host->m_surface), 8);
}

}  // namespace

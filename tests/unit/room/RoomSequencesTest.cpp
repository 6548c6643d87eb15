// A room's "Sequence" layer for the sequences its record lists, and the destruction of a sequence
// instance with what it made.
#include <gtest/gtest.h>

#include "LayerFixture.h"
#include "sequence/Sequence.h"

namespace {

class RoomSequences : public LayerTest {
protected:
    void SetUp() override {
        LayerTest::SetUp();
        Sequence_FreeAll();
    }
    void TearDown() override {
        LayerTest::TearDown();
        Sequence_FreeAll();
    }
};

TEST_F(RoomSequences, ListedSequencesThatExistGetAnUnactivatedElement) {
    for (int i = 0; i < 4; ++i) SequenceManager::CreateSequence();
    g_LayerPools.layerIdFloor = 0;
    const int32_t list[] = {2, 7, -1};
    SequenceManager::AddRoomSequences(room.get(), list, 3);
    CLayer* layer = Layer_FindByName(room.get(), "Sequence");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->m_depth, 0);
    EXPECT_GE(g_LayerPools.layerIdFloor, layer->m_id);
    ASSERT_EQ(layer->m_elements.count, 1);
    auto* e = static_cast<CLayerSequenceElement*>(layer->m_elements.head);
    EXPECT_EQ(e->m_type, eLayerElement_Sequence);
    EXPECT_EQ(e->m_sequenceIndex, 2);
    EXPECT_EQ(e->m_instanceIndex, -1);  // it gets its instance when the room starts
    // The floor only rises: to the new layer's id, above the old floor.
    const int32_t floor = g_LayerPools.layerIdFloor = layer->m_id + 1000;
    SequenceManager::AddRoomSequences(room.get(), list, 1);
    EXPECT_GT(g_LayerPools.layerIdFloor, floor);
    // No list, an empty list: no layer.
    auto other = std::make_unique<CRoom>();
    SequenceManager::AddRoomSequences(other.get(), list, 0);
    SequenceManager::AddRoomSequences(other.get(), nullptr, 2);
    EXPECT_EQ(Layer_FindByName(other.get(), "Sequence"), nullptr);
}

TEST_F(RoomSequences, DestroyingAnInstanceUnlinksWhatItMadeOnce) {
    CInstance* created = MakeInstance(0);
    created->m_instFlags |= INSTFLAG_CREATED_BY_SEQUENCE;
    CSequenceInstance* inst = SequenceManager::NewInstance();
    created->m_pSequenceInstance = inst;
    CreatedInstanceEntry kept;
    kept.instanceId = created->m_id;
    kept.owned = false;
    CreatedInstanceEntry gone;
    gone.instanceId = 424242;  // no such instance: nothing to do
    gone.owned = true;
    inst->createdInstances.push_back({TrackPath{}, kept});
    inst->createdInstances.push_back({TrackPath{}, gone});
    const int32_t count = g_SequenceManager.instanceCount;
    const int32_t id = inst->instanceId;
    SequenceManager::DestroyInstance(inst);
    EXPECT_EQ(g_SequenceManager.instanceCount, count - 1);
    EXPECT_EQ(SequenceManager::GetInstance(id), nullptr);
    EXPECT_EQ(created->m_instFlags & INSTFLAG_CREATED_BY_SEQUENCE, 0u);
    EXPECT_EQ(created->m_pSequenceInstance, nullptr);
    EXPECT_TRUE(created->IsLive());
    // Entered again (as a created instance's destroy event can): nothing changes.
    SequenceManager::DestroyInstance(inst);
    EXPECT_EQ(g_SequenceManager.instanceCount, count - 1);
    SequenceManager::DestroyInstance(nullptr);
}

}  // namespace

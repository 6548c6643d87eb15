/*
 * A list and its instances point at one another: an entry names the instance, and the instance's
 * places name the list and index, so adding, removing, clearing and compacting update both sides.
 * Removal only empties entries and enters the list in the Holed set; CompactAll later closes the
 * gaps, rewrites the indexes that moved and empties that set. s_walks, counted by WalkGuard, makes
 * CompactAll do nothing while it is above zero.
 */
#include "runtime/InstanceList.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/MemoryManager.h"
#include "runtime/Instance.h"

int32_t InstanceList::s_walks = 0;

namespace {

// The lists with holes, for CompactAll.
std::vector<InstanceList*>& Holed() {
    static std::vector<InstanceList*> lists;
    return lists;
}

// The instance's place {list, index} (its number among the instance's places), or -1.
int32_t PlaceNumber(CInstance* inst, const InstanceList* list, int32_t index) {
    InstanceListPlaces& places = inst->m_listPlaces;
    for (int32_t k = 0; k < places.count; ++k)
        if (places[k].list == list && places[k].index == index) return k;
    return -1;
}

// Drops the place {list, index} from the instance's places (the last place takes its room).
void DropPlace(CInstance* inst, const InstanceList* list, int32_t index) {
    InstanceListPlaces& places = inst->m_listPlaces;
    const int32_t k = PlaceNumber(inst, list, index);
    if (k < 0) return;
    // Places have no order, so the last one can fill the gap; when k is the last, it is copied
    // onto itself.
    places[k] = places[places.count - 1];
    --places.count;
}

}  // namespace

InstanceList::~InstanceList() {
    Clear();
    MemFree(m_items);
    MemFree(m_skip);
}

// Both arrays get their room before anything is written, so a failed allocation leaves list and
// instance agreeing.
bool InstanceList::Add(CInstance* inst) {
    InstanceListPlaces& places = inst->m_listPlaces;
    // With 3 inline places, a count of 3 meets a moreCapacity of 0 and makes room for 4; a count
    // of 7 then doubles it to 8.
    if (places.count >= InstanceListPlaces::kInline &&
        places.count - InstanceListPlaces::kInline == places.moreCapacity) {
        const int32_t capacity = places.moreCapacity ? places.moreCapacity * 2 : 4;
        auto* more = MemReallocTyped<InstanceListPlace>(places.more, size_t(capacity));
        if (!more) return false;
        places.more = more;
        places.moreCapacity = capacity;
    }
    if (m_end == m_capacity) {
        // Past this bound, doubling would overflow int32_t.
        if (m_capacity > 0x3FFFFFFF) return false;
        const int32_t capacity = m_capacity ? m_capacity * 2 : 8;
        auto* items = MemReallocTyped<CInstance*>(m_items, size_t(capacity));
        if (!items) return false;
        m_items = items;
        if (m_skip) {
            auto* skip = MemReallocTyped<int32_t>(m_skip, size_t(capacity));
            if (!skip) return false;
            m_skip = skip;
            // New link cells must read 0, which means no link.
            std::memset(m_skip + m_capacity, 0, sizeof(int32_t) * size_t(capacity - m_capacity));
        }
        m_capacity = capacity;
    }
    places[places.count++] = {this, m_end};
    m_items[m_end++] = inst;
    return true;
}

void InstanceList::RemoveEverywhere(CInstance* inst) {
    InstanceListPlaces& places = inst->m_listPlaces;
    for (int32_t k = 0; k < places.count; ++k) places[k].list->Vacate(places[k].index);
    places.count = 0;
    MemFree(places.more);
    places.more = nullptr;
    places.moreCapacity = 0;
}

void InstanceList::Vacate(int32_t index) {
    m_items[index] = nullptr;
    ++m_holes;
    if (!m_holed) {
        Holed().push_back(this);
        m_holed = true;
    }
}

void InstanceList::Clear() {
    for (int32_t i = 0; i < m_end; ++i)
        if (m_items[i]) DropPlace(m_items[i], this, i);
    m_end = 0;
    m_holes = 0;
    if (m_skip) std::memset(m_skip, 0, sizeof(int32_t) * size_t(m_capacity));
    // The destructor comes through here, so CompactAll never meets a freed list.
    if (m_holed) {
        auto& holed = Holed();
        holed.erase(std::find(holed.begin(), holed.end(), this));
        m_holed = false;
    }
}

void InstanceList::Compact() {
    int32_t to = 0;
    for (int32_t i = 0; i < m_end; ++i) {
        CInstance* inst = m_items[i];
        if (!inst) continue;
        if (to != i) {
            // Looked up by the old index: an instance listed twice has two places here, and only
            // the one being moved may change.
            if (const int32_t k = PlaceNumber(inst, this, i); k >= 0) inst->m_listPlaces[k].index = to;
            m_items[to] = inst;
        }
        ++to;
    }
    m_end = to;
    m_holes = 0;
    m_holed = false;
    if (m_skip) std::memset(m_skip, 0, sizeof(int32_t) * size_t(m_capacity));
}

void InstanceList::CompactAll() {
    if (s_walks > 0) return;
    auto& holed = Holed();
    for (InstanceList* list : holed) list->Compact();
    holed.clear();
}

void InstanceList::MakeLinks() { m_skip = MemAllocTyped<int32_t>(size_t(m_capacity)); }

// The list of an object's instances: the instances in one array, in the order they were listed,
// which a walk steps through by index. Each instance keeps its places in the lists holding it
// (InstanceListPlaces), so removal takes it out of them without a search.
//
// A removal leaves a hole (a null entry) where the instance stood: the indexes a walk holds stay
// good whatever the code it runs lists or unlists, and a walk steps over holes. The holes are
// closed (CompactAll) only at the room's removal point, where no walk is under way; an event pass
// in progress (WalkGuard) puts that off to the next one. Instances are only ever appended.
//
// Destroyed instances stay listed until that removal point. A walk that skips them links a run of
// two or more dead entries (destroyed, or holes) from its first to one past its last (SkipDead), and
// later walks jump the run at once; closing the holes drops every link. Main thread only.
#pragma once

#include <cstdint>

class CInstance;
class InstanceList;

// Where an instance stands in one list.
struct InstanceListPlace {
    InstanceList* list;
    int32_t index;
};

// An instance's places in the lists holding it: the first few in the instance itself, the rest in
// an array made when needed. An instance listed twice in one list holds two places in it.
struct InstanceListPlaces {
    static constexpr int32_t kInline = 3;
    InstanceListPlace inlinePlaces[kInline] = {};
    InstanceListPlace* more = nullptr;
    int32_t count = 0;
    int32_t moreCapacity = 0;

    InstanceListPlaces() = default;
    InstanceListPlaces(const InstanceListPlaces&) = delete;
    InstanceListPlaces& operator=(const InstanceListPlaces&) = delete;

    InstanceListPlace& operator[](int32_t i) { return i < kInline ? inlinePlaces[i] : more[i - kInline]; }
};

class InstanceList {
public:
    InstanceList() = default;
    ~InstanceList();
    InstanceList(const InstanceList&) = delete;
    InstanceList& operator=(const InstanceList&) = delete;

    // Appends the instance; false when memory ran out (nothing changed then).
    bool Add(CInstance* inst);
    // Takes the instance out of every list holding it, leaving it no places.
    static void RemoveEverywhere(CInstance* inst);
    // Takes every instance out of this list alone (their places in other lists stay).
    void Clear();
    // Closes the holes of every list that has any, unless an event pass is walking a list.
    static void CompactAll();

    // Held by a walk that runs code between its steps and keeps an index across them.
    struct WalkGuard {
        WalkGuard() { ++s_walks; }
        ~WalkGuard() { --s_walks; }
        WalkGuard(const WalkGuard&) = delete;
        WalkGuard& operator=(const WalkGuard&) = delete;
    };

    // Listed instances (holes left out).
    int32_t Count() const { return m_end - m_holes; }
    // One past the last entry, holes included: a walk's bound.
    int32_t End() const { return m_end; }
    // The entry at `i` (below End()); null for a hole.
    CInstance* At(int32_t i) const { return m_items[i]; }
    // The entries, valid until the next Add.
    CInstance* const* Items() const { return m_items; }
    // The first listed instance; null when none.
    CInstance* First() const {
        for (int32_t i = 0; i < m_end; ++i)
            if (m_items[i]) return m_items[i];
        return nullptr;
    }
    // The index of the first entry from `i` on that is not a hole; End() when none.
    int32_t NextListed(int32_t i) const {
        while (i < m_end && !m_items[i]) ++i;
        return i;
    }

    // The first index from `i` on whose entry is neither a hole nor `dead` (End() when none).
    // `dead` must stay true of an instance for as long as it is listed. A run of two or more dead
    // entries passed is linked, and later calls jump it at once; CompactAll drops the links.
    template <typename Dead>
    int32_t SkipDead(int32_t i, Dead dead) {
        const int32_t first = i;
        while (i < m_end) {
            CInstance* inst = m_items[i];
            if (inst && !dead(inst)) break;
            if (m_skip && m_skip[i] > i) {
                i = m_skip[i];
            } else {
                ++i;
            }
        }
        if (i - first >= 2) {
            if (!m_skip) {
                MakeLinks();
                if (!m_skip) return i;  // no room for links: walks step one entry at a time
            }
            m_skip[first] = i;
        }
        return i;
    }

    // Walks the listed instances in order; appended ones are met, holes are not.
    class Iterator {
    public:
        Iterator(const InstanceList* list, int32_t i) : m_list(list), m_i(list->NextListed(i)) {}
        CInstance* operator*() const { return m_list->m_items[m_i]; }
        Iterator& operator++() {
            m_i = m_list->NextListed(m_i + 1);
            return *this;
        }
        bool operator!=(const Iterator&) const { return m_i < m_list->m_end; }

    private:
        const InstanceList* m_list;
        int32_t m_i;
    };
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, m_end); }

private:
    friend class Iterator;
    void Vacate(int32_t index);
    void Compact();
    void MakeLinks();

    CInstance** m_items = nullptr;
    int32_t* m_skip = nullptr;  // per entry: 0, or one past the dead run it starts; made on first link
    int32_t m_end = 0;
    int32_t m_capacity = 0;
    int32_t m_holes = 0;
    bool m_holed = false;  // in the set of lists whose holes CompactAll closes

    static int32_t s_walks;
};

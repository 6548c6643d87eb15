// A two-dimensional R-tree (Guttman's, with the quadratic split) over inclusive integer rectangles.
// Nodes hold at most MAXN and, except the root, at least MINN branches; a removal dissolves a node
// that falls below MINN and inserts its branches again at the node's level. The tree's shape (and
// so the order in which searches report entries) is fully determined by the order of insertions
// and removals, which is what makes the engine's collision event order reproducible. Nodes come
// from blocks of a fixed size with a free list and are given back only when the tree is destroyed.
#pragma once

#include <cstdint>

#include "platform/MemoryManager.h"

template <class DATATYPE, class ELEMTYPE, class ELEMTYPEREAL, int MAXN, int MINN>
class RTree {
    static_assert(MINN >= 1 && MINN <= MAXN / 2, "a split must leave both halves their minimum");

public:
    struct Rect {
        ELEMTYPE minX, minY, maxX, maxY;  // inclusive
        bool operator==(const Rect& o) const {
            return minX == o.minX && minY == o.minY && maxX == o.maxX && maxY == o.maxY;
        }
    };
    struct Node;
    struct Branch {
        Rect rect;
        Node* child;    // inner nodes
        DATATYPE data;  // leaves
    };
    // A node's branches are stored by field (all rectangles together) so that a search reads
    // the rectangles it tests from one or two cache lines.
    struct Node {
        int32_t count;  // branches in use
        int32_t level;  // 0 leaf, -1 fresh from the pool
        Rect rect[MAXN];
        Node* child[MAXN];    // inner nodes
        DATATYPE data[MAXN];  // leaves
        bool IsLeaf() const { return level == 0; }
        Branch Get(int32_t i) const { return Branch{rect[i], child[i], data[i]}; }
        void Set(int32_t i, const Branch& b) {
            rect[i] = b.rect;
            child[i] = b.child;
            data[i] = b.data;
        }
    };
    static constexpr int32_t kBlockNodes = 1024;

    RTree() { m_root = NewLeafRoot(); }
    virtual ~RTree() {
        for (int32_t i = 0; i < m_blockCount; ++i) MemFree(m_blocks[i]);
        MemFree(m_blocks);
    }
    RTree(const RTree&) = delete;
    RTree& operator=(const RTree&) = delete;

    // Adds an entry; the rectangle must be normalised (min <= max on both axes).
    void Insert(const Rect& rect, const DATATYPE& data) {
        Branch b;
        b.rect = rect;
        b.child = nullptr;
        b.data = data;
        InsertAt(b, 0);
    }

    // Removes the entry holding `data`, looked for under `rect` and, when that finds nothing (the
    // stored rectangle is stale), once more under the cover of the whole root. False when absent.
    bool Remove(const Rect& rect, const DATATYPE& data) {
        if (RemoveWith(rect, data)) return true;
        if (m_root->count == 0) return false;
        return RemoveWith(NodeCover(m_root), data);
    }

    // Calls f(data) for every leaf entry overlapping the rectangle (touching counts), in tree
    // order; a false answer ends the search. Answers the number of entries visited.
    template <class F>
    int32_t Search(const Rect& rect, F&& f) const {
        int32_t found = 0;
        SearchRec(m_root, rect, found, f);
        return found;
    }
    int32_t Search(const ELEMTYPE min[2], const ELEMTYPE max[2], bool (*callback)(DATATYPE, void*), void* context) const {
        const Rect r{min[0], min[1], max[0], max[1]};
        return Search(r, [&](DATATYPE d) { return callback ? callback(d, context) : true; });
    }

    // Visits the entries whose rectangles the line from (x1, y1) to (x2, y2) may cross.
    template <class F>
    int32_t SearchLine(ELEMTYPE x1, ELEMTYPE y1, ELEMTYPE x2, ELEMTYPE y2, F&& f) const {
        Line line;
        if (x2 < x1) {
            line.xs = x2;
            line.ys = y2;
            line.h = ELEMTYPE(y1 - y2);
            line.w = ELEMTYPE(x1 - x2);
        } else {
            line.xs = x1;
            line.ys = y1;
            line.h = ELEMTYPE(y2 - y1);
            line.w = ELEMTYPE(x2 - x1);
        }
        int32_t found = 0;
        SearchLineRec(m_root, line, found, f);
        return found;
    }

    // Shape and pool, for tests and diagnostics.
    const Node* Root() const { return m_root; }
    int32_t RootLevel() const { return m_root->level; }
    int32_t Count() const { return CountRec(m_root); }
    int32_t BlockCount() const { return m_blockCount; }
    int32_t FreeNodeCount() const {
        int32_t n = 0;
        for (Node* f = m_free; f; f = f->child[0]) ++n;
        return n;
    }
    int32_t NodesInUse() const { return (m_blockCount - 1) * kBlockNodes + m_usedInLastBlock - FreeNodeCount(); }

    static ELEMTYPEREAL Area(const Rect& r) {
        return ELEMTYPEREAL(int64_t(r.maxY) - int64_t(r.minY)) * ELEMTYPEREAL(int64_t(r.maxX) - int64_t(r.minX));
    }
    static Rect Combine(const Rect& a, const Rect& b) {
        return Rect{a.minX < b.minX ? a.minX : b.minX, a.minY < b.minY ? a.minY : b.minY,
                    a.maxX > b.maxX ? a.maxX : b.maxX, a.maxY > b.maxY ? a.maxY : b.maxY};
    }
    // Branch-free: the four comparisons are cheaper than the mispredictions of short-circuiting.
    static bool Overlap(const Rect& a, const Rect& b) {
        return (int(a.maxX >= b.minX) & int(b.maxX >= a.minX) & int(a.maxY >= b.minY) & int(b.maxY >= a.minY)) != 0;
    }
    static Rect NodeCover(const Node* node) {
        Rect r = node->rect[0];
        for (int32_t i = 1; i < node->count; ++i) r = Combine(r, node->rect[i]);
        return r;
    }

private:
    struct Line {
        ELEMTYPE xs, ys, w, h;
    };
    struct Partition {
        Branch buf[MAXN + 1];
        int32_t group[MAXN + 1];
        int32_t count[2];
        Rect cover[2];
        ELEMTYPEREAL area[2];
    };

    // ---- the node pool ----
    Node* AllocNode() {
        Node* node;
        if (m_free) {
            node = m_free;
            m_free = node->child[0];
        } else {
            if (m_blockCount == 0 || m_usedInLastBlock == kBlockNodes) {
                m_blocks = static_cast<Node**>(MemRealloc(m_blocks, sizeof(Node*) * uint64_t(m_blockCount + 1), MEM_SITE));
                m_blocks[m_blockCount++] = static_cast<Node*>(MemAlloc(sizeof(Node) * kBlockNodes, MEM_SITE, false));
                m_usedInLastBlock = 0;
            }
            node = &m_blocks[m_blockCount - 1][m_usedInLastBlock++];
        }
        node->count = 0;
        node->level = -1;
        return node;
    }
    void FreeNode(Node* node) {
        node->child[0] = m_free;
        m_free = node;
    }
    Node* NewLeafRoot() {
        Node* root = AllocNode();
        root->level = 0;
        return root;
    }

    // ---- insertion ----
    void InsertAt(const Branch& b, int32_t level) {
        Node* split = nullptr;
        if (InsertRec(b, m_root, &split, level)) {
            Node* root = AllocNode();
            root->level = m_root->level + 1;
            root->Set(0, Branch{NodeCover(m_root), m_root, DATATYPE()});
            root->Set(1, Branch{NodeCover(split), split, DATATYPE()});
            root->count = 2;
            m_root = root;
        }
    }

    // True when `node` split; *split then holds the new sibling.
    bool InsertRec(const Branch& b, Node* node, Node** split, int32_t level) {
        if (node->level > level) {
            const int32_t i = PickBranch(b.rect, node);
            Node* other = nullptr;
            if (!InsertRec(b, node->child[i], &other, level)) {
                node->rect[i] = Combine(b.rect, node->rect[i]);
                return false;
            }
            node->rect[i] = NodeCover(node->child[i]);
            return AddBranch(Branch{NodeCover(other), other, DATATYPE()}, node, split);
        }
        return AddBranch(b, node, split);
    }

    // The branch whose rectangle grows least; ties to the smaller area, then the first.
    static int32_t PickBranch(const Rect& rect, const Node* node) {
        int32_t best = 0;
        ELEMTYPEREAL bestIncrease = 0, bestArea = 0;
        for (int32_t i = 0; i < node->count; ++i) {
            const Rect& cur = node->rect[i];
            const ELEMTYPEREAL area = Area(cur);
            const ELEMTYPEREAL increase = Area(Combine(rect, cur)) - area;
            if (i == 0 || increase < bestIncrease || (increase == bestIncrease && area < bestArea)) {
                best = i;
                bestArea = area;
                bestIncrease = increase;
            }
        }
        return best;
    }

    bool AddBranch(const Branch& b, Node* node, Node** split) {
        if (node->count < MAXN) {
            node->Set(node->count++, b);
            return false;
        }
        SplitNode(node, b, split);
        return true;
    }

    // ---- the quadratic split ----
    void SplitNode(Node* node, const Branch& extra, Node** split) {
        Partition p;
        const int32_t total = MAXN + 1;
        for (int32_t i = 0; i < MAXN; ++i) p.buf[i] = node->Get(i);
        p.buf[MAXN] = extra;
        const int32_t level = node->level;
        ChoosePartition(p);
        Node* other = AllocNode();
        other->level = node->level = level;
        node->count = 0;
        for (int32_t i = 0; i < total; ++i) {
            Node* target = p.group[i] == 0 ? node : other;
            target->Set(target->count++, p.buf[i]);
        }
        *split = other;
    }

    static void Classify(Partition& p, int32_t i, int32_t group) {
        p.group[i] = group;
        p.cover[group] = p.count[group] == 0 ? p.buf[i].rect : Combine(p.buf[i].rect, p.cover[group]);
        p.area[group] = Area(p.cover[group]);
        ++p.count[group];
    }

    static void ChoosePartition(Partition& p) {
        const int32_t total = MAXN + 1;
        const int32_t limit = total - MINN;
        p.count[0] = p.count[1] = 0;
        p.area[0] = p.area[1] = 0;
        for (int32_t i = 0; i < total; ++i) p.group[i] = -1;

        // Seeds: the pair that would waste the most area together.
        ELEMTYPEREAL areas[MAXN + 1];
        Rect cover = p.buf[0].rect;
        for (int32_t i = 0; i < total; ++i) {
            areas[i] = Area(p.buf[i].rect);
            cover = Combine(cover, p.buf[i].rect);
        }
        ELEMTYPEREAL worst = -Area(cover) - 1;
        int32_t seed0 = 0, seed1 = 1;
        for (int32_t i = 0; i < total - 1; ++i) {
            for (int32_t j = i + 1; j < total; ++j) {
                const ELEMTYPEREAL waste = Area(Combine(p.buf[i].rect, p.buf[j].rect)) - areas[i] - areas[j];
                if (waste > worst) {
                    worst = waste;
                    seed0 = i;
                    seed1 = j;
                }
            }
        }
        Classify(p, seed0, 0);
        Classify(p, seed1, 1);

        while (p.count[0] + p.count[1] < total && p.count[0] < limit && p.count[1] < limit) {
            ELEMTYPEREAL biggest = -1;
            int32_t chosen = -1, betterGroup = 0;
            for (int32_t i = 0; i < total; ++i) {
                if (p.group[i] != -1) continue;
                const Rect& cur = p.buf[i].rect;
                const ELEMTYPEREAL growth0 = Area(Combine(cur, p.cover[0])) - p.area[0];
                const ELEMTYPEREAL growth1 = Area(Combine(cur, p.cover[1])) - p.area[1];
                ELEMTYPEREAL diff = growth1 - growth0;
                int32_t group = 0;
                if (diff < 0) {
                    group = 1;
                    diff = -diff;
                }
                if (diff > biggest) {
                    biggest = diff;
                    chosen = i;
                    betterGroup = group;
                } else if (diff == biggest && p.count[group] < p.count[betterGroup]) {
                    chosen = i;
                    betterGroup = group;
                }
            }
            Classify(p, chosen, betterGroup);
        }
        if (p.count[0] + p.count[1] < total) {
            const int32_t group = p.count[0] >= limit ? 1 : 0;
            for (int32_t i = 0; i < total; ++i)
                if (p.group[i] == -1) Classify(p, i, group);
        }
    }

    // ---- removal ----
    // Dissolved nodes, most recently dissolved first.
    struct Reinsert {
        Node* nodes[64];
        int32_t count = 0;
    };

    bool RemoveWith(const Rect& rect, const DATATYPE& data) {
        Reinsert list;
        if (!RemoveRec(rect, data, m_root, list)) return false;
        for (int32_t k = list.count - 1; k >= 0; --k) {
            Node* node = list.nodes[k];
            for (int32_t i = 0; i < node->count; ++i) InsertAt(node->Get(i), node->level);
            FreeNode(node);
        }
        if (m_root->count == 1 && !m_root->IsLeaf()) {
            Node* old = m_root;
            m_root = old->child[0];
            FreeNode(old);
        }
        return true;
    }

    static void Disconnect(Node* node, int32_t i) {
        const int32_t last = node->count - 1;
        node->rect[i] = node->rect[last];
        node->child[i] = node->child[last];
        node->data[i] = node->data[last];
        --node->count;
    }

    // True when found and removed.
    bool RemoveRec(const Rect& rect, const DATATYPE& data, Node* node, Reinsert& list) {
        if (node->IsLeaf()) {
            for (int32_t i = 0; i < node->count; ++i) {
                if (node->data[i] == data) {
                    Disconnect(node, i);
                    return true;
                }
            }
            return false;
        }
        for (int32_t i = 0; i < node->count; ++i) {
            if (!Overlap(rect, node->rect[i])) continue;
            Node* child = node->child[i];
            if (RemoveRec(rect, data, child, list)) {
                if (child->count >= MINN) {
                    node->rect[i] = NodeCover(child);
                } else {
                    // Every node below the root holds 2 or more branches, so a tree of fewer
                    // than 2^31 entries is at most 32 levels deep.
                    list.nodes[list.count++] = child;
                    Disconnect(node, i);
                }
                return true;
            }
        }
        return false;
    }

    // ---- search ----
    template <class F>
    static bool SearchRec(const Node* node, const Rect& rect, int32_t& found, F& f) {
        if (node->IsLeaf()) {
            for (int32_t i = 0; i < node->count; ++i) {
                if (Overlap(rect, node->rect[i])) {
                    ++found;
                    if (!f(node->data[i])) return false;
                }
            }
            return true;
        }
        for (int32_t i = 0; i < node->count; ++i) {
            if (Overlap(rect, node->rect[i]) && !SearchRec(node->child[i], rect, found, f)) return false;
        }
        return true;
    }

    static bool LineOverlap(const Line& l, const Rect& r) {
        const int64_t xe = int64_t(l.xs) + l.w;
        const int64_t ye = int64_t(l.ys) + l.h;
        const int64_t ylo = l.h < 0 ? ye : l.ys, yhi = l.h < 0 ? l.ys : ye;
        if (int64_t(l.xs) >= int64_t(r.maxX) + 1 || xe < r.minX) return false;
        if (ylo >= int64_t(r.maxY) + 1 || r.minY > yhi) return false;
        float yl = float(l.ys);
        if (l.xs < r.minX) yl = float(l.ys) + float(int64_t(r.minX) - l.xs) * float(l.h) / float(l.w);
        // Clipped at the box's outer right edge (max x + 1), where the instances' own line test
        // clips too: clipped at max x, a line leaving through the last column's right half was
        // skipped here though the test would have found it.
        float yEnd = float(ye);
        const int64_t right1 = int64_t(r.maxX) + 1;
        if (xe > right1) {
            const int64_t from = r.minX > l.xs ? r.minX : l.xs;
            yEnd += float(right1 - xe) * (yEnd - yl) / float(xe - from);
        }
        const float top = float(r.minY), bottom = float(int64_t(r.maxY) + 1);
        if (yl < top && yEnd < top) return false;
        if (yl >= bottom && yEnd >= bottom) return false;
        return true;
    }

    template <class F>
    static bool SearchLineRec(const Node* node, const Line& line, int32_t& found, F& f) {
        for (int32_t i = 0; i < node->count; ++i) {
            if (!LineOverlap(line, node->rect[i])) continue;
            if (node->IsLeaf()) {
                ++found;
                if (!f(node->data[i])) return false;
            } else if (!SearchLineRec(node->child[i], line, found, f)) {
                return false;
            }
        }
        return true;
    }

    static int32_t CountRec(const Node* node) {
        if (node->IsLeaf()) return node->count;
        int32_t n = 0;
        for (int32_t i = 0; i < node->count; ++i) n += CountRec(node->child[i]);
        return n;
    }

    Node** m_blocks = nullptr;
    int32_t m_blockCount = 0;
    int32_t m_usedInLastBlock = 0;
    Node* m_free = nullptr;
    Node* m_root = nullptr;
};

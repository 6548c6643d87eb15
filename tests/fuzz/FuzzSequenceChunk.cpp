// Sequence records from outside: the input is a data file whose "SEQN" chunk is read (or, without
// one, the whole input as that chunk's body), and its first record is read once more as a sprite's
// embedded sequence. Any bytes give sequences or a refusal naming the chunk; never a read outside
// the chunk or the file, and every track reached is whole. What a load made is collected after it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/GC.h"
#include "runtime/GCState.h"
#include "runtime/Object.h"
#include "sequence/Sequence.h"
#include "sequence/SequenceLoad.h"
#include "sequence/SequenceTables.h"
#include "vm/DataReader.h"

namespace {

void SetUpCollector() {
    for (int32_t i = 0; i < kGCGenerations; ++i) g_GC.generations[i].index = i;
    GCSetNewObjectGeneration(4);
    KQObjectBase* global = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    global->AddObject("ObjectContainer", GCContainer_Create(), 0);
    GCSetGlobalObject(global);
    GCSetNewObjectGeneration(0);
}

// The chunk of that tag in a FORM file, walked by the size words; false when there is none.
bool Find(const std::vector<uint8_t>& image, const char* tag, ChunkView* view) {
    if (image.size() < 8 || std::memcmp(image.data(), "FORM", 4) != 0) return false;
    for (size_t at = 8; image.size() - at >= 8;) {
        uint32_t size;
        std::memcpy(&size, &image[at + 4], 4);
        if (size > image.size() - at - 8) return false;
        if (std::memcmp(&image[at], tag, 4) == 0) {
            std::memcpy(view->tag, tag, 5);
            view->bodyOffset = uint32_t(at + 8);
            view->size = size;
            return true;
        }
        at += 8 + size_t(size);
    }
    return false;
}

// Every track of a list, its children and its store's keyframes, touched.
void Walk(CSequenceBaseTrack* track, int32_t depth) {
    if (depth > kMaxTrackDepth) std::abort();
    for (; track; track = track->nextTrack) {
        if (track->name && std::strlen(track->name) > (1u << 30)) std::abort();
        if (IKeyframeStore* store = track->ResolveKeyframeStore())
            for (int32_t i = 0; i < store->count; ++i)
                for (const auto& entry : store->keyframes[i]->channels)
                    if (!entry.second || entry.second->channel != entry.first) std::abort();
        Walk(track->firstChild, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (SetUpCollector(), true);
    (void)ready;
    std::vector<uint8_t> image(size > 0 ? size : 1, 0);
    if (size > 0) std::memcpy(image.data(), data, size);
    ChunkView chunk{};
    if (!Find(image, "SEQN", &chunk)) {
        std::memcpy(chunk.tag, "SEQN", 5);
        chunk.bodyOffset = 0;
        chunk.size = uint32_t(image.size());
    }
    const DataReader reader(image.data(), image.size(), chunk);
    try {
        SEQN_Load(reader);
    } catch (const DataFileError& error) {
        if (error.message.rfind("chunk SEQN: ", 0) != 0) std::abort();
    }
    for (int32_t i = 0; i < g_SequenceManager.sequenceCapacity; ++i)
        if (CSequence* s = g_SequenceManager.sequences[i]) Walk(s->firstTrack, 1);
    if (chunk.size >= 12) {
        std::string why;
        const uint32_t first = reader.U32(8);
        CSequence* embedded = Sequence_LoadEmbedded(first >= 4 ? first - 4 : 0, image.data(), image.size(),
                                                    chunk.bodyOffset, chunk.size, nullptr, nullptr, &why);
        if (embedded) {
            Walk(embedded->firstTrack, 1);
            GCContainer_Remove(embedded);
        } else if (why.empty() || why.rfind("chunk ", 0) == 0) {
            std::abort();  // the reason names the sequence, the sprite loader the chunk
        }
    }
    Sequence_FreeAll();
    GCCollectAll();
    return 0;
}

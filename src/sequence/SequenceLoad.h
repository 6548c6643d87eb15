// Reading sequences from the data file: the "SEQN" chunk, one sequence record (its message and
// moment keyframes, track tree, event functions), each track record with its tags, own curves,
// children and keyframe store, and the embedded curves of real and colour keys. Every count,
// offset, string and run is checked against the chunk and the file image as it is read; damage
// throws DataFileError ("chunk SEQN: sequence N ("name"): ..."), so a load never reads outside.
// Tracks nest at most kMaxTrackDepth deep. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "sequence/SequenceObjects.h"

class DataReader;

// Deeper track nesting fails the load (real files nest a few levels).
inline constexpr int32_t kMaxTrackDepth = 64;

// One sequence per chunk entry, each made in the sequence table, read from its record (an offset
// of 0 leaves the constructor's values), given its entry's index and marked as from the data file.
bool SEQN_Load(const DataReader& chunk);
// The number of sequences the chunk listed (0 before a chunk was read).
int32_t Sequence_DataFileCount();
// No sequence of the data file counted (none loaded).
void Sequence_ForgetDataFileCount();

// Fills the sequence from the record at `record` (an offset from the file start) of the chunk;
// nothing when the sequence is null or the record offset 0. `label` names the sequence in errors
// ("sequence 3"); the name read is added to it.
void LoadSequence(CSequence* sequence, uint32_t record, const DataReader& chunk, const std::string& label);

// A sprite's embedded sequence (the sprites' g_SpriteSequenceHost.load): a new sequence outside
// the table, held by the collector's container, read from 4 bytes past `offset` inside the SPRT
// chunk's body at [chunkOffset, chunkOffset + chunkSize), with its origin truncated; null with the
// reason in `why` ("embedded sequence ("name"): ...") when the record is damaged.
CSequence* Sequence_LoadEmbedded(uint32_t offset, const uint8_t* image, size_t imageSize, uint32_t chunkOffset,
                                 uint32_t chunkSize, int32_t* xOrigin, int32_t* yOrigin, std::string* why);

// The "rooms VERSION" description block: one `room` line per room (name, then field value
// pairs), `instance` lines placing instances in the room above them, `hole` for an empty slot.
// Fed one line at a time; Finish writes the ROOM chunk through WriteRoomChunk. Errors are thrown
// as Error for the line being read.
#pragma once

#include <cstdint>
#include <vector>

#include "gamepack/FormWriter.h"
#include "gamepack/RoomChunk.h"
#include "gamepack/Text.h"

namespace gamepack {

class RoomsBlock {
public:
    explicit RoomsBlock(uint32_t formatVersion) : m_version(formatVersion) {}
    void Line(const std::vector<Token>& tokens);
    void Finish(FormWriter& form);

private:
    uint32_t m_version;
    std::vector<RoomRecord> m_rooms;
};

}  // namespace gamepack

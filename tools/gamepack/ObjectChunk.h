// Writer of the objects chunk ("OBJT") in every record layout: before format 6 the event lists
// follow the 32-byte fixed part; formats 6 to 8 add the physics block without friction, awake and
// kinematic; format 9 and later have all three. Each event is written with one action whose word
// at offset 32 is the event's code entry index. The description syntax ("objects" blocks, parents
// and collision partners by name) is read by ObjectsBlock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gamepack/FormWriter.h"
#include "gamepack/Text.h"

namespace gamepack {

struct ObjectEvent {
    int32_t type = 0;
    int32_t subtype = 0;
    uint32_t codeIndex = 0;
};

struct ObjectRecord {
    bool hole = false;  // an entry whose offset is 0
    std::string name;
    int32_t sprite = -1;
    bool visible = true;
    bool solid = false;
    int32_t depth = 0;
    bool persistent = false;
    int32_t parent = -1;
    int32_t mask = -1;
    bool physics = false;
    bool sensor = false;
    int32_t shape = 1;
    float density = 0.5f, restitution = 0.1f;
    int32_t group = 0;
    float linearDamping = 0.1f, angularDamping = 0.1f;
    float friction = 0.2f;
    bool awake = true, kinematic = false;
    std::vector<std::pair<float, float>> points;
    std::vector<ObjectEvent> events;
};

// An action list of one action whose word at offset 32 is the code entry index (events and
// timeline moments).
void WriteSingleActionList(ByteWriter& out, uint32_t codeIndex);
void WriteObjectChunk(FormWriter& form, const std::vector<ObjectRecord>& objects, uint32_t formatVersion);

// The lines of one "objects VERSION" block (README): fed one line at a time, names resolved at
// Finish. Errors are thrown as Error for the line being read.
class ObjectsBlock {
public:
    explicit ObjectsBlock(uint32_t formatVersion) : m_version(formatVersion) {}
    void Line(const std::vector<Token>& tokens);
    void Finish(FormWriter& form);

private:
    struct PendingName {
        size_t object;
        size_t event;  // SIZE_MAX: the object's parent
        std::string name;
    };
    uint32_t m_version;
    std::vector<ObjectRecord> m_objects;
    std::vector<PendingName> m_names;
};

}  // namespace gamepack

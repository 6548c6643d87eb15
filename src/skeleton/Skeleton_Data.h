// The setup data of a skeleton as its JSON text describes it: bones, slots, skins with their
// attachments, constraints, events and animations with their timelines. Everything is owned by
// the SkeletonData; references between entries are indices (bones, slots, constraints, events)
// or pointers into the same data (attachments, atlas regions), checked when the text is read, so
// nothing here can name an entry that does not exist. Read-only once built, except the bone setup
// values that a skeleton instance may change for all instances that share the data.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace skeleton {

struct AtlasRegion;

struct Colour {
    float r = 1, g = 1, b = 1, a = 1;
};

// How a bone takes its parent's transform.
enum class Inherit : uint8_t {
    Normal,
    OnlyTranslation,
    NoRotationOrReflection,
    NoScale,
    NoScaleOrReflection
};
enum class BlendMode : uint8_t { Normal, Additive, Multiply, Screen };

struct BoneData {
    int32_t index = 0;
    std::string name;
    int32_t parent = -1;  // always below index
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    Inherit inherit = Inherit::Normal;
    bool skinRequired = false;
    Colour colour{0.61f, 0.61f, 0.61f, 1};
};

struct SlotData {
    int32_t index = 0;
    std::string name;
    int32_t bone = 0;
    Colour colour;
    bool hasDark = false;
    Colour dark{0, 0, 0, 1};  // alpha unused
    std::string attachment;   // setup attachment; empty with hasAttachment false
    bool hasAttachment = false;
    BlendMode blend = BlendMode::Normal;
};

enum class AttachmentKind : uint8_t { Region, Mesh, LinkedMesh, BoundingBox, Path, Point, Clipping };

struct Attachment {
    explicit Attachment(AttachmentKind k) : kind(k) {}
    virtual ~Attachment() = default;
    AttachmentKind kind;
    std::string name;
    std::string path;  // the atlas region's name (the name unless the text gives a path)
    Colour colour;
};

// A textured quad on one bone. offset holds the four corners in the bone's space (bottom left,
// top left, top right, bottom right; x, y each) and uvs their texture coordinates.
struct RegionAttachment : Attachment {
    RegionAttachment() : Attachment(AttachmentKind::Region) {}
    float x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0, width = 0, height = 0;
    const AtlasRegion* region = nullptr;
    float offset[8] = {};
    float uvs[8] = {};
    // Places the corners from the region (its trimmed whitespace included) and the attachment's
    // transform, and takes the region's texture coordinates.
    void UpdateOffset();
};

// Vertices on bones. Unweighted: `bones` is empty and `vertices` holds x, y per vertex in the
// slot's bone space. Weighted: per vertex, `bones` holds the influence count then that many bone
// indices, and `vertices` x, y, weight per influence.
struct VertexAttachment : Attachment {
    explicit VertexAttachment(AttachmentKind k) : Attachment(k) {}
    int32_t worldVerticesLength = 0;  // 2 x vertex count
    std::vector<int32_t> bones;
    std::vector<float> vertices;
    bool IsWeighted() const { return !bones.empty(); }
};

struct MeshAttachment : VertexAttachment {
    MeshAttachment() : VertexAttachment(AttachmentKind::Mesh) {}
    const AtlasRegion* region = nullptr;
    std::vector<float> regionUVs;  // in the region, 0..1
    std::vector<float> uvs;        // on the page
    std::vector<uint16_t> triangles;
    std::vector<uint16_t> edges;
    int32_t hullLength = 0;
    float width = 0, height = 0;
    // A linked mesh shares its parent's vertices, triangles and uvs; deformInherit lets the
    // parent's deform keys apply to it.
    const MeshAttachment* parentMesh = nullptr;
    bool deformInherit = true;
    // Turns the region uvs into page coordinates (rotated regions turned with the region).
    void UpdateUVs();
};

struct BoundingBoxAttachment : VertexAttachment {
    BoundingBoxAttachment() : VertexAttachment(AttachmentKind::BoundingBox) {}
};

struct ClippingAttachment : VertexAttachment {
    ClippingAttachment() : VertexAttachment(AttachmentKind::Clipping) {}
    int32_t endSlot = -1;  // the slot after which clipping stops; -1 to the end
};

struct PathAttachment : VertexAttachment {
    PathAttachment() : VertexAttachment(AttachmentKind::Path) {}
    std::vector<float> lengths;
    bool closed = false, constantSpeed = true;
};

struct PointAttachment : Attachment {
    PointAttachment() : Attachment(AttachmentKind::Point) {}
    float x = 0, y = 0, rotation = 0;
};

// A named set of attachments keyed by (slot, name), in the order the text gives them, and the
// bones and constraints that are active only while the skin is.
struct Skin {
    std::string name;
    struct Entry {
        int32_t slot;
        std::string name;
        std::unique_ptr<Attachment> attachment;
    };
    std::vector<Entry> entries;  // in the order they were added
    std::vector<int32_t> bones, ikConstraints, transformConstraints, pathConstraints;

    // Looked up through an index by (slot, name): skins are asked every time a slot is drawn.
    Attachment* GetAttachment(int32_t slot, const std::string& attachmentName) const;
    // False (and nothing changed) when the skin already has an attachment of that slot and name.
    bool SetAttachment(int32_t slot, const std::string& attachmentName,
                       std::unique_ptr<Attachment> attachment);

private:
    std::map<std::pair<int32_t, std::string>, size_t, std::less<>> m_index;
};

struct IkConstraintData {
    std::string name;
    int32_t order = 0;
    bool skinRequired = false;
    std::vector<int32_t> bones;  // one or two, the second the first's child
    int32_t target = 0;
    float mix = 1, softness = 0;
    int32_t bendDirection = 1;
    bool compress = false, stretch = false, uniform = false;
};

struct TransformConstraintData {
    std::string name;
    int32_t order = 0;
    bool skinRequired = false;
    std::vector<int32_t> bones;
    int32_t target = 0;
    float rotateMix = 1, translateMix = 1, scaleMix = 1, shearMix = 1;
    float offsetRotation = 0, offsetX = 0, offsetY = 0, offsetScaleX = 0, offsetScaleY = 0, offsetShearY = 0;
    bool relative = false, local = false;
};

enum class PositionMode : uint8_t { Fixed, Percent };
enum class SpacingMode : uint8_t { Length, Fixed, Percent };
enum class RotateMode : uint8_t { Tangent, Chain, ChainScale };

struct PathConstraintData {
    std::string name;
    int32_t order = 0;
    bool skinRequired = false;
    std::vector<int32_t> bones;
    int32_t target = 0;  // a slot
    PositionMode positionMode = PositionMode::Percent;
    SpacingMode spacingMode = SpacingMode::Length;
    RotateMode rotateMode = RotateMode::Tangent;
    float offsetRotation = 0, position = 0, spacing = 0, rotateMix = 1, translateMix = 1;
};

struct EventData {
    std::string name;
    int32_t intValue = 0;
    float floatValue = 0;
    std::string stringValue;
    std::string audioPath;
    float volume = 1, balance = 0;
};

// ---- animations ----

enum class TimelineKind : uint8_t {
    Rotate,        // bone: angle
    Translate,     // bone: x, y
    Scale,         // bone: x, y
    Shear,         // bone: x, y
    Attachment,    // slot: names
    Colour,        // slot: r, g, b, a
    TwoColour,     // slot: r, g, b, a, dark r, g, b
    Deform,        // slot: vertex offsets of one attachment of one skin
    Event,         // events
    DrawOrder,     // draw orders
    Ik,            // ik constraint: mix, softness, bend direction, compress, stretch
    Transform,     // transform constraint: rotate, translate, scale, shear mixes
    PathPosition,  // path constraint: position
    PathSpacing,   // path constraint: spacing
    PathMix,       // path constraint: rotate, translate mixes
};

// The easing from one key to the next: linear, held until the next key, or a cubic Bezier
// through (0, 0), (cx1, cy1), (cx2, cy2), (1, 1).
struct Curve {
    enum Type : uint8_t { Linear, Stepped, Bezier };
    Type type = Linear;
    float cx1 = 0, cy1 = 0, cx2 = 1, cy2 = 1;
};

struct EventKey {
    float time = 0;
    int32_t event = 0;  // into SkeletonData::events
    int32_t intValue = 0;
    float floatValue = 0;
    std::string stringValue;  // the event data's text unless the key gives one
    float volume = 1, balance = 0;
};

// One timeline's keys in time order: times[k], then `stride` values of key k at
// values[k * stride], and the curve from key k to key k + 1. The kinds that key things other than
// numbers keep them in the matching list (names, deforms, drawOrders, events).
struct Timeline {
    TimelineKind kind = TimelineKind::Rotate;
    int32_t target = -1;  // bone, slot or constraint index; -1 for events and draw order
    int32_t stride = 0;
    std::vector<float> times;
    std::vector<float> values;
    std::vector<Curve> curves;
    std::vector<std::string> names;                // Attachment: the key's name ("" = none)
    std::vector<uint8_t> hasName;                  // Attachment: whether the key names one
    const VertexAttachment* attachment = nullptr;  // Deform
    int32_t skin = -1;                             // Deform
    std::vector<std::vector<float>> deforms;       // Deform: full vertex offsets per key
    std::vector<std::vector<int32_t>> drawOrders;  // DrawOrder: slot per position; empty = setup
    std::vector<EventKey> events;                  // Event
};

struct Animation {
    std::string name;
    float duration = 0;
    std::vector<Timeline> timelines;
};

class SkeletonData {
public:
    std::string name, hash, version, imagesPath, audioPath;
    float x = 0, y = 0, width = 0, height = 0, fps = 30;
    std::vector<BoneData> bones;
    std::vector<SlotData> slots;
    std::vector<std::unique_ptr<Skin>> skins;
    Skin* defaultSkin = nullptr;
    std::vector<EventData> events;
    std::vector<Animation> animations;
    std::vector<IkConstraintData> ikConstraints;
    std::vector<TransformConstraintData> transformConstraints;
    std::vector<PathConstraintData> pathConstraints;

    // Lookups by exact name: the index, or -1 (null).
    int32_t FindBone(const char* boneName) const;
    int32_t FindSlot(const char* slotName) const;
    Skin* FindSkin(const char* skinName) const;
    int32_t FindEvent(const char* eventName) const;
    const Animation* FindAnimation(const char* animationName) const;
    int32_t FindIkConstraint(const char* constraintName) const;
    int32_t FindTransformConstraint(const char* constraintName) const;
    int32_t FindPathConstraint(const char* constraintName) const;
};

}  // namespace skeleton

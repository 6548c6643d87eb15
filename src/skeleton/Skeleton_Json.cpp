// The skeleton JSON reader over json-c. json-c parses the whole text into a tree (objects keep
// their keys in text order, which is the data order of bones, skins, animations and events);
// the reader then walks the tree once, section by section in dependency order (bones, slots,
// constraints, skins, linked meshes, events, animations), so every name it meets can be checked
// against what was read before it. Failures are thrown as ReadError inside this file and turned
// into the reader's error text at its one entry point.
#include "skeleton/Skeleton_Json.h"

#include <json-c/json_object.h>
#include <json-c/json_tokener.h>
#include <json-c/linkhash.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "skeleton/Skeleton_Atlas.h"

namespace skeleton {

namespace {

// The one exception type of the reader. Fail throws it by value from whatever depth the walk has
// reached, and ReadSkeletonData catches it and hands the text to its caller. It does not derive
// from std::exception, so a handler for that type would miss it.
struct ReadError {
    std::string text;
};

// The `where` argument is a path that grows on the way down, for example
// animations.walk.bones.arm.rotate[3].time, so the message names the exact place in the text.
// Because it is declared noreturn, if-else chains may end in a call to it without giving their
// variable a value, as the one that sets `kind` in ReadAttachment does.
[[noreturn]] void Fail(const std::string& where, const std::string& why) {
    throw ReadError{where + ": " + why};
}

std::string Quote(const std::string& s) { return "\"" + s + "\""; }

// Formats with %g so that a bone number reads naturally in a message: 7 prints as 7 and 2.5 as
// 2.5, where std::to_string would print 7.000000. The longest %g result of a float is well below
// 32 characters.
std::string Number(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(v));
    return text;
}

// Nesting deeper than any skeleton needs is refused by the tokenizer.
constexpr int kMaxDepth = 64;
// Mesh triangles index vertices with 16 bits.
constexpr int32_t kMaxVertices = 65536;

// An object pointer that is null or of another type acts like an object without members. A caller
// that must tell a wrong type from an absent key therefore calls NeedObject first. The returned
// pointer is borrowed from the tree: it must not be released on its own and ends with the root.
json_object* Member(json_object* object, const char* key) {
    json_object* value = nullptr;
    if (!object || !json_object_is_type(object, json_type_object)) return nullptr;
    if (!json_object_object_get_ex(object, key, &value)) return nullptr;
    return value;  // null for a JSON null as well
}

// json-c stores 1 as an integer and 1.0 as a double, so both count. A JSON null arrives as a null
// pointer, which json_object_is_type treats as the null type, so it is refused here without being
// dereferenced.
bool IsNumber(json_object* v) {
    return json_object_is_type(v, json_type_double) || json_object_is_type(v, json_type_int);
}

float ToFloat(json_object* v, const std::string& where) {
    if (!IsNumber(v)) Fail(where, "expected a number");
    const double d = json_object_get_double(v);
    // The test is made after narrowing because 1e39 is a finite double but becomes infinite as a
    // float. Later comparisons and casts, such as those on weighted vertices, rely on no infinity
    // or NaN getting past this point.
    const float f = float(d);
    if (!std::isfinite(f)) Fail(where, "the number is not finite");
    return f;
}

// The fallback covers an absent key and a JSON null. A value that is present with the wrong type
// is an error and does not quietly become the fallback; Int, Bool and Text follow the same rule.
float Float(json_object* object, const char* key, float fallback, const std::string& where) {
    json_object* v = Member(object, key);
    return v ? ToFloat(v, where + "." + key) : fallback;
}

int32_t ToInt(json_object* v, const std::string& where) {
    if (!IsNumber(v)) Fail(where, "expected a whole number");
    const double d = json_object_get_double(v);
    // The range is tested before the cast, since converting an out-of-range double to int32_t is
    // undefined. Writing the test as a negation also refuses NaN. Going through double means 3.0
    // is accepted as 3, while 3.5 fails the floor comparison.
    if (!(d >= -2147483648.0 && d <= 2147483647.0) || d != std::floor(d))
        Fail(where, "expected a whole number");
    return int32_t(d);
}

int32_t Int(json_object* object, const char* key, int32_t fallback, const std::string& where) {
    json_object* v = Member(object, key);
    return v ? ToInt(v, where + "." + key) : fallback;
}

bool Bool(json_object* object, const char* key, bool fallback, const std::string& where) {
    json_object* v = Member(object, key);
    if (!v) return fallback;
    if (!json_object_is_type(v, json_type_boolean)) Fail(where + "." + key, "expected true or false");
    return json_object_get_boolean(v) != 0;
}

std::string ToText(json_object* v, const std::string& where) {
    if (!json_object_is_type(v, json_type_string)) Fail(where, "expected a text");
    // The explicit length keeps a zero byte written as an escape inside the string, which a plain
    // C string copy would cut off. The result is a copy, so the skeleton does not depend on the
    // JSON tree after the tree is released.
    return std::string(json_object_get_string(v), size_t(json_object_get_string_len(v)));
}

// The member's text; `found` says whether it was there (absent and null give the fallback).
std::string Text(json_object* object, const char* key, const std::string& fallback, const std::string& where,
                 bool* found = nullptr) {
    json_object* v = Member(object, key);
    // The flag is written in both cases, true or false, so a caller can reuse one variable for
    // several members in turn, as ReadSlots does for the light and dark colours.
    if (found) *found = v != nullptr;
    return v ? ToText(v, where + "." + key) : fallback;
}

json_object* NeedObject(json_object* v, const std::string& where) {
    if (!v || !json_object_is_type(v, json_type_object)) Fail(where, "expected an object");
    return v;
}

// An absent list comes back as null, for which Length gives 0, so callers can loop over the result
// without testing it. A member of another type is an error.
json_object* OptionalArray(json_object* object, const char* key, const std::string& where) {
    json_object* v = Member(object, key);
    if (v && !json_object_is_type(v, json_type_array)) Fail(where + "." + key, "expected a list");
    return v;
}

size_t Length(json_object* array) { return array ? json_object_array_length(array) : 0; }
// An entry can be a null pointer when the list holds a JSON null. Callers pass the entry on to
// NeedObject, ToFloat, ToInt, ToText or KeyTime, and these refuse null.
json_object* At(json_object* array, size_t i) { return json_object_array_get_idx(array, i); }

std::string Index(const std::string& where, size_t i) { return where + "[" + std::to_string(i) + "]"; }

// An absent list and an empty one both give an empty vector, so a caller that needs a certain
// length must check the size itself. One bad entry fails the whole read, with its index in the
// message.
std::vector<float> FloatList(json_object* object, const char* key, const std::string& where) {
    json_object* a = OptionalArray(object, key, where);
    std::vector<float> out(Length(a));
    for (size_t i = 0; i < out.size(); ++i) out[i] = ToFloat(At(a, i), Index(where + "." + key, i));
    return out;
}

// The object's members in text order.
template <typename F>
void ForEachMember(json_object* object, const std::string& where, F&& visit) {
    NeedObject(object, where);
    // json-c keeps one entry per key, a repeated key replacing the earlier value. That is why
    // animations and events, which are named by their keys, need no check for duplicates, unlike
    // bones and slots, which carry their names inside list entries.
    lh_table* table = json_object_get_object(object);
    // The loop follows the table's own links, so a visitor must not add or remove members of the
    // object being walked. The value passed on is a null pointer for a JSON null, and the visitors
    // have to expect that.
    for (lh_entry* e = table->head; e; e = e->next) {
        const char* key = static_cast<const char*>(lh_entry_k(e));
        visit(std::string(key), static_cast<json_object*>(lh_entry_v(e)));
    }
}

uint8_t HexDigit(char c, const std::string& where) {
    if (c >= '0' && c <= '9') return uint8_t(c - '0');
    if (c >= 'a' && c <= 'f') return uint8_t(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return uint8_t(c - 'A' + 10);
    Fail(where, "a colour is written in hexadecimal digits");
}

// "rrggbbaa", or "rrggbb" where alpha is not stored.
Colour ToColour(const std::string& text, bool withAlpha, const std::string& where) {
    if (text.size() != (withAlpha ? 8u : 6u))
        Fail(where, Quote(text) + " is not a colour of " + (withAlpha ? "8" : "6") + " hexadecimal digits");
    // Starting from 1 leaves alpha opaque when six digits are given. Each pair of digits makes a
    // byte that is divided by 255: "ff8000ff" gives 255/255 = 1, 128/255 = about 0.502, 0 and 1.
    // The length check above keeps the indexing inside the text.
    float c[4] = {1, 1, 1, 1};
    for (size_t k = 0; k < text.size() / 2; ++k)
        c[k] = float(HexDigit(text[2 * k], where) * 16 + HexDigit(text[2 * k + 1], where)) / 255.0f;
    return {c[0], c[1], c[2], c[3]};
}

// Holds the state of one read. The section methods append to m_data and look up earlier names in
// it, while m_linkedMeshes carries the links found by ReadAttachment over to ResolveLinkedMeshes.
// Use a Reader for a single Read: the result is moved out at the end and the list of links is not
// cleared. The loader is held by reference and must outlive the Reader.
class Reader {
public:
    Reader(const AtlasAttachmentLoader& loader, float scale) : m_loader(loader), m_scale(scale) {}

    std::unique_ptr<SkeletonData> Read(json_object* root);

private:
    void ReadHead(json_object* root);
    void ReadBones(json_object* root);
    void ReadSlots(json_object* root);
    void ReadIk(json_object* root);
    void ReadTransform(json_object* root);
    void ReadPath(json_object* root);
    void ReadSkins(json_object* root);
    void ReadSkin(const std::string& name, json_object* attachments, json_object* extras,
                  const std::string& where);
    std::unique_ptr<Attachment> ReadAttachment(json_object* map, const std::string& key, int32_t slot,
                                               const std::string& where);
    void ReadVertices(json_object* map, VertexAttachment* attachment, int32_t verticesLength,
                      const std::string& where);
    void ResolveLinkedMeshes();
    void ReadEvents(json_object* root);
    void ReadAnimation(const std::string& name, json_object* map, const std::string& where);
    void ReadCurve(json_object* key, Curve* curve, const std::string& where);
    Timeline& NewTimeline(Animation* animation, TimelineKind kind, int32_t target, int32_t stride);
    // The keys of a timeline of numbers: each key's time, its values (the given keys, scaled by
    // `scale` each, or the defaults) and its curve.
    void ReadNumberKeys(Animation* animation, TimelineKind kind, int32_t target, json_object* keys,
                        std::initializer_list<const char*> names, std::initializer_list<float> defaults,
                        float scale, const std::string& where);
    float KeyTime(json_object* key, Timeline& timeline, const std::string& where);

    // Looks in what has been read so far, so it is usable once ReadBones has finished. The result
    // is a position in m_data->bones and can index that vector directly. ReadBones makes its own
    // parent lookup because its message has to say that the parent must come first.
    int32_t BoneIndex(const std::string& name, const std::string& where) const {
        const int32_t i = m_data->FindBone(name.c_str());
        if (i < 0) Fail(where, Quote(name) + " is not a bone");
        return i;
    }
    int32_t SlotIndex(const std::string& name, const std::string& where) const {
        const int32_t i = m_data->FindSlot(name.c_str());
        if (i < 0) Fail(where, Quote(name) + " is not a slot");
        return i;
    }
    // Keeps the order of the text, which matters to ReadIk, where the first entry is the parent
    // and the second the child. An absent list gives an empty result; whether that is acceptable
    // is for the caller to decide.
    std::vector<int32_t> BoneList(json_object* map, const std::string& where) {
        json_object* list = OptionalArray(map, "bones", where);
        std::vector<int32_t> bones;
        for (size_t i = 0; i < Length(list); ++i) {
            const std::string at = Index(where + ".bones", i);
            bones.push_back(BoneIndex(ToText(At(list, i), at), at));
        }
        return bones;
    }

    // A link waiting for its parent, which may sit in a skin that is read later. The mesh pointer
    // does not own: the attachment's unique_ptr is moved into the skin after this entry is made,
    // and moving it leaves the mesh at the same address. The path is kept because the errors are
    // raised long after the walk has left that place.
    struct LinkedMesh {
        MeshAttachment* mesh;
        std::string skin, parent;
        int32_t slot;
        std::string where;
    };

    const AtlasAttachmentLoader& m_loader;
    float m_scale;
    std::unique_ptr<SkeletonData> m_data;
    std::vector<LinkedMesh> m_linkedMeshes;
};

std::unique_ptr<SkeletonData> Reader::Read(json_object* root) {
    m_data = std::make_unique<SkeletonData>();
    NeedObject(root, "the skeleton");
    ReadHead(root);
    ReadBones(root);
    ReadSlots(root);
    ReadIk(root);
    ReadTransform(root);
    ReadPath(root);
    ReadSkins(root);
    // Must follow ReadSkins, because a link may name a parent in a later skin, and must precede
    // the animations, because a deform timeline sizes its offsets from the attachment's vertices.
    // An unresolved link still has none, so its deform keys would be refused as too long.
    ResolveLinkedMeshes();
    ReadEvents(root);
    if (json_object* animations = Member(root, "animations")) {
        ForEachMember(animations, "animations", [&](const std::string& name, json_object* map) {
            ReadAnimation(name, map, "animations." + name);
        });
    }
    // A member is not moved implicitly on return, so the std::move is required to hand over the
    // unique_ptr. If a section fails before this, the half-built skeleton is destroyed with the
    // Reader and the caller receives nothing.
    return std::move(m_data);
}

void Reader::ReadHead(json_object* root) {
    json_object* head = Member(root, "skeleton");
    // The whole section may be missing. The version check is then skipped along with it, and it is
    // also skipped when the section is there but names no version.
    if (!head) return;
    NeedObject(head, "skeleton");
    bool found = false;
    m_data->version = Text(head, "spine", "", "skeleton", &found);
    // The 3.7 and 3.8 exports share this layout; other versions differ in ways that would be
    // misread, so they are refused rather than guessed at.
    const std::string& v = m_data->version;
    const bool supported = v.compare(0, 3, "3.7") == 0 || v.compare(0, 3, "3.8") == 0;
    // Comparing three characters alone would also let "3.80" through, so a fourth character, if
    // there is one, has to be a dot. "3.8" and "3.8.95" pass, while "3.80" and "4.0" are refused.
    // An empty string that is present is refused too.
    if (found && (!supported || (v.size() > 3 && v[3] != '.')))
        Fail("skeleton.spine", "version " + Quote(v) + " is not supported (3.7 and 3.8 are)");
    m_data->hash = Text(head, "hash", "", "skeleton");
    m_data->x = Float(head, "x", 0, "skeleton");
    m_data->y = Float(head, "y", 0, "skeleton");
    m_data->width = Float(head, "width", 0, "skeleton");
    m_data->height = Float(head, "height", 0, "skeleton");
    m_data->fps = Float(head, "fps", 30, "skeleton");
    m_data->imagesPath = Text(head, "images", "", "skeleton");
    m_data->audioPath = Text(head, "audio", "", "skeleton");
}

// Bones are appended one at a time, and both lookups search only the bones already appended. This
// gives the invariant that a parent's index is lower than its child's, so a bone cannot be its own
// ancestor and one forward pass over the list meets parents first.
void Reader::ReadBones(json_object* root) {
    json_object* list = OptionalArray(root, "bones", "the skeleton");
    for (size_t i = 0; i < Length(list); ++i) {
        const std::string where = Index("bones", i);
        json_object* map = NeedObject(At(list, i), where);
        BoneData bone;
        bone.index = int32_t(i);
        bool named = false;
        bone.name = Text(map, "name", "", where, &named);
        // The flag is tested rather than the text, so an absent or null name is refused, while an
        // empty string that is written out counts as a name.
        if (!named) Fail(where, "a bone needs a name");
        if (m_data->FindBone(bone.name.c_str()) >= 0) Fail(where, "a second bone named " + Quote(bone.name));
        bool hasParent = false;
        const std::string parent = Text(map, "parent", "", where, &hasParent);
        if (hasParent) {
            // The bone being read is not in the list yet, so naming itself as parent fails in the
            // same way as naming a later bone. A bone without this member keeps the parent value
            // that BoneData starts with.
            bone.parent = m_data->FindBone(parent.c_str());
            if (bone.parent < 0) Fail(where + ".parent", Quote(parent) + " is not a bone defined before it");
        }
        // The length and the position are distances and take the load scale. The rotation, scale
        // factors and shear below have no length unit and stay as written; scaling them as well
        // would distort the pose instead of resizing it.
        bone.length = Float(map, "length", 0, where) * m_scale;
        bone.x = Float(map, "x", 0, where) * m_scale;
        bone.y = Float(map, "y", 0, where) * m_scale;
        bone.rotation = Float(map, "rotation", 0, where);
        bone.scaleX = Float(map, "scaleX", 1, where);
        bone.scaleY = Float(map, "scaleY", 1, where);
        bone.shearX = Float(map, "shearX", 0, where);
        bone.shearY = Float(map, "shearY", 0, where);
        const std::string mode = Text(map, "transform", "normal", where);
        // The position in this table is cast straight to Inherit, so the order has to match that
        // enum: "noScale" is found at 3 and becomes Inherit(3). A new mode needs a change to both
        // and to the loop bound of 5.
        static const char* const kModes[] = {"normal", "onlyTranslation", "noRotationOrReflection", "noScale",
                                             "noScaleOrReflection"};
        bool known = false;
        for (size_t m = 0; m < 5; ++m) {
            if (mode == kModes[m]) {
                bone.inherit = Inherit(m);
                known = true;
            }
        }
        if (!known) Fail(where + ".transform", Quote(mode) + " is not an inherit mode");
        bone.skinRequired = Bool(map, "skin", false, where);
        bool hasColour = false;
        const std::string colour = Text(map, "color", "", where, &hasColour);
        if (hasColour) bone.colour = ToColour(colour, true, where + ".color");
        m_data->bones.push_back(std::move(bone));
    }
}

// A slot's index is its place in the list, and that order is the setup draw order which the
// drawOrder timelines in ReadAnimation rearrange. Slots need the bones to be complete, since
// BoneIndex resolves the owner here.
void Reader::ReadSlots(json_object* root) {
    json_object* list = OptionalArray(root, "slots", "the skeleton");
    for (size_t i = 0; i < Length(list); ++i) {
        const std::string where = Index("slots", i);
        json_object* map = NeedObject(At(list, i), where);
        SlotData slot;
        slot.index = int32_t(i);
        bool named = false, hasBone = false;
        slot.name = Text(map, "name", "", where, &named);
        if (!named) Fail(where, "a slot needs a name");
        if (m_data->FindSlot(slot.name.c_str()) >= 0) Fail(where, "a second slot named " + Quote(slot.name));
        const std::string bone = Text(map, "bone", "", where, &hasBone);
        if (!hasBone) Fail(where, "a slot needs a bone");
        slot.bone = BoneIndex(bone, where + ".bone");
        bool has = false;
        const std::string colour = Text(map, "color", "", where, &has);
        if (has) slot.colour = ToColour(colour, true, where + ".color");
        // The dark colour has six digits and no alpha. Its presence is recorded separately in
        // hasDark, because a dark colour of black is a valid value and could not be told from an
        // absent one by the colour alone.
        const std::string dark = Text(map, "dark", "", where, &has);
        if (has) {
            slot.dark = ToColour(dark, false, where + ".dark");
            slot.hasDark = true;
        }
        // The flag goes straight into the slot, so a slot with no attachment differs from one
        // whose attachment name is empty. The name is stored as text and not checked, because the
        // skins that hold the attachments are read later.
        slot.attachment = Text(map, "attachment", "", where, &slot.hasAttachment);
        const std::string blend = Text(map, "blend", "normal", where);
        if (blend == "normal")
            slot.blend = BlendMode::Normal;
        else if (blend == "additive")
            slot.blend = BlendMode::Additive;
        else if (blend == "multiply")
            slot.blend = BlendMode::Multiply;
        else if (blend == "screen")
            slot.blend = BlendMode::Screen;
        else
            Fail(where + ".blend", Quote(blend) + " is not a blend mode");
        m_data->slots.push_back(std::move(slot));
    }
}

void Reader::ReadIk(json_object* root) {
    json_object* list = OptionalArray(root, "ik", "the skeleton");
    for (size_t i = 0; i < Length(list); ++i) {
        const std::string where = Index("ik", i);
        json_object* map = NeedObject(At(list, i), where);
        IkConstraintData c;
        c.name = Text(map, "name", "", where);
        if (m_data->FindIkConstraint(c.name.c_str()) >= 0)
            Fail(where, "a second ik constraint named " + Quote(c.name));
        c.order = Int(map, "order", 0, where);
        c.skinRequired = Bool(map, "skin", false, where);
        c.bones = BoneList(map, where);
        // One bone turns towards the target; two are a parent and its child bent between them.
        if (c.bones.empty() || c.bones.size() > 2)
            Fail(where + ".bones", "an ik constraint moves one or two bones");
        // BoneList has already turned the names into valid indices, so indexing here is in range.
        // The test wants a direct child: with bones hip, thigh and shin in a chain, the pair thigh
        // and shin passes, while hip and shin is refused.
        if (c.bones.size() == 2 && m_data->bones[size_t(c.bones[1])].parent != c.bones[0])
            Fail(where + ".bones", "the second bone must be the first one's child");
        bool hasTarget = false;
        const std::string target = Text(map, "target", "", where, &hasTarget);
        if (!hasTarget) Fail(where, "an ik constraint needs a target");
        c.target = BoneIndex(target, where + ".target");
        c.mix = Float(map, "mix", 1, where);
        // Softness is a distance and takes the load scale, while the mix is a plain factor. The ik
        // timeline in ReadAnimation scales its softness values in the same way, so keys and setup
        // values stay in one unit.
        c.softness = Float(map, "softness", 0, where) * m_scale;
        // The boolean is stored as a sign, 1 or -1. The ik timeline writes the same two values as
        // floats, so a change of convention has to be made in both places.
        c.bendDirection = Bool(map, "bendPositive", true, where) ? 1 : -1;
        c.compress = Bool(map, "compress", false, where);
        c.stretch = Bool(map, "stretch", false, where);
        c.uniform = Bool(map, "uniform", false, where);
        m_data->ikConstraints.push_back(std::move(c));
    }
}

void Reader::ReadTransform(json_object* root) {
    json_object* list = OptionalArray(root, "transform", "the skeleton");
    for (size_t i = 0; i < Length(list); ++i) {
        const std::string where = Index("transform", i);
        json_object* map = NeedObject(At(list, i), where);
        TransformConstraintData c;
        c.name = Text(map, "name", "", where);
        if (m_data->FindTransformConstraint(c.name.c_str()) >= 0)
            Fail(where, "a second transform constraint named " + Quote(c.name));
        c.order = Int(map, "order", 0, where);
        c.skinRequired = Bool(map, "skin", false, where);
        // Unlike an ik constraint, this one has no limit on the number of bones here, and an empty
        // list is accepted. The path constraints below are treated the same way.
        c.bones = BoneList(map, where);
        bool hasTarget = false;
        const std::string target = Text(map, "target", "", where, &hasTarget);
        if (!hasTarget) Fail(where, "a transform constraint needs a target");
        c.target = BoneIndex(target, where + ".target");
        c.local = Bool(map, "local", false, where);
        c.relative = Bool(map, "relative", false, where);
        c.offsetRotation = Float(map, "rotation", 0, where);
        // The two position offsets are distances and are scaled; the angles, scale offsets and
        // mixes are not. The scale offsets default to 0, where a bone's own scale defaults to 1,
        // because 0 is the neutral value of an offset.
        c.offsetX = Float(map, "x", 0, where) * m_scale;
        c.offsetY = Float(map, "y", 0, where) * m_scale;
        c.offsetScaleX = Float(map, "scaleX", 0, where);
        c.offsetScaleY = Float(map, "scaleY", 0, where);
        c.offsetShearY = Float(map, "shearY", 0, where);
        c.rotateMix = Float(map, "rotateMix", 1, where);
        c.translateMix = Float(map, "translateMix", 1, where);
        c.scaleMix = Float(map, "scaleMix", 1, where);
        c.shearMix = Float(map, "shearMix", 1, where);
        m_data->transformConstraints.push_back(std::move(c));
    }
}

void Reader::ReadPath(json_object* root) {
    json_object* list = OptionalArray(root, "path", "the skeleton");
    for (size_t i = 0; i < Length(list); ++i) {
        const std::string where = Index("path", i);
        json_object* map = NeedObject(At(list, i), where);
        PathConstraintData c;
        c.name = Text(map, "name", "", where);
        if (m_data->FindPathConstraint(c.name.c_str()) >= 0)
            Fail(where, "a second path constraint named " + Quote(c.name));
        c.order = Int(map, "order", 0, where);
        c.skinRequired = Bool(map, "skin", false, where);
        c.bones = BoneList(map, where);
        bool hasTarget = false;
        const std::string target = Text(map, "target", "", where, &hasTarget);
        if (!hasTarget) Fail(where, "a path constraint needs a target slot");
        // The target is a slot and not a bone, unlike in the other two kinds of constraint, so the
        // index stored here refers to m_data->slots.
        c.target = SlotIndex(target, where + ".target");
        const std::string position = Text(map, "positionMode", "percent", where);
        if (position == "fixed")
            c.positionMode = PositionMode::Fixed;
        else if (position == "percent")
            c.positionMode = PositionMode::Percent;
        else
            Fail(where + ".positionMode", Quote(position) + " is not a position mode");
        const std::string spacing = Text(map, "spacingMode", "length", where);
        if (spacing == "length")
            c.spacingMode = SpacingMode::Length;
        else if (spacing == "fixed")
            c.spacingMode = SpacingMode::Fixed;
        else if (spacing == "percent")
            c.spacingMode = SpacingMode::Percent;
        else
            Fail(where + ".spacingMode", Quote(spacing) + " is not a spacing mode");
        const std::string rotate = Text(map, "rotateMode", "tangent", where);
        if (rotate == "tangent")
            c.rotateMode = RotateMode::Tangent;
        else if (rotate == "chain")
            c.rotateMode = RotateMode::Chain;
        else if (rotate == "chainScale")
            c.rotateMode = RotateMode::ChainScale;
        else
            Fail(where + ".rotateMode", Quote(rotate) + " is not a rotate mode");
        c.offsetRotation = Float(map, "rotation", 0, where);
        c.position = Float(map, "position", 0, where);
        // A fixed position is a distance along the path and is scaled; a percentage is a fraction
        // of the path and must not be. At a load scale of 0.5 a fixed 100 becomes 50, while a
        // percent 0.25 stays 0.25. The mode therefore has to be parsed before the value.
        if (c.positionMode == PositionMode::Fixed) c.position *= m_scale;
        c.spacing = Float(map, "spacing", 0, where);
        // Spacing is a distance in two of its three modes, so the test is for everything but
        // percent. The path timelines in ReadAnimation repeat both this condition and the one for
        // the position, and the pairs must stay in step.
        if (c.spacingMode != SpacingMode::Percent) c.spacing *= m_scale;
        c.rotateMix = Float(map, "rotateMix", 1, where);
        c.translateMix = Float(map, "translateMix", 1, where);
        m_data->pathConstraints.push_back(std::move(c));
    }
}

// Accepts two layouts and leads both into ReadSkin. The list form passes the skin's own object as
// `extras`, which brings its bones and constraints; the object form has no place for these and
// passes null. With no skins at all, the default skin is left unset.
void Reader::ReadSkins(json_object* root) {
    json_object* skins = Member(root, "skins");
    if (!skins) return;
    if (json_object_is_type(skins, json_type_array)) {
        // A list of {name, attachments, bones, ik, transform, path}.
        for (size_t i = 0; i < Length(skins); ++i) {
            const std::string where = Index("skins", i);
            json_object* map = NeedObject(At(skins, i), where);
            bool named = false;
            const std::string name = Text(map, "name", "", where, &named);
            if (!named) Fail(where, "a skin needs a name");
            ReadSkin(name, Member(map, "attachments"), map, where);
        }
    } else if (json_object_is_type(skins, json_type_object)) {
        // An object of skin name: {slot name: {attachment name: attachment}}.
        ForEachMember(skins, "skins", [&](const std::string& name, json_object* map) {
            ReadSkin(name, map, nullptr, "skins." + name);
        });
    } else {
        Fail("skins", "expected a list or an object");
    }
}

void Reader::ReadSkin(const std::string& name, json_object* attachments, json_object* extras,
                      const std::string& where) {
    // Searches the skins that are already appended. The list form could otherwise hold the same
    // name twice, and lookups by name from linked meshes and deform timelines would be ambiguous.
    if (m_data->FindSkin(name.c_str())) Fail(where, "a second skin named " + Quote(name));
    auto skin = std::make_unique<Skin>();
    skin->name = name;
    if (extras) {
        skin->bones = BoneList(extras, where);
        // One row per kind of constraint: the key in the JSON, the list to fill, the lookup to use
        // and the words for the message. The lookup is a pointer to a const member function of
        // SkeletonData, which lets a single loop serve three kinds that have separate lists and
        // separate index ranges.
        struct Kind {
            const char* key;
            std::vector<int32_t>* out;
            int32_t (SkeletonData::*find)(const char*) const;
            const char* what;
        };
        const Kind kinds[] = {
            {"ik", &skin->ikConstraints, &SkeletonData::FindIkConstraint, "an ik constraint"},
            {"transform", &skin->transformConstraints, &SkeletonData::FindTransformConstraint,
             "a transform constraint"},
            {"path", &skin->pathConstraints, &SkeletonData::FindPathConstraint, "a path constraint"}};
        for (const Kind& k : kinds) {
            json_object* list = OptionalArray(extras, k.key, where);
            for (size_t i = 0; i < Length(list); ++i) {
                const std::string at = Index(where + "." + k.key, i);
                const std::string constraint = ToText(At(list, i), at);
                const int32_t index = (m_data.get()->*k.find)(constraint.c_str());
                if (index < 0) Fail(at, Quote(constraint) + " is not " + k.what);
                k.out->push_back(index);
            }
        }
    }
    // The raw pointer stays usable after the move because the vector holds unique_ptrs: when it
    // grows, the pointers move and the skins do not. The skin is registered before its attachments
    // are read, and if one of them fails the whole skeleton is dropped anyway.
    Skin* kept = skin.get();
    m_data->skins.push_back(std::move(skin));
    if (name == "default") m_data->defaultSkin = kept;
    if (!attachments) return;
    ForEachMember(attachments, where + (extras ? ".attachments" : ""),
                  [&](const std::string& slotName, json_object* slotMap) {
                      const std::string slotWhere = where + "." + slotName;
                      const int32_t slot = SlotIndex(slotName, slotWhere);
                      ForEachMember(slotMap, slotWhere, [&](const std::string& key, json_object* map) {
                          const std::string at = slotWhere + "." + key;
                          std::unique_ptr<Attachment> attachment = ReadAttachment(map, key, slot, at);
                          // The attachment is filed under the key from the skin map and not under
                          // its own name, which may differ. Linked meshes and deform timelines
                          // look it up by this key together with the slot.
                          kept->SetAttachment(slot, key, std::move(attachment));
                      });
                  });
}

std::unique_ptr<Attachment> Reader::ReadAttachment(json_object* map, const std::string& key, int32_t slot,
                                                   const std::string& where) {
    NeedObject(map, where);
    // The defaults form a chain: the key gives the name and the name gives the path. Key "arm"
    // with name "arm-left" and no path looks for the atlas region "arm-left"; with neither given
    // it looks for "arm".
    const std::string name = Text(map, "name", key, where);
    const std::string path = Text(map, "path", name, where);
    const std::string type = Text(map, "type", "region", where);
    AttachmentKind kind;
    if (type == "region")
        kind = AttachmentKind::Region;
    else if (type == "mesh")
        kind = AttachmentKind::Mesh;
    else if (type == "linkedmesh")
        kind = AttachmentKind::LinkedMesh;
    else if (type == "boundingbox")
        kind = AttachmentKind::BoundingBox;
    else if (type == "path")
        kind = AttachmentKind::Path;
    else if (type == "point")
        kind = AttachmentKind::Point;
    else if (type == "clipping")
        kind = AttachmentKind::Clipping;
    else
        Fail(where + ".type", Quote(type) + " is not an attachment type");
    std::string error;
    // The loader picks the class for the kind, and the static_casts below depend on that choice
    // being right, since they check nothing at run time. A null result carries its reason in
    // `error`, which gets the place in the text added here.
    std::unique_ptr<Attachment> attachment = m_loader.NewAttachment(kind, name, path, &error);
    if (!attachment) Fail(where, error);
    bool hasColour = false;
    const std::string colour = Text(map, "color", "", where, &hasColour);
    if (hasColour) attachment->colour = ToColour(colour, true, where + ".color");
    // Bounding boxes, clippings and paths state their vertex count, while a mesh derives it from
    // its uvs. The limit keeps the doubled count passed to ReadVertices small, at most 131072, so
    // it cannot overflow. An absent count means 0.
    auto vertexCount = [&](const char* key2) {
        const int32_t n = Int(map, key2, 0, where);
        if (n < 0 || n > kMaxVertices) Fail(where + "." + key2, "a vertex count from 0 to 65536");
        return n;
    };
    switch (kind) {
        case AttachmentKind::Region: {
            auto* region = static_cast<RegionAttachment*>(attachment.get());
            region->x = Float(map, "x", 0, where) * m_scale;
            region->y = Float(map, "y", 0, where) * m_scale;
            region->scaleX = Float(map, "scaleX", 1, where);
            region->scaleY = Float(map, "scaleY", 1, where);
            region->rotation = Float(map, "rotation", 0, where);
            region->width = Float(map, "width", 32, where) * m_scale;
            region->height = Float(map, "height", 32, where) * m_scale;
            // Comes last in this case, after the position, scale, rotation and size have all been
            // set.
            region->UpdateOffset();
            break;
        }
        case AttachmentKind::Mesh:
        case AttachmentKind::LinkedMesh: {
            auto* mesh = static_cast<MeshAttachment*>(attachment.get());
            mesh->width = Float(map, "width", 32, where) * m_scale;
            mesh->height = Float(map, "height", 32, where) * m_scale;
            if (kind == AttachmentKind::LinkedMesh) {
                // The loader left the kind as LinkedMesh. From here on the attachment counts as an
                // ordinary mesh, and ResolveLinkedMeshes depends on that: it accepts only the Mesh
                // kind as a parent, so without this line a link could not point to another link.
                mesh->kind = AttachmentKind::Mesh;
                bool hasParent = false;
                const std::string parent = Text(map, "parent", "", where, &hasParent);
                if (!hasParent) Fail(where, "a linked mesh needs a parent");
                mesh->deformInherit = Bool(map, "deform", true, where);
                bool hasSkin = false;
                std::string skin = Text(map, "skin", "", where, &hasSkin);
                // An absent skin is stored as an empty string, which ResolveLinkedMeshes reads as
                // the default skin. The break that follows skips the geometry, because a link
                // takes it from its parent later.
                m_linkedMeshes.push_back({mesh, hasSkin ? skin : std::string(), parent, slot, where});
                break;
            }
            mesh->regionUVs = FloatList(map, "uvs", where);
            if (mesh->regionUVs.size() % 2 != 0) Fail(where + ".uvs", "the uvs are pairs");
            if (mesh->regionUVs.size() > size_t(kMaxVertices) * 2)
                Fail(where + ".uvs", "more than 65536 vertices");
            // The uvs fix the vertex count for the rest of the mesh: 8 numbers mean 4 vertices, so
            // ReadVertices is asked for 8 coordinates and triangle indices must lie from 0 to 3.
            // That is why the uvs are read first.
            const int32_t count = int32_t(mesh->regionUVs.size() / 2);
            ReadVertices(map, mesh, count * 2, where);
            json_object* triangles = OptionalArray(map, "triangles", where);
            if (Length(triangles) % 3 != 0) Fail(where + ".triangles", "the triangles are triples");
            for (size_t i = 0; i < Length(triangles); ++i) {
                const int32_t t = ToInt(At(triangles, i), Index(where + ".triangles", i));
                if (t < 0 || t >= count)
                    Fail(Index(where + ".triangles", i),
                         std::to_string(t) + " is not one of the " + std::to_string(count) + " vertices");
                // The narrowing loses nothing: the index is below the count, and the count was
                // limited to 65536, so the largest index is 65535.
                mesh->triangles.push_back(uint16_t(t));
            }
            const int32_t hull = Int(map, "hull", 0, where);
            if (hull < 0 || hull > count) Fail(where + ".hull", "more hull vertices than vertices");
            // The file counts hull vertices, while the field counts coordinates. A hull of 4
            // vertices is stored as 8, in the same unit as worldVerticesLength.
            mesh->hullLength = hull * 2;
            json_object* edges = OptionalArray(map, "edges", where);
            for (size_t i = 0; i < Length(edges); ++i) {
                const int32_t e = ToInt(At(edges, i), Index(where + ".edges", i));
                if (e < 0 || e >= count * 2) Fail(Index(where + ".edges", i), "an edge index out of range");
                mesh->edges.push_back(uint16_t(e));
            }
            mesh->UpdateUVs();
            break;
        }
        case AttachmentKind::BoundingBox:
            ReadVertices(map, static_cast<VertexAttachment*>(attachment.get()),
                         vertexCount("vertexCount") * 2, where);
            break;
        case AttachmentKind::Clipping: {
            auto* clip = static_cast<ClippingAttachment*>(attachment.get());
            ReadVertices(map, clip, vertexCount("vertexCount") * 2, where);
            bool hasEnd = false;
            const std::string end = Text(map, "end", "", where, &hasEnd);
            // Slots are complete by now, so the end slot may stand anywhere in the slot list.
            // Without this member the attachment keeps the end slot it was created with.
            if (hasEnd) clip->endSlot = SlotIndex(end, where + ".end");
            break;
        }
        case AttachmentKind::Path: {
            auto* path_ = static_cast<PathAttachment*>(attachment.get());
            path_->closed = Bool(map, "closed", false, where);
            path_->constantSpeed = Bool(map, "constantSpeed", true, where);
            const int32_t count = vertexCount("vertexCount");
            ReadVertices(map, path_, count * 2, where);
            path_->lengths = FloatList(map, "lengths", where);
            // One length per curve: a curve takes three vertices (two handles and a point).
            if (path_->lengths.size() != size_t(count / 3))
                Fail(where + ".lengths", "a path has one length per three vertices");
            // The lengths are distances along the path, so they take the same load scale as the
            // vertices that ReadVertices has already scaled.
            for (float& l : path_->lengths) l *= m_scale;
            break;
        }
        case AttachmentKind::Point: {
            auto* point = static_cast<PointAttachment*>(attachment.get());
            point->x = Float(map, "x", 0, where) * m_scale;
            point->y = Float(map, "y", 0, where) * m_scale;
            point->rotation = Float(map, "rotation", 0, where);
            break;
        }
    }
    return attachment;
}

// Tells the two vertex layouts apart by length alone, because the JSON does not mark them. A list
// with exactly `verticesLength` numbers is plain x, y pairs; a list of another length is read as
// weighted. The result goes into `vertices` alone in the first case and into `bones` and
// `vertices` in the second.
void Reader::ReadVertices(json_object* map, VertexAttachment* attachment, int32_t verticesLength,
                          const std::string& where) {
    const std::vector<float> values = FloatList(map, "vertices", where);
    attachment->worldVerticesLength = verticesLength;
    if (values.size() == size_t(verticesLength)) {
        attachment->vertices = values;
        for (float& v : attachment->vertices) v *= m_scale;
        return;
    }
    // Weighted: per vertex an influence count, then bone, x, y, weight per influence.
    const int32_t boneCount = int32_t(m_data->bones.size());
    size_t i = 0;
    for (int32_t v = 0; v < verticesLength / 2; ++v) {
        if (i >= values.size()) Fail(where + ".vertices", "the weighted vertices end early");
        const float countValue = values[i++];
        // The count is a float in the file. Its range is tested before the cast because an
        // out-of-range conversion is undefined, and comparing it back with the original refuses
        // fractions such as 1.5. The last test ensures that four numbers per influence remain, so
        // the inner loop can read values[i] to values[i + 3] without checking again.
        const int32_t count = countValue >= 0 && countValue <= float(kMaxVertices) ? int32_t(countValue) : -1;
        if (count < 0 || float(count) != countValue || size_t(count) * 4 > values.size() - i)
            Fail(Index(where + ".vertices", i - 1), "a weighted vertex's bone count does not fit the list");
        attachment->bones.push_back(count);
        for (int32_t k = 0; k < count; ++k) {
            const float boneValue = values[i];
            // Handled like the count: range first, then the cast, then the comparison that refuses
            // a fraction. ReadBones has finished, so the number of bones is final and a stored
            // index fits m_data->bones.
            const int32_t bone = boneValue >= 0 && boneValue < float(boneCount) ? int32_t(boneValue) : -1;
            if (bone < 0 || bone >= boneCount || float(bone) != boneValue)
                Fail(Index(where + ".vertices", i), "weighted by bone " + Number(boneValue) +
                                                        ", not one of the " + std::to_string(boneCount) +
                                                        " bones");
            attachment->bones.push_back(bone);
            attachment->vertices.push_back(values[i + 1] * m_scale);
            attachment->vertices.push_back(values[i + 2] * m_scale);
            // The weight is a factor and is left unscaled, unlike the two coordinates before it.
            attachment->vertices.push_back(values[i + 3]);
            i += 4;
        }
    }
    // Numbers left over mean that the list fits neither layout, for instance 9 numbers for a mesh
    // of 4 vertices that was meant to be plain. The message names both readings because it cannot
    // be known which one was intended.
    if (i != values.size())
        Fail(where + ".vertices", "the list is neither " + std::to_string(verticesLength) +
                                      " coordinates nor that many weighted vertices");
}

void Reader::ResolveLinkedMeshes() {
    // First every link finds its parent (which may itself be a link not resolved yet); a chain
    // that comes back to the mesh being linked is a cycle.
    for (const LinkedMesh& link : m_linkedMeshes) {
        // The lookup runs after all skins are in, so a link may point to a skin that stands later
        // in the text. The default skin can be missing, which the next test catches as well.
        const Skin* skin = link.skin.empty() ? m_data->defaultSkin : m_data->FindSkin(link.skin.c_str());
        if (!skin)
            Fail(link.where + ".skin", Quote(link.skin.empty() ? "default" : link.skin) + " is not a skin");
        // The parent is looked up under the link's own slot, so a mesh in another slot is not
        // found even if it has the same name.
        const Attachment* parent = skin->GetAttachment(link.slot, link.parent);
        if (!parent || parent->kind != AttachmentKind::Mesh)
            Fail(link.where + ".parent",
                 Quote(link.parent) + " is not a mesh of the same slot in skin " + Quote(skin->name));
        // Follows the parents that are linked so far. The mesh in hand has no parent yet, so a
        // chain that leads back to it must end on it. Refusing that case before the assignment
        // keeps the links free of cycles, and so this walk and the one in the second pass come to
        // an end. A mesh that names itself is caught too.
        const auto* end = static_cast<const MeshAttachment*>(parent);
        while (end->parentMesh) end = end->parentMesh;
        if (end == link.mesh) Fail(link.where + ".parent", "the linked meshes form a cycle");
        link.mesh->parentMesh = static_cast<const MeshAttachment*>(parent);
    }
    // Then each takes the geometry of the plain mesh at the end of its chain.
    for (const LinkedMesh& link : m_linkedMeshes) {
        // With A linked to B and B to the plain mesh C, A walks through B to C. If B was handled
        // first, its parent is already C and the walk has the same end. Copying from the root
        // rather than from the direct parent makes the order of the links irrelevant.
        const MeshAttachment* root = link.mesh->parentMesh;
        while (root->parentMesh) root = root->parentMesh;
        MeshAttachment* mesh = link.mesh;
        mesh->parentMesh = root;
        mesh->bones = root->bones;
        mesh->vertices = root->vertices;
        mesh->worldVerticesLength = root->worldVerticesLength;
        mesh->triangles = root->triangles;
        mesh->edges = root->edges;
        mesh->hullLength = root->hullLength;
        mesh->regionUVs = root->regionUVs;
        // The texture coordinates are computed again for each link because it shares the parent's
        // regionUVs but keeps the atlas region that the loader gave it, which may lie elsewhere in
        // the atlas.
        mesh->UpdateUVs();
    }
}

void Reader::ReadEvents(json_object* root) {
    json_object* events = Member(root, "events");
    if (!events) return;
    ForEachMember(events, "events", [&](const std::string& name, json_object* map) {
        const std::string where = "events." + name;
        NeedObject(map, where);
        EventData e;
        e.name = name;
        e.intValue = Int(map, "int", 0, where);
        e.floatValue = Float(map, "float", 0, where);
        e.stringValue = Text(map, "string", "", where);
        e.audioPath = Text(map, "audio", "", where);
        // Volume and balance are read only for an event with a sound; otherwise the values that
        // EventData starts with remain. The event keys in ReadAnimation use whatever is stored
        // here as their own defaults.
        if (!e.audioPath.empty()) {
            e.volume = Float(map, "volume", 1, where);
            e.balance = Float(map, "balance", 0, where);
        }
        m_data->events.push_back(std::move(e));
    });
}

// Accepts a name, a list of four numbers, or one number with c2, c3 and c4 beside it in the key.
// Without a curve member the object is left as constructed, so the caller must pass a fresh one
// for each key.
void Reader::ReadCurve(json_object* key, Curve* curve, const std::string& where) {
    json_object* c = Member(key, "curve");
    if (!c) return;
    if (json_object_is_type(c, json_type_string)) {
        const std::string text = ToText(c, where + ".curve");
        if (text == "stepped")
            curve->type = Curve::Stepped;
        else if (text == "linear")
            curve->type = Curve::Linear;
        else
            Fail(where + ".curve", Quote(text) + " is not a curve");
        return;
    }
    curve->type = Curve::Bezier;
    if (json_object_is_type(c, json_type_array)) {
        // The four control values as one list.
        if (Length(c) != 4) Fail(where + ".curve", "a curve list holds four numbers");
        curve->cx1 = ToFloat(At(c, 0), where + ".curve[0]");
        curve->cy1 = ToFloat(At(c, 1), where + ".curve[1]");
        curve->cx2 = ToFloat(At(c, 2), where + ".curve[2]");
        curve->cy2 = ToFloat(At(c, 3), where + ".curve[3]");
    } else {
        // The first control value as the curve, the others beside it.
        curve->cx1 = ToFloat(c, where + ".curve");
        curve->cy1 = Float(key, "c2", 0, where);
        curve->cx2 = Float(key, "c3", 1, where);
        curve->cy2 = Float(key, "c4", 1, where);
    }
    // The time axis must run forward for the curve to be a function of time.
    if (curve->cx1 < 0 || curve->cx1 > 1 || curve->cx2 < 0 || curve->cx2 > 1)
        Fail(where + ".curve", "a curve's time controls lie from 0 to 1");
}

// The reference points into the animation's vector and is invalidated when another timeline is
// added, so a caller has to finish filling one timeline before it starts the next. The stride is
// the count of floats per key in `values`; it is 0 for kinds that keep their keys in other lists.
Timeline& Reader::NewTimeline(Animation* animation, TimelineKind kind, int32_t target, int32_t stride) {
    animation->timelines.emplace_back();
    Timeline& t = animation->timelines.back();
    t.kind = kind;
    t.target = target;
    t.stride = stride;
    return t;
}

// Call it once per key and before the key's other data is appended, so that `times` and the lists
// beside it stay parallel. It also checks that the key is an object. Equal times are allowed,
// going back is not, so the last time in a timeline is its greatest.
float Reader::KeyTime(json_object* key, Timeline& timeline, const std::string& where) {
    NeedObject(key, where);
    const float time = Float(key, "time", 0, where);
    if (time < 0) Fail(where + ".time", "a key's time is not negative");
    if (!timeline.times.empty() && time < timeline.times.back())
        Fail(where + ".time", "the keys are out of time order");
    timeline.times.push_back(time);
    return time;
}

void Reader::ReadNumberKeys(Animation* animation, TimelineKind kind, int32_t target, json_object* keys,
                            std::initializer_list<const char*> names, std::initializer_list<float> defaults,
                            float scale, const std::string& where) {
    // The visitor that leads here may hand over a null pointer for a JSON null, which is reported
    // as a wrong type and not taken for an empty list.
    if (!keys || !json_object_is_type(keys, json_type_array)) Fail(where, "expected a list of keys");
    Timeline& t = NewTimeline(animation, kind, target, int32_t(names.size()));
    for (size_t i = 0; i < Length(keys); ++i) {
        const std::string at = Index(where, i);
        json_object* key = At(keys, i);
        KeyTime(key, t, at);
        auto d = defaults.begin();
        // Names and defaults are walked together, so both lists must have the same length. The
        // scale applies to the default as well as to a given value: a translate key with only x =
        // 10 at a load scale of 0.5 stores 5 and 0.
        for (const char* name : names) t.values.push_back(Float(key, name, *d++, at) * scale);
        t.curves.emplace_back();
        ReadCurve(key, &t.curves.back(), at);
    }
}

void Reader::ReadAnimation(const std::string& name, json_object* map, const std::string& where) {
    NeedObject(map, where);
    Animation animation;
    animation.name = name;
    static const char* const kSections[] = {"slots",  "bones",     "ik",        "transform", "path",
                                            "deform", "drawOrder", "draworder", "events"};
    // A first pass over the section names alone, because the lookups below would pass over a
    // misspelt section in silence. The timelines are then built in the order of the code, whatever
    // order the sections have in the text.
    ForEachMember(map, where, [&](const std::string& section, json_object*) {
        if (std::none_of(std::begin(kSections), std::end(kSections),
                         [&](const char* s) { return section == s; }))
            Fail(where + "." + section, "not a kind of timeline");
    });

    if (json_object* slots = Member(map, "slots")) {
        ForEachMember(slots, where + ".slots", [&](const std::string& slotName, json_object* timelines) {
            const std::string slotWhere = where + ".slots." + slotName;
            const int32_t slot = SlotIndex(slotName, slotWhere);
            ForEachMember(timelines, slotWhere, [&](const std::string& kind, json_object* keys) {
                const std::string at = slotWhere + "." + kind;
                if (!keys || !json_object_is_type(keys, json_type_array)) Fail(at, "expected a list of keys");
                if (kind == "attachment") {
                    // An attachment change has no values and no curve, so the stride is 0 and the
                    // keys live in two parallel lists. hasName keeps an absent or null name apart
                    // from an empty string.
                    Timeline& t = NewTimeline(&animation, TimelineKind::Attachment, slot, 0);
                    for (size_t i = 0; i < Length(keys); ++i) {
                        json_object* key = At(keys, i);
                        KeyTime(key, t, Index(at, i));
                        bool has = false;
                        t.names.push_back(Text(key, "name", "", Index(at, i), &has));
                        t.hasName.push_back(has);
                    }
                } else if (kind == "color" || kind == "twoColor") {
                    const bool two = kind == "twoColor";
                    // Two colours take seven floats per key: red, green, blue and alpha of the
                    // light colour, then red, green and blue of the dark one. A single colour
                    // takes four. Missing colours default to opaque white for the light and to
                    // black for the dark.
                    Timeline& t = NewTimeline(
                        &animation, two ? TimelineKind::TwoColour : TimelineKind::Colour, slot, two ? 7 : 4);
                    for (size_t i = 0; i < Length(keys); ++i) {
                        const std::string keyWhere = Index(at, i);
                        json_object* key = At(keys, i);
                        KeyTime(key, t, keyWhere);
                        const Colour light =
                            ToColour(Text(key, two ? "light" : "color", "ffffffff", keyWhere), true,
                                     keyWhere + (two ? ".light" : ".color"));
                        t.values.insert(t.values.end(), {light.r, light.g, light.b, light.a});
                        if (two) {
                            const Colour dark =
                                ToColour(Text(key, "dark", "000000", keyWhere), false, keyWhere + ".dark");
                            t.values.insert(t.values.end(), {dark.r, dark.g, dark.b});
                        }
                        t.curves.emplace_back();
                        ReadCurve(key, &t.curves.back(), keyWhere);
                    }
                } else {
                    Fail(at, "not a slot timeline");
                }
            });
        });
    }

    if (json_object* bones = Member(map, "bones")) {
        ForEachMember(bones, where + ".bones", [&](const std::string& boneName, json_object* timelines) {
            const std::string boneWhere = where + ".bones." + boneName;
            const int32_t bone = BoneIndex(boneName, boneWhere);
            ForEachMember(timelines, boneWhere, [&](const std::string& kind, json_object* keys) {
                const std::string at = boneWhere + "." + kind;
                if (kind == "rotate")
                    ReadNumberKeys(&animation, TimelineKind::Rotate, bone, keys, {"angle"}, {0}, 1, at);
                else if (kind == "translate")
                    ReadNumberKeys(&animation, TimelineKind::Translate, bone, keys, {"x", "y"}, {0, 0},
                                   m_scale, at);
                else if (kind == "scale")
                    ReadNumberKeys(&animation, TimelineKind::Scale, bone, keys, {"x", "y"}, {1, 1}, 1, at);
                else if (kind == "shear")
                    ReadNumberKeys(&animation, TimelineKind::Shear, bone, keys, {"x", "y"}, {0, 0}, 1, at);
                else
                    Fail(at, "not a bone timeline");
            });
        });
    }

    if (json_object* ik = Member(map, "ik")) {
        ForEachMember(ik, where + ".ik", [&](const std::string& constraintName, json_object* keys) {
            const std::string at = where + ".ik." + constraintName;
            const int32_t c = m_data->FindIkConstraint(constraintName.c_str());
            if (c < 0) Fail(at, Quote(constraintName) + " is not an ik constraint");
            if (!keys || !json_object_is_type(keys, json_type_array)) Fail(at, "expected a list of keys");
            Timeline& t = NewTimeline(&animation, TimelineKind::Ik, c, 5);
            for (size_t i = 0; i < Length(keys); ++i) {
                const std::string keyWhere = Index(at, i);
                json_object* key = At(keys, i);
                KeyTime(key, t, keyWhere);
                // These five values need a block of their own because ReadNumberKeys has one scale
                // for a whole key and reads numbers only. Here just the softness is a distance,
                // and three members are booleans stored as floats. The order written is mix,
                // softness, bend direction, compress, stretch.
                t.values.insert(t.values.end(), {Float(key, "mix", 1, keyWhere),
                                                 Float(key, "softness", 0, keyWhere) * m_scale,
                                                 Bool(key, "bendPositive", true, keyWhere) ? 1.0f : -1.0f,
                                                 Bool(key, "compress", false, keyWhere) ? 1.0f : 0.0f,
                                                 Bool(key, "stretch", false, keyWhere) ? 1.0f : 0.0f});
                t.curves.emplace_back();
                ReadCurve(key, &t.curves.back(), keyWhere);
            }
        });
    }

    if (json_object* transform = Member(map, "transform")) {
        ForEachMember(
            transform, where + ".transform", [&](const std::string& constraintName, json_object* keys) {
                const std::string at = where + ".transform." + constraintName;
                const int32_t c = m_data->FindTransformConstraint(constraintName.c_str());
                if (c < 0) Fail(at, Quote(constraintName) + " is not a transform constraint");
                ReadNumberKeys(&animation, TimelineKind::Transform, c, keys,
                               {"rotateMix", "translateMix", "scaleMix", "shearMix"}, {1, 1, 1, 1}, 1, at);
            });
    }

    if (json_object* paths = Member(map, "path")) {
        ForEachMember(paths, where + ".path", [&](const std::string& constraintName, json_object* timelines) {
            const std::string pathWhere = where + ".path." + constraintName;
            const int32_t c = m_data->FindPathConstraint(constraintName.c_str());
            if (c < 0) Fail(pathWhere, Quote(constraintName) + " is not a path constraint");
            // The constraint's modes decide whether its keys are distances, by the same rules as
            // in ReadPath. Keys and setup values are thus in the same unit, with position and
            // spacing decided separately.
            const PathConstraintData& data = m_data->pathConstraints[size_t(c)];
            ForEachMember(timelines, pathWhere, [&](const std::string& kind, json_object* keys) {
                const std::string at = pathWhere + "." + kind;
                if (kind == "position")
                    ReadNumberKeys(&animation, TimelineKind::PathPosition, c, keys, {"position"}, {0},
                                   data.positionMode == PositionMode::Fixed ? m_scale : 1, at);
                else if (kind == "spacing")
                    ReadNumberKeys(&animation, TimelineKind::PathSpacing, c, keys, {"spacing"}, {0},
                                   data.spacingMode != SpacingMode::Percent ? m_scale : 1, at);
                else if (kind == "mix")
                    ReadNumberKeys(&animation, TimelineKind::PathMix, c, keys, {"rotateMix", "translateMix"},
                                   {1, 1}, 1, at);
                else
                    Fail(at, "not a path timeline");
            });
        });
    }

    if (json_object* deform = Member(map, "deform")) {
        ForEachMember(deform, where + ".deform", [&](const std::string& skinName, json_object* slots) {
            const std::string skinWhere = where + ".deform." + skinName;
            Skin* skin = m_data->FindSkin(skinName.c_str());
            if (!skin) Fail(skinWhere, Quote(skinName) + " is not a skin");
            // FindSkin gives a pointer, while the timeline stores an index, so the position is
            // searched for in the list. The search cannot miss, since the pointer came from that
            // same list.
            const int32_t skinIndex = int32_t(std::find_if(m_data->skins.begin(), m_data->skins.end(),
                                                           [&](const auto& s) { return s.get() == skin; }) -
                                              m_data->skins.begin());
            ForEachMember(slots, skinWhere, [&](const std::string& slotName, json_object* attachments) {
                const std::string slotWhere = skinWhere + "." + slotName;
                const int32_t slot = SlotIndex(slotName, slotWhere);
                ForEachMember(
                    attachments, slotWhere, [&](const std::string& attachmentName, json_object* keys) {
                        const std::string at = slotWhere + "." + attachmentName;
                        const Attachment* a = skin->GetAttachment(slot, attachmentName);
                        if (!a)
                            Fail(at,
                                 Quote(attachmentName) + " is not an attachment of this slot in the skin");
                        // Regions and points have no vertex list, so the cast below would be wrong
                        // for them. The other kinds created by the loader are filled through
                        // ReadVertices or, for linked meshes, from their parent.
                        if (a->kind == AttachmentKind::Region || a->kind == AttachmentKind::Point)
                            Fail(at, Quote(attachmentName) + " has no vertices to deform");
                        const auto* vertices = static_cast<const VertexAttachment*>(a);
                        // Offsets come in pairs. A plain attachment has one pair per vertex, while
                        // a weighted one stores x, y and weight per influence and needs a pair for
                        // each influence. Four vertices with two influences each hold 24 floats,
                        // which makes 16 offsets.
                        const size_t length = vertices->IsWeighted() ? vertices->vertices.size() / 3 * 2
                                                                     : vertices->vertices.size();
                        if (!keys || !json_object_is_type(keys, json_type_array))
                            Fail(at, "expected a list of keys");
                        Timeline& t = NewTimeline(&animation, TimelineKind::Deform, slot, 0);
                        t.attachment = vertices;
                        t.skin = skinIndex;
                        for (size_t i = 0; i < Length(keys); ++i) {
                            const std::string keyWhere = Index(at, i);
                            json_object* key = At(keys, i);
                            KeyTime(key, t, keyWhere);
                            std::vector<float> offsets(length, 0.0f);
                            const std::vector<float> given = FloatList(key, "vertices", keyWhere);
                            const int32_t start = Int(key, "offset", 0, keyWhere);
                            // The start is compared with the length before the subtraction,
                            // because in unsigned arithmetic a start beyond the end would wrap to
                            // a huge remainder and let the list through.
                            if (start < 0 || size_t(start) > length || given.size() > length - size_t(start))
                                Fail(keyWhere, "the deformed vertices run past the attachment's " +
                                                   std::to_string(length / 2) + " vertices");
                            // A key may give just the changed stretch, and the rest stays zero.
                            // With a length of 8, an offset of 2, the numbers 1 and 2 and a load
                            // scale of 1, the stored row is 0, 0, 1, 2, 0, 0, 0, 0. The offset
                            // counts floats, not vertices.
                            for (size_t k = 0; k < given.size(); ++k)
                                offsets[size_t(start) + k] = given[k] * m_scale;
                            t.deforms.push_back(std::move(offsets));
                            t.curves.emplace_back();
                            ReadCurve(key, &t.curves.back(), keyWhere);
                        }
                    });
            });
        });
    }

    json_object* drawOrder = Member(map, "drawOrder");
    // The section has two accepted spellings. The second one is looked at only when the first is
    // absent or null. Error paths use the first spelling in both cases.
    if (!drawOrder) drawOrder = Member(map, "draworder");
    if (drawOrder) {
        const std::string at = where + ".drawOrder";
        if (!json_object_is_type(drawOrder, json_type_array)) Fail(at, "expected a list of keys");
        Timeline& t = NewTimeline(&animation, TimelineKind::DrawOrder, -1, 0);
        const int32_t slotCount = int32_t(m_data->slots.size());
        for (size_t i = 0; i < Length(drawOrder); ++i) {
            const std::string keyWhere = Index(at, i);
            json_object* key = At(drawOrder, i);
            KeyTime(key, t, keyWhere);
            json_object* offsets = OptionalArray(key, "offsets", keyWhere);
            // An absent offsets list is stored as an empty order. An offsets list that is present
            // but empty goes on below and yields the setup order written out in full, with every
            // slot at its own index.
            if (!offsets) {
                t.drawOrders.emplace_back();  // back to the setup order
                continue;
            }
            // Each named slot moves by its offset; the others keep their order in the gaps.
            std::vector<int32_t> order(size_t(slotCount), -1), unchanged;
            int32_t original = 0;
            for (size_t k = 0; k < Length(offsets); ++k) {
                const std::string offsetWhere = Index(keyWhere + ".offsets", k);
                json_object* entry = NeedObject(At(offsets, k), offsetWhere);
                const int32_t slot = SlotIndex(Text(entry, "slot", "", offsetWhere), offsetWhere + ".slot");
                // `original` stands just past the slot handled last, so this refuses a slot named
                // twice as well as one out of order. Without it the loop that collects unchanged
                // slots would run past the slot it is waiting for.
                if (slot < original) Fail(offsetWhere, "the offsets are not in slot order");
                while (original != slot) unchanged.push_back(original++);
                // The sum is made in 64 bits because the offset can be any 32-bit number, and
                // adding it to a slot index could overflow before the range test sees it.
                const int64_t to = int64_t(original) + Int(entry, "offset", 0, offsetWhere);
                if (to < 0 || to >= slotCount || order[size_t(to)] != -1)
                    Fail(offsetWhere + ".offset", "moves the slot outside the draw order or onto another");
                order[size_t(to)] = original++;
            }
            while (original < slotCount) unchanged.push_back(original++);
            // Each slot is either placed or unchanged, so the number of gaps equals the number of
            // unchanged slots and back() is not called on an empty list. Going backwards lets the
            // slots be taken from the end while keeping their relative order.
            for (int32_t k = slotCount - 1; k >= 0; --k) {
                if (order[size_t(k)] == -1) {
                    order[size_t(k)] = unchanged.back();
                    unchanged.pop_back();
                }
            }
            t.drawOrders.push_back(std::move(order));
        }
    }

    if (json_object* events = Member(map, "events")) {
        const std::string at = where + ".events";
        if (!json_object_is_type(events, json_type_array)) Fail(at, "expected a list of keys");
        Timeline& t = NewTimeline(&animation, TimelineKind::Event, -1, 0);
        for (size_t i = 0; i < Length(events); ++i) {
            const std::string keyWhere = Index(at, i);
            json_object* key = At(events, i);
            EventKey e;
            e.time = KeyTime(key, t, keyWhere);
            const std::string eventName = Text(key, "name", "", keyWhere);
            e.event = m_data->FindEvent(eventName.c_str());
            if (e.event < 0) Fail(keyWhere + ".name", Quote(eventName) + " is not an event");
            const EventData& data = m_data->events[size_t(e.event)];
            // A key may override any of the event's values, and those it leaves out are copied
            // from the event itself. The stored key is therefore complete and needs no second
            // lookup for its defaults. This relies on ReadEvents having run before the animations.
            e.intValue = Int(key, "int", data.intValue, keyWhere);
            e.floatValue = Float(key, "float", data.floatValue, keyWhere);
            e.stringValue = Text(key, "string", data.stringValue, keyWhere);
            e.volume = Float(key, "volume", data.volume, keyWhere);
            e.balance = Float(key, "balance", data.balance, keyWhere);
            t.events.push_back(std::move(e));
        }
    }

    // KeyTime keeps the times in ascending order, so the last one of a timeline is its greatest
    // and the duration is the largest of these. A timeline with an empty key list is passed over,
    // since back() on an empty vector is undefined.
    for (const Timeline& t : animation.timelines) {
        if (!t.times.empty()) animation.duration = std::max(animation.duration, t.times.back());
    }
    m_data->animations.push_back(std::move(animation));
}

}  // namespace

// Regions and meshes need an atlas region and fail without one; the other kinds have no image and
// are created directly. On failure the result is null and the reason is in `error`, which must not
// be null. An attachment keeps a pointer to the atlas region, so the atlas must stay alive while
// the attachment is in use.
std::unique_ptr<Attachment> AtlasAttachmentLoader::NewAttachment(AttachmentKind kind, const std::string& name,
                                                                 const std::string& path,
                                                                 std::string* error) const {
    auto findRegion = [&](const char* what) -> const AtlasRegion* {
        // Having no atlas is treated like not finding the region. A skeleton without regions or
        // meshes can therefore be read without an atlas, while the first attachment that needs an
        // image fails with this message.
        const AtlasRegion* region = m_atlas ? m_atlas->FindRegion(path) : nullptr;
        if (!region)
            *error = "region " + Quote(path) + " of " + what + " attachment " + Quote(name) +
                     " is not in the atlas";
        return region;
    };
    switch (kind) {
        case AttachmentKind::Region: {
            const AtlasRegion* region = findRegion("region");
            if (!region) return nullptr;
            auto a = std::make_unique<RegionAttachment>();
            a->region = region;
            a->name = name;
            a->path = path;
            return a;
        }
        case AttachmentKind::Mesh:
        case AttachmentKind::LinkedMesh: {
            const AtlasRegion* region = findRegion("mesh");
            if (!region) return nullptr;
            auto a = std::make_unique<MeshAttachment>();
            // One class serves both kinds, so the kind is passed on as given. ReadAttachment
            // changes a linked mesh to a plain one once it has noted the link.
            a->kind = kind;
            a->region = region;
            a->name = name;
            a->path = path;
            return a;
        }
        default:
            break;
    }
    std::unique_ptr<Attachment> a;
    switch (kind) {
        case AttachmentKind::BoundingBox:
            a = std::make_unique<BoundingBoxAttachment>();
            break;
        case AttachmentKind::Path:
            a = std::make_unique<PathAttachment>();
            break;
        case AttachmentKind::Point:
            a = std::make_unique<PointAttachment>();
            break;
        // Region and mesh kinds have returned above, and box, path and point have their own cases,
        // so the kind that reaches this branch from ReadAttachment is Clipping.
        default:
            a = std::make_unique<ClippingAttachment>();
            break;
    }
    a->name = name;
    a->path = path;
    return a;
}

// Returns the skeleton, or null with the reason in m_error. The message of an earlier call is
// cleared first, so after a success it is empty. The tokener and the tree are released by hand,
// and a new way out of this function has to release whatever exists at that point.
std::unique_ptr<SkeletonData> SkeletonJson::ReadSkeletonData(const char* text, size_t length) {
    m_error.clear();
    if (!text) text = "";
    // json-c takes the length as an int, so a longer text would be cut or turn negative in the
    // cast below.
    if (length > size_t(INT32_MAX)) {
        m_error = "the skeleton text is too long";
        return nullptr;
    }
    json_tokener* tokener = json_tokener_new_ex(kMaxDepth);
    if (!tokener) {
        m_error = "out of memory";
        return nullptr;
    }
    json_object* root = json_tokener_parse_ex(tokener, text, int(length));
    // The status and the end position belong to the tokener and have to be fetched before it is
    // freed. The tree is separate and lives on until json_object_put.
    const json_tokener_error status = json_tokener_get_error(tokener);
    size_t end = json_tokener_get_parse_end(tokener);
    json_tokener_free(tokener);
    // A status of json_tokener_continue means that the tokener wanted more input, so the text
    // stopped in the middle of a value. It gets its own wording because json-c's description of
    // that state would not tell a user what is wrong.
    if (status != json_tokener_success || !root) {
        if (root) json_object_put(root);
        m_error = "JSON syntax error at byte " + std::to_string(end) + ": " +
                  (status == json_tokener_continue ? "the text ends early" : json_tokener_error_desc(status));
        return nullptr;
    }
    // The tokener stops after the first complete value and does not object to what follows, so the
    // rest is checked here. Whitespace may follow, and a zero byte ends the check, which lets a
    // caller pass a length that includes the terminator.
    while (end < length && (text[end] == ' ' || text[end] == '\t' || text[end] == '\r' || text[end] == '\n'))
        ++end;
    if (end < length && text[end] != '\0') {
        json_object_put(root);
        m_error = "JSON syntax error at byte " + std::to_string(end) + ": text after the skeleton";
        return nullptr;
    }
    std::unique_ptr<SkeletonData> data;
    try {
        Reader reader(m_loader, m_scale);
        data = reader.Read(root);
    } catch (const ReadError& e) {
        m_error = e.text;
    }
    // Reached after success and after a ReadError alike, so the tree is released once in either
    // case. The skeleton holds copies of its texts and numbers and does not need the tree any
    // more.
    json_object_put(root);
    return data;
}

}  // namespace skeleton

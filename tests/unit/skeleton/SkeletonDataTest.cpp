// The skeletal layer's readers: the atlas text, the skeleton JSON (both layouts of skins and
// curves) with every reference checked, and the unscrambling of stored texts. The fixtures in
// tests/data/skeleton are written by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "skeleton/Skeleton_Atlas.h"
#include "skeleton/Skeleton_Json.h"
#include "skeleton/Skeleton_Scramble.h"

using namespace skeleton;

namespace {

// Reads a whole fixture byte for byte. Binary mode keeps carriage returns and byte positions as
// they are on disk. A file that can't be opened records a test failure with its name, but the
// function still returns, with an empty string, so the parser that gets it is likely to fail next;
// look at the first failure.
std::string ReadData(const std::string& name) {
    std::ifstream in(std::string(TARVEX_SKELETON_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// EXPECT is used because the ASSERT macros return without a value and so only fit void functions.
// A failed parse is therefore recorded here and a null atlas still goes back to the caller, which
// has to test it before use.
std::unique_ptr<Atlas> HeroAtlas() {
    const std::string text = ReadData("hero.atlas");
    std::string error;
    auto atlas = Atlas::Create(text.data(), text.size(), "", &error);
    EXPECT_TRUE(atlas) << error;
    return atlas;
}

// Keeps everything one parse produced alive together. Attachments point at regions owned by the
// atlas, so the atlas has to last as long as the data. Members are destroyed in reverse order, so
// with the atlas declared first the data goes before the regions it refers to.
struct Loaded {
    std::unique_ptr<Atlas> atlas;
    std::unique_ptr<SkeletonData> data;
    std::string error;
};

// Parses any JSON text against the hero atlas, so region paths in the inline skeletons of the
// failure test resolve there too: "walk" is found and "ghost" is not. A failed parse is not
// reported here; the caller sees it as null data with the reason in the error.
Loaded ReadJson(const std::string& json) {
    Loaded l;
    l.atlas = HeroAtlas();
    SkeletonJson reader(l.atlas.get());
    l.data = reader.ReadSkeletonData(json.data(), json.size());
    // The text is copied out because the reader is local and is gone once this function returns.
    l.error = reader.GetError();
    return l;
}

// Works on any element type with a name member and keeps the order of the list, so comparing the
// result with a literal list checks count, names and order at once. The order matters because
// other items refer to bones and slots by index.
template <typename T>
std::vector<std::string> Names(const std::vector<T>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.name);
    return out;
}

// Returns the first timeline of the kind, whatever bone, slot or constraint it drives, or null
// when there is none. The pointer goes into the animation's own list, so it is good only while the
// loaded data lives.
const Timeline* FindTimeline(const Animation& a, TimelineKind kind) {
    for (const Timeline& t : a.timelines) {
        if (t.kind == kind) return &t;
    }
    return nullptr;
}

}  // namespace

TEST(SkeletonAtlas, PagesAndRegionsReadAsWritten) {
    auto atlas = HeroAtlas();
    ASSERT_TRUE(atlas);
    // A fatal check, because the lines below index both pages.
    ASSERT_EQ(atlas->Pages().size(), 2u);
    // Bound by reference so that its address can be compared with the page pointers held by the
    // regions.
    const AtlasPage& p0 = *atlas->Pages()[0];
    EXPECT_EQ(p0.name, "hero.png");
    EXPECT_EQ(p0.width, 64);
    EXPECT_EQ(p0.height, 32);
    EXPECT_EQ(p0.minFilter, AtlasFilter::Linear);
    EXPECT_EQ(p0.magFilter, AtlasFilter::Linear);
    EXPECT_EQ(p0.uWrap, AtlasWrap::ClampToEdge);
    EXPECT_EQ(p0.texture, -1);  // no texture host in these tests
    const AtlasPage& p1 = *atlas->Pages()[1];
    EXPECT_EQ(p1.format, "RGBA4444");
    EXPECT_EQ(p1.minFilter, AtlasFilter::Nearest);
    EXPECT_EQ(p1.magFilter, AtlasFilter::MipMapLinearLinear);
    EXPECT_EQ(p1.uWrap, AtlasWrap::Repeat);
    EXPECT_EQ(p1.vWrap, AtlasWrap::Repeat);

    ASSERT_EQ(atlas->Regions().size(), 4u);
    const AtlasRegion* head = atlas->FindRegion("head");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->page, &p0);
    EXPECT_EQ(head->x, 2);
    EXPECT_EQ(head->y, 4);
    EXPECT_EQ(head->width, 20);
    EXPECT_EQ(head->height, 10);
    // This region was trimmed when packed: 20 x 10 pixels are stored out of an original 24 x 12,
    // and the offsets say where the stored part sits in the original. The skin test relies on
    // these numbers for the corners of the torso.
    EXPECT_EQ(head->originalWidth, 24);
    EXPECT_EQ(head->originalHeight, 12);
    EXPECT_EQ(head->offsetX, 1);
    EXPECT_EQ(head->offsetY, 2);
    EXPECT_FALSE(head->rotate);
    // Texture coordinates are pixel edges divided by the page size: left 2/64, right (2 + 20)/64,
    // top 4/32, bottom (4 + 10)/32. They cover the packed size, not the original one.
    EXPECT_FLOAT_EQ(head->u, 2.0f / 64);
    EXPECT_FLOAT_EQ(head->v, 4.0f / 32);
    EXPECT_FLOAT_EQ(head->u2, 22.0f / 64);
    EXPECT_FLOAT_EQ(head->v2, 14.0f / 32);
    EXPECT_EQ(atlas->FindRegion("walk")->index, 3);
    EXPECT_EQ(atlas->FindRegion("cape")->page, &p1);
    EXPECT_EQ(atlas->FindRegion("nothing"), nullptr);

    // A rotated region lies turned on the page: its page rectangle is height x width.
    const AtlasRegion* arm = atlas->FindRegion("arm");
    // On the page this region starts at (24, 2) and takes 16 pixels across and 8 down, so its own
    // width is 8 and its height 16. Hence u2 is (24 + 16)/64 and v2 is (2 + 8)/32; leaving out the
    // swap would give 32/64 and 18/32.
    EXPECT_TRUE(arm->rotate);
    EXPECT_FLOAT_EQ(arm->u, 24.0f / 64);
    EXPECT_FLOAT_EQ(arm->u2, 40.0f / 64);
    EXPECT_FLOAT_EQ(arm->v, 2.0f / 32);
    EXPECT_FLOAT_EQ(arm->v2, 10.0f / 32);
}

TEST(SkeletonAtlas, RegionWithoutOrigKeepsItsSizeAndCarriageReturnsAreIgnored) {
    // The text is written inline so that its line ends can't be changed by an editor or a
    // checkout. The region has no original size, so the packed 4 x 2 has to stand in for it.
    const std::string text = "page.png\r\nsize: 8,8\r\nr\r\n  xy: 0, 0\r\n  size: 4, 2\r\n";
    std::string error;
    auto atlas = Atlas::Create(text.data(), text.size(), "", &error);
    ASSERT_TRUE(atlas) << error;
    const AtlasRegion* r = atlas->FindRegion("r");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->originalWidth, 4);
    EXPECT_EQ(r->originalHeight, 2);
    // A carriage return left on the line would show up here as a ninth character of the name.
    EXPECT_EQ(atlas->Pages()[0]->name, "page.png");
}

TEST(SkeletonAtlas, BadTextsFailWithTheLine) {
    // Lines are counted from 1, and each text goes wrong on its last line, so the number also
    // shows that the lines before it were accepted. The region size of 99999999999 is all digits
    // but does not fit in 32 bits, and it is refused like something that is not a number instead
    // of wrapping round.
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"size: 4,4\n", "atlas line 1: \"size\" comes before any page name"},
        {"p.png\nsize: 4\n", "atlas line 2: a page size is two whole numbers, not negative"},
        {"p.png\nsize: -4,4\n", "atlas line 2: a page size is two whole numbers, not negative"},
        {"p.png\nfilter: Linear,Blurry\n", "atlas line 2: unknown page filter"},
        {"p.png\nrepeat: z\n", "atlas line 2: unknown page repeat \"z\""},
        {"p.png\nr\n  rotate: 45\n", "atlas line 3: unknown region rotation \"45\""},
        {"p.png\nr\n  xy: a, 1\n", "atlas line 3: a region's xy is two whole numbers, not negative"},
        {"p.png\nr\n  size: 99999999999, 1\n",
         "atlas line 3: a region's size is two whole numbers, not negative"},
        {"p.png\nr\n  index: 1.5\n", "atlas line 3: a region's index is a whole number"},
        {"p.png\nr\n  split: 1, 2, 3\n", "atlas line 3: a region's split is four whole numbers"},
        {"p.png\nr\n  colour: red\n", "atlas line 3: unknown region field \"colour\""},
    };
    for (const auto& c : cases) {
        // A fresh string for each case, so a message left by the case before can't make this one
        // pass. Unlike the skeleton errors further down, these are compared whole.
        std::string error;
        EXPECT_FALSE(Atlas::Create(c.text, std::strlen(c.text), "", &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(SkeletonJson, HeroBonesSlotsAndConstraints) {
    Loaded l = ReadJson(ReadData("hero.json"));
    ASSERT_TRUE(l.data) << l.error;
    const SkeletonData& d = *l.data;
    EXPECT_EQ(d.version, "3.8.99");
    EXPECT_EQ(d.hash, "hand-written");
    EXPECT_FLOAT_EQ(d.fps, 24);
    EXPECT_FLOAT_EQ(d.width, 48);
    EXPECT_EQ(Names(d.bones), (std::vector<std::string>{"root", "hip", "torso", "upper", "lower", "hand",
                                                        "target", "cape-bone"}));
    // Parents are indices into the bone list, with -1 for the root. A parent is always listed
    // before its children, so each parent index is smaller than the bone's own: "lower" is bone 4
    // and names 3. "cape-bone" comes last yet hangs from bone 2, which shows that the parent is
    // looked up by name and is not just the bone before.
    const struct {
        const char* bone;
        int32_t parent;
        Inherit inherit;
    } bones[] = {{"root", -1, Inherit::Normal},
                 {"hip", 0, Inherit::OnlyTranslation},
                 {"torso", 1, Inherit::NoRotationOrReflection},
                 {"upper", 2, Inherit::NoScale},
                 {"lower", 3, Inherit::NoScaleOrReflection},
                 {"cape-bone", 2, Inherit::Normal}};
    for (const auto& b : bones) {
        const BoneData& bone = d.bones[size_t(d.FindBone(b.bone))];
        EXPECT_EQ(bone.parent, b.parent) << b.bone;
        EXPECT_EQ(bone.inherit, b.inherit) << b.bone;
    }
    // Index 5 follows from the list of names compared above. Adding a bone to the fixture ahead of
    // "hand" shifts this index and the ones in the constraint, skin and timeline checks.
    const BoneData& hand = d.bones[5];
    EXPECT_FLOAT_EQ(hand.scaleX, 1.5f);
    EXPECT_FLOAT_EQ(hand.shearY, -5);
    EXPECT_TRUE(d.bones[7].skinRequired);

    EXPECT_EQ(Names(d.slots),
              (std::vector<std::string>{"body", "arm", "cape", "box", "clip", "path", "tip", "empty"}));
    const SlotData& body = d.slots[0];
    EXPECT_FLOAT_EQ(body.colour.r, 1);
    // Each pair of hexadecimal digits becomes one channel divided by 255, so 80 gives 128/255,
    // slightly more than a half.
    EXPECT_FLOAT_EQ(body.colour.g, 128.0f / 255);
    EXPECT_FLOAT_EQ(body.colour.b, 64.0f / 255);
    EXPECT_FLOAT_EQ(body.colour.a, 192.0f / 255);
    EXPECT_TRUE(body.hasDark);
    EXPECT_FLOAT_EQ(body.dark.r, 16.0f / 255);
    EXPECT_FLOAT_EQ(body.dark.b, 48.0f / 255);
    // The dark colour is optional, and the flag is what tells a slot without one from a slot whose
    // dark colour is black.
    EXPECT_FALSE(d.slots[1].hasDark);
    // The first four slots take one blend mode each, in this order.
    const BlendMode blends[] = {BlendMode::Normal, BlendMode::Additive, BlendMode::Multiply,
                                BlendMode::Screen};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(d.slots[i].blend, blends[i]) << i;
    EXPECT_FALSE(d.slots[7].hasAttachment);
    EXPECT_EQ(d.slots[6].bone, 5);

    ASSERT_EQ(d.ikConstraints.size(), 1u);
    // Bones 3 and 4 are "upper" and "lower". A pair is accepted only when the second is a child of
    // the first, a rule that the failure test checks with two unrelated bones.
    EXPECT_EQ(d.ikConstraints[0].bones, (std::vector<int32_t>{3, 4}));
    EXPECT_EQ(d.ikConstraints[0].target, 6);
    EXPECT_EQ(d.ikConstraints[0].bendDirection, -1);
    EXPECT_FLOAT_EQ(d.ikConstraints[0].mix, 0.8f);
    ASSERT_EQ(d.transformConstraints.size(), 1u);
    EXPECT_EQ(d.transformConstraints[0].bones, (std::vector<int32_t>{5}));
    EXPECT_FLOAT_EQ(d.transformConstraints[0].offsetX, 2);
    EXPECT_FLOAT_EQ(d.transformConstraints[0].scaleMix, 0);
    EXPECT_TRUE(d.transformConstraints[0].local);
    ASSERT_EQ(d.pathConstraints.size(), 1u);
    // A path constraint's target is an index into the slots, while the ik target above is an index
    // into the bones. The same number 5 names the "hand" bone in the transform constraint.
    EXPECT_EQ(d.pathConstraints[0].target, 5);  // the "path" slot
    EXPECT_EQ(d.pathConstraints[0].spacingMode, SpacingMode::Fixed);
    EXPECT_EQ(d.pathConstraints[0].rotateMode, RotateMode::Chain);

    ASSERT_EQ(d.events.size(), 2u);
    EXPECT_EQ(d.events[0].name, "step");
    EXPECT_EQ(d.events[0].intValue, 7);
    EXPECT_FLOAT_EQ(d.events[0].floatValue, 0.25f);
    EXPECT_EQ(d.events[0].stringValue, "stomp");
    EXPECT_EQ(d.events[1].audioPath, "hey.ogg");
    EXPECT_FLOAT_EQ(d.events[1].balance, -0.5f);
}

TEST(SkeletonJson, HeroSkinsHoldEveryAttachmentKind) {
    Loaded l = ReadJson(ReadData("hero.json"));
    ASSERT_TRUE(l.data) << l.error;
    const SkeletonData& d = *l.data;
    ASSERT_EQ(d.skins.size(), 2u);
    EXPECT_EQ(d.skins[0]->name, "default");
    EXPECT_EQ(d.skins[1]->name, "red");
    EXPECT_EQ(d.defaultSkin, d.skins[0].get());
    // Lookups take a slot index and an attachment name together. The static casts in the rest of
    // this test rest on the kinds compared here, so an attachment cast below should have its row
    // in this table.
    const struct {
        const char* slot;
        const char* name;
        AttachmentKind kind;
    } kinds[] = {{"body", "torso", AttachmentKind::Region},  {"arm", "arm", AttachmentKind::Mesh},
                 {"cape", "cape", AttachmentKind::Mesh},     {"box", "hitbox", AttachmentKind::BoundingBox},
                 {"clip", "clip", AttachmentKind::Clipping}, {"path", "track", AttachmentKind::Path},
                 {"tip", "tip", AttachmentKind::Point}};
    for (const auto& k : kinds) {
        const Attachment* a = d.defaultSkin->GetAttachment(d.FindSlot(k.slot), k.name);
        ASSERT_TRUE(a) << k.name;
        EXPECT_EQ(a->kind, k.kind) << k.name;
    }

    // The region on a trimmed atlas region: the quad covers the packed pixels, turned 90 degrees
    // and moved to (1, 2).
    const auto* torso = static_cast<const RegionAttachment*>(d.defaultSkin->GetAttachment(0, "torso"));
    // The attachment is called "torso" but its path is "head", so the region has to be looked up
    // by the path and not by the name.
    EXPECT_EQ(torso->path, "head");
    EXPECT_EQ(torso->region, l.atlas->FindRegion("head"));
    // Worked from the trimmed region: the full 24 x 12 quad starts at (-12, -6), the trim offset
    // (1, 2) moves that to (-11, -4), and the packed 20 x 10 ends at (9, 6). A turn of 90 degrees
    // takes (x, y) to (-y, x), and adding (1, 2) gives (1 - y, 2 + x), so the bottom left corner
    // lands on (5, -9).
    const float corners[8] = {5,  -9, -5, -9,
                              -5, 11, 5,  11};  // bottom left, top left, top right, bottom right
    // A tolerance is needed because the turn goes through sine and cosine, and the cosine of 90
    // degrees does not come out as exactly zero in floating point.
    for (int k = 0; k < 8; ++k) EXPECT_NEAR(torso->offset[k], corners[k], 1e-4) << k;
    // In the same corner order as the offsets. Page v grows downwards, so the bottom corners take
    // the larger value, 14/32, and the top ones 4/32.
    const float uvs[8] = {2.0f / 64,  14.0f / 32, 2.0f / 64,  4.0f / 32,
                          22.0f / 64, 4.0f / 32,  22.0f / 64, 14.0f / 32};
    for (int k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(torso->uvs[k], uvs[k]) << k;
    EXPECT_FLOAT_EQ(torso->colour.a, 128.0f / 255);

    // The weighted mesh on the rotated region: bone counts and indices, and uvs turned with it.
    const auto* arm = static_cast<const MeshAttachment*>(d.defaultSkin->GetAttachment(1, "arm"));
    EXPECT_TRUE(arm->IsWeighted());
    // The list runs vertex by vertex, a bone count and then that many bone indices: one bone (3),
    // two bones (3 and 4), one bone (4).
    EXPECT_EQ(arm->bones, (std::vector<int32_t>{1, 3, 2, 3, 4, 1, 4}));
    // Four influences of x, y and weight make 12 numbers, while the length in world space is 3
    // vertices of x and y, which is 6. The two differ as soon as a mesh is weighted, so neither
    // can stand in for the other.
    EXPECT_EQ(arm->vertices.size(), 12u);
    EXPECT_EQ(arm->worldVerticesLength, 6);
    // The values stay inside the rotated region's page rectangle, u from 24/64 to 40/64 and v from
    // 2/32 to 10/32. The last vertex lies half way down it, at (2 + 10)/2 = 6.
    const float armUVs[6] = {40.0f / 64, 2.0f / 32, 40.0f / 64, 10.0f / 32, 24.0f / 64, 6.0f / 32};
    ASSERT_EQ(arm->uvs.size(), 6u);
    for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(arm->uvs[k], armUVs[k]) << k;

    const auto* cape = static_cast<const MeshAttachment*>(d.defaultSkin->GetAttachment(2, "cape"));
    EXPECT_FALSE(cape->IsWeighted());
    // Two triangles that share the edge between vertices 0 and 2 make a quad. The hull length
    // counts numbers, not vertices, so its 4 corners give 8.
    EXPECT_EQ(cape->triangles, (std::vector<uint16_t>{0, 1, 2, 2, 3, 0}));
    EXPECT_EQ(cape->hullLength, 8);
    EXPECT_EQ(cape->edges.size(), 8u);

    const auto* clip = static_cast<const ClippingAttachment*>(d.defaultSkin->GetAttachment(4, "clip"));
    // The end of the clipping is stored as a slot index; 2 is "cape".
    EXPECT_EQ(clip->endSlot, 2);
    EXPECT_EQ(clip->worldVerticesLength, 6);
    const auto* track = static_cast<const PathAttachment*>(d.defaultSkin->GetAttachment(5, "track"));
    EXPECT_EQ(track->lengths, (std::vector<float>{25, 50}));
    EXPECT_TRUE(track->constantSpeed);
    const auto* tip = static_cast<const PointAttachment*>(d.defaultSkin->GetAttachment(6, "tip"));
    EXPECT_FLOAT_EQ(tip->rotation, 45);

    // The named skin: its own bones and constraints, and a linked mesh sharing the default
    // skin's geometry on another region.
    const Skin& red = *d.skins[1];
    // Bone 7 is "cape-bone", the one marked above as required by a skin.
    EXPECT_EQ(red.bones, (std::vector<int32_t>{7}));
    EXPECT_EQ(red.pathConstraints, (std::vector<int32_t>{0}));
    const auto* linked = static_cast<const MeshAttachment*>(red.GetAttachment(2, "cape"));
    ASSERT_TRUE(linked);
    // Compared by address: the linked mesh has to point at the very mesh in the default skin,
    // though both are stored under the same slot and name.
    EXPECT_EQ(linked->parentMesh, cape);
    EXPECT_FALSE(linked->deformInherit);
    EXPECT_EQ(linked->region, l.atlas->FindRegion("walk"));
    EXPECT_EQ(linked->triangles, cape->triangles);
    // Triangles are taken over from the parent, but the texture coordinates have to be worked out
    // again for the linked mesh's own region. Index 2 is the u of the second vertex, which lies on
    // the right edge of "walk".
    EXPECT_FLOAT_EQ(linked->uvs[2], 48.0f / 64);  // (1, 0) on the walk region
}

TEST(SkeletonJson, HeroAnimationsHoldEveryTimelineKind) {
    Loaded l = ReadJson(ReadData("hero.json"));
    ASSERT_TRUE(l.data) << l.error;
    const SkeletonData& d = *l.data;
    EXPECT_EQ(Names(d.animations), (std::vector<std::string>{"walk", "idle"}));  // data order
    const Animation& walk = *d.FindAnimation("walk");
    // The rotate timeline checked below ends at 1, so this length has to come from a later key in
    // another timeline.
    EXPECT_FLOAT_EQ(walk.duration, 1.25f);
    EXPECT_FLOAT_EQ(d.FindAnimation("idle")->duration, 2);
    // Names are matched with their case.
    EXPECT_EQ(d.FindAnimation("Walk"), nullptr);
    std::set<TimelineKind> kinds;
    // The set drops repeats, so the count is of different kinds and does not change when the
    // fixture gains a second timeline of a kind it already has.
    for (const Timeline& t : walk.timelines) kinds.insert(t.kind);
    EXPECT_EQ(kinds.size(), 15u);

    const Timeline* rotate = FindTimeline(walk, TimelineKind::Rotate);
    EXPECT_EQ(rotate->target, 1);
    EXPECT_EQ(rotate->times, (std::vector<float>{0, 0.5f, 1}));
    EXPECT_EQ(rotate->values, (std::vector<float>{0, 30, 0}));
    // A curve belongs to the key that starts the stretch: the first holds the value from 0 to 0.5,
    // the second eases from 0.5 to 1, and the last key has nothing to lead to and stays linear.
    EXPECT_EQ(rotate->curves[0].type, Curve::Stepped);
    EXPECT_EQ(rotate->curves[1].type, Curve::Bezier);
    EXPECT_FLOAT_EQ(rotate->curves[1].cx1, 0.25f);
    EXPECT_FLOAT_EQ(rotate->curves[1].cy1, 0);
    EXPECT_FLOAT_EQ(rotate->curves[1].cx2, 0.75f);
    EXPECT_FLOAT_EQ(rotate->curves[1].cy2, 1);
    EXPECT_EQ(rotate->curves[2].type, Curve::Linear);
    // Two values a key, laid end to end: (1, 2) and then (3, 0).
    EXPECT_EQ(FindTimeline(walk, TimelineKind::Translate)->values, (std::vector<float>{1, 2, 3, 0}));
    EXPECT_EQ(FindTimeline(walk, TimelineKind::Scale)->values, (std::vector<float>{2, 1, 1, 1}));

    const Timeline* attachment = FindTimeline(walk, TimelineKind::Attachment);
    // The flag marks a key that shows no attachment. Such a key still takes a place in the list of
    // names, which is why "arm" is found at index 1.
    EXPECT_EQ(attachment->hasName, (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(attachment->names[1], "arm");
    const Timeline* two = FindTimeline(walk, TimelineKind::TwoColour);
    // Seven numbers a key: four for the light colour with its alpha and three for the dark one,
    // which has none. The second key starts at 7 and its dark part 4 further on.
    EXPECT_EQ(two->stride, 7);
    EXPECT_FLOAT_EQ(two->values[7 + 4], 1);  // the second key's dark red
    const Timeline* ik = FindTimeline(walk, TimelineKind::Ik);
    EXPECT_EQ(ik->values, (std::vector<float>{0.5f, 0, 1, 0, 0, 1, 0, 1, 1, 1}));

    const Timeline* deform = FindTimeline(walk, TimelineKind::Deform);
    EXPECT_EQ(deform->target, 2);
    // The skin is an index into the skins and the target an index into the slots; the attachment
    // is resolved to a pointer as the data is read.
    EXPECT_EQ(deform->skin, 0);
    EXPECT_EQ(deform->attachment, d.defaultSkin->GetAttachment(2, "cape"));
    EXPECT_EQ(deform->deforms[0], (std::vector<float>(8, 0.0f)));
    // Every key is held at full length, 4 vertices of x and y. Here the numbers 1 to 4 begin at
    // index 2, and the places on both sides are filled with zeros.
    EXPECT_EQ(deform->deforms[1], (std::vector<float>{0, 0, 1, 2, 3, 4, 0, 0}));
    EXPECT_FLOAT_EQ(deform->curves[1].cy2, 0.4f);

    const Timeline* order = FindTimeline(walk, TimelineKind::DrawOrder);
    // Each entry is the slot drawn at that place. Slot 0 moves two places later and slot 6 three
    // places earlier, which puts them at places 2 and 3; the slots that don't move fill the
    // remaining places in their old order.
    EXPECT_EQ(order->drawOrders[0], (std::vector<int32_t>{1, 2, 0, 6, 3, 4, 5, 7}));
    // This key stores an empty list, not the order from 0 to 7 written out, so code that reads
    // draw orders has to handle a list shorter than the slots.
    EXPECT_TRUE(order->drawOrders[1].empty());

    const Timeline* events = FindTimeline(walk, TimelineKind::Event);
    ASSERT_EQ(events->events.size(), 3u);
    // The first key takes its number and text from the event's own data, 7 and "stomp", and the
    // second replaces both. The values are settled while reading, so a key can be used without
    // going back to the event.
    EXPECT_EQ(events->events[0].intValue, 7);
    EXPECT_EQ(events->events[0].stringValue, "stomp");  // from the event data
    EXPECT_EQ(events->events[1].intValue, 9);
    EXPECT_EQ(events->events[1].stringValue, "thud");
    // The event is stored as an index into the skeleton's events, and 1 is the one with the audio
    // path.
    EXPECT_EQ(events->events[2].event, 1);
    EXPECT_FLOAT_EQ(events->events[2].floatValue, 1.5f);
    EXPECT_FLOAT_EQ(events->events[2].volume, 0.5f);
}

TEST(SkeletonJson, OlderLayoutOfSkinsAndCurves) {
    Loaded l = ReadJson(ReadData("legacy.json"));
    ASSERT_TRUE(l.data) << l.error;
    // From here on nothing depends on the layout that was read: both layouts end in the same skins
    // and curves, and only the reader knows the difference.
    const SkeletonData& d = *l.data;
    ASSERT_EQ(d.skins.size(), 2u);
    EXPECT_EQ(d.defaultSkin->name, "default");
    EXPECT_EQ(d.skins[1]->name, "blue");
    EXPECT_EQ(d.defaultSkin->GetAttachment(0, "walk")->kind, AttachmentKind::Region);
    EXPECT_EQ(d.skins[1]->GetAttachment(0, "flat")->kind, AttachmentKind::Mesh);
    // The control points come out the same as those of the second rotate key in the hero's "walk".
    const Curve& c = d.animations[0].timelines[0].curves[0];
    EXPECT_EQ(c.type, Curve::Bezier);
    EXPECT_FLOAT_EQ(c.cx1, 0.25f);
    EXPECT_FLOAT_EQ(c.cx2, 0.75f);
    EXPECT_FLOAT_EQ(c.cy2, 1);
}

// Each broken skeleton is refused with a text naming where it broke.
TEST(SkeletonJson, BadSkeletonsFailWithTheirReason) {
    // Each skeleton holds little beyond what is needed to reach its error, and the message starts
    // with the path to the faulty item: "skins[0]" when skins are a list, "skins.default" when
    // they are an object. In the weighted meshes, [1,5,0,0,1] reads as one bone, number 5, then x,
    // y and weight, with only bone 0 defined; [3,0,0,0,1] announces three bones, which need 12
    // numbers, and has 4 left.
    const struct {
        const char* json;
        const char* error;
    } cases[] = {
        {R"({"bones": [)", "JSON syntax error at byte 11: the text ends early"},
        {R"({"bones": [}])", "JSON syntax error at byte 11: "},
        {R"({} x)", "JSON syntax error at byte 3: text after the skeleton"},
        {R"([1])", "the skeleton: expected an object"},
        {R"({"skeleton":{"spine":"4.0.64"}})",
         "skeleton.spine: version \"4.0.64\" is not supported (3.7 and 3.8 are)"},
        {R"({"skeleton":{"spine":"3.75"}})", "skeleton.spine: version \"3.75\" is not supported"},
        {R"({"bones":[{"name":"a","parent":"b"},{"name":"b"}]})",
         "bones[0].parent: \"b\" is not a bone defined before it"},
        {R"({"bones":[{"name":"a"},{"name":"a"}]})", "bones[1]: a second bone named \"a\""},
        {R"({"bones":[{"name":"a","transform":"sideways"}]})",
         "bones[0].transform: \"sideways\" is not an inherit mode"},
        {R"({"bones":[{"name":"a","x":"1"}]})", "bones[0].x: expected a number"},
        {R"({"bones":[{"name":"a","x":1e999}]})", "bones[0].x: the number is not finite"},
        {R"({"bones":[{"name":"a","color":"ff00"}]})",
         "bones[0].color: \"ff00\" is not a colour of 8 hexadecimal digits"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"b"}]})",
         "slots[0].bone: \"b\" is not a bone"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a","blend":"darken"}]})",
         "slots[0].blend: \"darken\" is not a blend mode"},
        {R"({"bones":[{"name":"a"},{"name":"b"},{"name":"c"}],"ik":[{"name":"k","bones":["a","c"],"target":"b"}]})",
         "ik[0].bones: the second bone must be the first one's child"},
        {R"({"bones":[{"name":"a"}],"transform":[{"name":"t","bones":["a"],"target":"z"}]})",
         "transform[0].target: \"z\" is not a bone"},
        {R"({"bones":[{"name":"a"}],"path":[{"name":"p","bones":["a"],"target":"a"}]})",
         "path[0].target: \"a\" is not a slot"},
        {R"({"skins":[{"name":"default","attachments":{"nope":{}}}]})",
         "skins[0].nope: \"nope\" is not a slot"},
        {R"({"bones":[{"name":"a"}],"skins":[{"name":"x","ik":["k"]}]})",
         "skins[0].ik[0]: \"k\" is not an ik constraint"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a"}],"skins":{"default":{"s":{"ghost":{}}}}})",
         "skins.default.s.ghost: region \"ghost\" of region attachment \"ghost\" is not in the atlas"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a"}],"skins":{"default":{"s":{"m":{"type":"mesh","path":"walk","uvs":[0,0,1,0,0,1],"vertices":[0,0,1,0,0,1],"triangles":[0,1,3]}}}}})",
         "skins.default.s.m.triangles[2]: 3 is not one of the 3 vertices"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a"}],"skins":{"default":{"s":{"m":{"type":"mesh","path":"walk","uvs":[0,0],"vertices":[1,5,0,0,1],"triangles":[]}}}}})",
         "skins.default.s.m.vertices[1]: weighted by bone 5, not one of the 1 bones"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a"}],"skins":{"default":{"s":{"m":{"type":"mesh","path":"walk","uvs":[0,0],"vertices":[3,0,0,0,1],"triangles":[]}}}}})",
         "skins.default.s.m.vertices[0]: a weighted vertex's bone count does not fit the list"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a"}],"skins":{"default":{"s":{"b":{"type":"boundingbox","vertexCount":2,"vertices":[5,0,1]}}}}})",
         "skins.default.s.b.vertices[0]: a weighted vertex's bone count does not fit the list"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a"}],"skins":{"default":{"s":{"l":{"type":"linkedmesh","path":"walk","parent":"m"}}}}})",
         "skins.default.s.l.parent: \"m\" is not a mesh of the same slot in skin \"default\""},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a"}],"skins":{"default":{"s":{"l":{"type":"linkedmesh","path":"walk","parent":"k"},"k":{"type":"linkedmesh","path":"walk","parent":"l"}}}}})",
         "skins.default.s.k.parent: the linked meshes form a cycle"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a"}],"skins":{"default":{"s":{"l":{"type":"linkedmesh","path":"walk","parent":"m","skin":"gone"}}}}})",
         "skins.default.s.l.skin: \"gone\" is not a skin"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a"}],"skins":{"default":{"s":{"c":{"type":"clipping","end":"t"}}}}})",
         "skins.default.s.c.end: \"t\" is not a slot"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a"}],"skins":{"default":{"s":{"x":{"type":"sprite"}}}}})",
         "skins.default.s.x.type: \"sprite\" is not an attachment type"},
        {R"({"animations":{"a":{"wiggle":{}}}})", "animations.a.wiggle: not a kind of timeline"},
        {R"({"animations":{"a":{"bones":{"b":{}}}}})", "animations.a.bones.b: \"b\" is not a bone"},
        {R"({"bones":[{"name":"b"}],"animations":{"a":{"bones":{"b":{"twist":[]}}}}})",
         "animations.a.bones.b.twist: not a bone timeline"},
        {R"({"bones":[{"name":"b"}],"animations":{"a":{"bones":{"b":{"rotate":[{"time":1},{"time":0.5}]}}}}})",
         "animations.a.bones.b.rotate[1].time: the keys are out of time order"},
        {R"({"bones":[{"name":"b"}],"animations":{"a":{"bones":{"b":{"rotate":[{"curve":"wobbly"}]}}}}})",
         "animations.a.bones.b.rotate[0].curve: \"wobbly\" is not a curve"},
        {R"({"bones":[{"name":"b"}],"animations":{"a":{"bones":{"b":{"rotate":[{"curve":[0,0,1]}]}}}}})",
         "animations.a.bones.b.rotate[0].curve: a curve list holds four numbers"},
        {R"({"bones":[{"name":"b"}],"animations":{"a":{"bones":{"b":{"rotate":[{"curve":2}]}}}}})",
         "animations.a.bones.b.rotate[0].curve: a curve's time controls lie from 0 to 1"},
        {R"({"animations":{"a":{"ik":{"k":[]}}}})", "animations.a.ik.k: \"k\" is not an ik constraint"},
        {R"({"animations":{"a":{"transform":{"t":[]}}}})",
         "animations.a.transform.t: \"t\" is not a transform constraint"},
        {R"({"animations":{"a":{"path":{"p":{}}}}})", "animations.a.path.p: \"p\" is not a path constraint"},
        {R"({"animations":{"a":{"events":[{"name":"boom"}]}}})",
         "animations.a.events[0].name: \"boom\" is not an event"},
        {R"({"animations":{"a":{"deform":{"default":{}}}}})",
         "animations.a.deform.default: \"default\" is not a skin"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a"},{"name":"t","bone":"a"}],"animations":{"x":{"drawOrder":[{"offsets":[{"slot":"s","offset":1},{"slot":"t","offset":0}]}]}}})",
         "animations.x.drawOrder[0].offsets[1].offset: moves the slot outside the draw order or onto "
         "another"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a"},{"name":"t","bone":"a"}],"animations":{"x":{"drawOrder":[{"offsets":[{"slot":"t","offset":0},{"slot":"s","offset":0}]}]}}})",
         "animations.x.drawOrder[0].offsets[1]: the offsets are not in slot order"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a"}],"skins":{"default":{"s":{"b":{"type":"boundingbox","vertexCount":1,"vertices":[0,0]}}}},"animations":{"x":{"deform":{"default":{"s":{"b":[{"offset":1,"vertices":[1,2]}]}}}}}})",
         "animations.x.deform.default.s.b[0]: the deformed vertices run past the attachment's 1 vertices"},
        {R"({"bones":[{"name":"a"}],"slots":[{"name":"s","bone":"a"}],"skins":{"default":{"s":{"p":{"type":"point"}}}},"animations":{"x":{"deform":{"default":{"s":{"p":[]}}}}}})",
         "animations.x.deform.default.s.p: \"p\" has no vertices to deform"},
    };
    // Two of the rows turn on order. With slots s and t, moving s by 1 takes place 1, where t with
    // offset 0 already belongs, so the second offset is refused. Linked meshes can name a parent
    // that comes later in the text, so l and k naming each other is only found when the links are
    // followed.
    for (const auto& c : cases) {
        Loaded l = ReadJson(c.json);
        // A refused skeleton gives no data at all, not the part read before the error.
        EXPECT_FALSE(l.data) << c.json;
        // Only the start of the message is compared, so a row may stop early: the second row ends
        // at the colon after "byte 11", and the one for version 3.75 leaves out the list of
        // supported versions. A message shorter than expected still fails, since substr stops at
        // its end.
        EXPECT_EQ(l.error.substr(0, std::strlen(c.error)), c.error) << c.json;
    }
}

TEST(SkeletonScramble, KeysRunFromTheSeed) {
    // Seed 3 turns through 3, 12, 156, 172, 60: those bytes unscramble to zeros.
    uint8_t bytes[5] = {3, 12, 156, 172, 60};
    // A byte equal to its key unscrambles to zero, so all zeros prove the whole run of keys and
    // not just the first. Each key in the run is the one before it multiplied by itself plus one
    // and kept to a byte: 3 x 4 is 12, 12 x 13 is 156, and 156 x 157 is 24492, which leaves 172.
    Skeleton_Unscramble(bytes, 5, 3);
    for (uint8_t b : bytes) EXPECT_EQ(b, 0);
    std::string text = "{\"bones\":[]}";
    std::string copy = text;
    // Works in place and keeps the length. No seed is passed here or in the call that undoes it,
    // so the round trip also depends on both functions having the same default.
    Skeleton_Scramble(reinterpret_cast<uint8_t*>(copy.data()), copy.size());
    // Without this check two functions that do nothing would pass the round trip.
    EXPECT_NE(copy, text);
    Skeleton_Unscramble(reinterpret_cast<uint8_t*>(copy.data()), copy.size());
    EXPECT_EQ(copy, text);
}

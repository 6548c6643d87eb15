/*
 * Turns the lines of an objects block into records and lays them out as the OBJT chunk.
 * ObjectsBlock::Line gathers objects, their events and the partners given by name; Finish swaps
 * those names for indices and hands the records to WriteObjectChunk, so an object may refer to one
 * declared further down. Writing runs front to back: an offset is first written through a label,
 * and the label is bound when its target is reached. The format version decides which fields a
 * record carries.
 */
#include "gamepack/ObjectChunk.h"

#include <cstdint>
#include <map>

#include "gamepack/Error.h"

namespace gamepack {

// The list is a count of one and one offset, followed at once by the 40-byte action: 32 zero
// bytes, the code index, 4 zero bytes.
void WriteSingleActionList(ByteWriter& out, uint32_t codeIndex) {
    const ByteWriter::Label action = out.NewLabel("action");
    out.OffsetList({action});
    out.Bind(action);
    // Action record: kind words the player does not read, then the code entry index.
    out.Zeros(32);
    out.U32(codeIndex);
    out.Zeros(4);
}

void WriteObjectChunk(FormWriter& form, const std::vector<ObjectRecord>& objects, uint32_t formatVersion) {
    ByteWriter& out = form.Out();
    form.BeginChunk("OBJT");
    // One label per entry, holes included, so records[i] stays in step with objects[i] and objects
    // after a hole keep their index.
    std::vector<ByteWriter::Label> records;
    for (const ObjectRecord& object : objects)
        records.push_back(object.hole ? ByteWriter::kNone : out.NewLabel("object " + object.name));
    out.OffsetList(records);
    for (size_t i = 0; i < objects.size(); ++i) {
        const ObjectRecord& o = objects[i];
        if (o.hole) continue;
        out.Bind(records[i]);
        form.StringOffset(o.name);
        out.I32(o.sprite);
        out.U32(o.visible);
        out.U32(o.solid);
        out.I32(o.depth);
        out.U32(o.persistent);
        out.I32(o.parent);
        out.I32(o.mask);
        if (formatVersion >= 6) {
            out.U32(o.physics);
            out.U32(o.sensor);
            out.I32(o.shape);
            out.F32(o.density);
            out.F32(o.restitution);
            out.I32(o.group);
            out.F32(o.linearDamping);
            out.F32(o.angularDamping);
            // The count stands before friction, awake and kinematic but the points come after
            // them, so from format 9 on three words lie between the count and its points.
            out.U32(uint32_t(o.points.size()));
            if (formatVersion >= 9) {
                out.F32(o.friction);
                out.U32(o.awake);
                out.U32(o.kinematic);
            }
            for (const auto& [x, y] : o.points) {
                out.F32(x);
                out.F32(y);
            }
        }
        // Event lists: one per type up to the highest type used (15 at least, as the tool writes).
        int32_t types = 15;
        for (const ObjectEvent& e : o.events) {
            // Line already limits types to 0 to 14; this check covers records that other callers
            // build.
            if (e.type < 0 || e.type > 14) Fail("event type " + std::to_string(e.type) + " has no list");
            if (e.type + 1 > types) types = e.type + 1;
        }
        std::vector<ByteWriter::Label> typeLists;
        for (int32_t t = 0; t < types; ++t) typeLists.push_back(out.NewLabel("event list"));
        out.OffsetList(typeLists);
        // A type without events still gets a list with a count of zero, because the type itself is
        // not stored: it is only the list's position in the outer list.
        for (int32_t t = 0; t < types; ++t) {
            out.Bind(typeLists[size_t(t)]);
            std::vector<const ObjectEvent*> ofType;
            // Events of one type keep the order of their lines.
            for (const ObjectEvent& e : o.events)
                if (e.type == t) ofType.push_back(&e);
            std::vector<ByteWriter::Label> eventLabels;
            for (size_t k = 0; k < ofType.size(); ++k) eventLabels.push_back(out.NewLabel("event"));
            out.OffsetList(eventLabels);
            for (size_t k = 0; k < ofType.size(); ++k) {
                out.Bind(eventLabels[k]);
                // The action list follows the subtype directly, with no offset between them.
                out.I32(ofType[k]->subtype);
                WriteSingleActionList(out, ofType[k]->codeIndex);
            }
        }
    }
    form.EndChunk();
}

namespace {

// Event kind names of the description: name → type, with the subtype a number, a step kind or
// an object name (collisions).
const std::map<std::string, int32_t> kEventKinds = {
    {"create", 0},  {"destroy", 1},  {"alarm", 2},    {"step", 3},      {"collision", 4},
    {"keyboard", 5}, {"mouse", 6},    {"other", 7},    {"draw", 8},      {"keypress", 9},
    {"keyrelease", 10}, {"cleanup", 12}, {"gesture", 13}, {"precreate", 14},
};

// Numbers other than 0 and 1 are refused, so 2 ends in Fail instead of counting as true.
bool Flag(const Token& t) {
    if (IsWord(t, "true") || t.text == "1") return true;
    if (IsWord(t, "false") || t.text == "0") return false;
    Fail("expected true or false, found '" + t.text + "'");
}

}  // namespace

// The first word picks the kind of line, so the line must hold at least one token. Event lines
// belong to the object added last.
void ObjectsBlock::Line(const std::vector<Token>& t) {
    if (IsWord(t[0], "hole") && t.size() == 1) {
        ObjectRecord hole;
        hole.hole = true;
        m_objects.push_back(hole);
        return;
    }
    if (IsWord(t[0], "object")) {
        if (t.size() < 2 || !t[1].quoted) Fail("expected 'object \"NAME\" [field value]...'");
        ObjectRecord o;
        o.name = t[1].text;
        if (m_version < 9) o.friction = 0.2f;
        for (size_t i = 2; i < t.size(); i += 2) {
            if (i + 1 >= t.size()) Fail("'" + t[i].text + "' needs a value");
            const std::string& key = t[i].text;
            const Token& v = t[i + 1];
            // The upper bound is the unsigned one, so 4294967295 is accepted too and narrows to
            // -1, the field's default.
            if (key == "sprite") o.sprite = int32_t(ParseInt(v, INT32_MIN, UINT32_MAX, "a sprite index"));
            else if (key == "mask") o.mask = int32_t(ParseInt(v, INT32_MIN, INT32_MAX, "a sprite index"));
            else if (key == "depth") o.depth = int32_t(ParseInt(v, INT32_MIN, INT32_MAX, "a depth"));
            else if (key == "visible") o.visible = Flag(v);
            else if (key == "solid") o.solid = Flag(v);
            else if (key == "persistent") o.persistent = Flag(v);
            else if (key == "parent") {
                // The object is added only after its fields are read, so the current size is the
                // index it will get. Finish runs last, so a quoted parent wins over a number on
                // the same line.
                if (v.quoted) m_names.push_back({m_objects.size(), SIZE_MAX, v.text});
                else o.parent = int32_t(ParseInt(v, INT32_MIN, INT32_MAX, "a parent index"));
            } else if (key == "physics") o.physics = Flag(v);
            else if (key == "sensor") o.sensor = Flag(v);
            else if (key == "shape") o.shape = int32_t(ParseInt(v, 0, 2, "a shape"));
            else if (key == "density") o.density = float(ParseDouble(v));
            else if (key == "restitution") o.restitution = float(ParseDouble(v));
            else if (key == "group") o.group = int32_t(ParseInt(v, INT32_MIN, INT32_MAX, "a group"));
            else if (key == "linear_damping") o.linearDamping = float(ParseDouble(v));
            else if (key == "angular_damping") o.angularDamping = float(ParseDouble(v));
            else if (key == "friction") o.friction = float(ParseDouble(v));
            else if (key == "awake") o.awake = Flag(v);
            else if (key == "kinematic") o.kinematic = Flag(v);
            else if (key == "point") {
                if (i + 2 >= t.size()) Fail("'point' needs x and y");
                o.points.emplace_back(float(ParseDouble(v)), float(ParseDouble(t[i + 2])));
                // A point takes three tokens where other fields take two. With 'point' at i = 2, x
                // is token 3 and y token 4; this step and the loop's own lead to token 5.
                ++i;
            } else Fail("unknown object field '" + key + "'");
        }
        m_objects.push_back(std::move(o));
        return;
    }
    if (IsWord(t[0], "event")) {
        if (m_objects.empty() || m_objects.back().hole) Fail("'event' must follow an 'object' line");
        // event KIND [SUBTYPE] code N
        if (t.size() < 4 || !IsWord(t[t.size() - 2], "code"))
            Fail("expected 'event KIND [SUBTYPE] code N'");
        ObjectEvent e;
        auto kind = kEventKinds.find(t[1].text);
        // Whatever is not a known kind name must parse as a number, which is how type 11, absent
        // from the table, can be given.
        if (t[1].quoted || kind == kEventKinds.end()) {
            e.type = int32_t(ParseInt(t[1], 0, 14, "an event type"));
        } else {
            e.type = kind->second;
        }
        if (t.size() == 5) {
            // Five tokens mean a subtype is present: 'event step end code 7' gives type 3, subtype
            // 2, code index 7. With four tokens the subtype stays 0.
            const Token& sub = t[2];
            if (e.type == 3 && IsWord(sub, "begin")) e.subtype = 1;
            else if (e.type == 3 && IsWord(sub, "end")) e.subtype = 2;
            else if (e.type == 3 && IsWord(sub, "normal")) e.subtype = 0;
            else if (sub.quoted) m_names.push_back({m_objects.size() - 1, m_objects.back().events.size(), sub.text});
            else e.subtype = int32_t(ParseInt(sub, 0, INT32_MAX, "an event subtype"));
        } else if (t.size() != 4) {
            Fail("expected 'event KIND [SUBTYPE] code N'");
        }
        e.codeIndex = uint32_t(ParseInt(t.back(), 0, UINT32_MAX, "a code entry index"));
        m_objects.back().events.push_back(e);
        return;
    }
    Fail("unknown objects line '" + t[0].text + "'");
}

void ObjectsBlock::Finish(FormWriter& form) {
    // Names are resolved before the chunk is begun, so an unknown name fails with nothing of it
    // written.
    for (const PendingName& pending : m_names) {
        int32_t found = -1;
        // The first object of that name wins. Holes are skipped but still counted: after a hole
        // and \"a\", the object \"b\" has index 2.
        for (size_t i = 0; i < m_objects.size() && found < 0; ++i)
            if (!m_objects[i].hole && m_objects[i].name == pending.name) found = int32_t(i);
        if (found < 0) Fail("no object named '" + pending.name + "'");
        ObjectRecord& o = m_objects[pending.object];
        if (pending.event == SIZE_MAX) o.parent = found;
        else o.events[pending.event].subtype = found;
    }
    WriteObjectChunk(form, m_objects, m_version);
}

}  // namespace gamepack

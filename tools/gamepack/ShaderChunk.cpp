/*
 * Turns the lines of a shaders description into the "SHDR" chunk. ShadersBlock::Line checks a line
 * and adds it to the last shader of its list, so a 'shader' line has to come before the items that
 * belong to it. WriteShaderChunk writes the offset list and the records first, keeps the programs
 * aside, and puts their blobs behind the last record. BuildShaderBlob lays out one program as a
 * block of bytes whose inner offsets count from the block's own start, and assembles the bytecode
 * unless the description gave it.
 */
#include "gamepack/ShaderChunk.h"

#include <cstring>

#include "gamepack/Error.h"

namespace gamepack {

namespace {

// Stores v low byte first into bytes that already exist; `out` must reach at least to at + 4,
// since nothing is grown here.
void Put(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Appends the name with a closing zero byte and returns where it starts, counted from the start of
// the blob. Equal names are stored again, not shared.
uint32_t AddName(std::vector<uint8_t>& out, const std::string& name) {
    const uint32_t at = uint32_t(out.size());
    out.insert(out.end(), name.begin(), name.end());
    out.push_back(0);
    return at;
}

uint8_t Mask(const Token& t) {
    uint8_t mask = 0;
    for (char c : t.text) {
        const char* at = std::strchr("xyzw", c);
        // strchr also finds the terminating zero of its text, so a zero character would pass the
        // pointer test; `!c` rejects it.
        if (!at || !c) Fail("bad component mask '" + t.text + "'");
        mask |= uint8_t(1u << (at - "xyzw"));
    }
    return mask;
}

std::string Text(const Token& t) { return t.text; }

}  // namespace

std::vector<uint8_t> BuildShaderBlob(const ShaderProgramRecord& p) {
    const std::vector<uint8_t> bytecode = p.bytecode ? *p.bytecode : AssembleDxbc(p.program);
    const size_t buffers = p.program.cbuffers.size(), uniforms = p.uniforms.size(), samplers = p.program.samplers.size(),
                 attributes = p.attributes.size();
    // The header and all four tables get their full size up front, zero-filled, so the names can
    // be appended behind them while the tables are still being filled. With 1 buffer, 2 uniforms,
    // 1 sampler and 1 attribute that is 52 + 20 + 64 + 12 + 20 = 168 bytes: the uniforms start at
    // 72, the samplers at 136, the attributes at 148 and the first name at 168. Words that no Put
    // below touches stay 0.
    std::vector<uint8_t> out(52 + 20 * buffers + 32 * uniforms + 12 * samplers + 20 * attributes, 0);
    Put(out, 4, uint32_t(buffers));
    Put(out, 8, uint32_t(uniforms));
    Put(out, 12, uint32_t(samplers));
    Put(out, 20, uint32_t(attributes));
    Put(out, 24, uint32_t(bytecode.size()));
    size_t at = 52;
    Put(out, 28, uint32_t(at));
    for (const DxbcConstantBuffer& c : p.program.cbuffers) {
        // AddName may move the vector's storage. Put receives the vector by reference and indexes
        // it after its arguments are computed, so the write reaches the current storage.
        Put(out, at, AddName(out, c.name));
        Put(out, at + 4, c.slot);
        Put(out, at + 16, c.size);
        at += 20;
    }
    Put(out, 32, uint32_t(at));
    for (const ShaderBlobUniformRecord& u : p.uniforms) {
        Put(out, at, AddName(out, u.name));
        const uint32_t words[7] = {u.buffer, u.offset, u.size, u.type, u.columns, u.rows, u.elements};
        // The seven words follow the name offset without a gap: 4 + 7 * 4 = 32 bytes, the step of
        // `at`.
        for (int i = 0; i < 7; ++i) Put(out, at + 4 + 4 * size_t(i), words[i]);
        at += 32;
    }
    Put(out, 36, uint32_t(at));
    for (const DxbcSampler& s : p.program.samplers) {
        Put(out, at, AddName(out, s.name));
        Put(out, at + 4, s.slot);
        at += 12;
    }
    // Nothing is written between the places these two header words point to, so both hold the
    // start of the attribute table.
    Put(out, 40, uint32_t(at));
    Put(out, 44, uint32_t(at));
    for (const auto& a : p.attributes) {
        Put(out, at, AddName(out, a.first));
        Put(out, at + 4, a.second);
        at += 20;
    }
    while (out.size() % 4) out.push_back(0);
    // The names end at any byte, so the loop above pads first. The bytecode then starts at a
    // multiple of 4 within the blob, and the blob itself is bound after AlignTo(4).
    Put(out, 48, uint32_t(out.size()));
    out.insert(out.end(), bytecode.begin(), bytecode.end());
    return out;
}

void WriteShaderChunk(FormWriter& form, const std::vector<ShaderRecord>& shaders) {
    ByteWriter& out = form.Out();
    form.BeginChunk("SHDR");
    std::vector<ByteWriter::Label> records;
    // One label for each entry, holes included, keeps records[i] in step with shaders[i] in the
    // loop below.
    for (const ShaderRecord& s : shaders) records.push_back(s.hole ? ByteWriter::kNone : out.NewLabel("shader"));
    out.OffsetList(records);
    struct Pending {
        ByteWriter::Label label;
        const ShaderProgramRecord* program;
    };
    // Blobs waiting to be written. The pointers refer into `shaders`, which stays unchanged during
    // the call.
    std::vector<Pending> blobs;
    for (size_t i = 0; i < shaders.size(); ++i) {
        const ShaderRecord& s = shaders[i];
        if (s.hole) continue;
        out.Bind(records[i]);
        if (s.name) form.StringOffset(*s.name);
        else out.U32(0);
        // Bit 31 tells a reader that the tail follows the attribute names. ShadersBlock limits the
        // type to 0x7FFFFFFF, so a parsed type cannot set the bit by itself.
        out.U32(s.type | (s.tailVersion >= 0 ? 0x80000000u : 0));
        out.Zeros(24);
        // The vertex reference comes before the pixel one. An absent program gives 0, and an error
        // text takes precedence over a program described beside it.
        for (const ShaderProgramRecord* p : {&s.vertex, &s.pixel}) {
            if (!p->present) {
                out.U32(0);
            } else if (p->errorText) {
                form.StringOffset(*p->errorText);
            } else {
                const ByteWriter::Label label = out.NewLabel("shader blob");
                out.Offset(label);
                blobs.push_back(Pending{label, p});
            }
        }
        out.U32(uint32_t(s.attributeNames.size()));
        for (const std::string& a : s.attributeNames) form.StringOffset(a);
        if (s.tailVersion >= 0) {
            out.U32(uint32_t(s.tailVersion));
            // The tail grows with its version: 4 bytes for version 0, 36 for version 1 and 52 from
            // version 2 on.
            if (s.tailVersion >= 1) out.Zeros(32);
            if (s.tailVersion >= 2) out.Zeros(16);
        }
    }
    for (const Pending& b : blobs) {
        // Align before binding, so that the stored offset points to the blob and not to the
        // padding before it.
        out.AlignTo(4);
        out.Bind(b.label);
        out.Append(BuildShaderBlob(*b.program));
    }
    form.EndChunk();
}

void ShadersBlock::Line(const std::vector<Token>& t) {
    if (IsWord(t[0], "hole")) {
        if (t.size() != 1) Fail("'hole' takes nothing");
        ShaderRecord hole;
        hole.hole = true;
        m_shaders.push_back(hole);
        return;
    }
    if (IsWord(t[0], "shader")) {
        // After the name, fields come in pairs, so a valid line has an even number of tokens:
        // 'shader "a" type 1' has 4. This also keeps t[i + 1] in range below.
        if (t.size() < 2 || !(t[1].quoted || IsWord(t[1], "unnamed")) || t.size() % 2 != 0)
            Fail("expected 'shader \"NAME\"|unnamed [type N] [extended VERSION]'");
        ShaderRecord s;
        if (t[1].quoted) s.name = t[1].text;
        for (size_t i = 2; i < t.size(); i += 2) {
            if (IsWord(t[i], "type")) s.type = uint32_t(ParseInt(t[i + 1], 0, 0x7FFFFFFF, "a shader type"));
            else if (IsWord(t[i], "extended")) s.tailVersion = int32_t(ParseInt(t[i + 1], 0, 255, "a tail version"));
            else Fail("unknown shader field '" + t[i].text + "'");
        }
        m_shaders.push_back(s);
        return;
    }
    if (m_shaders.empty() || m_shaders.back().hole) Fail("'" + t[0].text + "' outside a shader");
    ShaderRecord& s = m_shaders.back();
    // A bare 'attribute' adds a name to the shader's record; 'vs attribute' or 'ps attribute'
    // further down adds a semantic and index to that program's blob.
    if (IsWord(t[0], "attribute")) {
        if (t.size() != 2 || !t[1].quoted) Fail("expected 'attribute \"NAME\"'");
        s.attributeNames.push_back(t[1].text);
        return;
    }
    if (!IsWord(t[0], "vs") && !IsWord(t[0], "ps")) Fail("unknown shaders item '" + t[0].text + "'");
    if (t.size() < 2) Fail("expected 'vs|ps ITEM ...'");
    ShaderProgramRecord& p = IsWord(t[0], "vs") ? s.vertex : s.pixel;
    // Any 'vs' or 'ps' line makes the program present, so even a single item leads to a blob or an
    // error text in the chunk.
    p.present = true;
    p.program.pixel = IsWord(t[0], "ps");
    const Token& item = t[1];
    const size_t n = t.size() - 2;
    if (IsWord(item, "error")) {
        if (n != 1 || !t[2].quoted) Fail("expected 'error \"TEXT\"'");
        p.errorText = t[2].text;
    } else if (IsWord(item, "cbuffer")) {
        if (n != 3) Fail("expected 'cbuffer NAME SLOT SIZE'");
        p.program.cbuffers.push_back({Text(t[2]), uint32_t(ParseInt(t[3], 0, 15, "a slot")), uint32_t(ParseInt(t[4], 0, 65536, "a size"))});
    } else if (IsWord(item, "uniform")) {
        if (n != 8) Fail("expected 'uniform NAME BUFFER OFFSET SIZE TYPE COLUMNS ROWS ELEMENTS'");
        ShaderBlobUniformRecord u;
        u.name = Text(t[2]);
        uint32_t* fields[7] = {&u.buffer, &u.offset, &u.size, &u.type, &u.columns, &u.rows, &u.elements};
        // The values are read as signed 32-bit numbers and stored unsigned, so -1 becomes
        // 0xFFFFFFFF.
        for (int i = 0; i < 7; ++i) *fields[i] = uint32_t(ParseInt32(t[3 + size_t(i)]));
        p.uniforms.push_back(u);
    } else if (IsWord(item, "sampler")) {
        if (n != 2) Fail("expected 'sampler NAME SLOT'");
        p.program.samplers.push_back({Text(t[2]), uint32_t(ParseInt(t[3], 0, 15, "a slot"))});
    } else if (IsWord(item, "attribute")) {
        if (n != 2) Fail("expected 'attribute SEMANTIC INDEX'");
        p.attributes.emplace_back(Text(t[2]), uint32_t(ParseInt(t[3], 0, 255, "a semantic index")));
    } else if (IsWord(item, "input") || IsWord(item, "output")) {
        if (n != 3 && n != 4) Fail("expected 'input|output SEMANTIC INDEX REGISTER [MASK]'");
        DxbcSignatureElement e;
        e.semantic = Text(t[2]);
        e.index = uint32_t(ParseInt(t[3], 0, 255, "a semantic index"));
        e.reg = uint32_t(ParseInt(t[4], 0, 31, "a register"));
        // Without the sixth token the element keeps the mask its type starts with.
        if (n == 4) e.mask = Mask(t[5]);
        (IsWord(item, "input") ? p.program.inputs : p.program.outputs).push_back(e);
    } else if (IsWord(item, "code")) {
        std::string line;
        // The tokens are joined with single spaces, so the original spacing and any quotes are not
        // kept.
        for (size_t i = 2; i < t.size(); ++i) line += (i > 2 ? " " : "") + t[i].text;
        p.program.code.push_back(line);
    } else if (IsWord(item, "bytecode")) {
        if (n < 1 || !IsWord(t[2], "hex")) Fail("expected 'bytecode hex BYTES...'");
        std::vector<uint8_t> bytes;
        for (size_t i = 3; i < t.size(); ++i) {
            const std::string& h = t[i].text;
            if (h.size() % 2) Fail("hex bytes come in pairs of digits");
            for (size_t k = 0; k < h.size(); k += 2) bytes.push_back(uint8_t(std::stoul(h.substr(k, 2), nullptr, 16)));
        }
        // Replaces the bytes of an earlier 'bytecode' line. 'bytecode hex' with no digits still
        // sets the field, to an empty program, and so turns off assembling.
        p.bytecode = bytes;
    } else {
        Fail("unknown program item '" + item.text + "'");
    }
}

}  // namespace gamepack

/*
 * Turns a compiled DXBC vertex or pixel program into GLSL 3.30 text, going through SPIR-V with two
 * libraries that are opened on demand. GL_TranslateProgram opens them, tries the translation in a
 * child process and then repeats it in this one. Translate reads the signatures, scans the
 * instructions for undeclared registers, compiles to SPIR-V and has that written as GLSL. Bindings
 * handed to the first library are read back from the second, which is how registers become the
 * names and texture units reported in the result. The two function tables are shared state and
 * must be filled before Translate runs.
 */
#include "gfx/gl/GL_ShaderTranslate.h"

#include <spirv_cross/spirv_cross_c.h>
#include <vkd3d_shader.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Bytes.h"
#include "platform/LazyLibrary.h"

namespace {

// The two translators are opened by the first program translated (see LazyLibrary), not linked:
// a game without shaders of its own neither maps nor relocates them. Their functions by their
// names without the "vkd3d_shader_" and "spvc_" prefixes.
struct Vkd3dFunctions {
    decltype(&::vkd3d_shader_compile) compile;
    decltype(&::vkd3d_shader_free_messages) free_messages;
    decltype(&::vkd3d_shader_free_shader_code) free_shader_code;
};
// Both tables start out null and are filled when their library loads, so nothing may call through
// them before LoadTranslators has succeeded.
struct SpvcFunctions {
    decltype(&::spvc_context_create) context_create;
    decltype(&::spvc_context_destroy) context_destroy;
    decltype(&::spvc_context_parse_spirv) context_parse_spirv;
    decltype(&::spvc_context_create_compiler) context_create_compiler;
    decltype(&::spvc_context_get_last_error_string) context_get_last_error_string;
    decltype(&::spvc_compiler_create_compiler_options) compiler_create_compiler_options;
    decltype(&::spvc_compiler_options_set_uint) compiler_options_set_uint;
    decltype(&::spvc_compiler_options_set_bool) compiler_options_set_bool;
    decltype(&::spvc_compiler_install_compiler_options) compiler_install_compiler_options;
    decltype(&::spvc_compiler_create_shader_resources) compiler_create_shader_resources;
    decltype(&::spvc_resources_get_resource_list_for_type) resources_get_resource_list_for_type;
    decltype(&::spvc_compiler_get_decoration) compiler_get_decoration;
    decltype(&::spvc_compiler_set_name) compiler_set_name;
    decltype(&::spvc_compiler_compile) compiler_compile;
};
Vkd3dFunctions s_vkd3d{};
SpvcFunctions s_spvc{};

const char* const kVkd3dNames[] = {"libvkd3d-shader.so.1", nullptr};
const char* const kSpvcNames[] = {"libspirv-cross-c-shared.so.0", nullptr};

#define TARVEX_VKD3D_SYMBOL(field) TARVEX_LAZY_SYMBOL("vkd3d_shader_", s_vkd3d, field)
const LazyLibrary::Symbol kVkd3dSymbols[] = {
    TARVEX_VKD3D_SYMBOL(compile),
    TARVEX_VKD3D_SYMBOL(free_messages),
    TARVEX_VKD3D_SYMBOL(free_shader_code),
};
#undef TARVEX_VKD3D_SYMBOL
#define TARVEX_SPVC_SYMBOL(field) TARVEX_LAZY_SYMBOL("spvc_", s_spvc, field)
const LazyLibrary::Symbol kSpvcSymbols[] = {
    TARVEX_SPVC_SYMBOL(context_create),
    TARVEX_SPVC_SYMBOL(context_destroy),
    TARVEX_SPVC_SYMBOL(context_parse_spirv),
    TARVEX_SPVC_SYMBOL(context_create_compiler),
    TARVEX_SPVC_SYMBOL(context_get_last_error_string),
    TARVEX_SPVC_SYMBOL(compiler_create_compiler_options),
    TARVEX_SPVC_SYMBOL(compiler_options_set_uint),
    TARVEX_SPVC_SYMBOL(compiler_options_set_bool),
    TARVEX_SPVC_SYMBOL(compiler_install_compiler_options),
    TARVEX_SPVC_SYMBOL(compiler_create_shader_resources),
    TARVEX_SPVC_SYMBOL(resources_get_resource_list_for_type),
    TARVEX_SPVC_SYMBOL(compiler_get_decoration),
    TARVEX_SPVC_SYMBOL(compiler_set_name),
    TARVEX_SPVC_SYMBOL(compiler_compile),
};
#undef TARVEX_SPVC_SYMBOL

LazyLibrary s_vkd3dLibrary(kVkd3dNames, kVkd3dSymbols, sizeof kVkd3dSymbols / sizeof kVkd3dSymbols[0]);
LazyLibrary s_spvcLibrary(kSpvcNames, kSpvcSymbols, sizeof kSpvcSymbols / sizeof kSpvcSymbols[0]);

// Both translators open; otherwise *error says which could not be.
bool LoadTranslators(std::string* error) { return s_vkd3dLibrary.Load(error) && s_spvcLibrary.Load(error); }

// Also the factor in the texture bindings: t * 16 + s can be split again only while s stays below
// 16.
constexpr uint32_t kMaxRegisters = 16;  // constant buffer and texture registers given bindings
// Takes the last sampler number for itself, which leaves 0 to 14 for the samplers a program
// declares.
constexpr uint32_t kDummySampler = 15;  // `ld` reads a texture without a sampler

// A view into the caller's bytes, not a copy, so it lasts only as long as they do. Null data means
// that no chunk was found.
struct Chunk {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
};

// The chunk of that tag, or none. The container's own sizes are checked against `size`.
Chunk FindChunk(const uint8_t* data, size_t size, const char* tag) {
    // The fixed header is 32 bytes, with the total size at 24 and the chunk count at 28; the table
    // of chunk offsets follows it.
    if (!data || size < 32 || std::memcmp(data, "DXBC", 4) != 0) return {};
    const uint32_t total = ReadU32(data + 24);
    const uint32_t count = ReadU32(data + 28);
    // Widened to 64 bits because a count of 0x40000000 times 4 would wrap to 0 in 32 bits and pass
    // the test.
    if (total > size || uint64_t(count) * 4 + 32 > total) return {};
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(data + 32 + 4 * i);
        // The tag and length take 8 bytes and must fit before the length can be read; the next
        // test then covers the chunk's contents.
        if (uint64_t(at) + 8 > total) return {};
        const uint32_t length = ReadU32(data + at + 4);
        if (uint64_t(at) + 8 + length > total) return {};
        if (std::memcmp(data + at, tag, 4) == 0) return Chunk{data + at + 8, length};
    }
    return {};
}

// Expects an 8-byte header and then 24-byte entries, so three entries need at least 80 bytes. Name
// offsets count from the start of the chunk's data, not from the entry. On failure `out` may hold
// the entries read so far.
bool ReadSignature(Chunk c, std::vector<DxbcSignatureEntry>* out) {
    out->clear();
    if (!c.data || c.size < 8) return false;
    const uint32_t count = ReadU32(c.data);
    if (uint64_t(count) * 24 + 8 > c.size) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = c.data + 8 + 24 * i;
        const uint32_t name = ReadU32(e);
        if (name >= c.size) return false;
        // The name must end inside the chunk, otherwise building the string would read beyond it.
        const void* end = std::memchr(c.data + name, 0, c.size - name);
        if (!end) return false;
        DxbcSignatureEntry s;
        s.semantic.assign(reinterpret_cast<const char*>(c.data + name),
                          size_t(static_cast<const uint8_t*>(end) - (c.data + name)));
        s.index = ReadU32(e + 4);
        s.systemValue = ReadU32(e + 8);
        s.componentType = ReadU32(e + 12);
        s.reg = ReadU32(e + 16);
        s.mask = e[20];
        out->push_back(std::move(s));
    }
    return true;
}

// Changes ASCII letters only, whatever the locale, so both stages spell a semantic alike even if
// their sources differ in case.
std::string Upper(const std::string& s) {
    std::string u = s;
    for (char& c : u)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return u;
}

// The name a stage interface variable of register `reg` gets: its semantic and index, so that the
// two stages meet whatever registers they chose.
std::string VaryingName(const std::vector<DxbcSignatureEntry>& signature, uint32_t reg) {
    for (const DxbcSignatureEntry& e : signature) {
        // System values get no semantic name and fall through to the register name. For the rest,
        // TEXCOORD with index 1 becomes "tv_TEXCOORD1", even if the vertex program wrote it from
        // register 1 and the pixel program reads it from register 2.
        if (e.reg != reg || e.systemValue != 0) continue;
        std::string name = "tv_";
        for (char c : Upper(e.semantic)) name += (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '_';
        return name + std::to_string(e.index);
    }
    return "tv_reg" + std::to_string(reg);
}

// What a program declares and whether its instructions stay inside it. The translator asserts
// (ends the process) on an instruction naming a register nothing declared, so such a program is
// refused here with a reason instead.
struct ProgramScan {
    // Register numbers in order of declaration, repeats included. `temps` differs: it is a count,
    // so 4 allows r0 to r3.
    std::vector<uint32_t> textures, samplers, buffers, inputs, outputs;
    uint32_t temps = 0;
    std::string error;
};

bool Has(const std::vector<uint32_t>& v, uint32_t x) {
    for (uint32_t e : v)
        if (e == x) return true;
    return false;
}

// Steps through an instruction's operands. Positions count 32-bit words from the start of the
// chunk, and `at` is advanced past whatever was read, so the next call starts at the next operand.
class OperandWalker {
public:
    OperandWalker(Chunk program, uint32_t end, ProgramScan* scan) : m_p(program), m_end(end), m_scan(scan) {}

    // One operand at `at`; false when it runs past the instruction or names an undeclared register.
    bool Operand(uint32_t& at, uint32_t limit, bool check) {
        if (at >= limit) return false;
        const uint32_t token = Word(at++);
        // Bit 31 of a token says that another extension token follows; they are skipped here
        // because only the first one describes the operand.
        uint32_t more = token >> 31;
        while (more) {
            if (at >= limit) return false;
            more = Word(at++) >> 31;
        }
        const uint32_t type = (token >> 12) & 0xFF;
        const uint32_t dimension = (token >> 20) & 3;
        uint32_t first = 0;
        bool firstKnown = false;
        for (uint32_t d = 0; d < dimension; ++d) {
            // Each index has a 3-bit form, starting at bit 22. 0 is one literal word, 1 is two
            // words, 2 is a nested operand, 3 is a word plus a nested operand, and 4 is two words
            // plus one.
            const uint32_t rep = (token >> (22 + 3 * d)) & 7;
            if (rep == 0 || rep == 3) {
                if (at >= limit) return false;
                // Only the first index names the register; a second one, such as the element in a
                // constant buffer, is stepped over without a check.
                if (d == 0) {
                    first = Word(at);
                    firstKnown = rep == 0 || rep == 3;
                }
                ++at;
            } else if (rep == 1 || rep == 4) {
                at += 2;
            }
            if (rep == 2 || rep == 3 || rep == 4) {
                // The nested operand sits in the same word stream and moves the same cursor. For
                // cb0[r1.x + 4] the words 0 and 4 are read first, then r1 is walked and checked
                // against the temporaries.
                if (!Operand(at, limit, true)) return false;
            }
            if (rep > 4) return false;
        }
        // Literal values follow the token directly. A low field of 2 means four components, so
        // four words or, for 64-bit values, eight.
        if (type == 4) at += ((token & 3) == 2) ? 4 : 1;       // immediate 32-bit
        else if (type == 5) at += ((token & 3) == 2) ? 8 : 2;  // immediate 64-bit
        if (at > limit) return false;
        // A first index that is computed or two words wide has no number to look up, so the
        // operand passes on its size alone.
        if (!check || !firstKnown) return true;
        const ProgramScan& s = *m_scan;
        switch (type) {
            case 0: return first < s.temps || Fail("r", first);
            case 1: return Has(s.inputs, first) || Fail("v", first);
            case 2: return Has(s.outputs, first) || Fail("o", first);
            case 6: return Has(s.samplers, first) || Fail("s", first);
            case 7: return Has(s.textures, first) || Fail("t", first);
            case 8: return Has(s.buffers, first) || Fail("cb", first);
            default: return true;
        }
    }

private:
    // Past the end this gives 0, which has bit 31 clear and so also ends a run of extension
    // tokens.
    uint32_t Word(uint32_t at) const { return at < m_end ? ReadU32(m_p.data + 4 * at) : 0; }
    // Returns false so that it can stand on the right of `||` in the checks above, leaving the
    // reason in the scan.
    bool Fail(const char* kind, uint32_t reg) {
        m_scan->error = std::string("register ") + kind + std::to_string(reg) + " is not declared";
        return false;
    }
    Chunk m_p;
    uint32_t m_end;
    ProgramScan* m_scan;
};

// Works in two passes: the first collects declarations and sets the other instructions aside, the
// second checks their operands against the finished lists.
bool ScanProgram(Chunk program, ProgramScan* scan) {
    const uint32_t words = program.size / 4;
    uint32_t length = words >= 2 ? ReadU32(program.data + 4) : 0;
    // The stored length counts words and includes the two header words, so less than 2 is
    // impossible and more than the chunk holds would lead the loops outside it.
    if (length < 2 || length > words) {
        scan->error = "the program's length is wrong";
        return false;
    }
    struct Instruction {
        uint32_t at, size, opcode;
    };
    std::vector<Instruction> body;
    for (uint32_t at = 2; at < length;) {
        const uint32_t token = ReadU32(program.data + 4 * at);
        const uint32_t opcode = token & 0x7FF;
        uint32_t size = (token >> 24) & 0x7F;
        // Custom data can be longer than the 7-bit size field can express, so its full length is
        // in the following word.
        if (opcode == 53 && at + 1 < length) size = ReadU32(program.data + 4 * (at + 1));  // custom data
        // A size of 0 would keep the loop in place forever. The subtraction cannot wrap, because
        // `at` is below `length` here.
        if (size == 0 || size > length - at) {
            scan->error = "an instruction runs past the program";
            return false;
        }
        // In a register declaration the opcode and operand tokens come first and the register
        // number is the third word; shorter instructions give 0.
        const uint32_t reg = size >= 3 ? ReadU32(program.data + 4 * (at + 2)) : 0;
        switch (opcode) {
            case 88: scan->textures.push_back(reg); break;
            case 89: scan->buffers.push_back(reg); break;
            case 90: scan->samplers.push_back(reg); break;
            case 95: case 96: case 97: case 98: case 99: case 100: scan->inputs.push_back(reg); break;
            case 101: case 102: case 103: scan->outputs.push_back(reg); break;
            // This declaration has no operand token, so the count of temporaries is already in the
            // second word.
            case 104: scan->temps = size >= 2 ? ReadU32(program.data + 4 * (at + 1)) : 0; break;
            default:
                // Remaining opcodes from 88 to 106 are declarations as well. They are passed over,
                // since their operands are not uses of a register.
                if (opcode < 88 || opcode > 106) body.push_back({at, size, opcode});
                break;
        }
        at += size;
    }
    // Textures and constant buffers may use registers 0 to 15, samplers only 0 to 14. A larger
    // sampler number would run into the dummy's binding or the next texture's range.
    for (const std::vector<uint32_t>* v : {&scan->textures, &scan->samplers, &scan->buffers})
        for (uint32_t reg : *v)
            if (reg >= kMaxRegisters || (v == &scan->samplers && reg >= kDummySampler)) {
                scan->error = "register " + std::to_string(reg) + " is beyond what this device binds";
                return false;
            }
    OperandWalker walker(program, length, scan);
    for (const Instruction& i : body) {
        // Its words are plain data and would be misread as operands.
        if (i.opcode == 53) continue;
        uint32_t at = i.at + 1;
        const uint32_t limit = i.at + i.size;
        // Skips the opcode's own extension tokens. If the first token has bit 31 set, the next
        // word is read and `at` moves to the one after it, until a token has the bit clear.
        for (uint32_t more = ReadU32(program.data + 4 * i.at) >> 31; more && at < limit;) more = ReadU32(program.data + 4 * at++) >> 31;
        while (at < limit)
            if (!walker.Operand(at, limit, true)) {
                // Keeps the reason given by Fail; an empty one means that the operand did not fit
                // its instruction.
                if (scan->error.empty()) scan->error = "an operand runs past its instruction";
                return false;
            }
    }
    return true;
}

// Destroys the context on every way out of Translate. The compiler, resource lists, error string
// and GLSL text belong to it, so none of those pointers may be used after the return.
struct SpvcContext {
    spvc_context context = nullptr;
    ~SpvcContext() {
        if (context) s_spvc.context_destroy(context);
    }
};

}  // namespace

// The stage is part of the name so that register 3 of both programs can exist in one linked
// program, as "tvVS_cb3" and "tvPS_cb3".
std::string GL_ShaderBlockName(bool pixel, uint32_t reg) { return (pixel ? "tvPS_cb" : "tvVS_cb") + std::to_string(reg); }

// Both signatures must be present. If the inputs fail, `outputs` is not touched at all.
bool Dxbc_ReadSignatures(const uint8_t* data, size_t size, std::vector<DxbcSignatureEntry>* inputs,
                         std::vector<DxbcSignatureEntry>* outputs) {
    return ReadSignature(FindChunk(data, size, "ISGN"), inputs) && ReadSignature(FindChunk(data, size, "OSGN"), outputs);
}

namespace {

bool Translate(const uint8_t* data, size_t size, bool pixel, GLTranslatedProgram* out);

// Whether the translation of the program ends normally: tried first in a child process, because
// the translator ends the process it runs in (an assertion) on some malformed programs, which a
// device would only refuse. The child does nothing but translate (allocation in a forked child is
// safe with glibc) and is given ten seconds. Without a child (fork refused) the answer is yes.
bool TranslatesSafely(const uint8_t* data, size_t size, bool pixel) {
    const pid_t child = fork();
    if (child < 0) return true;
    if (child == 0) {
        // The alarm signal ends a child that hangs, unless it is handled, and the parent then sees
        // no normal exit.
        alarm(10);
        GLTranslatedProgram trial;
        // Leaves without running exit handlers or flushing stdio buffers, which the child has only
        // as copies of the parent's.
        _exit(Translate(data, size, pixel, &trial) ? 0 : 1);
    }
    int status = 0;
    // A signal may interrupt the wait; giving up then would leave the child unreaped and its
    // result unread.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The exit code is ignored on purpose: a program refused in the normal way also counts, and
    // the second translation then supplies its error text. If the wait itself fails, the zero
    // status reads as a normal exit.
    return WIFEXITED(status);
}

}  // namespace

bool GL_TranslatorsOpened() { return s_vkd3dLibrary.Loaded() && s_spvcLibrary.Loaded(); }

// A good program is translated twice, since the child's result is lost with the child. The early
// failures reset *out before setting `pixel` and `error`, so no older result remains in it.
bool GL_TranslateProgram(const uint8_t* data, size_t size, bool pixel, GLTranslatedProgram* out) {
    // Opened here, before the trial's child: the child and this process then share them.
    std::string missing;
    if (!LoadTranslators(&missing)) {
        *out = GLTranslatedProgram{};
        out->pixel = pixel;
        out->error = "the translator could not be opened: " + missing;
        return false;
    }
    if (!TranslatesSafely(data, size, pixel)) {
        *out = GLTranslatedProgram{};
        out->pixel = pixel;
        out->error = "the translator failed on the program";
        return false;
    }
    return Translate(data, size, pixel, out);
}

namespace {

// Needs the libraries open. Each failure puts a reason in `error`; signatures already read stay in
// *out.
bool Translate(const uint8_t* data, size_t size, bool pixel, GLTranslatedProgram* out) {
    *out = GLTranslatedProgram{};
    out->pixel = pixel;
    // Also serves as the container check, because FindChunk finds nothing in data without a valid
    // header.
    if (!Dxbc_ReadSignatures(data, size, &out->inputs, &out->outputs)) {
        out->error = "not a compiled program";
        return false;
    }
    Chunk program = FindChunk(data, size, "SHEX");
    // Shader model 5 programs use the SHEX tag, earlier ones SHDR; the layout that ScanProgram
    // reads is the same.
    if (!program.data) program = FindChunk(data, size, "SHDR");
    if (!program.data || program.size < 8) {
        out->error = "no program chunk";
        return false;
    }
    // The upper half of the version token gives the stage: 0 for pixel, 1 for vertex.
    const uint32_t programType = ReadU32(program.data) >> 16;
    if (programType != (pixel ? 0u : 1u)) {
        out->error = pixel ? "not a pixel program" : "not a vertex program";
        return false;
    }

    // Every constant buffer register gets binding `reg`; texture register t with sampler register
    // s gets binding t * 16 + s, so the binding names the texture unit.
    std::vector<vkd3d_shader_resource_binding> bindings;
    for (uint32_t reg = 0; reg < kMaxRegisters; ++reg) {
        vkd3d_shader_resource_binding b = {};
        b.type = VKD3D_SHADER_DESCRIPTOR_TYPE_CBV;
        b.register_index = reg;
        b.shader_visibility = VKD3D_SHADER_VISIBILITY_ALL;
        b.flags = VKD3D_SHADER_BINDING_FLAG_BUFFER;
        b.binding.binding = reg;
        b.binding.count = 1;
        bindings.push_back(b);
    }
    // Only pairs of registers the program declares: the translator declares every pair it is
    // given for a texture it meets, and a pair naming an undeclared sampler brings it down.
    ProgramScan scan;
    // Has to come before the library call, and also supplies the texture and sampler lists for the
    // pairs below.
    if (!ScanProgram(program, &scan)) {
        out->error = scan.error;
        return false;
    }
    const std::vector<uint32_t>& samplers = scan.samplers;
    std::vector<vkd3d_shader_combined_resource_sampler> combined;
    for (uint32_t t : scan.textures) {
        if (t >= kMaxRegisters) continue;
        // Runs one step past the last sampler to add the dummy pair. Texture 2 with samplers 0 and
        // 1 gets bindings 32, 33 and 47.
        for (size_t k = 0; k <= samplers.size(); ++k) {
            const bool dummy = k == samplers.size();
            if (!dummy && samplers[k] >= kDummySampler) continue;
            vkd3d_shader_combined_resource_sampler c = {};
            c.resource_index = t;
            c.sampler_index = dummy ? VKD3D_SHADER_DUMMY_SAMPLER_INDEX : samplers[k];
            c.shader_visibility = VKD3D_SHADER_VISIBILITY_ALL;
            c.flags = VKD3D_SHADER_BINDING_FLAG_IMAGE;
            c.binding.binding = t * 16 + (dummy ? kDummySampler : samplers[k]);
            c.binding.count = 1;
            combined.push_back(c);
        }
    }
    vkd3d_shader_spirv_target_info target = {};
    target.type = VKD3D_SHADER_STRUCTURE_TYPE_SPIRV_TARGET_INFO;
    target.environment = VKD3D_SHADER_SPIRV_ENVIRONMENT_OPENGL_4_5;
    vkd3d_shader_interface_info interface = {};
    interface.type = VKD3D_SHADER_STRUCTURE_TYPE_INTERFACE_INFO;
    // The descriptions form a chain from `info` through `interface` to `target`. It holds pointers
    // to these locals and to the vectors' storage, so the vectors must not grow before the compile
    // call.
    interface.next = &target;
    interface.bindings = bindings.data();
    interface.binding_count = unsigned(bindings.size());
    interface.combined_samplers = combined.data();
    interface.combined_sampler_count = unsigned(combined.size());
    vkd3d_shader_compile_info info = {};
    info.type = VKD3D_SHADER_STRUCTURE_TYPE_COMPILE_INFO;
    info.next = &interface;
    // The whole container is passed, not just the program chunk, because this source type includes
    // the signatures.
    info.source.code = data;
    info.source.size = size;
    info.source_type = VKD3D_SHADER_SOURCE_DXBC_TPF;
    info.target_type = VKD3D_SHADER_TARGET_SPIRV_BINARY;
    info.log_level = VKD3D_SHADER_LOG_ERROR;
    vkd3d_shader_code spirv = {};
    char* messages = nullptr;
    const int rc = s_vkd3d.compile(&info, &spirv, &messages);
    if (rc < 0) {
        // The text is copied into `error` before the library's buffer is freed on the next line.
        out->error = messages && *messages ? messages : "the program could not be translated";
        s_vkd3d.free_messages(messages);
        return false;
    }
    s_vkd3d.free_messages(messages);

    SpvcContext ctx;
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    spvc_compiler_options options = nullptr;
    spvc_resources resources = nullptr;
    // Stops at the first step that fails, so no later one gets a null handle. The size is divided
    // by 4 because the parser counts words.
    bool ok = s_spvc.context_create(&ctx.context) == SPVC_SUCCESS &&
              s_spvc.context_parse_spirv(ctx.context, static_cast<const SpvId*>(spirv.code), spirv.size / 4,
                                         &ir) == SPVC_SUCCESS &&
              s_spvc.context_create_compiler(ctx.context, SPVC_BACKEND_GLSL, ir,
                                             SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) == SPVC_SUCCESS &&
              s_spvc.compiler_create_compiler_options(compiler, &options) == SPVC_SUCCESS;
    // Freed on success and failure alike; the parsed form no longer needs these bytes.
    s_vkd3d.free_shader_code(&spirv);
    if (ok) {
        // GLSL 3.30 without these two extensions carries no binding numbers and no locations
        // between stages. Varyings therefore meet by name, and blocks and samplers have to be
        // found by the names set below.
        s_spvc.compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 330);
        s_spvc.compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
        s_spvc.compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ENABLE_420PACK_EXTENSION,
                                         SPVC_FALSE);
        s_spvc.compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_SEPARATE_SHADER_OBJECTS,
                                         SPVC_FALSE);
        ok = s_spvc.compiler_install_compiler_options(compiler, options) == SPVC_SUCCESS &&
             s_spvc.compiler_create_shader_resources(compiler, &resources) == SPVC_SUCCESS;
    }
    // Clears the results first, so a failed query cannot leave the previous list behind. Call it
    // only while `ok` holds, as `resources` is null before that.
    auto list = [&](spvc_resource_type type, const spvc_reflected_resource** items, size_t* count) {
        *items = nullptr;
        *count = 0;
        return s_spvc.resources_get_resource_list_for_type(resources, type, items, count) == SPVC_SUCCESS;
    };
    const spvc_reflected_resource* items = nullptr;
    size_t count = 0;
    if (ok && list(SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &items, &count)) {
        for (size_t i = 0; i < count; ++i) {
            // The binding was set equal to the register above, so it is read back here as the
            // register.
            const uint32_t reg = s_spvc.compiler_get_decoration(compiler, items[i].id, SpvDecorationBinding);
            const std::string block = GL_ShaderBlockName(pixel, reg);
            // GL looks a uniform block up by the name of its type. The variable gets a suffix so
            // that the two names cannot clash.
            s_spvc.compiler_set_name(compiler, items[i].base_type_id, block.c_str());
            s_spvc.compiler_set_name(compiler, items[i].id, (block + "_data").c_str());
            out->constantBuffers.push_back(reg);
        }
    }
    if (ok && list(SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, &items, &count)) {
        for (size_t i = 0; i < count; ++i) {
            const uint32_t binding =
                s_spvc.compiler_get_decoration(compiler, items[i].id, SpvDecorationBinding);
            GLTranslatedProgram::Sampler s;
            // Undoes t * 16 + s: binding 33 gives unit 2 and the name "tvPS_t2_s1". A texture used
            // with two samplers gives two entries on the same unit.
            s.unit = binding / 16;
            s.name = std::string(pixel ? "tvPS_t" : "tvVS_t") + std::to_string(s.unit) + "_s" + std::to_string(binding % 16);
            s_spvc.compiler_set_name(compiler, items[i].id, s.name.c_str());
            out->samplers.push_back(s);
        }
    }
    if (ok && list(SPVC_RESOURCE_TYPE_STAGE_INPUT, &items, &count)) {
        for (size_t i = 0; i < count; ++i) {
            const uint32_t location =
                s_spvc.compiler_get_decoration(compiler, items[i].id, SpvDecorationLocation);
            // Pixel inputs take the semantic names that the vertex outputs get below, which is
            // what joins the stages. Vertex inputs are fed from vertex data instead and keep their
            // register number, as in "tv_in0".
            const std::string name = pixel ? VaryingName(out->inputs, location) : "tv_in" + std::to_string(location);
            s_spvc.compiler_set_name(compiler, items[i].id, name.c_str());
        }
    }
    // Pixel outputs are left with the names they have, since no later stage has to match them.
    if (ok && !pixel && list(SPVC_RESOURCE_TYPE_STAGE_OUTPUT, &items, &count)) {
        for (size_t i = 0; i < count; ++i) {
            const uint32_t location =
                s_spvc.compiler_get_decoration(compiler, items[i].id, SpvDecorationLocation);
            s_spvc.compiler_set_name(compiler, items[i].id, VaryingName(out->outputs, location).c_str());
        }
    }
    const char* source = nullptr;
    // Comes after all the renaming, because the names are written into the text at this point.
    if (ok) ok = s_spvc.compiler_compile(compiler, &source) == SPVC_SUCCESS && source;
    if (!ok) {
        // The context itself may not have been created, in which case there is nothing to ask and
        // the general message is used.
        const char* why = ctx.context ? s_spvc.context_get_last_error_string(ctx.context) : nullptr;
        out->error = why && *why ? why : "the program could not be turned into GLSL";
        return false;
    }
    out->source = source;
    return true;
}

}  // namespace

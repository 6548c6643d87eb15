// Effect descriptions: the JSON description of a type and its parameters (kinds, value counts,
// defaults, options, the malformed and oversized parameters), the made-up descriptions of names
// nobody described, a global "<name>_info" string, and the "FEDS" chunk (the later entry of a
// name wins; offsets outside the chunk fail the load).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfx/Effects.h"
#include "gamepack/Description.h"
#include "runtime/GC.h"
#include "support/LineConsole.h"
#include "vm/Code_Variable.h"
#include "vm/DataReader.h"
#include "vm/VmTestSupport.h"

namespace {

// Turns descriptions of filters and effects into EffectInfo records and checks what they hold,
// whether the text comes from a test, a script global or a data-file chunk. Parse feeds JSON
// straight to EffectInfo_Parse, and the fixture owns the records it returns.
// EffectsManager::FindInfo looks a name up and keeps what it finds or makes up, so its records are
// not freed by the tests. That map outlives a single test, which is why it is cleared around each
// one. FedsChunk goes one step further back: it builds a data image from text, finds the chunk and
// has the manager load it.
class Effects : public VmTest {
protected:
    // The map is cleared here as well as in TearDown, because the chunk tests compare InfoCount
    // with exact numbers and need to start from nothing.
    void SetUp() override {
        VmTest::SetUp();
        MakeScriptGlobals();
        GCContainer_Create();
        EffectsManager::Clear();
    }
    // Undoes SetUp backwards: the descriptions go first, then the script globals, then the VM.
    // Records made through Parse are still alive here.
    void TearDown() override {
        EffectsManager::Clear();
        FreeScriptGlobals();
        VmTest::TearDown();
    }
    EffectInfo* Parse(const std::string& json) {
        EffectInfo* info = EffectInfo_New();
        EffectInfo_Parse(info, json.c_str());
        m_infos.push_back(info);
        return info;
    }
    // The loop takes each pointer by reference because EffectInfo_Free wants the address of the
    // pointer. Emptying the list afterwards leaves a second call nothing to free.
    void Release() {
        for (EffectInfo*& info : m_infos) EffectInfo_Free(nullptr, &info);
        m_infos.clear();
    }
    // googletest destroys the fixture after TearDown, so pointers from Parse stay valid for the
    // whole test body and do not depend on a test reaching its end.
    ~Effects() override { Release(); }
    std::vector<EffectInfo*> m_infos;
};

// For parameters of type float only: defaults is untyped storage, and samplers keep string
// pointers there and bools single bytes. No defaults gives an empty list.
std::vector<float> Floats(const EffectParameterInfo& p) {
    if (!p.defaults) return {};
    const float* f = static_cast<const float*>(p.defaults);
    return std::vector<float>(f, f + p.ValueCount());
}

// hasDefaults is kept apart from the list because missing defaults are a null pointer, and the
// values are compared only when there are some.
struct ParamCase {
    const char* what;
    const char* parameter;  // one parameter object
    int32_t count;          // values the parameter holds
    bool hasDefaults;
    std::vector<float> defaults;
};

TEST_F(Effects, ParameterValueCountsAndDefaults) {
    // The count is elements times arraysize, so 2 and 3 give 6 values, and four given defaults
    // leave the last two at 0. An unknown type still counts its one element but gets no defaults,
    // and a missing or negative size brings the count to 0 whatever defaults are given.
    const ParamCase cases[] = {
        {"scalar default", R"({"type":"float","elements":1,"default":0.5})", 1, true, {0.5f}},
        {"defaults array longer than the values", R"({"type":"float","elements":1,"defaults":[0.5,0.7]})", 1, true,
         {0.5f}},
        {"one default serves only scalars", R"({"type":"float","elements":4,"default":0.5})", 4, false, {}},
        {"no elements: no values", R"({"type":"float","defaults":[1,2]})", 0, false, {}},
        {"short array filled with 0", R"({"type":"float","elements":2,"arraysize":3,"defaults":[1,2,3,4]})", 6, true,
         {1, 2, 3, 4, 0, 0}},
        {"negative sizes count as 0", R"({"type":"float","elements":-2,"arraysize":-5,"defaults":[1]})", 0, false, {}},
        {"unknown type: no values", R"({"type":"vec4","elements":1,"default":3})", 1, false, {}},
    };
    for (const ParamCase& c : cases) {
        SCOPED_TRACE(c.what);
        EffectInfo* info = Parse(std::string(R"({"name":"e","type":"filter","parameters":[)") + c.parameter + "]}");
        ASSERT_EQ(info->parameterCount, 1);
        const EffectParameterInfo& p = info->parameters[0];
        EXPECT_EQ(p.ValueCount(), c.count);
        EXPECT_EQ(p.defaults != nullptr, c.hasDefaults);
        if (c.hasDefaults) {
            EXPECT_EQ(Floats(p), c.defaults);
        }
    }
}

TEST_F(Effects, KindsTargetsAndSamplerOptions) {
    // The type is matched with its case: "Filter" is no known kind.
    EXPECT_EQ(Parse(R"({"name":"f","type":"Filter"})")->kind, EFFECT_KIND_NONE);
    EffectInfo* filter = Parse(R"({"name":"f","type":"filter"})");
    EXPECT_EQ(filter->kind, EFFECT_KIND_FILTER);
    // A filter's target is its name with "_shader" added, while an effect's target is the bare
    // name.
    EXPECT_STREQ(filter->targetName, "f_shader");
    EffectInfo* effect = Parse(R"({"name":"e","type":"effect"})");
    EXPECT_EQ(effect->kind, EFFECT_KIND_EFFECT);
    EXPECT_STREQ(effect->targetName, "e");

    // The second parameter repeats the sampler's options on a float, where they must set nothing.
    // It also gives min as a plain number and max as an array, and both forms are accepted.
    EffectInfo* info = Parse(R"({"name":"s","type":"filter","parameters":[
        {"name":"tex","type":"sampler","elements":1,"default":"spr_noise","options":"repeat|filter"},
        {"name":"amount","type":"float","elements":1,"options":"repeat|filter","min":0,"max":[2]},
        {"name":"on","type":"bool","elements":1,"default":true}]})");
    ASSERT_EQ(info->parameterCount, 3);
    const EffectParameterInfo& tex = info->parameters[0];
    EXPECT_EQ(tex.kind, EFFECT_PARAM_SAMPLER);
    EXPECT_EQ(tex.repeat, 1);
    EXPECT_EQ(tex.filter, 1);
    ASSERT_NE(tex.defaults, nullptr);
    EXPECT_STREQ(static_cast<char**>(tex.defaults)[0], "spr_noise");
    const EffectParameterInfo& amount = info->parameters[1];
    EXPECT_EQ(amount.repeat + amount.filter, 0);
    ASSERT_NE(amount.min, nullptr);
    ASSERT_NE(amount.max, nullptr);
    EXPECT_EQ(static_cast<float*>(amount.max)[0], 2.0f);
    EXPECT_EQ(static_cast<uint8_t*>(info->parameters[2].defaults)[0], 1);
}

TEST_F(Effects, EachSamplerOptionSetsItsOwnFlag) {
    struct Case {
        const char* options;
        int repeat, filter;
    };
    // Options are split at the bar and compared whole and with their case, in any order, so
    // "repeats|Filter" sets neither flag.
    const Case cases[] = {
        {"repeat", 1, 0}, {"filter", 0, 1}, {"filter|repeat", 1, 1}, {"", 0, 0}, {"repeats|Filter", 0, 0}};
    for (const Case& c : cases) {
        EffectInfo* info = Parse(
            std::string(
                R"({"name":"s","type":"filter","parameters":[{"name":"tex","type":"sampler","elements":1,"options":")") +
            c.options + "\"}]}");
        ASSERT_EQ(info->parameterCount, 1) << c.options;
        EXPECT_EQ(info->parameters[0].repeat, c.repeat) << c.options;
        EXPECT_EQ(info->parameters[0].filter, c.filter) << c.options;
    }
}

TEST_F(Effects, MalformedAndOversizedParametersAreSkipped) {
    LineConsole console(&g_DebugConsole);
    // The bare 5 is not an object and 65537 elements are too many. Each costs one console line and
    // takes no place in the array, so "ok" ends up at index 0.
    EffectInfo* info = Parse(R"({"name":"m","type":"filter","parameters":[
        5, {"name":"huge","type":"float","elements":65537,"defaults":[1]}, {"name":"ok","type":"int","elements":1}]})");
    ASSERT_EQ(info->parameterCount, 1);
    EXPECT_STREQ(info->parameters[0].name, "ok");
    EXPECT_EQ(console.CountOf("Malformed parameter in filter/effect m\n"), 2u);
}

TEST_F(Effects, ANameIsTakenFromWhereTheDescriptionWasFound) {
    EffectInfo* info = EffectInfo_New();
    // The text has no "name", so the third argument supplies it, and the shader name is built from
    // that.
    EffectInfo_Parse(info, R"({"type":"filter"})", "_filter_k");
    EXPECT_STREQ(info->name, "_filter_k");
    EXPECT_STREQ(info->targetName, "_filter_k_shader");
    EffectInfo_Free(nullptr, &info);
}

TEST_F(Effects, TextThatIsNoJsonRaises) {
    EffectInfo* info = EffectInfo_New();
    // Handed to the fixture before the parse, because the raise leaves the lambda early and the
    // record must still be freed.
    m_infos.push_back(info);
    EXPECT_EQ(RaisedMessage([&] { EffectInfo_Parse(info, "{\"type\":"); }), "JSON parse error");
    EXPECT_EQ(info->kind, EFFECT_KIND_NONE);
    EXPECT_EQ(info->name, nullptr);
}

TEST_F(Effects, UndescribedNamesAreMadeUp) {
    // Nothing describes these names, so the kind comes from the name itself: "_filter_x" becomes a
    // filter, "effect_x" and "_effect_y" become effects.
    EffectInfo* filter = EffectsManager::FindInfo("_filter_x");
    EXPECT_EQ(filter->kind, EFFECT_KIND_FILTER);
    EXPECT_STREQ(filter->targetName, "_filter_x_shader");
    EffectInfo* effect = EffectsManager::FindInfo("effect_x");
    EXPECT_EQ(effect->kind, EFFECT_KIND_EFFECT);
    EXPECT_STREQ(effect->targetName, "effect_x");
    EXPECT_EQ(EffectsManager::FindInfo("_effect_y")->kind, EFFECT_KIND_EFFECT);
    EXPECT_EQ(EffectsManager::FindInfo("_filter_x"), filter);  // kept in the map
}

TEST_F(Effects, AGlobalInfoStringDescribesTheType) {
    LineConsole console(&g_DebugConsole);
    // The global is named after the type with "_info" added. It has to be filled before the first
    // FindInfo of that name, since the manager keeps the answer.
    const int32_t id = FindOrAddVariableSlot(m_global, "_filter_g_info");
    ASSERT_GE(id, 0);
    const char* text = R"({"name":"_filter_g","type":"filter","parameters":[{"name":"a","type":"int","elements":1}]})";
    RValue* cell = m_global->GetPropertyRef(id);
    RValue_SetString(cell, text);
    EffectInfo* info = EffectsManager::FindInfo("_filter_g");
    EXPECT_EQ(info->kind, EFFECT_KIND_FILTER);
    EXPECT_EQ(info->parameterCount, 1);
    EXPECT_EQ(console.text, std::string("Info string found for filter/effect \"_filter_g\":\n") + text + "\n");
}

// A FEDS chunk as gamepack writes it, read through the checked reader.
class FedsChunk : public Effects {
protected:
    void Load(const std::string& description) {
        m_file = gamepack::BuildFromDescription(description, ".").bytes;
        // Skips the outer header, a four-byte tag and a four-byte size. Every chunk starts the
        // same way, so the next one lies 8 + size bytes on.
        const uint8_t* p = m_file.data() + 8;
        while (p < m_file.data() + m_file.size()) {
            uint32_t size;
            std::memcpy(&size, p + 4, 4);
            if (std::memcmp(p, "FEDS", 4) == 0) {
                // The view's offset points at the chunk's body, past its tag and size.
                ChunkView view{"FEDS", uint32_t(p + 8 - m_file.data()), size};
                EffectsManager::LoadChunk(DataReader(m_file.data(), m_file.size(), view));
                return;
            }
            p += 8 + size;
        }
        FAIL() << "no FEDS chunk";
    }
    std::vector<uint8_t> m_file;
};

TEST_F(FedsChunk, TheLaterEntryOfANameWins) {
    Load(R"(effects
  effect "_filter_a" "{\"type\":\"effect\"}"
  effect "_filter_a" "{\"type\":\"filter\",\"parameters\":[{\"name\":\"p\",\"type\":\"int\",\"elements\":1}]}"
end
strings
)");
    // One record remains for the two entries. Its kind and its single parameter show that it is
    // the second one.
    EXPECT_EQ(EffectsManager::InfoCount(), 1u);
    EffectInfo* info = EffectsManager::FindInfo("_filter_a");
    EXPECT_EQ(info->kind, EFFECT_KIND_FILTER);
    EXPECT_STREQ(info->targetName, "_filter_a_shader");
    EXPECT_EQ(info->parameterCount, 1);
}

TEST_F(FedsChunk, AnEntryOutsideTheChunkFailsTheLoad) {
    try {
        // The last word is the offset of entry 0. The body has 12 bytes, so 4 would lie inside it
        // if counted from there. It counts from the start of the file, where 4 falls into the
        // outer header.
        Load(R"(chunk FEDS
  u32 1
  u32 1
  u32 4
end
strings
)");
        FAIL() << "no failure";
    } catch (const DataFileError& e) {
        EXPECT_NE(e.message.find("chunk FEDS: entry 0 at offset 4 lies outside the chunk"), std::string::npos)
            << e.message;
    }
    // The failed load leaves no record behind.
    EXPECT_EQ(EffectsManager::InfoCount(), 0u);
}

}  // namespace

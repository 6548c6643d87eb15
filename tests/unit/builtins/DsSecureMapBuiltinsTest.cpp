// Secure map files and buffers: the stored layout, loading on the machine that saved, and every
// refusal (damaged check value, short or missing file, another machine, a buffer read from the
// wrong place) answering -1 without a message and without leaving a map behind.
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "builtins/DsBuiltinTestSupport.h"
#include "ds/Buffer_Table.h"
#include "ds/DS_SecureMap.h"
#include "ds/Json_Convert.h"
#include "platform/MachineId.h"
#include "platform/Text.h"
#include "platform/FileAreas.h"

namespace {

class DsSecureMap : public DsBuiltinTest {
protected:
    void SetUp() override {
        DsBuiltinTest::SetUp();
        m_dir = std::filesystem::temp_directory_path() / ("tarvex_secure_map_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_dir / "P");
        setenv("XDG_DATA_HOME", m_dir.c_str(), 1);
        FileAreas_Reset();
        FileAreas_SetProjectName("P");
        OS_SetMachineIdOverride("11111111-2222-4333-8444-555555555555");
        FreeAllBuffers();
    }
    void TearDown() override {
        FreeAllBuffers();
        OS_SetMachineIdOverride(nullptr);
        SecureMap_SetCheckLabels(nullptr, nullptr);
        FileAreas_Reset();
        unsetenv("XDG_DATA_HOME");
        std::filesystem::remove_all(m_dir);
        DsBuiltinTest::TearDown();
    }
    std::string FileText(const char* name) {
        std::ifstream in(m_dir / "P" / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void WriteFile(const char* name, const std::string& bytes) {
        std::ofstream(m_dir / "P" / name, std::ios::binary) << bytes;
    }
    // A map with a string, a number, a 64-bit integer and a marked list.
    RValue SampleMap() {
        const int32_t list = g_DsLists.Add(new CDS_List());
        RValue one = Real(1), two = Real(2);
        g_DsLists.Get(list)->Add(&one);
        g_DsLists.Get(list)->Add(&two);
        RValue map = Real(g_DsMaps.Add(new CDS_Map()));
        CDS_Map* m = g_DsMaps.Get(int32_t(map.val));
        RValue k1 = Keep(Str("name")), v1 = Keep(Str("hero \"1\"")), k2 = Keep(Str("score")), v2 = Real(12.5);
        RValue k3 = Keep(Str("big")), v3 = Int64(int64_t(1) << 62), k4 = Keep(Str("items")), v4 = Real(list);
        v4.kind |= kDsMarkList;
        m->Add(&k1, &v1);
        m->Add(&k2, &v2);
        m->Add(&k3, &v3);
        m->Add(&k4, &v4);
        return map;
    }
    static std::string JsonOf(int32_t map) {
        char* text = nullptr;
        DsMapToJsonText(map, &text);
        std::string s = text ? text : "<no map>";
        MemFree(text);
        return s;
    }
    int32_t LiveMaps() {
        int32_t slots = 0;
        return DsMap_CountLive(&slots);
    }
    std::filesystem::path m_dir;
};

TEST_F(DsSecureMap, BuiltinsAreRegisteredAfterTheMapReader) {
    const int32_t read = BuiltinIdOf("ds_map_read");
    const char* names[] = {"ds_map_secure_save", "ds_map_secure_load", "ds_map_secure_load_buffer",
                           "ds_map_secure_save_buffer"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(BuiltinIdOf(names[i]), read + 1 + i) << names[i];
}

TEST_F(DsSecureMap, SaveThenLoadGivesANewMapWithEqualContent) {
    const RValue map = SampleMap();
    EXPECT_EQ(Num("ds_map_secure_save", {map, S("save.dat")}), 0);
    const double loaded = Num("ds_map_secure_load", {S("save.dat")});
    ASSERT_GE(loaded, 0);
    EXPECT_NE(loaded, map.val);
    EXPECT_EQ(JsonOf(int32_t(loaded)), JsonOf(int32_t(map.val)));

    // The layout: 80 lower-case hex characters, then standard base64 of the text and its zero byte.
    const std::string file = FileText("save.dat");
    ASSERT_GT(file.size(), 80u);
    for (size_t i = 0; i < 80; ++i) EXPECT_TRUE(std::isxdigit(uint8_t(file[i])) && !std::isupper(uint8_t(file[i]))) << i;
    const std::string json = JsonOf(int32_t(map.val));
    std::string encoded(4 * ((json.size() + 3) / 3) + 1, '\0');
    Base64Encode(json.c_str(), json.size() + 1, encoded.data());
    EXPECT_EQ(file.substr(80), std::string(encoded.c_str()));
    EXPECT_EQ(file.find('\n'), std::string::npos);

    // The check value is HMAC-SHA-1 of the two labels keyed by the identifier: nothing in the file
    // is the identifier itself.
    char check[kSecureCheckLength + 1];
    SecureMap_CheckValue(check);
    EXPECT_EQ(file.substr(0, 80), check);
    EXPECT_EQ(file.find("11111111"), std::string::npos);
}

TEST_F(DsSecureMap, DamagedShortMissingOrForeignDataAnswersMinusOne) {
    const RValue map = SampleMap();
    Num("ds_map_secure_save", {map, S("good.dat")});
    const std::string good = FileText("good.dat");
    const int32_t before = LiveMaps();

    for (size_t at = 0; at < 80; ++at) {
        std::string bad = good;
        bad[at] = bad[at] == '0' ? '1' : '0';
        WriteFile("bad.dat", bad);
        EXPECT_EQ(Num("ds_map_secure_load", {S("bad.dat")}), -1) << at;
    }
    WriteFile("short.dat", good.substr(0, 79));
    EXPECT_EQ(Num("ds_map_secure_load", {S("short.dat")}), -1);
    WriteFile("checkonly.dat", good.substr(0, 80));
    EXPECT_EQ(Num("ds_map_secure_load", {S("checkonly.dat")}), -1);
    // A right check value over text that is not a map's JSON.
    std::string notJson(4 * 4, '\0');
    Base64Encode("[1]", 4, notJson.data());
    WriteFile("notmap.dat", good.substr(0, 80) + notJson.c_str());
    EXPECT_EQ(Num("ds_map_secure_load", {S("notmap.dat")}), -1);
    EXPECT_EQ(Num("ds_map_secure_load", {S("missing.dat")}), -1);
    EXPECT_EQ(Num("ds_map_secure_load", {S("../../outside.dat")}), -1);

    // Another machine: another identifier gives another check value.
    OS_SetMachineIdOverride("99999999-2222-4333-8444-555555555555");
    EXPECT_EQ(Num("ds_map_secure_load", {S("good.dat")}), -1);
    // And other labels another one again.
    OS_SetMachineIdOverride("11111111-2222-4333-8444-555555555555");
    SecureMap_SetCheckLabels("other", "labels");
    EXPECT_EQ(Num("ds_map_secure_load", {S("good.dat")}), -1);
    SecureMap_SetCheckLabels(nullptr, nullptr);

    EXPECT_EQ(LiveMaps(), before);
    EXPECT_GE(Num("ds_map_secure_load", {S("good.dat")}), 0);
}

TEST_F(DsSecureMap, AnInvalidMapSavesAnEmptyObject) {
    EXPECT_EQ(Num("ds_map_secure_save", {Real(42), S("empty.dat")}), 0);
    const std::string file = FileText("empty.dat");
    std::string encoded(16, '\0');
    Base64Encode("{ }", 4, encoded.data());
    EXPECT_EQ(file.substr(80), std::string(encoded.c_str()));
    const double loaded = Num("ds_map_secure_load", {S("empty.dat")});
    ASSERT_GE(loaded, 0);
    EXPECT_EQ(g_DsMaps.Get(int32_t(loaded))->Size(), 0);
}

TEST_F(DsSecureMap, AnUnwritableNameStillAnswersZero) {
    const RValue map = SampleMap();
    // A directory stands where the file would go.
    std::filesystem::create_directories(m_dir / "P" / "dir.dat");
    EXPECT_EQ(Num("ds_map_secure_save", {map, S("dir.dat")}), 0);
    EXPECT_EQ(Num("ds_map_secure_save", {map, S("../../escape.dat")}), 0);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "escape.dat"));
}

TEST_F(DsSecureMap, BufferFormsLoadOnlyFromWhereTheDataStarts) {
    const RValue map = SampleMap();
    const int32_t buffer = CreateBuffer(16, kBufferKindGrow, 1);
    ASSERT_GE(buffer, 0);
    IBuffer* b = GetBuffer(buffer);
    b->Seek(0, 5);  // the data starts at 5
    const double written = Num("ds_map_secure_save_buffer", {map, Real(buffer)});
    EXPECT_EQ(written, 0);
    EXPECT_EQ(Num("ds_map_secure_load_buffer", {Real(buffer)}), -1);  // read from the data's end
    b->Seek(0, 5);
    const double loaded = Num("ds_map_secure_load_buffer", {Real(buffer)});
    ASSERT_GE(loaded, 0);
    EXPECT_EQ(JsonOf(int32_t(loaded)), JsonOf(int32_t(map.val)));

    // The buffer form stores the file form's bytes.
    Num("ds_map_secure_save", {map, S("same.dat")});
    const std::string file = FileText("same.dat");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->Data()) + 5, file.size()), file);

    // A zero byte ends the base64 text; what follows it is not read.
    b->Seek(0, 5 + int32_t(file.size()));
    const uint8_t tail[] = {0, 'Z', 'Z'};
    b->WriteBytes(tail, 1, 3);
    b->Seek(0, 5);
    EXPECT_GE(Num("ds_map_secure_load_buffer", {Real(buffer)}), 0);

    EXPECT_EQ(Num("ds_map_secure_load_buffer", {Real(buffer + 7)}), -1);  // no message
    EXPECT_EQ(RaisedMessage([&] { Call("ds_map_secure_save_buffer", {map, Real(40)}); }), "Illegal Buffer Index 40");
}

}  // namespace

// The keyed digests (known answers from FIPS 180-4, RFC 2202 and RFC 4231) and the machine
// identifier made with them from the machine-id files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Hmac.h"
#include "platform/MachineId.h"
#include "platform/MemoryManager.h"

namespace {

TEST(MachineId, IsAKeyedHashOfTheMachineIdFile) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tarvex_machine_id_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string first = (dir / "machine-id").string(), second = (dir / "dbus-id").string();
    auto id = [] {
        char* text = nullptr;
        OS_GetMachineId(&text);
        std::string s = text;
        MemFree(text);
        return s;
    };
    std::ofstream(first) << "0123456789abcdef0123456789abcdef\n";
    OS_SetMachineIdFiles(first.c_str(), second.c_str());
    const std::string a = id();
    ASSERT_EQ(a.size(), 36u);
    EXPECT_EQ(a[8], '-');
    EXPECT_EQ(a[14], '4');  // a version-4 GUID
    EXPECT_EQ(a.find("0123456789abcdef"), std::string::npos);
    // HMAC-SHA-256 keyed by the id over the label, its first bytes.
    uint8_t digest[32];
    const char key[] = "0123456789abcdef0123456789abcdef", label[] = "tarvex-device-id";
    HmacSha256(key, 32, label, sizeof label - 1, digest);
    char head[9];
    std::snprintf(head, sizeof head, "%02x%02x%02x%02x", digest[0], digest[1], digest[2], digest[3]);
    EXPECT_EQ(a.substr(0, 8), head);

    // The second file serves when the first is missing or empty; neither gives "NOT SUPPORTED".
    std::ofstream(first, std::ios::trunc) << "\n";
    std::ofstream(second) << "0123456789abcdef0123456789abcdef";
    EXPECT_EQ(id(), a);
    std::filesystem::remove(second);
    EXPECT_EQ(id(), "NOT SUPPORTED");
    OS_SetMachineIdFiles(nullptr, nullptr);
    std::filesystem::remove_all(dir);
}

TEST(Hmac, KnownAnswers) {
    auto hex = [](const uint8_t* d, size_t n) {
        std::string s;
        char b[3];
        for (size_t i = 0; i < n; ++i) {
            std::snprintf(b, sizeof b, "%02x", d[i]);
            s += b;
        }
        return s;
    };
    uint8_t d256[32], d1[20];
    Sha256("abc", 3, d256);
    EXPECT_EQ(hex(d256, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const std::string million(1000000, 'a');
    Sha256(million.data(), million.size(), d256);
    EXPECT_EQ(hex(d256, 32), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // RFC 4231 case 2 and RFC 2202 case 2 ("Jefe"), and a key longer than a block (RFC 4231 case 6).
    const char jefe[] = "what do ya want for nothing?";
    HmacSha256("Jefe", 4, jefe, sizeof jefe - 1, d256);
    EXPECT_EQ(hex(d256, 32), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    HmacSha1("Jefe", 4, jefe, sizeof jefe - 1, d1);
    EXPECT_EQ(hex(d1, 20), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    const std::string longKey(131, '\xaa');
    const char text[] = "Test Using Larger Than Block-Size Key - Hash Key First";
    HmacSha256(longKey.data(), longKey.size(), text, sizeof text - 1, d256);
    EXPECT_EQ(hex(d256, 32), "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
}

}  // namespace

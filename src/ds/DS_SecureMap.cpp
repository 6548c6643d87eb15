// Secure map files: a map's JSON text bound to this machine. The stored form is an 80-character
// check value and the base64 of the JSON text with its zero byte. The check value is one-way
// (HMAC-SHA-1 keyed by the machine identifier over two labels, 40 bytes as lower-case hex), so
// neither a file nor a log carries the identifier; the labels are public settings, not secrets.
// Nothing is encrypted: the aim is that data from another machine, or damaged data, does not
// load. Refusals answer -1 and report nothing, and leave no map behind.
#include <cstring>
#include <string>

#include "ds/DS_SecureMap.h"
#include "ds/Json_Convert.h"
#include "platform/Hmac.h"
#include "platform/MachineId.h"
#include "platform/MemoryManager.h"
#include "platform/Text.h"

namespace {

constexpr const char* kDefaultLabels[2] = {"tarvex-secure-map-check-1", "tarvex-secure-map-check-2"};
std::string s_labels[2] = {kDefaultLabels[0], kDefaultLabels[1]};

}  // namespace

std::string SecureMap_Encode(int32_t map) {
    char check[kSecureCheckLength + 1];
    SecureMap_CheckValue(check);
    char* json = nullptr;
    DsMapToJsonText(map, &json);
    const char* text = json ? json : "{ }";
    const size_t length = std::strlen(text) + 1;
    std::string data(check, kSecureCheckLength);
    std::string encoded(4 * ((length + 2) / 3) + 1, '\0');
    Base64Encode(text, length, encoded.data());
    MemFree(json);
    data.append(encoded.c_str());
    return data;
}

bool SecureMap_CheckMatches(const char* stored, size_t storedLength) {
    char check[kSecureCheckLength + 1];
    SecureMap_CheckValue(check);
    // Every byte is compared whatever the first difference.
    unsigned diff = storedLength == kSecureCheckLength ? 0 : 1;
    for (size_t i = 0; i < kSecureCheckLength; ++i) diff |= unsigned(uint8_t(i < storedLength ? stored[i] : 0) ^ uint8_t(check[i]));
    return diff == 0;
}

int32_t SecureMap_Decode(const char* encoded) {
    const int64_t n = Base64DecodedLength(encoded);
    if (n <= 0 || n > 0x7FFFFFFE) return -1;
    char* json = static_cast<char*>(MemAlloc(uint64_t(n) + 1, MEM_SITE, false));
    if (!json) return -1;
    Base64Decode(encoded, n + 1, json, true);
    const int32_t map = DsMapFromJsonText(json);
    MemFree(json);
    return map;
}

void SecureMap_CheckValue(char out[kSecureCheckLength + 1]) {
    char* id = nullptr;
    OS_GetMachineId(&id);
    const char* key = id ? id : "NOT SUPPORTED";
    static const char kHex[] = "0123456789abcdef";
    char* p = out;
    for (const std::string& label : s_labels) {
        uint8_t digest[20];
        HmacSha1(key, std::strlen(key), label.data(), label.size(), digest);
        for (uint8_t b : digest) {
            *p++ = kHex[b >> 4];
            *p++ = kHex[b & 15];
        }
    }
    *p = 0;
    MemFree(id);
}

void SecureMap_SetCheckLabels(const char* first, const char* second) {
    s_labels[0] = first ? first : kDefaultLabels[0];
    s_labels[1] = second ? second : kDefaultLabels[1];
}


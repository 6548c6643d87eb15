// Secure map files: a map's JSON text bound to this machine. The stored form is an 80-character
// check value and the base64 of the JSON text with its zero byte. The check value is one-way
// (HMAC-SHA-1 keyed by the machine identifier over two labels, 40 bytes as lower-case hex), so
// neither a file nor a log carries the identifier; the labels are public settings, not secrets.
// Nothing is encrypted: the aim is that data from another machine, or damaged data, does not
// load. Refusals answer -1 and report nothing, and leave no map behind.
#include <cstring>
#include <string>

#include "ds/Buffer_Table.h"
#include "ds/DS_BuiltinSupport.h"
#include "ds/DS_SecureMap.h"
#include "ds/Json_Convert.h"
#include "platform/Hmac.h"
#include "platform/MachineId.h"
#include "platform/MemoryManager.h"
#include "platform/Text.h"
#include "platform/FileAreas.h"

namespace {

constexpr const char* kDefaultLabels[2] = {"tarvex-secure-map-check-1", "tarvex-secure-map-check-2"};
std::string s_labels[2] = {kDefaultLabels[0], kDefaultLabels[1]};

// The stored bytes: the check value and the base64 of the map's JSON text and its zero byte.
std::string SecureData(int32_t map) {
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

bool CheckMatches(const char* stored, size_t storedLength) {
    char check[kSecureCheckLength + 1];
    SecureMap_CheckValue(check);
    // Every byte is compared whatever the first difference.
    unsigned diff = storedLength == kSecureCheckLength ? 0 : 1;
    for (size_t i = 0; i < kSecureCheckLength; ++i) diff |= unsigned(uint8_t(i < storedLength ? stored[i] : 0) ^ uint8_t(check[i]));
    return diff == 0;
}

// The map read from the base64 text after the check value; -1 when it is not a map's JSON.
int32_t MapFromEncoded(const char* encoded) {
    const int64_t n = Base64DecodedLength(encoded);
    if (n <= 0 || n > 0x7FFFFFFE) return -1;
    char* json = static_cast<char*>(MemAlloc(uint64_t(n) + 1, MEM_SITE, false));
    if (!json) return -1;
    Base64Decode(encoded, n + 1, json, true);
    const int32_t map = DsMapFromJsonText(json);
    MemFree(json);
    return map;
}

void F_SecureSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(&result, 0.0);
    const int32_t map = ds_builtins::ArgInt(args, argc, 0);
    const char* name = argc > 1 ? ArgAsString(args, 1) : "";
    const std::string data = SecureData(map);
    // A file that cannot be written is not reported: the result stays 0.
    WriteSaveFile(name, data.data(), data.size());
}

void F_SecureLoad(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(&result, -1.0);
    const char* name = argc > 0 ? ArgAsString(args, 0) : "";
    uint32_t size = 0;
    char* file = FileArea_ReadSaveFile(name, &size);
    if (!file) return;
    if (size >= kSecureCheckLength && CheckMatches(file, kSecureCheckLength)) {
        // The reader put a zero byte after the file, so the text ends inside it.
        RValue_SetReal(&result, MapFromEncoded(file + kSecureCheckLength));
    }
    MemFree(file);
}

void F_SecureLoadBuffer(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(&result, -1.0);
    IBuffer* buffer = GetBuffer(ds_builtins::ArgInt(args, argc, 0));
    if (!buffer) return;
    char check[kSecureCheckLength];
    const int32_t got = buffer->ReadBytes(check, 1, int32_t(kSecureCheckLength));
    if (!CheckMatches(check, size_t(got > 0 ? got : 0))) return;
    const int32_t rest = buffer->Size() - buffer->Position();
    if (rest <= 0) return;
    std::string encoded(size_t(rest), '\0');
    const int32_t read = buffer->ReadBytes(encoded.data(), 1, rest);
    encoded.resize(size_t(read > 0 ? read : 0));
    // The text ends at the first zero byte (std::string keeps the bytes after it; c_str stops there).
    RValue_SetReal(&result, MapFromEncoded(encoded.c_str()));
}

void F_SecureSaveBuffer(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(&result, 0.0);
    const int32_t map = ds_builtins::ArgInt(args, argc, 0);
    const int32_t handle = ds_builtins::ArgInt(args, argc, 1);
    // The string is released also when the write raises "Illegal Buffer Index %d".
    struct Text {
        RValue value{{0}, 0, VALUE_STRING};
        ~Text() { RValue_Free(&value); }
    } text;
    const std::string data = SecureData(map);
    text.value.pRefString = RefString_CreateLen(data.data(), int32_t(data.size()));
    RValue_SetReal(&result, WriteBufferValue(handle, BUFFER_TEXT, &text.value));
}

}  // namespace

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

namespace ds_builtins {
void RegisterSecureMapBuiltins() {
    RegisterBuiltin("ds_map_secure_save", F_SecureSave, 2, 0);
    RegisterBuiltin("ds_map_secure_load", F_SecureLoad, 1, 0);
    RegisterBuiltin("ds_map_secure_load_buffer", F_SecureLoadBuffer, 1, 0);
    RegisterBuiltin("ds_map_secure_save_buffer", F_SecureSaveBuffer, 2, 0);
}
}  // namespace ds_builtins

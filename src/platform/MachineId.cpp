// The machine identifier from the machine-id files. Only the first line of a file counts, with
// white space around it dropped; an empty or unreadable file passes to the next.
#include "platform/MachineId.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Hmac.h"
#include "platform/MemoryManager.h"

namespace {

const char* const kSystemFiles[2] = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
std::string s_files[2] = {kSystemFiles[0], kSystemFiles[1]};
std::string s_override;
bool s_overridden = false;

// This is the hashed message, so changing it changes the identifier of each machine that has a
// readable id.
constexpr char kLabel[] = "tarvex-device-id";

// Looks at no more than the first 255 bytes and leaves *id alone on failure. A leading newline is
// not skipped, so a file that starts with a blank line gives false.
bool ReadId(const std::string& path, std::string* id) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char line[256];
    const size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    line[n] = 0;
    // For " ab12 \r\n", begin moves to 1, end stops at the newline (7) and is trimmed back to 5,
    // which leaves "ab12".
    size_t begin = 0, end = 0;
    while (begin < n && (line[begin] == ' ' || line[begin] == '\t' || line[begin] == '\r')) ++begin;
    end = begin;
    while (end < n && line[end] != '\n' && line[end] != 0) ++end;
    while (end > begin && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r')) --end;
    if (end == begin) return false;
    id->assign(line + begin, end - begin);
    return true;
}

char* Duplicate(const std::string& text) {
    char* out = static_cast<char*>(MemAlloc(text.size() + 1, MEM_SITE, false));
    std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

}  // namespace

void OS_GetMachineId(char** out) {
    if (!out) return;
    if (s_overridden) {
        *out = Duplicate(s_override);
        return;
    }
    std::string id;
    // The second file is read only when the first gives no id.
    if (!ReadId(s_files[0], &id) && !ReadId(s_files[1], &id)) {
        *out = Duplicate("NOT SUPPORTED");
        return;
    }
    uint8_t digest[32];
    // The id's text is the key just as it was read, not decoded from hex. The GUID takes the first
    // 16 of the 32 digest bytes.
    HmacSha256(id.data(), id.size(), kLabel, sizeof kLabel - 1, digest);
    // A version-4, variant-1 GUID, as systemd makes its application-specific ids.
    digest[6] = uint8_t((digest[6] & 0x0F) | 0x40);
    digest[8] = uint8_t((digest[8] & 0x3F) | 0x80);
    // 32 digits, 4 dashes and the terminator.
    char text[37];
    char* p = text;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) *p++ = '-';
        // The size of 3 counts snprintf's terminator, which the next dash, digit pair or final 0
        // overwrites.
        std::snprintf(p, 3, "%02x", digest[i]);
        p += 2;
    }
    *p = 0;
    *out = Duplicate(text);
}

// A null resets its own entry only, so one file can be replaced alone.
void OS_SetMachineIdFiles(const char* first, const char* second) {
    s_files[0] = first ? first : kSystemFiles[0];
    s_files[1] = second ? second : kSystemFiles[1];
}

void OS_SetMachineIdOverride(const char* identifier) {
    s_overridden = identifier != nullptr;
    s_override = identifier ? identifier : "";
}

// The URL, digest and base64 builtins. A game's text reaches the URL opener only as one element
// of an argument vector, so spaces and quotes in it cannot become extra arguments, and texts
// holding control characters are refused outright. A file name of the save or bundle area is
// opened as a proper file URL ("file://" + the percent-encoded absolute path): collapsing the
// slashes of "file:/" + path would make the first folder a host name. Prefixes held here: url_*,
// Ondrel_OpenURL*, base64_*, md5_* and sha1_*.
#include "builtins/Function_Url.h"

#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "builtins/BuiltinFamily.h"
#include "platform/Checksum.h"
#include "platform/Console.h"
#include "platform/FileAreas.h"
#include "platform/Files.h"
#include "platform/MemoryManager.h"
#include "platform/Text.h"
#include "platform/Utf8.h"
#include "runtime/RValue.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"

extern char** environ;

namespace {

constexpr const char* kLaunchFailed = "Could not launch openUrl";
constexpr const char* kSpawnFailed = "OpenURL: ShellExecute failed.";
constexpr const char* kProtocolMissing =
    "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file.";
constexpr const char* kFileUrl = "file URI protocol not support.";
constexpr size_t kFileChunk = 2048;

void SetHexDigest(RValue* out, const uint8_t* bytes, size_t count) {
    char text[41];
    DigestHex(bytes, count, text);
    RValue_SetString(out, text);
}

// One digest fed in pieces, MD5 or SHA-1.
struct Digest {
    bool sha1;
    MD5Context md5;
    SHA1Context sha;

    explicit Digest(bool useSha1) : sha1(useSha1) {
        if (sha1) {
            SHA1Reset(&sha);
        } else {
            MD5Init(&md5);
        }
    }
    void Feed(const void* bytes, size_t length) {
        if (sha1) {
            SHA1Input(&sha, bytes, length);
        } else {
            MD5Update(&md5, bytes, length);
        }
    }
    void Finish(RValue* out) {
        if (!sha1) {
            MD5Final(&md5);
            SetHexDigest(out, md5.digest, 16);
            return;
        }
        uint8_t bytes[20] = {};
        if (SHA1Result(&sha)) SHA1DigestBytes(&sha, bytes);
        SetHexDigest(out, bytes, 20);
    }
};

// The 16-bit form the "unicode" digests hash: one little-endian unit per character holding the
// low 16 bits of its code point, and a second unit with the code point shifted right by 16 for
// a character above U+FFFF (not a surrogate pair: the form games have always been given).
std::vector<uint8_t> SixteenBitForm(const char* text) {
    std::vector<uint8_t> bytes;
    const char* cursor = text;
    while (cursor && *cursor) {
        const uint32_t c = Utf8_DecodeChar(&cursor);
        bytes.push_back(uint8_t(c));
        bytes.push_back(uint8_t(c >> 8));
        if (c > 0xFFFF) {
            bytes.push_back(uint8_t(c >> 16));
            bytes.push_back(uint8_t(c >> 24));
        }
    }
    return bytes;
}

void DigestString(RValue& result, const RValue* args, int argc, bool sha1, bool unicode) {
    const char* text = ParamText(args, argc, 0);
    if (!text) text = "";
    Digest d(sha1);
    if (unicode) {
        const std::vector<uint8_t> form = SixteenBitForm(text);
        d.Feed(form.data(), form.size());
    } else {
        d.Feed(text, std::strlen(text));
    }
    d.Finish(&result);
}

// A save-area file is read in pieces; a bundle file comes whole through the file layer.
void DigestFile(RValue& result, const RValue* args, int argc, bool sha1) {
    const char* name = ParamText(args, argc, 0);
    SetText(result, "");
    if (!name) return;
    const bool inBundle = BundleFileExists(name);
    const bool inSave = SaveFileExists(name);
    if (!inBundle && !inSave) return;
    Digest d(sha1);
    if (inSave) {
        char path[PATH_MAX];
        if (ResolveSavePath(path, sizeof(path), name) != 0 || !path[0]) return;
        FILE* file = std::fopen(path, "rb");
        if (!file) return;
        std::fseek(file, 0, SEEK_END);
        long remaining = std::ftell(file);
        std::fseek(file, 0, SEEK_SET);
        uint8_t chunk[kFileChunk];
        while (remaining > 0) {
            const size_t got = std::fread(chunk, 1, remaining < long(kFileChunk) ? size_t(remaining) : kFileChunk, file);
            if (got == 0) break;
            d.Feed(chunk, got);
            remaining -= long(got);
        }
        std::fclose(file);
    } else {
        uint32_t size = 0;
        char* bytes = ReadBundleFile(name, &size);
        if (!bytes) return;
        d.Feed(bytes, size);
        MemFree(bytes);
    }
    d.Finish(&result);
}

BUILTIN(F_Md5StringUtf8) { DigestString(result, args, argc, false, false); }
BUILTIN(F_Md5StringUnicode) { DigestString(result, args, argc, false, true); }
BUILTIN(F_Sha1StringUtf8) { DigestString(result, args, argc, true, false); }
BUILTIN(F_Sha1StringUnicode) { DigestString(result, args, argc, true, true); }
BUILTIN(F_Md5File) { DigestFile(result, args, argc, false); }
BUILTIN(F_Sha1File) { DigestFile(result, args, argc, true); }

BUILTIN(F_Base64Encode) {
    const char* text = ParamText(args, argc, 0);
    if (!text) text = "";
    const size_t length = std::strlen(text);
    std::vector<char> out(4 * ((length + 2) / 3) + 1);
    Base64Encode(text, length, out.data());
    SetText(result, out.data());
}

// The decoded bytes read as a text: a decoded zero byte ends it.
BUILTIN(F_Base64Decode) {
    const char* text = ParamText(args, argc, 0);
    if (!text) text = "";
    std::vector<char> out(size_t(Base64DecodedLength(text)) + 1);
    Base64Decode(text, int64_t(out.size()), out.data(), true);
    SetText(result, out.data());
}

BUILTIN(F_UrlGetDomain) { SetText(result, "localhost"); }

// A failure of OpenURL: the reason on the debug console, then the script error.
double LaunchFailed(const char* reason) {
    if (reason && g_DebugConsole) g_DebugConsole->Output("%s", reason);
    RaiseRuntimeErrorText(kLaunchFailed);
    return 1.0;
}

// Hands the URL to the system's opener as its one argument and reaps the opener.
double LaunchUrl(std::string target) {
    char program[] = "xdg-open";
    char* argv[] = {program, target.data(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, program, nullptr, nullptr, argv, environ) != 0) return LaunchFailed(kSpawnFailed);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return 0.0;
}

void UrlOpen(RValue& result, int argc, const RValue* args) {
    SetReal(result, 0.0);
    if (argc != 1) {
        RaiseRuntimeErrorText("Illegal argument count");
        return;
    }
    if (RValue_Kind(&args[0]) != VALUE_STRING) {
        RaiseRuntimeErrorText("Illegal argument type");
        return;
    }
    const char* text = ParamText(args, argc, 0);
    if (!text) text = "";
    const char* colon = std::strchr(text, ':');
    if (!colon || colon - text == 1) {
        char path[PATH_MAX];
        path[0] = '\0';
        if (SaveFileExists(text)) {
            if (ResolveSavePath(path, sizeof(path), text) != 0) path[0] = '\0';
        } else if (BundleFileExists(text)) {
            if (ResolveBundlePath(path, sizeof(path), text) != 0) path[0] = '\0';
        } else {
            RaiseRuntimeErrorText(kProtocolMissing);
            return;
        }
        if (path[0]) {
            char absolute[PATH_MAX];
            const char* full = realpath(path, absolute) ? absolute : path;
            SetReal(result, LaunchUrl(Url_FromPath(full)));
            return;
        }
    }
    if (strncasecmp(text, "file:/", 6) == 0) {
        RaiseRuntimeErrorText(kFileUrl);
        return;
    }
    SetReal(result, OpenURL(text));
}

BUILTIN(F_UrlOpen) { UrlOpen(result, argc, args); }
// The target and options are not read: a browser tab or window cannot be chosen from here.
BUILTIN(F_UrlOpenExt) { UrlOpen(result, argc >= 1 ? 1 : argc, args); }

}  // namespace

std::string Url_Normalise(const char* url) {
    std::string s = url ? url : "";
    for (char& c : s) {
        if (c == '\\') c = '/';
    }
    size_t at = s.find("//");
    while (at != std::string::npos) {
        if (at == 0 || s[at - 1] != ':') {
            s.erase(at, 1);
            at = s.find("//", at);
        } else {
            at = s.find("//", at + 1);
        }
    }
    return s;
}

std::string Url_FromPath(const char* absolutePath) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char* p = absolutePath; p && *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            url += char(c);
        } else {
            url += '%';
            url += kDigits[c >> 4];
            url += kDigits[c & 15];
        }
    }
    return url;
}

double OpenURL(const char* url) {
    for (const char* p = url; p && *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F) return LaunchFailed(nullptr);
    }
    return LaunchUrl(Url_Normalise(url));
}

const BuiltinRow kRows[] = {
    {"url_open", F_UrlOpen, 1},
    {"Ondrel_OpenURL", F_UrlOpen, 1},
    {"url_open_ext", F_UrlOpenExt, 2},
    {"Ondrel_OpenURL_ext", F_UrlOpenExt, 2},
    {"url_open_full", F_UrlOpenExt, 3},
    {"Ondrel_OpenURL_full", F_UrlOpenExt, 3},
    {"url_get_domain", F_UrlGetDomain, 1},
};

const BuiltinRow kEncodingRows[] = {
    {"base64_encode", F_Base64Encode, 1},
    {"base64_decode", F_Base64Decode, 1},
    {"md5_string_utf8", F_Md5StringUtf8, 1},
    {"md5_string_unicode", F_Md5StringUnicode, 1},
    {"md5_file", F_Md5File, 1},
    {"sha1_string_utf8", F_Sha1StringUtf8, 1},
    {"sha1_string_unicode", F_Sha1StringUnicode, 1},
    {"sha1_file", F_Sha1File, 1},
};

void Builtins_RegisterUrls() { RegisterRows(kRows); }
void Builtins_RegisterEncodings() { RegisterRows(kEncodingRows); }
void Builtins_RegisterUrlHash() {
    Builtins_RegisterUrls();
    Builtins_RegisterEncodings();
}

// Linux answers for the system questions. The language table is the one games were written
// against: its codes are ISO 639 codes except where the table always said otherwise (Khmer is
// "kh", both Sorbian languages are "dsb", Norwegian Bokmål and Nynorsk are "no").
#include "platform/OsInfo.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// The flag is kept apart from the text because an empty override is still an override: it parses
// to -1, while null means asking uname.
std::string s_releaseOverride;
bool s_hasReleaseOverride = false;

constexpr std::string_view kLanguages[] = {
    "ar",  "bg",  "ca",  "zh",  "cs",  "da",  "de",  "el",  "en",  "es",  "fi",  "fr",  "he",  "hu",  "is",
    "it",  "ja",  "ko",  "nl",  "no",  "pl",  "pt",  "rm",  "ro",  "ru",  "hr",  "sk",  "sq",  "sv",  "th",
    "tr",  "ur",  "id",  "uk",  "be",  "sl",  "et",  "lv",  "lt",  "tg",  "vi",  "hy",  "az",  "eu",  "dsb",
    "mk",  "tn",  "xh",  "zu",  "af",  "ka",  "fo",  "hi",  "mt",  "smn", "ga",  "ms",  "kk",  "ky",  "sw",
    "tk",  "uz",  "tt",  "bn",  "pa",  "gu",  "or",  "ta",  "te",  "kn",  "ml",  "as",  "mr",  "sa",  "mn",
    "bo",  "cy",  "kh",  "lo",  "gl",  "kok", "syr", "si",  "chr", "iu",  "am",  "tzm", "ne",  "fy",  "ps",
    "fil", "dv",  "ff",  "ha",  "yo",  "quz", "nso", "ba",  "lb",  "kl",  "ig",  "ti",  "haw", "ii",  "arn",
    "moh", "br",  "ug",  "mi",  "oc",  "co",  "gsw", "sah", "qut", "rw",  "wo",  "prs", "ku",
};
// Catches an entry dropped or added by accident: a language missing from the table would quietly
// turn into "--".
static_assert(sizeof(kLanguages) / sizeof(kLanguages[0]) == 118);

struct Alias {
    std::string_view from;
    std::string_view to;
};
// None of the left-hand codes is in kLanguages, so without these pairs a "km" or "nb" locale would
// be reported as "--".
constexpr Alias kAliases[] = {{"km", "kh"}, {"hsb", "dsb"}, {"nb", "no"}, {"nn", "no"}};

// A variable set to empty text counts as unset, so an empty LC_ALL still lets LC_MESSAGES or LANG
// decide.
std::string Locale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return "";
}

}  // namespace

double OS_GetType() { return kOsLinux; }

// Parsing stops after the second number: "6.1.0-28-amd64" gives 6 * 65536 + 1 = 393217. Each
// strtol must consume something and a dot must follow the first number, so "6" and "6.x" both give
// -1.
double OS_VersionFromRelease(const char* release) {
    if (!release) return -1.0;
    char* end = nullptr;
    const long major = std::strtol(release, &end, 10);
    if (end == release || *end != '.') return -1.0;
    const char* minorText = end + 1;
    const long minor = std::strtol(minorText, &end, 10);
    if (end == minorText) return -1.0;
    return double(major) * 65536.0 + double(minor);
}

double OS_GetVersion() {
    if (s_hasReleaseOverride) return OS_VersionFromRelease(s_releaseOverride.c_str());
    struct utsname name;
    return uname(&name) == 0 ? OS_VersionFromRelease(name.release) : -1.0;
}

void OS_SetReleaseOverride(const char* release) {
    s_hasReleaseOverride = release != nullptr;
    s_releaseOverride = release ? release : "";
}

// The view points into the local string, which must outlive it; the results are copies. Cutting at
// the first of "_.@" makes "da_DK.UTF-8" into "da", and a locale without any of them is taken
// whole. Matching is exact and case-sensitive, so "C" and an empty locale fall through to "--".
std::string OS_LanguageCode() {
    const std::string locale = Locale();
    std::string_view code(locale);
    code = code.substr(0, code.find_first_of("_.@"));
    for (const Alias& a : kAliases) {
        if (code == a.from) return std::string(a.to);
    }
    for (std::string_view known : kLanguages) {
        if (code == known) return std::string(known);
    }
    return "--";
}

std::string OS_RegionCode() {
    const std::string locale = Locale();
    const size_t underscore = locale.find('_');
    if (underscore == std::string::npos) return "";
    const size_t end = locale.find_first_of(".@", underscore + 1);
    // For "da_DK.UTF-8" the underscore is at 2 and the dot at 5, so 5 - 2 - 1 = 2 characters are
    // taken.
    return locale.substr(underscore + 1, end == std::string::npos ? std::string::npos : end - underscore - 1);
}

bool OS_IsNetworkConnected() {
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool connected = false;
    // The list has an entry per interface address, and ifa_addr may be null, hence the check
    // before the family is read. Each pass overwrites the result, so the loop must stop at the
    // first match.
    for (struct ifaddrs* i = list; i && !connected; i = i->ifa_next) {
        const unsigned flags = i->ifa_flags;
        const bool internet = i->ifa_addr && (i->ifa_addr->sa_family == AF_INET || i->ifa_addr->sa_family == AF_INET6);
        connected = internet && (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
    }
    freeifaddrs(list);
    return connected;
}

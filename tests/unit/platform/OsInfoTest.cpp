// The system answers: the kernel version number of a release text, and the language and region
// of the locale environment (LC_ALL before LC_MESSAGES before LANG).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/OsInfo.h"

namespace {

// A release text becomes major * 65536 + minor, so "6.1.0-28-amd64" gives 6 * 65536 + 1 = 393217
// and "4.19" gives 262144 + 19 = 262163. Text without a numeric major and minor gives -1.
TEST(OsInfoTest, VersionOfReleaseText) {
    struct Case {
        const char* release;
        double version;
    };
    const Case cases[] = {
        {"6.1.0-28-amd64", 393217}, {"5.10.0", 327690}, {"4.19", 262163}, {"6", -1}, {"x.1", -1}, {"6.x", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(OS_VersionFromRelease(c.release), c.version) << c.release;
    OS_SetReleaseOverride("6.1.0-28-amd64");
    EXPECT_EQ(OS_GetVersion(), 393217);
    // Null drops the override, so the next answer comes from the running kernel; the test only
    // expects it to be above 1.0, which is 65536.
    OS_SetReleaseOverride(nullptr);
    EXPECT_GT(OS_GetVersion(), 65536);
    EXPECT_EQ(OS_GetType(), 6.0);
}

class LocaleEnv : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* n : {"LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(n);
    }
    // Clearing again keeps one test's locale from reaching the next.
    void TearDown() override { SetUp(); }
};

TEST_F(LocaleEnv, LanguageAndRegionFromTheFirstSetVariable) {
    struct Case {
        const char* lang;
        const char* language;
        const char* region;
    };
    // Some languages map to another code (km to kh, hsb to dsb, nb and nn to no). An unknown
    // language gives "--" but keeps its region, as "xx_YY" shows.
    const Case cases[] = {
        {"da_DK.UTF-8", "da", "DK"}, {"C", "--", ""},          {"POSIX", "--", ""},     {"C.UTF-8", "--", ""},
        {"km_KH.UTF-8", "kh", "KH"}, {"hsb_DE.UTF-8", "dsb", "DE"}, {"nb_NO.UTF-8", "no", "NO"},
        {"nn_NO", "no", "NO"},       {"fil_PH.UTF-8", "fil", "PH"}, {"xx_YY", "--", "YY"},
        {"sr_RS@latin", "--", "RS"}, {"de", "de", ""},          {"", "--", ""},
    };
    for (const Case& c : cases) {
        setenv("LANG", c.lang, 1);
        EXPECT_EQ(OS_LanguageCode(), c.language) << c.lang;
        EXPECT_EQ(OS_RegionCode(), c.region) << c.lang;
    }
    // LANG stays set while stronger variables are added, so each answer shows which one wins.
    setenv("LANG", "fr_FR.UTF-8", 1);
    setenv("LC_MESSAGES", "de_AT.UTF-8", 1);
    EXPECT_EQ(OS_LanguageCode(), "de");
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ(OS_LanguageCode(), "ja");
    EXPECT_EQ(OS_RegionCode(), "JP");
}

}  // namespace

// A game laid out in a temporary directory: root/game holds the data file, root/data stands
// for $XDG_DATA_HOME, root/elsewhere and root/outside are directories beside them. The test
// starts with the current directory in root/game and the project named "Proj".
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/FileAreas.h"
#include "support/StdCapture.h"

class FileAreasTest : public ::testing::Test {
protected:
    void SetUp() override {
        char real[PATH_MAX];
        ASSERT_NE(realpath(dir.Path().c_str(), real), nullptr);
        root = real;
        game = root + "/game";
        data = root + "/data";
        for (const char* sub : {"/game", "/data", "/elsewhere", "/outside"}) mkdir((root + sub).c_str(), 0777);
        char* cwd = getcwd(nullptr, 0);
        savedCwd = cwd;
        std::free(cwd);
        ASSERT_EQ(chdir(game.c_str()), 0);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        FileAreas_Reset();
        FileAreas_SetGameFile((game + "/data.win").c_str());
        FileAreas_SetProjectName("Proj");
        FileAreas_SetWorkingDirectory();
        saveRoot = data + "/Proj/";
        StdCapture quiet;  // the one-time "SavePrePend" line
        FileAreas_SaveRoot();
    }

    void TearDown() override {
        FileAreas_Reset();
        unsetenv("XDG_DATA_HOME");
        EXPECT_EQ(chdir(savedCwd.c_str()), 0);
    }

    static std::string Bundle(const char* name) {
        char out[2048];
        EXPECT_EQ(ResolveBundlePath(out, sizeof out, name), 0);
        return out;
    }
    static std::string Save(const char* name) {
        char out[2048];
        EXPECT_EQ(ResolveSavePath(out, sizeof out, name), 0);
        return out;
    }
    static void Put(const std::string& path, const std::string& text) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr) << path;
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    // The file's bytes, or "<missing>" when it does not open.
    static std::string Contents(const std::string& path) {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return "<missing>";
        std::string text;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        std::fclose(f);
        return text;
    }
    static bool Exists(const std::string& path) {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }

    TempDir dir;
    std::string root, game, data, saveRoot, savedCwd;
};

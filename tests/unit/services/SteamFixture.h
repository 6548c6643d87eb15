// The test Steam client (tests/support/fake_steam) for the binding's tests: each test copies a
// build of it beside a made-up executable path in a folder of its own, writes the client's
// scenario and reads the client's call log. Events the binding posts are taken off the request
// list as the asynchronous stage would deliver them.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ds/DS_Handles.h"
#include "ds/DS_List.h"
#include "ds/DS_Locked.h"
#include "ds/DS_Map.h"
#include "ds/DS_Storage.h"
#include "services/AsyncQueue.h"
#include "services/Steam.h"
#include "support/LineConsole.h"

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);) lines.push_back(line);
    return lines;
}

struct SteamEvent {
    int32_t subtype = 0;
    std::map<std::string, double> reals;  // numbers, int64 values among them (as doubles)
    std::map<std::string, std::string> texts;
    std::map<std::string, int64_t> int64s;  // the int64 values exactly
    // Nested lists of maps (each map read as an event).
    std::map<std::string, std::vector<SteamEvent>> lists;
    size_t KeyCount() const { return reals.size() + texts.size() + lists.size(); }
};

// The map's entries into `e`, nested lists of maps included.
inline void ReadSteamMap(int32_t map, SteamEvent& e) {
    CDS_Map* m = g_DsMaps.Get(map);
    if (!m) return;
    m->ForEach([&](const CDS_Map::Entry& entry) {
        const std::string key = entry.key.pRefString->Text();
        const uint32_t kind = RValue_Kind(&entry.value);
        if (kind == VALUE_STRING) {
            e.texts[key] = entry.value.pRefString->Text();
        } else if (entry.value.kind & kDsMarkList) {
            std::vector<SteamEvent>& items = e.lists[key];
            if (CDS_List* list = g_DsLists.Get(int32_t(entry.value.val))) {
                for (int32_t i = 0; RValue* v = list->GetItem(i); ++i) {
                    items.emplace_back();
                    ReadSteamMap(int32_t(v->val), items.back());
                }
            }
        } else {
            if (kind == VALUE_INT64) e.int64s[key] = entry.value.v64;
            e.reals[key] = kind == VALUE_INT64 ? double(entry.value.v64) : entry.value.val;
        }
    });
}

inline std::string s_executablePath;
inline int32_t s_appId = 0;
inline std::vector<int64_t> s_sleeps;
inline std::vector<std::string> s_features;

class SteamFixture : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tarvex_steam_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        s_executablePath = m_dir + "/tarvex";
        s_appId = 250;
        s_sleeps.clear();
        s_features.clear();
        g_SteamHost.appId = [] { return s_appId; };
        g_SteamHost.executablePath = [] { return s_executablePath.c_str(); };
        g_SteamHost.sleepMicroseconds = [](int64_t us) { s_sleeps.push_back(us); };
        setenv("TARVEX_FAKE_STEAM", (m_dir + "/scenario.txt").c_str(), 1);
        setenv("TARVEX_FAKE_STEAM_LOG", (m_dir + "/calls.log").c_str(), 1);
        Scenario("");
    }
    void TearDown() override {
        Steam_ResetState();
        g_SteamHost = SteamHost{};
        g_SteamFeatures = m_features;
        TakeEvents();
        while (HTTP_REQ_CONTEXT* r = g_pHttpHead) AsyncRequest_Remove(r);
        unsetenv("TARVEX_FAKE_STEAM");
        unsetenv("TARVEX_FAKE_STEAM_LOG");
        std::system(("rm -rf '" + m_dir + "'").c_str());
    }

    void Install(const char* library) {
        std::ifstream in(library, std::ios::binary);
        std::ofstream out(m_dir + "/libsteam_api.so", std::ios::binary);
        out << in.rdbuf();
    }
    void Scenario(const std::string& text) { std::ofstream(m_dir + "/scenario.txt") << text; }
    std::string Calls() const { return ReadFile(m_dir + "/calls.log"); }
    bool Called(const std::string& call) const {
        for (const std::string& line : Lines(Calls()))
            if (line.rfind(call, 0) == 0) return true;
        return false;
    }
    // Each feature start and stop records its name.
    static void RecordFeatures() {
        g_SteamFeatures.userStatsInit = [] { s_features.push_back("stats"); };
        g_SteamFeatures.remoteStorageInit = [] { s_features.push_back("storage"); };
        g_SteamFeatures.screenshotsInit = [] { s_features.push_back("screenshots"); };
        g_SteamFeatures.friendsInit = [] { s_features.push_back("friends"); };
        g_SteamFeatures.ugcInit = [] { s_features.push_back("ugc"); };
        g_SteamFeatures.userStatsShutdown = [] { s_features.push_back("~stats"); };
        g_SteamFeatures.remoteStorageShutdown = [] { s_features.push_back("~storage"); };
        g_SteamFeatures.screenshotsShutdown = [] { s_features.push_back("~screenshots"); };
        g_SteamFeatures.friendsShutdown = [] { s_features.push_back("~friends"); };
        g_SteamFeatures.ugcShutdown = [] { s_features.push_back("~ugc"); };
        g_SteamFeatures.userStatsStoreStep = [] { s_features.push_back("store"); };
    }
    // The simple events and the finished requests on the list, delivered (their maps read and
    // destroyed) and deleted; unfinished requests stay.
    static std::vector<SteamEvent> TakeEvents() {
        std::vector<SteamEvent> events;
        for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r;) {
            HTTP_REQ_CONTEXT* next = r->m_pNext;
            const bool simple = r->m_pProcess == AsyncEvent_Process;
            if (simple || r->m_state.load() == kHttpStateFinished) {
                AsyncRequest_Unlink(r);
                int32_t map = -1;
                SteamEvent e;
                e.subtype = r->m_pProcess ? r->m_pProcess(r, r->m_pUserData, &map) : -1;
                ReadSteamMap(map, e);
                if (!simple && map >= 0) DsMap_Destroy(map);
                if (r->m_pProcess) events.push_back(e);
                if (r->m_pCleanup) r->m_pCleanup(r);
                delete r;
            }
            r = next;
        }
        return events;
    }
    // The call log's lines that start with `prefix`.
    std::vector<std::string> CallsOf(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& line : Lines(Calls()))
            if (line.rfind(prefix, 0) == 0) found.push_back(line);
        return found;
    }

    std::string m_dir;
    const SteamFeatures m_features = g_SteamFeatures;
    LineConsole debug{&g_DebugConsole};
    LineConsole release{&g_ReleaseConsole};
};

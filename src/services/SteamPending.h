// One-shot requests waiting for their results, listed per feature (the Feature tag) so that the
// feature's stop deletes those Steam never answered: nothing would answer them after the shutdown.
// Main thread only.
#pragma once

#include <cstddef>
#include <vector>

template <class Feature>
class SteamPendingRequest {
public:
    SteamPendingRequest() { s_pending.push_back(this); }
    virtual ~SteamPendingRequest() {
        for (size_t i = 0; i < s_pending.size(); ++i) {
            if (s_pending[i] == this) {
                s_pending.erase(s_pending.begin() + std::ptrdiff_t(i));
                break;
            }
        }
    }
    SteamPendingRequest(const SteamPendingRequest&) = delete;
    SteamPendingRequest& operator=(const SteamPendingRequest&) = delete;

    static void DeleteAll() {
        while (!s_pending.empty()) delete s_pending.back();
    }

private:
    static inline std::vector<SteamPendingRequest*> s_pending;
};

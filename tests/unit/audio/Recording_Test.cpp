// Recording: the refusals before any device list, the tick's delivery threshold over a capture
// device whose ring the test fills, and a real capture through SDL's disk driver, which lists one
// device and delivers a raw file's samples at the real rate: every sample of a ramp reaches the
// events, in order, and channels are taken, refused and reused as scripts see them; a ring left
// full drops whole samples only.
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AudioEvents.h"
#include "AudioFixture.h"
#include "audio/Audio_Recording.h"
#include "ds/Buffer_Table.h"
#include "platform/Timing.h"
#include "support/LineConsole.h"

namespace {

// A capture device whose waiting samples the test puts in.
class FilledCapture : public ALCdevice_struct {
public:
    std::vector<int16_t> waiting;
    void CaptureSamples(void* destination, int32_t n) override {
        const size_t count = std::min(size_t(n), waiting.size());
        std::memcpy(destination, waiting.data(), count * 2);
        waiting.erase(waiting.begin(), waiting.begin() + long(count));
    }
    uint32_t AvailableSamples() override { return uint32_t(waiting.size()); }
};

class RecordingTest : public ::testing::Test {
protected:
    void SetUp() override {
        Audio_StopAllRecording();
        TakeEvents();
    }
    void TearDown() override {
        Audio_StopAllRecording();
        TakeEvents();
    }
};

TEST_F(RecordingTest, BeforeTheDeviceListIsReadEveryRequestIsRefused) {
    LineConsole debug(&g_DebugConsole);
    EXPECT_EQ(Audio_GetRecorderInfo(0), -1);
    EXPECT_EQ(Audio_StartRecording(0), -1);
    EXPECT_EQ(Audio_GetRecorderInfo(1), -1);
    EXPECT_EQ(Audio_StartRecording(1), -1);
    EXPECT_EQ(Audio_GetRecorderInfo(-1), -1);
    EXPECT_EQ(Audio_StopRecording(0), -1);
    EXPECT_EQ(debug.lines, (std::vector<std::string>{
                               "audio_get_recorder_info: device 0 no longer attached\n",
                               "audio_start_recording: device 0 not available\n",
                               "audio_get_recorder_info: device 1 not available\n",
                               "audio_start_recording: device 1 out of range\n",
                               "audio_get_recorder_info: device -1 not available\n",
                               "audio_stop_recording : recorder 0 is not currently recording\n",
                           }));
    EXPECT_EQ(Audio_FindRecorder(0), nullptr);
}

TEST_F(RecordingTest, MoreThanATenthOfASecondWaitingIsPostedInOneBuffer) {
    auto* device = new FilledCapture;
    auto* recorder = new AudioRecorder;
    recorder->sampleRate = 16000;
    recorder->recording = 1;
    recorder->captureDevice = device;
    Audio_Recorders().SetLength(2);
    Audio_Recorders()[1] = recorder;
    for (int16_t i = 0; i < 1600; ++i) device->waiting.push_back(i);
    Audio_TickRecording();
    EXPECT_TRUE(TakeEvents().empty());
    device->waiting.push_back(1600);
    Audio_TickRecording();
    Events events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].subtype, 73);
    EXPECT_EQ(MapReal(events[0].map, "channel_index"), 1.0);
    EXPECT_EQ(MapReal(events[0].map, "data_len"), 3202.0);
    IBuffer* buffer = GetBuffer(int32_t(MapReal(events[0].map, "buffer_id")));
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->UsedSize(), 3202);
    const auto* samples = reinterpret_cast<const int16_t*>(buffer->Data());
    for (int16_t i = 0; i <= 1600; ++i) ASSERT_EQ(samples[i], i);
    EXPECT_TRUE(device->waiting.empty());
    // A channel that does not record is passed over.
    recorder->recording = 0;
    device->waiting.assign(4000, 7);
    Audio_TickRecording();
    EXPECT_TRUE(TakeEvents().empty());
    recorder->recording = 1;
}

// SDL's disk driver for the whole test: its one capture device reads the file.
class DiskCapture {
public:
    explicit DiskCapture(const std::string& input) {
        for (const char* name : {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILEIN", "SDL_DISKAUDIOFILE"}) {
            const char* v = std::getenv(name);
            m_saved.push_back({name, v ? v : "", v != nullptr});
        }
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILEIN", input.c_str(), 1);
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    }
    ~DiskCapture() {
        for (const Saved& s : m_saved) {
            if (s.set)
                setenv(s.name, s.value.c_str(), 1);
            else
                unsetenv(s.name);
        }
    }

private:
    struct Saved {
        const char* name;
        std::string value;
        bool set;
    };
    std::vector<Saved> m_saved;
};

std::string WriteRamp(int32_t samples) {
    // One file a process: the whole binary and the single test may run at once.
    const std::string path = ::testing::TempDir() + "recording_ramp_" + std::to_string(getpid()) + ".raw";
    std::vector<int16_t> ramp(static_cast<size_t>(samples));
    for (int32_t i = 0; i < samples; ++i) ramp[size_t(i)] = int16_t(i + 1);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(ramp.data(), 2, ramp.size(), f);
    std::fclose(f);
    return path;
}

TEST_F(RecordingTest, EveryCapturedSampleReachesTheEventsInOrder) {
    ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "an earlier test left the audio subsystem up";
    constexpr int32_t kRamp = 12000;  // three quarters of a second
    const std::string ramp = WriteRamp(kRamp);
    DiskCapture disk(ramp);
    LineConsole debug(&g_DebugConsole);
    ASSERT_EQ(Audio_EnumerateRecorders(), 1);
    const int32_t info = Audio_GetRecorderInfo(0);
    EXPECT_EQ(MapReal(info, "index"), 0.0);
    EXPECT_EQ(MapReal(info, "data_format"), 4.0);
    EXPECT_EQ(MapReal(info, "sample_rate"), 16000.0);
    EXPECT_EQ(MapReal(info, "channels"), 0.0);
    RValue* name = Find(info, "name");
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->pRefString->Text(), "System audio capture device");
    EXPECT_EQ(Audio_GetRecorderInfo(1), -1);

    ASSERT_EQ(Audio_StartRecording(0), 0);
    EXPECT_EQ(Audio_StartRecording(0), -1);
    EXPECT_TRUE(debug.Has("audio_start_recording: device 0 already recording\n"));
    std::vector<int16_t> joined;
    int32_t posted = 0;
    // Until the ramp and some silence are in, and in more than one event: a test held back for the
    // whole ramp gets it in one event, and the silence in the next.
    for (int wait = 0; wait < 300 && (int32_t(joined.size()) < kRamp + 1600 || posted < 2); ++wait) {
        SleepMilliseconds(10);
        Audio_TickRecording();
        Events events = TakeEvents();
        for (size_t e = 0; e < events.size(); ++e) {
            EXPECT_EQ(events[e].subtype, 73);
            EXPECT_EQ(MapReal(events[e].map, "channel_index"), 0.0);
            const int32_t length = int32_t(MapReal(events[e].map, "data_len"));
            EXPECT_GT(length, 3200);
            IBuffer* buffer = GetBuffer(int32_t(MapReal(events[e].map, "buffer_id")));
            ASSERT_NE(buffer, nullptr);
            ASSERT_EQ(buffer->UsedSize(), length);
            const auto* samples = reinterpret_cast<const int16_t*>(buffer->Data());
            joined.insert(joined.end(), samples, samples + length / 2);
            ++posted;
        }
    }
    ASSERT_GE(int32_t(joined.size()), kRamp);
    for (int32_t i = 0; i < kRamp; ++i) ASSERT_EQ(joined[size_t(i)], i + 1) << "sample " << i;
    // After the file's end the device delivers silence.
    for (size_t i = size_t(kRamp); i < joined.size(); ++i) ASSERT_EQ(joined[i], 0) << "sample " << i;
    EXPECT_GE(posted, 2);

    EXPECT_EQ(Audio_StopRecording(0), 0);
    EXPECT_EQ(Audio_StartRecording(0), 0);  // the emptied channel again
    EXPECT_EQ(Audio_StopRecording(1), -1);
    EXPECT_TRUE(debug.Has("audio_stop_recording : recorder 1 is not currently recording\n"));
    EXPECT_EQ(Audio_StopRecording(0), 0);
    EXPECT_EQ(Audio_StopRecording(0), -1);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    std::remove(ramp.c_str());
}

// A front end that falls behind by more than the device's ring holds (two seconds) loses the
// newest samples, whole ones: every later event still holds whole samples of the ramp in order.
TEST_F(RecordingTest, AFullCaptureRingDropsWholeSamples) {
    ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "an earlier test left the audio subsystem up";
    constexpr int32_t kRamp = 64000;   // four seconds: twice the ring
    constexpr uint32_t kRing = 31999;  // the ring's samples (one byte of it always stays free)
    const std::string ramp = WriteRamp(kRamp);
    DiskCapture disk(ramp);
    ASSERT_EQ(Audio_EnumerateRecorders(), 1);
    ASSERT_EQ(Audio_StartRecording(0), 0);
    ALCdevice_struct* device = Audio_Recorders()[0]->captureDevice;
    for (int wait = 0; wait < 1000 && device->AvailableSamples() < kRing; ++wait) SleepMilliseconds(10);
    ASSERT_EQ(device->AvailableSamples(), kRing);
    // The events until the file's end (silence), each as the unsigned samples it holds.
    std::vector<std::vector<uint16_t>> posted;
    for (int wait = 0; wait < 1000 && (posted.empty() || posted.back().back() != 0); ++wait) {
        Audio_TickRecording();
        Events events = TakeEvents();
        for (size_t e = 0; e < events.size(); ++e) {
            IBuffer* buffer = GetBuffer(int32_t(MapReal(events[e].map, "buffer_id")));
            ASSERT_NE(buffer, nullptr);
            const auto* samples = reinterpret_cast<const uint16_t*>(buffer->Data());
            posted.emplace_back(samples, samples + buffer->UsedSize() / 2);
        }
        SleepMilliseconds(10);
    }
    ASSERT_FALSE(posted.empty());
    ASSERT_EQ(posted[0].size(), size_t(kRing));
    for (uint32_t i = 0; i < kRing; ++i) ASSERT_EQ(posted[0][i], i + 1) << "sample " << i;
    // Later events go on with the ramp past the ring's end (some of it lost), one sample after
    // another, then silence.
    size_t later = 0;
    for (size_t e = 1; e < posted.size(); ++e) {
        for (size_t i = 0; i < posted[e].size(); ++i) {
            const uint16_t v = posted[e][i];
            if (v == 0) continue;
            ++later;
            ASSERT_GT(v, kRing) << "event " << e << " sample " << i;
            if (i > 0 && posted[e][i - 1] != 0)
                ASSERT_EQ(v, uint16_t(posted[e][i - 1] + 1)) << "event " << e << " sample " << i;
        }
    }
    EXPECT_GT(later, 0u);
    EXPECT_EQ(Audio_StopRecording(0), 0);
    std::remove(ramp.c_str());
}

}  // namespace

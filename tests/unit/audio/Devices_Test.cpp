// The devices: the null device's pacing on a scripted clock (threaded and manual), the fallback
// when the platform output cannot open, the device queries, the endpoint format table and the
// capture conversion.
#include <SDL.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "AudioFixture.h"
#include "support/LineConsole.h"

namespace {

// A clock that moves only when the device sleeps: each 1 ms sleep adds 1000 us, and one jump
// stands for a stall of the thread. Past `limit` it stops moving and lets the thread idle.
class ScriptedClock : public AudioClock {
public:
    int64_t Now() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_now;
    }
    void Sleep(uint32_t milliseconds) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_now >= limit) {
            m_reachedIdle = true;
            m_idle.notify_all();
            m_mutex.unlock();
            std::this_thread::yield();
            m_mutex.lock();
            return;
        }
        m_now += int64_t(milliseconds) * 1000;
        if (m_now == stallAt) m_now += stall;
    }
    void WaitUntilDone() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_idle.wait(lock, [&] { return m_reachedIdle; });
    }
    int64_t limit = 0;
    int64_t stallAt = -1;
    int64_t stall = 0;

private:
    std::mutex m_mutex;
    std::condition_variable m_idle;
    int64_t m_now = 0;
    bool m_reachedIdle = false;  // the device slept with nothing left to mix
};

struct BlockLog {
    std::mutex mutex;
    std::vector<int64_t> times;
    static void Record(void* self, int64_t now, uint32_t frames) {
        auto* log = static_cast<BlockLog*>(self);
        std::lock_guard<std::mutex> lock(log->mutex);
        log->times.push_back(frames == 1600 ? now : -1);
    }
};

}  // namespace

TEST(NullDevice, ThreadMixesWholeUpdatesAndCatchesUpAStall) {
    ScriptedClock clock;
    clock.limit = 300000;
    clock.stallAt = 101000;
    clock.stall = 100000;
    auto* device = new ALCdevice_null(&clock);
    BlockLog log;
    device->onBlock = &BlockLog::Record;
    device->onBlockContext = &log;
    EXPECT_EQ(device->format, AL_FORMAT_STEREO16);
    EXPECT_EQ(device->frequency, 48000);
    EXPECT_EQ(device->updateSize, 1600);
    device->StartPlayback();
    clock.WaitUntilDone();
    device->StopPlayback();
    delete device;  // joins the thread
    // Due when 33,334 us have passed since the last block's start, which moves 33,333 us a block;
    // the stall from 101 ms to 201 ms is made up with three blocks in a row.
    std::vector<int64_t> expected = {34000, 67000, 100000, 201000, 201000, 201000, 234000, 267000, 300000};
    EXPECT_EQ(log.times, expected);
}

TEST(NullDevice, PumpMixesOnlyWhatIsDue) {
    ScriptedClock clock;
    ALCdevice_null device(&clock, true);
    device.StartPlayback();
    EXPECT_TRUE(device.Manual());
    struct Step {
        int64_t now;
        int32_t mixes;
    } steps[] = {{0, 0}, {33333, 0}, {33334, 1}, {66666, 0}, {66667, 1}, {200000, 4}, {200000, 0}};
    for (const Step& s : steps) EXPECT_EQ(device.Pump(s.now), s.mixes) << s.now;
}

TEST(NullDevice, ManualRenderPlaysASourceToItsEnd) {
    ALCdevice_null device(nullptr, true);
    ALCcontext* context = alcCreateContext(&device, nullptr);
    alcMakeContextCurrent(context);
    const std::vector<uint8_t> samples(4800, 128);  // unsigned 8-bit silence
    ALint b = 0, s = 0;
    alGenBuffers(1, &b);
    alBufferData(b, AL_FORMAT_MONO8, samples.data(), ALsizei(samples.size()), 48000);
    alGenSources(1, &s);
    alSourcei(s, AL_BUFFER, b);
    alSourcePlay(s);
    std::vector<int16_t> out(2 * 1600, 0x5555);
    ALint state = 0;
    for (int block = 0; block < 3; ++block) {
        alGetSourcei(s, AL_SOURCE_STATE, &state);
        EXPECT_EQ(state, AL_PLAYING) << block;
        device.Render(out.data(), 1600);
    }
    alGetSourcei(s, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, AL_STOPPED);
    for (int16_t v : out) ASSERT_EQ(v, 0);
    EXPECT_GT(alGetLastMixTime(), 0);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
}

TEST(OutputDevice, FailingPlatformOutputFallsBackToTheNullDevice) {
    LineConsole release(&g_ReleaseConsole);
    const char* saved = std::getenv("SDL_AUDIODRIVER");
    std::string keep = saved ? saved : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ALCdevice* device = alcOpenDevice(nullptr);
    if (saved)
        setenv("SDL_AUDIODRIVER", keep.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
    ASSERT_NE(device, nullptr);
    EXPECT_NE(dynamic_cast<ALCdevice_null*>(device), nullptr);
    EXPECT_EQ(release.text, "Could not initialize audio output device.  Falling back to use dummy output.\n");
    EXPECT_EQ(device->format, AL_FORMAT_STEREO16);
    EXPECT_EQ(device->frequency, 48000);
    EXPECT_EQ(device->updateSize, 1600);
    EXPECT_EQ(alcGetString(device, ALC_DEVICE_SPECIFIER), std::string("KQOpenAL Device"));
    EXPECT_TRUE(alcCloseDevice(device));
}

TEST(OutputDevice, AnErrorLeftPendingAlsoFallsBack) {
    LineConsole release(&g_ReleaseConsole);
    al_SetError(AL_INVALID_NAME);
    ALCdevice* device = alcOpenDevice(nullptr);
    EXPECT_NE(dynamic_cast<ALCdevice_null*>(device), nullptr);
    EXPECT_EQ(release.lines.size(), 1u);
    alcCloseDevice(device);
}

TEST(OutputDevice, PlatformOutputOpensAndRuns) {
    // Under SDL's dummy driver the stream opens; its callback is the device thread. Tests run
    // headless: without a driver named, SDL would try the machine's sound server.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    LineConsole release(&g_ReleaseConsole);
    ALCdevice* device = alcOpenDevice("ignored");
    EXPECT_EQ(dynamic_cast<ALCdevice_null*>(device), nullptr);
    EXPECT_TRUE(release.text.empty());
    EXPECT_EQ(BytesFromFormat(device->format), 4);
    EXPECT_EQ(ChannelsFromFormat(device->format), device->channelCount);
    EXPECT_GT(device->frequency, 0);
    // SDL's thread runs the mix: the mix time is stamped once a block has been asked for.
    ALCcontext* context = alcCreateContext(device, nullptr);
    alcMakeContextCurrent(context);
    alSetLastMixTime(0);
    for (int wait = 0; wait < 1000 && alGetLastMixTime() == 0; ++wait) SleepMilliseconds(10);
    EXPECT_GT(alGetLastMixTime(), 0);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    EXPECT_TRUE(alcCloseDevice(device));
}

TEST(OutputDevice, Queries) {
    ALCdevice_null device(nullptr, true);
    LineConsole debug(&g_DebugConsole);
    EXPECT_EQ(alcGetString(nullptr, ALC_DEVICE_SPECIFIER), nullptr);
    EXPECT_EQ(alcGetString(&device, 0x1234), nullptr);
    EXPECT_EQ(alcGetString(&device, ALC_CAPTURE_DEVICE_SPECIFIER), nullptr);
    EXPECT_EQ(alcGetDeviceError(&device), ALC_NO_ERROR);
    ALint out = -3;
    alcGetIntegerv(&device, ALC_CAPTURE_SAMPLES, 0, &out);
    EXPECT_EQ(out, -3);
    alcGetIntegerv(&device, ALC_CAPTURE_SAMPLES, 1, &out);
    EXPECT_EQ(out, 0);
    alcGetIntegerv(&device, 0x1001, 1, &out);
    EXPECT_EQ(debug.lines,
              (std::vector<std::string>{
                  "KQOpenAl alcGetString currently does not support getting the name of a device\n",
                  "KQOpenAl alcGetIntegerv currently does not support parameter 4097\n"}));
    ALCcontext* context = alcCreateContext(&device, nullptr);
    EXPECT_EQ(alcGetContextsDevice(context), &device);
    alcMakeContextCurrent(context);
    EXPECT_EQ(alcGetCurrentContext(), context);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
}

TEST(OutputDevice, EndpointFormats) {
    struct Case {
        bool isFloat;
        int32_t channels, bits;
        ALenum format;
    } cases[] = {
        {true, 2, 32, AL_FORMAT_STEREO_FLOAT32}, {false, 2, 16, AL_FORMAT_STEREO16},
        {false, 2, 8, AL_FORMAT_STEREO8},        {false, 2, 24, AL_FORMAT_STEREO_FLOAT32},
        {true, 6, 32, AL_FORMAT_51CHN32},        {false, 8, 16, AL_FORMAT_71CHN16},
        {false, 4, 8, AL_FORMAT_QUAD8},          {true, 7, 32, AL_FORMAT_61CHN32},
        {true, 3, 32, AL_FORMAT_MONO_FLOAT32},   {false, 5, 16, AL_FORMAT_MONO16},
        {false, 1, 8, AL_FORMAT_MONO8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFromWaveFormat(c.isFloat, c.channels, c.bits), c.format)
            << c.isFloat << " " << c.channels << " " << c.bits;
}

TEST(CaptureDevice, ConversionTo16kMono) {
    std::vector<float> stereo(2 * 480);
    for (size_t i = 0; i < 480; ++i) {
        stereo[2 * i] = float(i) / 1000.0f;
        stereo[2 * i + 1] = float(i) / 1000.0f;
    }
    int16_t out[2048];
    uint32_t used = 0;
    // 480 frames at 48000 Hz keep every third frame: 160 samples, all passed on.
    EXPECT_EQ(Capture_Convert(stereo.data(), 480, 2, 32, 48000, out, 2048, &used), 160);
    EXPECT_EQ(used, 480u);
    EXPECT_EQ(out[1], int16_t((3.0f / 1000.0f * 32767.0f + 3.0f / 1000.0f * 32767.0f) * 0.5f));
    std::vector<float> mono(320, 2.0f);  // past full scale: clamped
    EXPECT_EQ(Capture_Convert(mono.data(), 320, 1, 32, 16000, out, 2048, &used), 320);
    EXPECT_EQ(out[0], 32767);
    const int16_t pcm[3] = {1, -2, 3};
    EXPECT_EQ(Capture_Convert(pcm, 3, 1, 16, 16000, out, 2048, &used), 3);
    EXPECT_EQ(out[1], -2);
    EXPECT_EQ(Capture_Convert(nullptr, 48, 1, 32, 48000, out, 2048, &used), 16);  // silence
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(Capture_Convert(pcm, 3, 2, 16, 16000, out, 2048, &used), -1);  // not handled
    // A packet longer than the output block stops where the block is full and says how far.
    std::vector<float> longPacket(3000, 0.0f);
    EXPECT_EQ(Capture_Convert(longPacket.data(), 3000, 1, 32, 16000, out, 2048, &used), 2048);
    EXPECT_EQ(used, 2048u);
}

TEST(CaptureDevice, NamesThatDoNotFitEndTheList) {
    LineConsole debug(&g_DebugConsole);
    char list[kCaptureListSize] = {};
    size_t used = 0;
    std::string name(500, 'm');
    EXPECT_TRUE(CaptureList_Add(list, &used, name.c_str(), 0));
    EXPECT_TRUE(CaptureList_Add(list, &used, name.c_str(), 1));
    EXPECT_EQ(used, 1002u);
    EXPECT_FALSE(CaptureList_Add(list, &used, std::string(21, 'x').c_str(), 2));
    EXPECT_TRUE(CaptureList_Add(list, &used, std::string(20, 'y').c_str(), 3));  // 1023: room for the end
    EXPECT_EQ(list[used], '\0');
    EXPECT_EQ(debug.text, "out of space for device string 2\n");
}

TEST(CaptureDevice, UnknownNamesFindNoDevice) {
    LineConsole debug(&g_DebugConsole);
    EXPECT_EQ(alcCaptureOpenDevice("no such microphone", 44100, AL_FORMAT_MONO16, 1024), nullptr);
    EXPECT_TRUE(debug.Has("could not find device no such microphone\n"));
    const char* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    ASSERT_NE(list, nullptr);
    // Walk the list: names ended by 0, the list ended by an empty name, inside 1024 bytes.
    size_t at = 0;
    while (list[at]) at += std::strlen(list + at) + 1;
    EXPECT_LT(at, 1024u);
    EXPECT_EQ(alcCaptureOpenDevice("no such microphone", 0, 0, 0), nullptr);
}

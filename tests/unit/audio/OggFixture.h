// The sound system on a manual null device with decode threads that never start: a test runs a
// thread's cycle itself (the same body the thread runs every 16 ms) and renders the mix itself, so
// streams are followed exactly, block by block. Sounds come from the Ogg fixtures made at build
// time (a 1 s 44.1 kHz stereo sine, a 0.5 s 22,050 Hz mono ramp, a 0.2 s 22,050 Hz mono tone, an
// empty file, three channels).
#pragma once

#include <deque>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AudioFixture.h"
#include "audio/Audio_Assets.h"
#include "audio/Audio_Main.h"
#include "audio/Audio_Voice.h"
#include "audio/OggAudio.h"
#include "platform/MemoryManager.h"
#include "vm/Code_Convert.h"

inline std::string FixturePath(const char* name) { return std::string(TARVEX_AUDIO_FIXTURES) + "/" + name; }

inline std::vector<uint8_t> ReadFixture(const char* name) {
    std::ifstream in(FixturePath(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class OggTest : public ALContextTest {
protected:
    static bool NoThread(SOggThread*, ThreadFunction) { return true; }

    void SetUp() override {
        ALContextTest::SetUp();
        alSetLastMixTime(0);
        g_OggAudio.SetThreadStarter(NoThread);
        Audio_Host().noAudio = [] { return false; };
        Audio_Host().optionsEnable = [] { return true; };
        Audio_StartSoundSystem();
    }
    void TearDown() override {
        Audio_Shutdown();
        g_OggAudio.SetThreadStarter(nullptr);
        Audio_Host() = AudioHost{};
        ALContextTest::TearDown();
    }

    // A sound asset played from its compressed bytes; its id.
    int32_t AddCompressed(const char* fixture) {
        m_bytes.push_back(ReadFixture(fixture));
        SoundAsset* sound = Add(fixture);
        sound->compressed = 1;
        sound->compressedData = m_bytes.back().data();
        sound->compressedLength = int32_t(m_bytes.back().size());
        return Audio_AssetCount() - 1;
    }
    // A sound asset streamed from a file (none: no file found for it).
    int32_t AddStreamed(const char* name, const char* path) {
        SoundAsset* sound = Add(name);
        sound->streamed = sound->compressed = 1;
        sound->resolvedPath = DuplicateString(path);
        return Audio_AssetCount() - 1;
    }
    // A sound asset of `frames` mono 16-bit samples at 48000 Hz, all `value`.
    int32_t AddPcm(size_t frames, int16_t value) {
        std::vector<uint8_t> bytes(frames * 2);
        for (size_t i = 0; i < frames; ++i) std::memcpy(&bytes[i * 2], &value, 2);
        m_bytes.push_back(std::move(bytes));
        SoundAsset* sound = Add("pcm");
        alGenBuffers(1, &sound->libraryBuffer);
        alBufferData(sound->libraryBuffer, AL_FORMAT_MONO16, m_bytes.back().data(), ALsizei(frames * 2), 48000);
        return Audio_AssetCount() - 1;
    }
    SoundAsset* Add(const char* name) {
        auto* sound = new SoundAsset;
        sound->fileName = DuplicateString(name);
        Audio_AssetTable().push_back(sound);
        return sound;
    }

    // The whole decode of a sound, as DecompressOgg loads it.
    std::vector<uint8_t> Decode(int32_t id) {
        const int32_t buffer = DecompressOgg(Audio_GetSound(id));
        if (buffer <= 0) return {};
        alBufferOwnsData(buffer);
        const ALBuffer* b = context->FindBuffer(buffer);
        return Bytes(b);
    }
    static std::vector<uint8_t> Bytes(const ALBuffer* b) {
        const auto* data = static_cast<const uint8_t*>(b->data);
        return {data, data + b->size};
    }
    // The bytes of the last n buffers of the source's queue, in queue order.
    std::vector<uint8_t> Tail(int32_t source, int32_t n) {
        std::vector<const ALBuffer*> queue;
        for (const ALBuffer* b = context->FindSource(source)->queueHead; b; b = b->queueNext) queue.push_back(b);
        std::vector<uint8_t> out;
        for (size_t i = queue.size() - std::min(queue.size(), size_t(n)); i < queue.size(); ++i) {
            std::vector<uint8_t> bytes = Bytes(queue[i]);
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
        return out;
    }
    ALint Queued(int32_t source) {
        ALint n = -1;
        alGetSourcei(source, AL_BUFFERS_QUEUED, &n);
        return n;
    }
    ALint Processed(int32_t source) {
        ALint n = -1;
        alGetSourcei(source, AL_BUFFERS_PROCESSED, &n);
        return n;
    }
    // One decode cycle of the thread that serves the source index.
    void Cycle(int32_t sourceIndex) { ASSERT_TRUE(g_OggAudio.RunCycle(sourceIndex % 4)); }
    void Render(uint32_t frames = 1600) {
        std::vector<int16_t> out(size_t(frames) * 2);
        device->Render(out.data(), frames);
    }

    std::deque<std::vector<uint8_t>> m_bytes;
};

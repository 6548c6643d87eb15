// A context on a manual null device, made current for one test and destroyed after it, so every
// test starts with ids from 1 and no pending error.
#pragma once

#include <gtest/gtest.h>

#include "audio/al/ALInternal.h"

class ALContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = new ALCdevice_null(nullptr, true);
        SetSpeakerLayout(device);  // as alcOpenDevice does
        context = alcCreateContext(device, nullptr);
        alcMakeContextCurrent(context);
        alGetError();
    }
    void TearDown() override {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        delete device;
        alGetError();
    }
    ALint NewSource() {
        ALint id = 0;
        alGenSources(1, &id);
        return id;
    }
    // A filled buffer over `bytes`.
    ALint NewBuffer(ALenum format, const void* data, ALsizei size, ALsizei frequency) {
        ALint id = 0;
        alGenBuffers(1, &id);
        alBufferData(id, format, data, size, frequency);
        return id;
    }
    ALint State(ALint source) {
        ALint state = 0;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        return state;
    }

    ALCdevice_null* device = nullptr;
    ALCcontext* context = nullptr;
};

// KQOpenAL: the player's own audio library, shaped like OpenAL 1.1. Integer names for buffers and
// sources, typed parameter setters and getters, one process-wide last error that the caller
// polls (nothing here throws), and device operations for the output device, the context and
// capture. Every operation works on the current context; without one it does nothing. Buffers
// point at the caller's sample bytes: nothing is copied, so the bytes must outlive the buffer
// unless the buffer was told it owns them.
#pragma once

#include <cstdint>

using ALint = int32_t;
using ALuint = uint32_t;
using ALenum = int32_t;
using ALsizei = int32_t;
using ALfloat = float;
using ALboolean = uint8_t;

struct ALCcontext;
struct ALCdevice_struct;
using ALCdevice = ALCdevice_struct;

// ---- enumerations (OpenAL 1.1 values, the system's own where noted) ----
enum : ALenum {
    AL_NO_ERROR = 0,
    AL_INVALID_NAME = 0xA001,
    AL_INVALID_ENUM = 0xA002,
    AL_INVALID_VALUE = 0xA003,
    AL_INVALID_OPERATION = 0xA004,

    AL_FORMAT_MONO8 = 0x1100,
    AL_FORMAT_MONO16 = 0x1101,
    AL_FORMAT_STEREO8 = 0x1102,
    AL_FORMAT_STEREO16 = 0x1103,
    AL_FORMAT_QUAD8 = 0x1204,
    AL_FORMAT_QUAD16 = 0x1205,
    AL_FORMAT_QUAD32 = 0x1206,
    AL_FORMAT_51CHN8 = 0x120A,
    AL_FORMAT_51CHN16 = 0x120B,
    AL_FORMAT_51CHN32 = 0x120C,
    AL_FORMAT_61CHN8 = 0x120D,
    AL_FORMAT_61CHN16 = 0x120E,
    AL_FORMAT_61CHN32 = 0x120F,
    AL_FORMAT_71CHN8 = 0x1210,
    AL_FORMAT_71CHN16 = 0x1211,
    AL_FORMAT_71CHN32 = 0x1212,
    AL_FORMAT_QUAD8_LOKI = 0x10004,
    AL_FORMAT_QUAD16_LOKI = 0x10005,
    AL_FORMAT_MONO_FLOAT32 = 0x10010,
    AL_FORMAT_STEREO_FLOAT32 = 0x10011,
    AL_FORMAT_MONO_DOUBLE_EXT = 0x10012,
    AL_FORMAT_STEREO_DOUBLE_EXT = 0x10013,

    AL_INITIAL = 0x1011,
    AL_PLAYING = 0x1012,
    AL_PAUSED = 0x1013,
    AL_STOPPED = 0x1014,

    AL_NONE = 0,
    AL_INVERSE_DISTANCE = 0xD001,
    AL_INVERSE_DISTANCE_CLAMPED = 0xD002,
    AL_LINEAR_DISTANCE = 0xD003,
    AL_LINEAR_DISTANCE_CLAMPED = 0xD004,
    AL_EXPONENT_DISTANCE = 0xD005,
    AL_EXPONENT_DISTANCE_CLAMPED = 0xD006,

    AL_SOURCE_RELATIVE = 0x202,
    AL_CONE_INNER_ANGLE = 0x1001,
    AL_CONE_OUTER_ANGLE = 0x1002,
    AL_PITCH = 0x1003,
    AL_POSITION = 0x1004,
    AL_DIRECTION = 0x1005,
    AL_VELOCITY = 0x1006,
    AL_LOOPING = 0x1007,
    AL_BUFFER = 0x1009,
    AL_GAIN = 0x100A,
    AL_MIN_GAIN = 0x100D,
    AL_MAX_GAIN = 0x100E,
    AL_ORIENTATION = 0x100F,
    AL_SOURCE_STATE = 0x1010,
    AL_BUFFERS_QUEUED = 0x1015,
    AL_BUFFERS_PROCESSED = 0x1016,
    AL_REFERENCE_DISTANCE = 0x1020,
    AL_ROLLOFF_FACTOR = 0x1021,
    AL_CONE_OUTER_GAIN = 0x1022,
    AL_MAX_DISTANCE = 0x1023,
    AL_SEC_OFFSET = 0x1024,
    AL_SAMPLE_OFFSET = 0x1025,
    AL_BYTE_OFFSET = 0x1026,
    AL_SOURCE_TYPE = 0x1027,
    AL_UNDETERMINED = 0x1030,

    AL_FREQUENCY = 0x2001,
    AL_BITS = 0x2002,
    AL_CHANNELS = 0x2003,
    AL_SIZE = 0x2004,

    // The system's own source parameters.
    AL_SOURCE_DOPPLER_FACTOR = 0xC000,
    AL_SOURCE_DISTANCE_MODEL = 0xD000,
    AL_SOURCE_DIRECT = 0xE000,

    ALC_NO_ERROR = 0,
    ALC_CAPTURE_DEVICE_SPECIFIER = 0x310,
    ALC_CAPTURE_SAMPLES = 0x312,
    ALC_DEVICE_SPECIFIER = 0x1005,
};

// Bytes per sample and channel count of a sample format; 0 for both when it is none.
int32_t BytesFromFormat(ALenum format);
int32_t ChannelsFromFormat(ALenum format);

// ---- device and context ----
ALCdevice* alcOpenDevice(const char* name);
ALboolean alcCloseDevice(ALCdevice* device);
ALCcontext* alcCreateContext(ALCdevice* device, const ALint* attributes);
void alcDestroyContext(ALCcontext* context);
ALboolean alcMakeContextCurrent(ALCcontext* context);
ALCcontext* alcGetCurrentContext();
ALCdevice* alcGetContextsDevice(ALCcontext* context);
ALenum alcGetDeviceError(ALCdevice* device);
void alcGetIntegerv(ALCdevice* device, ALenum parameter, ALsizei size, ALint* out);
const char* alcGetString(ALCdevice* device, ALenum parameter);
ALCdevice* alcCaptureOpenDevice(const char* name, ALuint frequency, ALenum format, ALsizei bufferSize);
void alcCaptureStart(ALCdevice* device);
void alcCaptureStop(ALCdevice* device);
void alcCaptureSamples(ALCdevice* device, void* destination, ALsizei n);
ALboolean alcCaptureCloseDevice(ALCdevice* device);
// The system's own: frees the record of a capture device that alcCaptureCloseDevice closed (that
// operation leaves it to its holder). Null is ignored.
void alcCaptureFreeDevice(ALCdevice* device);

// ---- errors ----
ALenum alGetError();

// ---- buffers ----
void alGenBuffers(ALsizei n, ALint* ids);
// Refuses the whole list (AL_INVALID_OPERATION, nothing deleted) when one of its buffers is current
// on or queued to a live source: the mixer would read a freed record.
void alDeleteBuffers(ALsizei n, const ALint* ids);
ALboolean alIsBuffer(ALint id);
void alBufferData(ALint id, ALenum format, const void* data, ALsizei size, ALsizei frequency);
void alGetBufferi(ALint id, ALenum parameter, ALint* out);
void alBufferOwnsData(ALint id);
void alBufferName(ALint id, const char* name);

// ---- sources ----
void alGenSources(ALsizei n, ALint* ids);
void alDeleteSources(ALsizei n, const ALint* ids);
void alSourcef(ALint id, ALenum parameter, ALfloat value);
void alSource3f(ALint id, ALenum parameter, ALfloat x, ALfloat y, ALfloat z);
void alSourcei(ALint id, ALenum parameter, ALint value);
void alGetSourcef(ALint id, ALenum parameter, ALfloat* out);
void alGetSourcei(ALint id, ALenum parameter, ALint* out);
void alSourcePlay(ALint id);
void alSourcePlayv(ALsizei n, const ALint* ids);
void alSourcePause(ALint id);
void alSourceStop(ALint id);
void alSourceQueueBuffers(ALint id, ALsizei n, const ALint* buffers);
void alSourceUnqueueBuffers(ALint id, ALsizei n, ALint* buffers);
// The system's own: the bus mask of a source, and the mask that play copies into a source.
void alSourceMask(ALint id, ALuint mask);
void alSetDefaultSourceMask(ALuint mask);

// ---- listener ----
void alListenerf(ALenum parameter, ALfloat value);
void alListener3f(ALenum parameter, ALfloat x, ALfloat y, ALfloat z);
void alListenerfv(ALenum parameter, const ALfloat* values);
void alDistanceModel(ALenum model);

// ---- times shared with the front end and the mixer ----
// The front end's tick time (microseconds) that play stamps into a source.
void alSetTickTime(int64_t microseconds);
int64_t alGetTickTime();
// Written at the end of every mix; the audio tick sets it while it is still 0.
int64_t alGetLastMixTime();
void alSetLastMixTime(int64_t microseconds);

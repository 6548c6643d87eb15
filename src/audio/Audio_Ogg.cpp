// Ogg Vorbis through Tremor: whole decodes into one library buffer, and the stream channels that
// the four decode threads keep fed. A channel's two library buffers point into its own two halves
// (the library copies nothing), and the fills alternate halves, so the half being written always
// belongs to the buffer just taken off the queue, never to the one the mixer reads.
#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "audio/Audio_Main.h"
#include "audio/Audio_Voice.h"
#include "audio/OggAudio.h"
#include "audio/al/AL.h"
#include "platform/Console.h"
#include "platform/FileAreas.h"
#include "platform/MemoryManager.h"
#include "platform/Timing.h"

COggAudio g_OggAudio;
// Raised by Suspend and read by each decode thread at the start of a pass; the threads answer
// through their context's suspended flag.
std::atomic<bool> g_OggSuspended{false};
std::atomic<int64_t> g_OggDryRestarts{0};

namespace {

// The time from the start of one pass to the start of the next, as long as the pass itself takes
// less.
constexpr int32_t kCycleMilliseconds = 16;
constexpr size_t kPathCapacity = 1024;

const char* NameOf(const SoundAsset* sound) { return sound && sound->fileName ? sound->fileName : ""; }

// Memory callbacks: the channel is the data source, its read position runs over the sound's bytes.
size_t OggMemRead(void* destination, size_t size, size_t count, void* source) {
    auto* channel = static_cast<SOggChannel*>(source);
    const SoundAsset* sound = channel->sound;
    const int64_t length = sound->compressedLength;
    // What is left is held at zero or more, so a read at the end gives 0 bytes, which the decoder
    // takes as the end of the stream.
    const int64_t left = std::max<int64_t>(0, length - channel->readPosition);
    // The product is formed in 64 bits so that it cannot wrap where size_t is narrower.
    const size_t n = size_t(std::min<uint64_t>(uint64_t(size) * count, uint64_t(left)));
    if (n > 0) std::memcpy(destination, sound->compressedData + channel->readPosition, n);  // (no bytes: no data)
    channel->readPosition += int64_t(n);
    return n;
}

int OggMemSeek(void* source, ogg_int64_t offset, int origin) {
    auto* channel = static_cast<SOggChannel*>(source);
    const int64_t length = channel->sound->compressedLength;
    int64_t position;
    switch (origin) {
        case SEEK_SET: position = offset; break;
        case SEEK_CUR: position = channel->readPosition + offset; break;
        case SEEK_END: position = length + offset; break;
        default: return -1;
    }
    // One unsigned comparison catches both ends: a position of -1 turns into the largest 64-bit
    // value and fails like one past the end. The length itself is allowed, since the decoder seeks
    // to the end to measure the stream.
    if (uint64_t(position) > uint64_t(length)) {
        // A refused seek leaves the position at the end, so a read after it finds nothing instead
        // of repeating old bytes.
        channel->readPosition = length;
        return -1;
    }
    channel->readPosition = position;
    return 0;
}

// There is nothing to close, because the bytes belong to the sound and not to the decoder.
int OggMemClose(void*) { return 0; }
long OggMemTell(void* source) { return long(static_cast<SOggChannel*>(source)->readPosition); }

const ov_callbacks kMemoryCallbacks = {OggMemRead, OggMemSeek, OggMemClose, OggMemTell};

// Every count other than 1 becomes stereo, so callers must turn away more than two channels before
// they get here.
ALenum FormatOf(int32_t channels) { return channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16; }

// A decoder on the sound's file; 0, or the failure's code with its line in the context's text.
int32_t OpenOggFile(const char* path, OggVorbis_File* decoder, SOggMessages* context) {
    FILE* file = OpenFileUtf8(path, "rb");
    if (!file) {
        if (context) context->ReportError("Could not open Ogg file %s\n", path);
        return -1;
    }
    const int result = ov_open(file, decoder, nullptr, 0);
    if (result < 0) {
        // The decoder takes over the file only when ov_open succeeds, and ov_clear closes it then.
        // After a failure it must be closed here.
        std::fclose(file);
        // A failed open can leave the structure half filled; zeroed, it is ready for the next
        // attempt.
        std::memset(decoder, 0, sizeof *decoder);
        if (context) context->ReportError("ov_open error %d\n", result);
        return result;
    }
    return 0;
}

// A temporary channel over a sound: its decoder lives on the stack and never touches a source.
class TemporaryChannel {
public:
    explicit TemporaryChannel(SoundAsset* sound) {
        // The sound is set directly and not through pendingSound, because no decode thread will
        // ever pick this channel up.
        m_channel.sound = sound;
        m_channel.decoder = &m_decoder;
    }
    ~TemporaryChannel() {
        // ov_clear runs only on a decoder that did open; a failed open has already zeroed it.
        if (m_open) ov_clear(&m_decoder);
        // The decoder is a member of this object, so the channel must let go of it before its own
        // destructor runs.
        m_channel.decoder = nullptr;
    }
    int32_t Open() {
        const int32_t result = m_channel.OpenDecoder(nullptr);
        m_open = result == 0;
        return result;
    }
    OggVorbis_File* Decoder() { return &m_decoder; }

private:
    OggVorbis_File m_decoder{};
    SOggChannel m_channel;
    bool m_open = false;
};

// The main thread reads this flag under the same lock and releases the voice when it is 0, so it
// is cleared after the decoder is closed.
void SetInactive(SOggThread* context, SOggChannel* channel) {
    MutexLock lock(*context->lock);
    channel->active = 0;
}

// Stops the source, primes both buffers from the decoder's position and queues what they got. False
// (the channel closed and inactive) when the first fill gives nothing.
bool Prime(SOggThread* context, SOggChannel* channel, bool loop) {
    // Starting from half 0 pairs the first buffer with half 0 and the second with half 1. After
    // two fills currentHalf is 0 again, which matches the buffer that will be played out first.
    // The queue must be empty here, since both halves are overwritten.
    channel->currentHalf = 0;
    if (channel->FillBuffer(context, channel->buffers[0], loop) == 0) {
        channel->Close();
        SetInactive(context, channel);
        return false;
    }
    // A sound that fits in one half leaves the second buffer empty. Only one is queued then, and
    // the end is noticed when ServiceChannel tries to refill it.
    const bool second = channel->FillBuffer(context, channel->buffers[1], loop) > 0;
    alSourceQueueBuffers(channel->source, second ? 2 : 1, channel->buffers);
    return true;
}

void SeekChannel(SOggThread* context, SOggChannel* channel) {
    ALint state = AL_INITIAL;
    // The state is read before the stop, so that a paused stream can be left paused at its new
    // position.
    alGetSourcei(channel->source, AL_SOURCE_STATE, &state);
    alSourceStop(channel->source);
    // Unqueueing works only on buffers the source is done with, and stopping the source makes all
    // of them so.
    Ogg_UnqueueAll(channel->source);
    channel->buffersPlayed = 0;
    // Tremor counts time in whole milliseconds, where the floating-point library takes seconds.
    ov_time_seek(channel->decoder, channel->seekMilliseconds);
    if (!Prime(context, channel, channel->openState == kOggOpenLooping)) return;
    if (state == AL_PAUSED) {
        // Paused straight from stopped: played first, the mixer could let a block of it out.
        alSourcef(channel->source, AL_SAMPLE_OFFSET, 0);
        alSourcePause(channel->source);
        return;
    }
    Audio_PlaySource(channel->source, channel->listenerMask);
    alSourcef(channel->source, AL_SAMPLE_OFFSET, 0);
}

// Refills the buffers the source has played, and ends or restarts a source that stopped.
void ServiceChannel(SOggThread* context, SOggChannel* channel) {
    ALint processed = 0;
    alGetSourcei(channel->source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i) {
        ALint buffer = 0;
        alSourceUnqueueBuffers(channel->source, 1, &buffer);
        channel->buffersPlayed.fetch_add(1, std::memory_order_relaxed);
        // A fill that gives nothing leaves its buffer off the queue and marks the stream as ended.
        // The other buffer may still be playing, so the channel stays open until the source has
        // stopped by itself.
        if (channel->FillBuffer(context, buffer, channel->openState == kOggOpenLooping) > 0)
            alSourceQueueBuffers(channel->source, 1, &buffer);
        else
            channel->openState = kOggEnded;
    }
    ALint state = AL_INITIAL;
    alGetSourcei(channel->source, AL_SOURCE_STATE, &state);
    // A source that is playing or paused is left alone; only a stopped one needs a decision, and
    // openState tells a finished stream from a starved one.
    if (state != AL_STOPPED) return;
    if (channel->openState == kOggEnded) {
        channel->Close();
        SetInactive(context, channel);
    } else {
        // The thread was late and the queue ran dry: the gap is heard, the stream goes on.
        g_OggDryRestarts.fetch_add(1, std::memory_order_relaxed);
        Audio_PlaySource(channel->source, channel->listenerMask);
    }
}

// One pass of a decode thread; false when the thread is asked to stop.
bool OggCycle(SOggThread* context) {
    // Copying the flag tells Suspend that this thread has reached a point where it is not
    // decoding. The stop request is still watched, so a suspended thread can be joined.
    context->suspended = g_OggSuspended.load();
    if (context->suspended) return !context->stopRequest.load();
    {
        // Commands and sounds are taken over in one short locked step, and the decoding below runs
        // without the lock. The main thread therefore does not wait for a decode, and a command
        // given meanwhile is picked up by the next pass.
        MutexLock lock(*context->lock);
        if (context->stopRequest) return false;
        for (int32_t i = 0; i < context->channelCount; ++i) {
            SOggChannel& channel = context->channels[i];
            context->snapshots[i] = channel.command;
            // PlaySound sets pendingSound together with a play command, and a stop may replace
            // that command before it is taken. Either one closes the old decoder below before it
            // reads again, so it does not meet the new sound's bytes.
            channel.sound = channel.pendingSound;
            channel.command = 0;
            // For example, 1.5 seconds become 1500 milliseconds.
            channel.seekMilliseconds = int32_t(channel.seekSeconds.load() * 1000.0f);
        }
    }
    for (int32_t i = 0; i < context->channelCount; ++i) {
        SOggChannel* channel = &context->channels[i];
        const uint8_t command = context->snapshots[i];
        // An idle channel with no command costs nothing more than this test.
        if (command == 0 && !channel->IsOpen()) continue;
        // A stop given after a seek in the same cycle still stops.
        const bool stop = (command & kOggStop) != 0 && (command & kOggPlay) == 0;
        if ((command & kOggPlay) || stop) {
            // A play closes the previous stream first, as Open expects a closed channel. The
            // active flag stays set in that case, so the main thread does not release the voice
            // between the two sounds.
            channel->Close();
            if (stop) SetInactive(context, channel);
        }
        if (command & kOggPlay) {
            // A seek that arrives together with a play becomes the starting position, and one on
            // its own moves the stream that is already open.
            channel->Open(context, (command & kOggLoop) != 0,
                          (command & kOggSeek) ? channel->seekMilliseconds : 0, (command & kOggPaused) != 0);
        } else if ((command & kOggSeek) && !stop && channel->IsOpen()) {
            SeekChannel(context, channel);
        }
        if (channel->IsOpen()) ServiceChannel(context, channel);
    }
    return true;
}

// Closing does nothing on a closed channel, so Shutdown can call this again after the thread has
// done it itself.
void CloseAllChannels(SOggThread* context) {
    for (int32_t i = 0; i < context->channelCount; ++i) {
        context->channels[i].Close();
        SetInactive(context, &context->channels[i]);
    }
}

int OggThreadMain(Thread* thread) {
    auto* context = static_cast<SOggThread*>(thread->argument);
    Ogg_RunPaced([](void* record) { return OggCycle(static_cast<SOggThread*>(record)); }, context);
    // The channels are closed by the thread that decoded them, after its last pass and before the
    // join returns.
    CloseAllChannels(context);
    return 0;
}

bool StartRealThread(SOggThread* context, ThreadFunction entry) {
    // The mutex must be in place before the start, because the thread record is in use from then
    // on.
    context->thread.termMutex = &context->termMutex;
    return context->thread.Start(entry, context, "OggThread", kThreadPriorityTimeCritical);
}

// The thread must have ended, or not have started, before this runs. It also clears up a context
// that was only partly built, and leaves it so that StartThread can try again.
void FreeContext(SOggThread* context) {
    delete[] context->channels;
    context->channels = nullptr;
    MemFree(context->snapshots);
    context->snapshots = nullptr;
    delete context->lock;
    context->lock = nullptr;
    context->channelCount = 0;
    context->created = false;
}

}  // namespace

// The source must be stopped first: OpenAL gives back only buffers that have been played or belong
// to a stopped source.
void Ogg_UnqueueAll(int32_t source) {
    ALint queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    for (ALint i = 0; i < queued; ++i) {
        ALint buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
    }
}

void Ogg_RunPaced(bool (*cycle)(void* record), void* record) {
    for (;;) {
        const int64_t start = TimeMicroseconds();
        if (!cycle(record)) break;
        // The sleep fills up the rest of the interval. A pass of 5 ms is followed by 11 ms of
        // sleep; one of 20 ms leaves -4, so the next begins at once, and the lost time is not made
        // up.
        const int64_t left = kCycleMilliseconds - (TimeMicroseconds() - start) / 1000;
        if (left > 0) SleepMilliseconds(uint32_t(left));
    }
}

// ---- the thread context ----

void SOggMessages::ReportError(const char* format, ...) {
    char message[256];
    va_list args;
    va_start(args, format);
    // The text is formatted before the lock is taken, which keeps the locked part short. A message
    // longer than 255 characters is cut.
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    MutexLock guard(*lock);
    const size_t used = std::strlen(errorText);
    // The room leaves one byte for the terminator, and what does not fit is dropped. Messages pile
    // up here until the main thread prints them.
    const size_t room = sizeof errorText - 1 - used;
    std::strncat(errorText, message, room);
    errorFlag = true;
}

void SOggMessages::PrintCollected(int32_t index) {
    // This early test spares the lock when there is nothing to print; a message that arrives just
    // after it waits for the next call.
    if (!errorFlag) return;
    char text[sizeof errorText];
    {
        MutexLock guard(*lock);
        // The text is copied and cleared under the lock and printed outside it, so a slow console
        // does not hold up the decode thread.
        std::memcpy(text, errorText, sizeof text);
        errorText[0] = '\0';
        errorFlag = false;
    }
    g_DebugConsole->Output("ThreadIndex:(%d): ", index);
    // The collected text goes in as an argument, so a percent sign in a file name is not read as a
    // format.
    g_DebugConsole->Output("%s", text);
}

// ---- channels ----

SOggChannel::~SOggChannel() {
    if (decoder && openState != kOggClosed) ov_clear(decoder);
    // The buffers go before the memory they point into. They must be off the source's queue by
    // then, which Close sees to.
    if (buffersMade) alDeleteBuffers(2, buffers);
    MemFree(halves);
    // A temporary channel lends its decoder; a stream channel owns its own.
    if (buffersMade) delete decoder;
}

bool SOggChannel::Init() {
    // This reports and clears an older error, so that the check after alGenBuffers sees that
    // call's result alone.
    Audio_CheckError("SOggChannel before alGenBuffers");
    alGenBuffers(2, buffers);
    if (Audio_CheckError("SOggChannel alGenBuffers") != AL_NO_ERROR || buffers[0] <= 0 || buffers[1] <= 0)
        return false;
    // From here on the destructor knows that the buffers and the decoder are this channel's to
    // delete.
    buffersMade = true;
    halves = static_cast<uint8_t*>(MemAlloc(2 * kOggHalfBytes, MEM_SITE, true));
    decoder = new OggVorbis_File{};
    return true;
}

int32_t SOggChannel::OpenDecoder(SOggMessages* context) {
    if (sound->streamed) {
        // The path is not looked up here, which could be a decode thread; the main thread must
        // have resolved it before the play.
        if (!sound->resolvedPath) {
            if (context) context->ReportError("Could not open Ogg file %s\n", NameOf(sound));
            return -1;
        }
        return OpenOggFile(sound->resolvedPath, decoder, context);
    }
    readPosition = 0;
    // The channel itself is the decoder's data source, so it must stay at the same address while
    // the decoder is open.
    const int result = ov_open_callbacks(this, decoder, nullptr, 0, kMemoryCallbacks);
    if (result < 0) {
        std::memset(decoder, 0, sizeof *decoder);
        if (context) context->ReportError("ov_open_callbacks error %d\n", result);
    }
    return result;
}

void SOggChannel::Open(SOggThread* context, bool loop, int32_t seek, bool paused) {
    if (!sound || OpenDecoder(context) != 0) {
        SetInactive(context, this);
        return;
    }
    const vorbis_info* info = ov_info(decoder, -1);
    if (!info || info->channels < 1 || info->channels > 2) {
        // More channels than two would be heard as stereo, garbled.
        context->ReportError("Ogg stream %s has %d channels: only mono and stereo play\n", NameOf(sound),
                             info ? info->channels : 0);
        // Close would do nothing here, because openState is still closed, so the decoder is
        // cleared by hand.
        ov_clear(decoder);
        std::memset(decoder, 0, sizeof *decoder);
        SetInactive(context, this);
        return;
    }
    // The state is set before Prime, whose failure path calls Close, and Close skips a channel
    // that is still marked closed.
    openState = loop ? kOggOpenLooping : kOggOpen;
    // FillBuffer passes the channel count and the rate to the library, so both must be known
    // before the first fill.
    infoChannels = info->channels;
    infoRate = int32_t(info->rate);
    buffersPlayed = 0;
    // Taking the buffer off also empties a queue left over from earlier use of the source, such as
    // a sound that was played straight from a library buffer.
    alSourcei(source, AL_BUFFER, 0);
    if (ALenum error = alGetError(); error != AL_NO_ERROR) context->ReportError("AL Error %x detaching buffer", error);
    // The decoder loops; the library must not.
    alSourcei(source, AL_LOOPING, 0);
    if (ALenum error = alGetError(); error != AL_NO_ERROR)
        context->ReportError("AL Error %x set looping to false", error);
    // A starting position of 0 needs no seek, since a new decoder already stands there.
    if (seek > 0) ov_time_seek(decoder, seek);
    if (!Prime(context, this, loop)) return;
    if (paused) {
        alSourcePause(source);
        return;
    }
    Audio_PlaySource(source, listenerMask);
}

// Fills the current half as far as the stream allows and returns the bytes written: less than a
// full half at the end, 0 when nothing is left, -1 on a read error. With looping the end is joined
// to the start inside the half. If the stream gives its last 1000 bytes, the next read goes to
// byte 1000 of the same half, so no gap is heard, and a very short sound may wrap several times.
int32_t SOggChannel::DecodeHalf(SOggMessages* context, bool loop) {
    uint8_t* half = halves + size_t(currentHalf) * kOggHalfBytes;
    int32_t filled = 0;
    bool wrapped = false;
    bool readSinceWrap = false;
    while (filled < kOggHalfBytes) {
        int bitstream = 0;
        // ov_read usually gives less than it was asked for, so the loop keeps asking until the
        // half is full.
        const long got = ov_read(decoder, reinterpret_cast<char*>(half) + filled, kOggHalfBytes - filled, &bitstream);
        if (got < 0) {
            if (context) context->ReportError("ov_read error: %d\n", int(got));
            // The bytes already put in this half are given up too; FillBuffer reports 0 and the
            // stream ends.
            return -1;
        }
        if (got == 0) {
            // A wrap that yields nothing (an empty stream) ends the stream instead of spinning.
            if (loop && !(wrapped && !readSinceWrap)) {
                const int result = ov_raw_seek(decoder, 0);
                if (result == 0) {
                    wrapped = true;
                    readSinceWrap = false;
                    continue;
                }
                if (context) context->ReportError("ov_raw_seek error %d\n", result);
            }
            break;
        }
        filled += int32_t(got);
        readSinceWrap = true;
    }
    return filled;
}

// The buffer must be off the queue, since the half written here is the memory it will point to. An
// error and the end of the stream both come back as 0, so callers need one test.
int32_t SOggChannel::FillBuffer(SOggThread* context, int32_t buffer, bool loop) {
    const int32_t filled = DecodeHalf(context, loop);
    if (filled <= 0) {
        // The half changes even after an empty fill, which keeps halves and buffers in step when
        // Prime gets nothing for its second buffer.
        currentHalf ^= 1;
        return 0;
    }
    alBufferData(buffer, FormatOf(infoChannels), halves + size_t(currentHalf) * kOggHalfBytes, filled, infoRate);
    currentHalf ^= 1;
    return filled;
}

// Stops and empties the source before the decoder goes, and leaves the decoder zeroed for the next
// open. The active flag is not touched: the callers decide whether the voice is over or another
// sound follows.
void SOggChannel::Close() {
    if (openState == kOggClosed) return;
    alSourceStop(source);
    Ogg_UnqueueAll(source);
    ov_clear(decoder);
    std::memset(decoder, 0, sizeof *decoder);
    openState = kOggClosed;
    buffersPlayed = 0;
}

// ---- whole decode ----

int32_t DecompressOgg(SoundAsset* sound) {
    // With nothing to decode the answer is 0, which the caller reads as no buffer.
    if (!sound->compressedData || sound->compressedLength <= 0) return 0;
    g_DebugConsole->Output("Decoding ogg %s ...\n", NameOf(sound));
    TemporaryChannel channel(sound);
    if (const int32_t result = channel.Open(); result != 0) {
        g_DebugConsole->Output("Error %d opening ogg stream for %s\n", result, NameOf(sound));
        return 0;
    }
    OggVorbis_File* decoder = channel.Decoder();
    const vorbis_info* info = ov_info(decoder, -1);
    if (!info || info->channels < 1 || info->channels > 2) {
        g_DebugConsole->Output("Ogg stream %s has %d channels: only mono and stereo play\n", NameOf(sound),
                               info ? info->channels : 0);
        return 0;
    }
    const int64_t total = ov_pcm_total(decoder, -1);
    if (total < 0) {
        g_DebugConsole->Output("Error %d reading the length of ogg stream %s\n", int(total), NameOf(sound));
        return 0;
    }
    // The total counts samples per channel, at 2 bytes each: 44100 of them take 88200 bytes in
    // mono and 176400 in stereo.
    const int64_t size = total * (info->channels == 1 ? 2 : 4);
    // The library takes its sizes as 32-bit signed numbers, so a longer sound is refused here
    // instead of being cut by the conversion.
    uint8_t* bytes = size > 0 && size <= INT32_MAX
                         ? static_cast<uint8_t*>(MemAlloc(uint64_t(size), MEM_SITE, true))
                         : nullptr;
    if (!bytes) {
        g_DebugConsole->Output("ERROR: failed to allocate buffer of %lld bytes for sound %s\n", (long long)size,
                               NameOf(sound));
        return 0;
    }
    int64_t decoded = 0;
    while (decoded < size) {
        int bitstream = 0;
        // Each request is held to 1 MiB at most, which also keeps the conversion to int within
        // range.
        const long got = ov_read(decoder, reinterpret_cast<char*>(bytes) + decoded,
                                 int(std::min<int64_t>(size - decoded, 1 << 20)), &bitstream);
        if (got < 0) {
            g_DebugConsole->Output("ov_read error: %d\n", int(got));
            // What was decoded before the error is kept and becomes the sound, unless it is
            // nothing at all.
            break;
        }
        if (got == 0) break;
        decoded += got;
    }
    if (decoded != size)
        g_DebugConsole->Output("Ogg unexpected decompressed size: %d (expected: %d)\n", int(decoded), int(size));
    if (decoded == 0) {
        MemFree(bytes);
        return 0;
    }
    ALint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, FormatOf(info->channels), bytes, ALsizei(decoded), ALsizei(info->rate));
    if (Audio_CheckError("DecompressOgg: alBufferData") != AL_NO_ERROR || buffer <= 0) {
        // The buffer is deleted before its memory is freed, so the library does not hold a pointer
        // to a freed block.
        if (buffer > 0) alDeleteBuffers(1, &buffer);
        MemFree(bytes);
        return 0;
    }
    // The block is not freed on success: the buffer points into it, and the caller passes its
    // ownership to the library.
    return buffer;
}

// ---- the player ----

void COggAudio::Init(int32_t threads, int32_t sources) {
    // A second Init starts from nothing, so channels bound to older sources do not survive it.
    Shutdown();
    m_threadCount = std::max(threads, 1);
    m_sourceCount = sources;
    // Rounded down so that the threads get equal shares: 130 sources over 4 threads make 128
    // channels, 32 for each thread, and the last two sources get none. No thread starts here; that
    // waits for the first use.
    m_channelCount = sources - sources % m_threadCount;
    m_threads = new SOggThread[size_t(m_threadCount)];
    for (int32_t t = 0; t < m_threadCount; ++t) m_threads[t].threadIndex = t;
}

void COggAudio::Shutdown() {
    for (int32_t id = 0; id < m_syncHighWater; ++id) DestroySyncGroup(id);
    m_syncGroups.clear();
    m_syncHighWater = 0;
    if (!m_threads) return;
    for (int32_t t = 0; t < m_threadCount; ++t) {
        SOggThread* context = &m_threads[t];
        if (!context->created) continue;
        {
            MutexLock lock(*context->lock);
            // Set under the lock, so a pass either sees the request or has already taken its
            // commands and sees it the next time.
            context->stopRequest = true;
        }
        // The join comes before the channels are closed and freed, because until then the thread
        // may still be decoding into them.
        context->thread.RequestStopAndJoin();
        // A context whose cycles ran on the caller (no thread) closes its channels here.
        CloseAllChannels(context);
        FreeContext(context);
    }
    delete[] m_threads;
    m_threads = nullptr;
    m_threadCount = m_channelCount = m_sourceCount = 0;
}

SOggThread* COggAudio::StartThread(int32_t sourceIndex) {
    if (!m_threads || sourceIndex < 0) return nullptr;
    // Sources are dealt out to the threads in turn. With 4 threads, source 9 goes to thread 1 as
    // its channel 2, and the way back is 1 + 4 * 2 = 9.
    const int32_t t = sourceIndex % m_threadCount;
    SOggThread* context = &m_threads[t];
    if (context->created) return context;
    const int32_t n = m_channelCount / m_threadCount;
    // The highest source this thread would serve must exist, and the library must still hold as
    // many sources as Init was told. After the context has closed there are none, so no thread is
    // made.
    if (n <= 0 || t + m_threadCount * (n - 1) >= m_sourceCount || m_sourceCount > Audio_SourceCount())
        return nullptr;
    context->channels = new SOggChannel[size_t(n)];
    context->channelCount = n;
    context->lock = new Mutex("OggMutex");
    context->snapshots = static_cast<uint8_t*>(MemAlloc(uint64_t(n), MEM_SITE, true));
    context->stopRequest = false;
    context->errorFlag = false;
    context->errorText[0] = '\0';
    bool made = true;
    // The channels, the lock and the snapshots must be complete before the thread starts, since
    // its first pass uses them all.
    for (int32_t i = 0; i < n && made; ++i) {
        SOggChannel& channel = context->channels[i];
        channel.sourceIndex = t + m_threadCount * i;
        channel.source = Audio_Sources()[channel.sourceIndex];
        made = channel.Init();
    }
    const bool started = made && (m_starter ? m_starter : StartRealThread)(context, OggThreadMain);
    if (!started) {
        if (made) g_DebugConsole->Output("Error %d creating ogg thread\n", int(context->thread.lastError));
        // The context goes back to its unmade state, so the next call for one of its sources tries
        // again.
        FreeContext(context);
        return nullptr;
    }
    context->created = true;
    return context;
}

// Finds the channel and its context, and starts the decode thread if this is its first use. It
// gives null for the sources beyond the rounded-down channel count, such as source 128 when each
// of 4 threads has 32 channels.
SOggChannel* COggAudio::ChannelOf(int32_t sourceIndex, SOggThread** out) {
    SOggThread* context = StartThread(sourceIndex);
    if (!context) return nullptr;
    const int32_t i = sourceIndex / m_threadCount;
    if (i >= context->channelCount) return nullptr;
    *out = context;
    return &context->channels[i];
}

int32_t COggAudio::PlaySound(int32_t sourceIndex, SoundAsset* sound, bool loop, float offset, uint32_t mask,
                             int32_t syncGroup) {
    if (!sound) return -1;
    if (syncGroup != -1) {
        // A sound in a sync group gets no channel here; the group takes it in and its answer is
        // returned.
        SOggSyncGroup* group = SyncGroup(syncGroup);
        return group ? group->AddSound(sound) : -1;
    }
    if (sound->streamed && !sound->resolvedPath) {
        g_DebugConsole->Output("COggAudio::PlaySound- could not find audio file for sound %s\n", NameOf(sound));
        return -1;
    }
    SOggThread* context = nullptr;
    SOggChannel* channel = ChannelOf(sourceIndex, &context);
    // A thread that cannot be made leaves the voice without a channel: it does not start.
    if (!channel) return -1;
    MutexLock lock(*context->lock);
    channel->listenerMask = mask;
    // The command is assigned and not added, so a play replaces whatever was still waiting, a stop
    // included. The decode thread acts on it in its next pass.
    channel->command = uint8_t(kOggPlay | (loop ? kOggLoop : 0) | (offset > 0 ? kOggSeek : 0));
    channel->seekSeconds = offset > 0 ? offset : 0.0f;
    channel->pendingSound = sound;
    // Marked active at once, so that Update does not release the voice before the thread has
    // opened the stream.
    channel->active = 1;
    channel->buffersPlayed = 0;
    alBufferName(channel->buffers[0], sound->fileName);
    alBufferName(channel->buffers[1], sound->fileName);
    return sourceIndex / m_threadCount;
}

void COggAudio::StopVoice(int32_t sourceIndex) {
    SOggThread* context = nullptr;
    if (SOggChannel* channel = ChannelOf(sourceIndex, &context)) {
        MutexLock lock(*context->lock);
        // Replacing the command also cancels a play that the thread has not taken yet, so that
        // sound does not start.
        channel->command = kOggStop;
    }
}

void COggAudio::PauseVoice(int32_t sourceIndex) {
    SOggThread* context = nullptr;
    SOggChannel* channel = ChannelOf(sourceIndex, &context);
    if (!channel) return;
    ALint state = AL_INITIAL;
    alGetSourcei(channel->source, AL_SOURCE_STATE, &state);
    // A source that is already playing is paused right here, without waiting for the decode
    // thread.
    if (state == AL_PLAYING) {
        alSourcePause(channel->source);
    } else if (state != AL_PAUSED) {
        MutexLock lock(*context->lock);
        // The play is still waiting, so the pause travels with it and the stream opens paused.
        if (channel->command & kOggPlay) channel->command |= kOggPaused;
    }
}

// The mirror of PauseVoice: a paused source plays on at once with the voice's current mask, and a
// play that is still waiting loses its pause flag.
void COggAudio::ResumeVoice(int32_t sourceIndex, AudioVoice* voice) {
    SOggThread* context = nullptr;
    SOggChannel* channel = ChannelOf(sourceIndex, &context);
    if (!channel) return;
    ALint state = AL_INITIAL;
    alGetSourcei(channel->source, AL_SOURCE_STATE, &state);
    if (state == AL_PAUSED) {
        Audio_PlaySource(channel->source, uint32_t(voice->listenerMask));
    } else if (state != AL_PLAYING) {
        MutexLock lock(*context->lock);
        if (channel->command & kOggPlay) channel->command &= uint8_t(~kOggPaused);
    }
}

void COggAudio::SeekVoice(int32_t sourceIndex, float seconds) {
    SOggThread* context = nullptr;
    if (SOggChannel* channel = ChannelOf(sourceIndex, &context)) {
        MutexLock lock(*context->lock);
        // Added to the command and not assigned, so a play that is still waiting is kept and
        // starts at this position. Of several seeks before the next pass the last one counts.
        channel->command |= kOggSeek;
        channel->seekSeconds = seconds;
    }
}

// Unlike ChannelOf this does not start a thread, so asking about a source that has not streamed
// yet gives null.
SOggChannel* COggAudio::FindChannel(int32_t sourceIndex, int32_t syncGroup) {
    if (syncGroup != -1 || !m_threads || sourceIndex < 0) return nullptr;
    SOggThread* context = &m_threads[sourceIndex % m_threadCount];
    const int32_t i = sourceIndex / m_threadCount;
    return context->created && i < context->channelCount ? &context->channels[i] : nullptr;
}

void COggAudio::ReadSoundInfo(SoundAsset* sound) {
    if (sound->streamed && !sound->resolvedPath) {
        char path[kPathCapacity];
        path[0] = '\0';
        // The path is worked out again only to show in the message where the file was expected.
        ResolveBundlePath(path, sizeof path, sound->fileName);
        g_DebugConsole->Output("can't find file for %s at %s\n", NameOf(sound), path);
        return;
    }
    TemporaryChannel channel(sound);
    if (channel.Open() != 0) return;
    OggVorbis_File* decoder = channel.Decoder();
    const vorbis_info* info = ov_info(decoder, -1);
    // The rate is divided by below, so zero must be turned away first.
    if (!info || info->rate <= 0) return;
    const int64_t total = ov_pcm_total(decoder, -1);
    // 66150 samples at a rate of 44100 make 1.5 seconds. A stream that cannot be measured gets 0,
    // which counts as not known.
    sound->length = total == OV_EINVAL ? 0.0f : float(double(total) / double(info->rate));
    sound->sampleRate = int32_t(info->rate);
    sound->channels = info->channels;
}

void COggAudio::Update(std::vector<AudioVoice*>& voices) {
    for (int32_t t = 0; t < m_threadCount && m_threads; ++t) {
        SOggThread* context = &m_threads[t];
        if (!context->created) continue;
        context->PrintCollected(t);
        for (int32_t i = 0; i < context->channelCount; ++i) {
            SOggChannel& channel = context->channels[i];
            // Source indices rise with the channel number, so the channels after this one have no
            // voice record either.
            if (size_t(channel.sourceIndex) >= voices.size()) break;
            AudioVoice* voice = voices[size_t(channel.sourceIndex)];
            // A voice that plays from a library buffer shares the source index but not the
            // channel, so the channel's flag says nothing about it.
            if (!voice->active || !voice->compressed) continue;
            bool active;
            {
                MutexLock lock(*context->lock);
                active = channel.active != 0;
            }
            if (!active) AudioVoice_Release(voice);
        }
    }
    // Sync groups: their threads' messages, and a group whose thread failed goes.
    for (int32_t id = 0; id < m_syncHighWater; ++id) {
        SOggSyncGroup* group = SyncGroup(id);
        if (!group) continue;
        group->PrintCollected(id);
        if (group->failed) DestroySyncGroup(id);
    }
    std::vector<SoundAsset*>& streams = Audio_Streams();
    // A destroyed stream waits here until nothing reads it. Its slot is emptied and not removed,
    // because removing it would shift the ids of the streams behind it.
    for (size_t i = streams.size(); i-- > 0;) {
        SoundAsset* stream = streams[i];
        if (!stream || !stream->destroyed) continue;
        bool playing = false;
        for (int32_t t = 0; t < m_threadCount && !playing; ++t) {
            SOggThread* context = &m_threads[t];
            if (!context->created) continue;
            // The threads change sound and active under this lock, so the two are seen together:
            // sound is what the thread decodes now, pendingSound what it will take next.
            MutexLock lock(*context->lock);
            for (int32_t c = 0; c < context->channelCount && !playing; ++c)
                playing = context->channels[c].active &&
                          (context->channels[c].sound == stream || context->channels[c].pendingSound == stream);
        }
        if (!playing) playing = SyncGroupsHoldSound(stream, -1);
        if (!playing) {
            delete stream;
            streams[i] = nullptr;
        }
    }
}

// Returns once each running decode thread has seen the flag and stands between passes. The sources
// themselves are not paused, so what is already queued plays on.
void COggAudio::Suspend() {
    g_OggSuspended = true;
    for (int32_t t = 0; t < m_threadCount && m_threads; ++t) {
        SOggThread* context = &m_threads[t];
        // A context without a running thread would not answer, and the wait below would not end.
        if (!context->created || !context->thread.started) continue;
        while (!context->suspended) SleepMilliseconds(1);
        g_DebugConsole->Output("Ogg thread %d suspended\n", t);
    }
}

// The threads go on in their next pass. Commands given in the meantime are still there, because a
// suspended pass returns before it takes them.
void COggAudio::Resume() { g_OggSuspended = false; }

// Runs one pass on the calling thread, for a context whose starter made no thread. The answer is
// false when there is no such context or it has been asked to stop.
bool COggAudio::RunCycle(int32_t thread) {
    SOggThread* context = Context(thread);
    return context && context->created && OggCycle(context);
}

// The null output device: a thread that mixes whole updates (1600 frames at 48000 Hz) as they
// fall due by its clock and throws the result away, so sources advance and end in real time
// without any sound hardware. A late thread catches up with several mixes in a row. In manual
// mode there is no thread; the owner renders blocks itself.
#include "audio/al/ALInternal.h"
#include "platform/MemoryManager.h"
#include "platform/Timing.h"

namespace {

class SystemClock : public AudioClock {
public:
    int64_t Now() override { return TimeMicroseconds(); }
    void Sleep(uint32_t milliseconds) override { SleepMilliseconds(milliseconds); }
};

}  // namespace

// Never destroyed: a null device thread may still be pacing itself while the process exits.
AudioClock* AudioClock_System() {
    static SystemClock* clock = new SystemClock;
    return clock;
}

ALCdevice_null::ALCdevice_null(AudioClock* clock, bool manual)
    : m_clock(clock ? clock : AudioClock_System()), m_manual(manual) {
    m_thread.termMutex = &m_termMutex;
}

ALCdevice_null::~ALCdevice_null() {
    m_thread.Join();
    MemFree(m_mixBuffer);
}

void ALCdevice_null::StartPlayback() {
    if (m_started) return;
    size_t bytes = size_t(updateSize) * size_t(channelCount) * size_t(BytesFromFormat(format));
    if (!m_mixBuffer) m_mixBuffer = static_cast<uint8_t*>(MemAlloc(bytes ? bytes : 1, MEM_SITE, true));
    m_start = m_clock->Now();
    m_started = true;
    if (!m_manual)
        m_thread.Start(&ALCdevice_null::ThreadMain, this, "ALCdevice_null thread", kThreadPriorityNormal);
}

void ALCdevice_null::StopPlayback() {
    MutexLock guard(m_termMutex);
    m_thread.stop = true;
}

int32_t ALCdevice_null::Pump(int64_t now) {
    if (!m_started || frequency <= 0 || updateSize <= 0) return 0;
    int64_t due = (now - m_start) * int64_t(frequency) / 1000000;
    int32_t mixes = 0;
    while (due >= updateSize) {
        MixDevice(this, m_mixBuffer, uint32_t(updateSize), true);
        AdvanceSources(this, uint32_t(updateSize));
        if (onBlock) onBlock(onBlockContext, now, uint32_t(updateSize));
        due -= updateSize;
        m_start += int64_t(uint64_t(updateSize) * 1000000u / uint64_t(frequency));
        ++mixes;
    }
    return mixes;
}

void ALCdevice_null::Render(void* out, uint32_t frames) {
    MixDevice(this, out, frames, true);
    AdvanceSources(this, frames);
    if (onBlock) onBlock(onBlockContext, m_clock->Now(), frames);
}

int ALCdevice_null::ThreadMain(Thread* thread) {
    auto* self = static_cast<ALCdevice_null*>(thread->argument);
    while (!thread->ShouldStop()) {
        if (self->Pump(self->m_clock->Now()) == 0) self->m_clock->Sleep(1);
    }
    return 0;
}

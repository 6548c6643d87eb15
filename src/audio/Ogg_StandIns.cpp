// Until the Ogg Vorbis decoder lands, compressed and streamed sounds keep their bytes (and
// their file names) and nothing decodes them: a play is refused with a line saying so.
#include "audio/Audio_Main.h"
#include "audio/OggAudio.h"
#include "platform/Console.h"

COggAudio g_OggAudio;

void COggAudio::Init(int32_t, int32_t) {}
void COggAudio::Shutdown() {}
int32_t COggAudio::PlaySound(int32_t, SoundAsset* sound, bool, float, uint32_t, int32_t) {
    g_DebugConsole->Output("Ogg Vorbis decoder not built yet: %s not played\n",
                           sound && sound->fileName ? sound->fileName : "sound");
    return -1;
}
void COggAudio::StopVoice(int32_t) {}
void COggAudio::PauseVoice(int32_t) {}
void COggAudio::ResumeVoice(int32_t, AudioVoice*) {}
void COggAudio::SeekVoice(int32_t, float) {}
void COggAudio::ReadSoundInfo(SoundAsset*) {}
SOggChannel* COggAudio::FindChannel(int32_t, int32_t) { return nullptr; }
int32_t DecompressOgg(SoundAsset* sound, const uint8_t*, int32_t) {
    g_DebugConsole->Output("Ogg Vorbis decoder not built yet: %s kept compressed\n",
                           sound && sound->fileName ? sound->fileName : "sound");
    return 0;
}

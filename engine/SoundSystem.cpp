/*
 * Wraps SDL_mixer in static calls that each check their handles and return a Result code instead
 * of failing on bad input. Calls go in this order: create, then init, which opens SDL audio and
 * the mixer and builds one Voice per channel. createSample then reads a file, turns an MP3 into a
 * WAV, checks it with SoundFormat and has the mixer load it; playSample starts it on a channel and
 * returns that channel's Voice; close and release undo init and create. The static mixerTaken is
 * shared by every system, so only one of them can be open at a time.
 */
#include "SoundSystem.h"

#include "FileReader.h"
#include "SoundFormat.h"

#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>

#include <cmath>
#include <new>
#include <string>
#include <unistd.h>

// owner ties a sample to the system that loaded it, and playSample rejects it on any other system.
// The chunk is freed only by releaseSample. mode is read on each play.
struct SoundSystem::Sample
{
    SoundSystem* owner;
    Mix_Chunk* chunk;
    uint32_t mode;
};

// index is the mixer channel number. The same Voice is returned for every sound played on that
// channel, so a voice handle stands for the channel, not for one playback.
struct SoundSystem::Voice
{
    SoundSystem* owner;
    int index;
};

uint32_t SoundSystem::reportedVersion = SoundSystem::VERSION;
// Set by a successful init and cleared by close; any other system's init meanwhile gets
// ERR_MIXER_BUSY.
bool SoundSystem::mixerTaken = false;

namespace
{

// Indexed by Result value, so the texts must stay in enum order with one for each code below
// RESULT_COUNT.
const char* const RESULT_TEXTS[SoundSystem::RESULT_COUNT] = {
    "No errors.",
    "A handle was null or no longer valid.",
    "An argument was missing or out of range.",
    "The sound system is already started.",
    "The sound system is not started, or its start failed.",
    "No audio output could be opened.",
    "Another sound system holds the mixer.",
    "File not found.",
    "The file could not be read.",
    "The file is not a sound this system can decode.",
    "That sample mode is not supported.",
    "Every channel is busy.",
    "Not enough memory.",
    "The sound's channel count, sample rate or length is out of range.",
};

bool isSupportedMode(uint32_t mode)
{
    return mode == SoundSystem::MODE_DEFAULT || mode == SoundSystem::MODE_LOOP_OFF ||
           mode == SoundSystem::MODE_LOOP_NORMAL;
}

} // namespace

bool SoundSystem::isOpen() const
{
    return opened;
}

// Any Voice handle a caller still holds is invalid after this; init and release call it.
void SoundSystem::deleteVoices()
{
    for (Voice* voice : voices)
    {
        delete voice;
    }
    voices.clear();
}

// nothrow new turns a failed allocation into ERR_OUT_OF_MEMORY; the new system starts closed and
// has no voices.
SoundSystem::Result SoundSystem::create(SoundSystem** system)
{
    if (system == nullptr)
    {
        return ERR_INVALID_PARAM;
    }
    *system = new (std::nothrow) SoundSystem();
    return *system != nullptr ? OK : ERR_OUT_OF_MEMORY;
}

SoundSystem::Result SoundSystem::getVersion(const SoundSystem* system, uint32_t* version)
{
    if (system == nullptr)
    {
        return ERR_INVALID_HANDLE;
    }
    if (version == nullptr)
    {
        return ERR_INVALID_PARAM;
    }
    *version = reportedVersion;
    return OK;
}

SoundSystem::Result SoundSystem::init(SoundSystem* system, int channelCount, uint32_t flags)
{
    if (system == nullptr)
    {
        return ERR_INVALID_HANDLE;
    }
    if (channelCount <= 0 || flags != INIT_NORMAL)
    {
        return ERR_INVALID_PARAM;
    }
    if (system->opened)
    {
        return ERR_ALREADY_INITIALISED;
    }
    if (mixerTaken)
    {
        return ERR_MIXER_BUSY;
    }
    // If Mix_OpenAudio fails, the audio subsystem is shut again, so a failed init leaves nothing
    // open and mixerTaken unset.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    {
        return ERR_NO_AUDIO_DEVICE;
    }
    if (Mix_OpenAudio(OUTPUT_RATE, AUDIO_S16SYS, OUTPUT_CHANNELS, OUTPUT_BUFFER_FRAMES) != 0)
    {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return ERR_NO_AUDIO_DEVICE;
    }
    // voices is built to the same count, so voices[i] is channel i, which playSample relies on;
    // e.g. 16 gives voices 0 to 15.
    Mix_AllocateChannels(channelCount);
    system->deleteVoices(); // from an earlier open of the same system
    for (int i = 0; i < channelCount; ++i)
    {
        system->voices.push_back(new Voice{system, i});
    }
    system->opened = true;
    mixerTaken = true;
    return OK;
}

SoundSystem::Result SoundSystem::createSample(SoundSystem* system, const char* path, uint32_t mode,
                                              Sample** sample)
{
    // Cleared first so the caller sees null after any failure.
    if (sample != nullptr)
    {
        *sample = nullptr;
    }
    if (system == nullptr)
    {
        return ERR_INVALID_HANDLE;
    }
    if (path == nullptr || sample == nullptr)
    {
        return ERR_INVALID_PARAM;
    }
    if (!isSupportedMode(mode))
    {
        return ERR_UNSUPPORTED_MODE;
    }
    if (!system->isOpen())
    {
        return ERR_NOT_INITIALISED;
    }
    // Checked apart from the read to tell a missing file from one that cannot be read.
    if (access(path, F_OK) != 0)
    {
        return ERR_FILE_NOT_FOUND;
    }
    std::string bytes;
    std::string why;
    // Any read failure, including a file over MAX_FILE_BYTES, becomes ERR_FILE_UNREADABLE; why is
    // not passed on.
    if (!FileReader::readFile(path, MAX_FILE_BYTES, bytes, why))
    {
        return ERR_FILE_UNREADABLE;
    }
    // The mixer plays MP3 only as a stream: it is given the WAV our decoder makes of it.
    if (SoundFormat::isMp3(bytes))
    {
        std::string wav;
        const Result decoded = SoundFormat::decodeMp3(bytes, wav);
        if (decoded != OK)
        {
            return decoded;
        }
        bytes.swap(wav);
    }
    // Once an MP3 has been swapped for its WAV, the check runs on the very bytes the mixer will
    // load.
    const Result format = SoundFormat::check(bytes);
    if (format != OK)
    {
        return format;
    }

    // The mixer decodes WAV and Ogg Vorbis itself and converts to the output format.
    Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1);
    // MAX_FILE_BYTES (402,653,184) fits the int size given to the memory reader. Null here means
    // the mixer rejected a file that passed the check.
    if (chunk == nullptr)
    {
        return ERR_BAD_FORMAT;
    }
    *sample = new (std::nothrow) Sample{system, chunk, mode};
    // The chunk is freed so that a failed allocation leaves nothing behind and *sample null.
    if (*sample == nullptr)
    {
        Mix_FreeChunk(chunk);
        return ERR_OUT_OF_MEMORY;
    }
    return OK;
}

// Only later plays use the new mode; a sound already playing keeps its loop count.
SoundSystem::Result SoundSystem::setSampleMode(Sample* sample, uint32_t mode)
{
    if (sample == nullptr)
    {
        return ERR_INVALID_HANDLE;
    }
    if (!isSupportedMode(mode))
    {
        return ERR_UNSUPPORTED_MODE;
    }
    sample->mode = mode;
    return OK;
}

SoundSystem::Result SoundSystem::playSample(SoundSystem* system, int channelIndex, Sample* sample,
                                            bool paused, Voice** voice)
{
    if (voice != nullptr)
    {
        *voice = nullptr;
    }
    if (system == nullptr || sample == nullptr || sample->owner != system)
    {
        return ERR_INVALID_HANDLE;
    }
    if (voice == nullptr || channelIndex < FREE_CHANNEL ||
        channelIndex >= static_cast<int>(system->voices.size()))
    {
        return ERR_INVALID_PARAM;
    }
    if (!system->isOpen())
    {
        return ERR_NOT_INITIALISED;
    }
    // -1 tells Mix_PlayChannel to loop without end; 0 plays once, for both MODE_DEFAULT and
    // MODE_LOOP_OFF.
    const int loops = sample->mode == MODE_LOOP_NORMAL ? -1 : 0;

    // Held locked so the mixer cannot mix a piece of the new sound before its volume is reset.
    SDL_LockAudio();
    const int index = Mix_PlayChannel(channelIndex, sample->chunk, loops);
    if (index >= 0)
    {
        Mix_Volume(index, MIX_MAX_VOLUME);
        if (paused)
        {
            Mix_Pause(index);
        }
        else
        {
            // Resumed so that a channel left paused by an earlier play does not keep the new sound
            // paused.
            Mix_Resume(index);
        }
    }
    SDL_UnlockAudio();

    // A negative index means the mixer found no channel; one past voices has no handle to return.
    if (index < 0 || index >= static_cast<int>(system->voices.size()))
    {
        return ERR_NO_FREE_CHANNEL;
    }
    *voice = system->voices[index];
    return OK;
}

// Does not need the system open: voices are kept until release or the next init.
SoundSystem::Result SoundSystem::getVoiceIndex(const Voice* voice, int* index)
{
    if (voice == nullptr)
    {
        return ERR_INVALID_HANDLE;
    }
    if (index == nullptr)
    {
        return ERR_INVALID_PARAM;
    }
    *index = voice->index;
    return OK;
}

SoundSystem::Result SoundSystem::setVoiceVolume(Voice* voice, float volume)
{
    if (voice == nullptr)
    {
        return ERR_INVALID_HANDLE;
    }
    if (!voice->owner->isOpen())
    {
        return ERR_NOT_INITIALISED;
    }
    if (!(volume > 0.0f)) // also catches NaN
    {
        volume = 0.0f;
    }
    if (volume > 1.0f)
    {
        volume = 1.0f;
    }
    // MIX_MAX_VOLUME is 128, so 0.5 gives lround(64.0) = 64.
    Mix_Volume(voice->index, static_cast<int>(std::lround(volume * MIX_MAX_VOLUME)));
    return OK;
}

SoundSystem::Result SoundSystem::isVoicePlaying(const Voice* voice, bool* playing)
{
    if (playing != nullptr)
    {
        *playing = false;
    }
    if (voice == nullptr)
    {
        return ERR_INVALID_HANDLE;
    }
    if (playing == nullptr)
    {
        return ERR_INVALID_PARAM;
    }
    if (!voice->owner->isOpen())
    {
        return ERR_NOT_INITIALISED;
    }
    *playing = Mix_Playing(voice->index) != 0;
    return OK;
}

SoundSystem::Result SoundSystem::stopVoice(Voice* voice)
{
    if (voice == nullptr)
    {
        return ERR_INVALID_HANDLE;
    }
    if (!voice->owner->isOpen())
    {
        return ERR_NOT_INITIALISED;
    }
    // Stops whatever now plays on the channel, which may be a later sound than the one this voice
    // was returned for.
    Mix_HaltChannel(voice->index);
    return OK;
}

SoundSystem::Result SoundSystem::update(SoundSystem* system)
{
    if (system == nullptr)
    {
        return ERR_INVALID_HANDLE;
    }
    // The mixer works in SDL's audio thread; nothing is left to do once per step.
    return system->isOpen() ? OK : ERR_NOT_INITIALISED;
}

SoundSystem::Result SoundSystem::releaseSample(Sample* sample)
{
    if (sample == nullptr)
    {
        return ERR_INVALID_HANDLE;
    }
    // Halts every channel still playing it before its memory goes.
    Mix_FreeChunk(sample->chunk);
    // The sample handle is invalid after this.
    delete sample;
    return OK;
}

// Voices are kept, so their handles stay valid and return ERR_NOT_INITIALISED until the system is
// opened again or released.
SoundSystem::Result SoundSystem::close(SoundSystem* system)
{
    if (system == nullptr)
    {
        return ERR_INVALID_HANDLE;
    }
    if (!system->opened)
    {
        return OK; // never opened, or already closed: nothing to close
    }
    // Safe also after SDL_Quit has already shut the audio output: the mixer then only frees memory.
    Mix_HaltChannel(-1);
    Mix_CloseAudio();
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0)
    {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    system->opened = false;
    // Frees the mixer for another system's init.
    mixerTaken = false;
    return OK;
}

SoundSystem::Result SoundSystem::release(SoundSystem* system)
{
    if (system == nullptr)
    {
        return ERR_INVALID_HANDLE;
    }
    if (system->opened)
    {
        // Its result is not checked: close always returns OK for a non-null system.
        close(system);
    }
    system->deleteVoices();
    delete system;
    return OK;
}

const char* SoundSystem::errorText(uint32_t result)
{
    // Any value from RESULT_COUNT (14) up gets the fixed text, so a caller may pass any number.
    if (result >= RESULT_COUNT)
    {
        return "Unknown error.";
    }
    return RESULT_TEXTS[result];
}

void SoundSystem::setReportedVersion(uint32_t version)
{
    reportedVersion = version;
}

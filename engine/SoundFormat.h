#pragma once

#include "SoundSystem.h"

#include <string>

// The checks a sound file passes before the mixer is given it. The mixer's own decoders and its
// converter trust the headers they read, so every header field they use is checked here first, the
// way they will read it.
class SoundFormat
{
  public:
    // Whether bytes hold a sound the mixer can decode and convert safely: a WAV of 8- or 16-bit
    // PCM or of 4-bit MS or IMA ADPCM whose chunks lie whole in the file, an Ogg Vorbis stream, or
    // an MP3, checked on the WAV our decoder makes of it. ERR_BAD_FORMAT for anything else or a
    // header that is cut or lies; ERR_FORMAT_OUT_OF_RANGE for 0 or more than 8 channels (more
    // than 2 for ADPCM), a rate outside 1000 to 384000 Hz, or a sound longer than 512 MiB once
    // converted to the output format.
    static SoundSystem::Result check(const std::string& bytes);

    // True for an MP3: the mixer plays MP3 only as a stream, so it is given the WAV decoded from it.
    static bool isMp3(const std::string& bytes);
    // The WAV our decoder makes of an MP3. ERR_FORMAT_OUT_OF_RANGE when it would be longer than
    // 512 MiB, ERR_BAD_FORMAT when nothing decodes.
    static SoundSystem::Result decodeMp3(const std::string& bytes, std::string& wav);
};

#include "SoundFormat.h"

#include "Mp3Decoder.h"
#include "SharedLibrary.h"

#include <SDL/SDL_mixer.h>
// Only the types: the library is loaded at run time, and its stdio callbacks are not wanted.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

namespace
{

// What the mixer is given is checked first: its converter runs past the end of its table of
// conversion steps for 0 channels or a very low rate (without end for a rate of 0), and it computes
// its buffer sizes in 32 bits, so a sound too long for them overruns its buffer.
const uint32_t MIN_CHANNELS = 1;
const uint32_t MAX_CHANNELS = 8;
const uint32_t MIN_RATE = 1000;
const uint32_t MAX_RATE = 384000;
// The most the mixer may hold of one sound while converting it to the output format.
const uint64_t MAX_CONVERTED_BYTES = Mp3Decoder::defaultMaxPcmBytes;

uint32_t littleEndian(const std::string& bytes, size_t at, int count)
{
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
    {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

bool startsWith(const std::string& bytes, const char* magic)
{
    return bytes.compare(0, std::strlen(magic), magic) == 0;
}

bool isSupportedFormat(int64_t channels, int64_t rate)
{
    return channels >= MIN_CHANNELS && channels <= MAX_CHANNELS && rate >= MIN_RATE && rate <= MAX_RATE;
}

// The format the mixer converts every sound to: what the audio output gave it, or what it asks for
// while it is closed.
struct OutputFormat
{
    uint32_t format;
    uint32_t channels;
    uint32_t rate;
};

OutputFormat outputFormat()
{
    int rate = 0;
    Uint16 format = 0;
    int channels = 0;
    if (Mix_QuerySpec(&rate, &format, &channels) != 0 && rate > 0 && channels > 0)
    {
        return {format, static_cast<uint32_t>(channels), static_cast<uint32_t>(rate)};
    }
    return {AUDIO_S16SYS, SoundSystem::OUTPUT_CHANNELS, SoundSystem::OUTPUT_RATE};
}

// The steps the mixer's converter (SDL 1.2's) chains from one format to the output format, and
// how many times the decoded size the buffer it allocates for them is.
struct Conversion
{
    int steps = 0;
    uint64_t growth = 1;
};

// Counted as the converter counts them; only for a supported channel count and rate.
Conversion conversionOf(uint32_t format, uint32_t channels, uint32_t rate, const OutputFormat& out)
{
    Conversion c;
    const uint32_t bits = format & 0xFF;
    const uint32_t outBits = out.format & 0xFF;
    if ((format & 0x1000) != (out.format & 0x1000) && bits == 16 && outBits == 16)
    {
        ++c.steps; // byte order
    }
    if ((format & 0x8000) != (out.format & 0x8000))
    {
        ++c.steps; // sign
    }
    if (bits != outBits)
    {
        ++c.steps;
        c.growth *= outBits > bits ? 2 : 1;
    }

    uint32_t from = channels;
    if (from != out.channels)
    {
        if (from == 1 && out.channels > 1)
        {
            ++c.steps;
            c.growth *= 2;
            from = 2;
        }
        if (from == 2 && (out.channels == 6 || out.channels == 4))
        {
            ++c.steps;
            c.growth *= out.channels / 2;
            from = out.channels;
        }
        for (; from * 2 <= out.channels; from *= 2)
        {
            ++c.steps;
            c.growth *= 2;
        }
        if (from == 6 && (out.channels <= 2 || out.channels == 4))
        {
            ++c.steps;
            from = out.channels <= 2 ? 2 : 4;
        }
        for (; from % 2 == 0 && from / 2 >= out.channels; from /= 2)
        {
            ++c.steps;
        }
    }

    if (rate / 100 != out.rate / 100)
    {
        const uint64_t high = std::max(rate, out.rate);
        for (uint64_t low = std::min(rate, out.rate); low * 2 / 100 <= high / 100; low *= 2)
        {
            ++c.steps;
            c.growth *= rate < out.rate ? 2 : 1;
        }
    }
    return c;
}

// The converter keeps its steps in a table of ten, the last one for the end mark.
const int MAX_CONVERSION_STEPS = 9;

SoundSystem::Result checkConversion(uint64_t frames, uint32_t format, uint32_t channels, uint32_t rate)
{
    const Conversion conversion = conversionOf(format, channels, rate, outputFormat());
    const uint64_t bytesPerFrame = uint64_t((format & 0xFF) / 8) * channels;
    if (conversion.steps > MAX_CONVERSION_STEPS ||
        frames > MAX_CONVERTED_BYTES / (bytesPerFrame * conversion.growth))
    {
        return SoundSystem::ERR_FORMAT_OUT_OF_RANGE;
    }
    return SoundSystem::OK;
}

const uint32_t WAV_PCM = 1;
const uint32_t WAV_MS_ADPCM = 2;
const uint32_t WAV_IMA_ADPCM = 0x11;
// The mixer's ADPCM decoders keep state for two channels and index fixed tables by bytes of each
// block's header: a predictor below 7 (MS), a step index up to 88 (IMA).
const uint32_t MAX_ADPCM_CHANNELS = 2;
const uint32_t MS_ADPCM_COEFFICIENTS = 7;
const uint32_t MS_ADPCM_PREDICTORS = 7;
const uint32_t IMA_ADPCM_LAST_STEP = 88;

// What the mixer's ADPCM decoder is about to do with one data chunk, or an error when it would
// read or write past its buffers. `frames` is how many 16-bit frames it decodes.
SoundSystem::Result checkAdpcm(const std::string& bytes, uint64_t fmt, uint64_t fmtLength, uint32_t encoding,
                               uint32_t channels, uint32_t blockAlign, uint64_t data, uint64_t dataLength,
                               uint64_t& frames)
{
    if (channels > MAX_ADPCM_CHANNELS || blockAlign == 0 || fmtLength < 20)
    {
        return channels > MAX_ADPCM_CHANNELS ? SoundSystem::ERR_FORMAT_OUT_OF_RANGE
                                             : SoundSystem::ERR_BAD_FORMAT;
    }
    const uint32_t samplesPerBlock = littleEndian(bytes, fmt + 18, 2);
    const uint64_t blocks = dataLength / blockAlign;
    // The bytes one block's samples take, and where in them each channel's predictor (MS) or step
    // index (IMA) lies.
    uint64_t blockBytes = 0;
    uint32_t headerAt = 0;
    uint32_t headerStride = 0;
    uint32_t largestHeaderByte = 0;
    if (encoding == WAV_MS_ADPCM)
    {
        // Header per channel: predictor, delta and two samples (7 bytes), then two samples a byte.
        if (fmtLength < 22 + 4 * MS_ADPCM_COEFFICIENTS ||
            littleEndian(bytes, fmt + 20, 2) != MS_ADPCM_COEFFICIENTS || samplesPerBlock < 2 ||
            (uint64_t(samplesPerBlock - 2) * channels) % 2 != 0)
        {
            return SoundSystem::ERR_BAD_FORMAT;
        }
        blockBytes = 7 * channels + uint64_t(samplesPerBlock - 2) * channels / 2;
        headerAt = 0;
        headerStride = 1;
        largestHeaderByte = MS_ADPCM_PREDICTORS - 1;
    }
    else
    {
        // Header per channel: a sample, the step index and a spare byte; then eight samples in
        // four bytes per channel at a time.
        if (samplesPerBlock < 1 || (samplesPerBlock - 1) % 8 != 0)
        {
            return SoundSystem::ERR_BAD_FORMAT;
        }
        blockBytes = 4 * channels + uint64_t(samplesPerBlock - 1) / 8 * 4 * channels;
        headerAt = 2;
        headerStride = 4;
        largestHeaderByte = IMA_ADPCM_LAST_STEP;
    }
    if (blockAlign < blockBytes)
    {
        return SoundSystem::ERR_BAD_FORMAT;
    }
    // The decoder counts the blocks by the block size but reads them back to back, each only as long
    // as its samples: with a block size larger than that, a header lies before its block's start.
    for (uint64_t block = 0; block < blocks; ++block)
    {
        for (uint32_t c = 0; c < channels; ++c)
        {
            const uint64_t at = data + block * blockBytes + headerAt + c * headerStride;
            if (static_cast<unsigned char>(bytes[at]) > largestHeaderByte)
            {
                return SoundSystem::ERR_BAD_FORMAT;
            }
        }
    }
    frames = blocks * samplesPerBlock;
    return SoundSystem::OK;
}

// Walks the chunks as the mixer's WAV reader does: after "RIFF", a size it does not look at and
// "WAVE" come any "fact" and "LIST" chunks, then "fmt ", then whatever lies before "data", back to
// back without padding. Every chunk it reads must lie whole inside the file; the RIFF size may say
// anything (stream writers leave it at 0xFFFFFFFF).
SoundSystem::Result checkWav(const std::string& bytes)
{
    if (bytes.size() < 12 || !startsWith(bytes, "RIFF") || bytes.compare(8, 4, "WAVE") != 0)
    {
        return SoundSystem::ERR_BAD_FORMAT;
    }
    const uint64_t end = bytes.size();
    uint64_t at = 12;
    std::string id;
    uint64_t start = 0;
    uint64_t length = 0;
    const auto nextChunk = [&]()
    {
        if (end - at < 8)
        {
            return false;
        }
        id = bytes.substr(at, 4);
        length = littleEndian(bytes, at + 4, 4);
        start = at + 8;
        if (length > end - start)
        {
            return false;
        }
        at = start + length;
        return true;
    };

    do
    {
        if (!nextChunk())
        {
            return SoundSystem::ERR_BAD_FORMAT;
        }
    } while (id == "fact" || id == "LIST");
    if (id != "fmt " || length < 16)
    {
        return SoundSystem::ERR_BAD_FORMAT;
    }
    const uint64_t fmt = start;
    const uint64_t fmtLength = length;
    const uint32_t encoding = littleEndian(bytes, fmt, 2);
    const uint32_t channels = littleEndian(bytes, fmt + 2, 2);
    const uint32_t rate = littleEndian(bytes, fmt + 4, 4);
    const uint32_t blockAlign = littleEndian(bytes, fmt + 12, 2);
    const uint32_t bitsPerSample = littleEndian(bytes, fmt + 14, 2);
    const bool pcm = encoding == WAV_PCM && (bitsPerSample == 8 || bitsPerSample == 16);
    const bool adpcm = (encoding == WAV_MS_ADPCM || encoding == WAV_IMA_ADPCM) && bitsPerSample == 4;
    if (!pcm && !adpcm)
    {
        return SoundSystem::ERR_BAD_FORMAT;
    }
    if (!isSupportedFormat(channels, rate))
    {
        return SoundSystem::ERR_FORMAT_OUT_OF_RANGE;
    }

    do
    {
        if (!nextChunk())
        {
            return SoundSystem::ERR_BAD_FORMAT;
        }
    } while (id != "data");

    uint64_t frames = 0;
    if (pcm)
    {
        // The reader goes by the channels and the sample size, whatever the block size says.
        frames = length / (uint64_t(channels) * bitsPerSample / 8);
    }
    else if (const SoundSystem::Result adpcmCheck =
                 checkAdpcm(bytes, fmt, fmtLength, encoding, channels, blockAlign, start, length, frames);
             adpcmCheck != SoundSystem::OK)
    {
        return adpcmCheck;
    }
    if (frames == 0)
    {
        return SoundSystem::ERR_BAD_FORMAT; // not one whole frame
    }
    return checkConversion(frames, bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB, channels, rate);
}

// The mixer decodes Ogg Vorbis with libvorbisfile; the check asks the same library, so it sees the
// very channel count, rate and length the mixer will.
struct VorbisFileLibrary
{
    bool ready = false;
    int (*open)(void*, OggVorbis_File*, const char*, long, ov_callbacks) = nullptr;
    vorbis_info* (*info)(OggVorbis_File*, int) = nullptr;
    ogg_int64_t (*pcmTotal)(OggVorbis_File*, int) = nullptr;
    int (*clear)(OggVorbis_File*) = nullptr;
};

VorbisFileLibrary loadVorbisFile()
{
    VorbisFileLibrary vorbis;
    const SharedLibrary library("libvorbisfile.so.3");
    vorbis.ready = library.bind("ov_open_callbacks", vorbis.open) && library.bind("ov_info", vorbis.info) &&
                   library.bind("ov_pcm_total", vorbis.pcmTotal) && library.bind("ov_clear", vorbis.clear);
    return vorbis;
}

// Loaded once and kept for the rest of the run.
const VorbisFileLibrary& vorbisFile()
{
    static const VorbisFileLibrary vorbis = loadVorbisFile();
    return vorbis;
}

struct MemorySource
{
    const std::string* bytes;
    size_t at;
};

size_t readSource(void* to, size_t size, size_t count, void* from)
{
    MemorySource* source = static_cast<MemorySource*>(from);
    if (size == 0)
    {
        return 0;
    }
    const size_t items = std::min(count, (source->bytes->size() - source->at) / size);
    std::memcpy(to, source->bytes->data() + source->at, items * size);
    source->at += items * size;
    return items;
}

int seekSource(void* from, ogg_int64_t offset, int whence)
{
    MemorySource* source = static_cast<MemorySource*>(from);
    const ogg_int64_t size = static_cast<ogg_int64_t>(source->bytes->size());
    const ogg_int64_t base = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? static_cast<ogg_int64_t>(source->at)
                                                  : size;
    if (offset < -base || offset > size - base)
    {
        return -1;
    }
    source->at = static_cast<size_t>(base + offset);
    return 0;
}

long tellSource(void* from)
{
    return static_cast<long>(static_cast<MemorySource*>(from)->at);
}

SoundSystem::Result checkOgg(const std::string& bytes)
{
    const VorbisFileLibrary& vorbis = vorbisFile();
    if (!vorbis.ready)
    {
        return SoundSystem::ERR_BAD_FORMAT;
    }
    MemorySource source{&bytes, 0};
    const ov_callbacks callbacks = {readSource, seekSource, nullptr, tellSource};
    OggVorbis_File file;
    if (vorbis.open(&source, &file, nullptr, 0, callbacks) != 0)
    {
        return SoundSystem::ERR_BAD_FORMAT; // nothing to clear after a failed open
    }
    // The first stream's header, as the mixer takes it, and the length of every stream together.
    const vorbis_info* info = vorbis.info(&file, -1);
    const ogg_int64_t frames = vorbis.pcmTotal(&file, -1);
    SoundSystem::Result result = SoundSystem::OK;
    if (info == nullptr || frames <= 0)
    {
        result = SoundSystem::ERR_BAD_FORMAT;
    }
    else if (!isSupportedFormat(info->channels, info->rate))
    {
        result = SoundSystem::ERR_FORMAT_OUT_OF_RANGE;
    }
    else
    {
        result = checkConversion(static_cast<uint64_t>(frames), AUDIO_S16LSB,
                                 static_cast<uint32_t>(info->channels), static_cast<uint32_t>(info->rate));
    }
    vorbis.clear(&file);
    return result;
}

} // namespace

SoundSystem::Result SoundFormat::check(const std::string& bytes)
{
    if (startsWith(bytes, "RIFF"))
    {
        return checkWav(bytes);
    }
    if (startsWith(bytes, "OggS"))
    {
        return checkOgg(bytes);
    }
    if (Mp3Decoder::looksLikeMp3(bytes))
    {
        std::string wav;
        const SoundSystem::Result decoded = decodeMp3(bytes, wav);
        return decoded == SoundSystem::OK ? checkWav(wav) : decoded;
    }
    return SoundSystem::ERR_BAD_FORMAT;
}

bool SoundFormat::isMp3(const std::string& bytes)
{
    return !startsWith(bytes, "RIFF") && !startsWith(bytes, "OggS") && Mp3Decoder::looksLikeMp3(bytes);
}

SoundSystem::Result SoundFormat::decodeMp3(const std::string& bytes, std::string& wav)
{
    bool tooLong = false;
    if (!Mp3Decoder::decodeToWav(bytes, wav, MAX_CONVERTED_BYTES, &tooLong))
    {
        return tooLong ? SoundSystem::ERR_FORMAT_OUT_OF_RANGE : SoundSystem::ERR_BAD_FORMAT;
    }
    return SoundSystem::OK;
}

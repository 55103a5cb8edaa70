// The sound driver, its sounds, channels and music, run on the real mixer with SDL's dummy or disk
// audio driver. Fixture sounds are written by the tests themselves.
#include "AudioDriver.h"
#include "Channel.h"
#include "Core.h"
#include "Sound.h"
#include "SoundFormat.h"
#include "SoundSystem.h"
#include "TestEnv.h"
#include "TextCount.h"
#include "WavFile.h"

#include <SDL/SDL.h>
#include <SDL/SDL_mixer.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{

// A mono 16-bit 44.1 kHz square wave of the given peak, the mixer's own rate so nothing resamples it.
std::string squareWav(double seconds, int16_t peak)
{
    // The count truncates seconds times 44100, so 0.3 s gives 13230 samples and 4.0 s gives
    // 176400.
    std::vector<int16_t> samples(static_cast<size_t>(seconds * 44100));
    for (size_t i = 0; i < samples.size(); ++i)
    {
        // The sign flips every 50 samples, so one period is 100 samples: a 441 Hz tone at 44100
        // Hz, always at plus or minus peak, which lets a later test read the mixed amplitude
        // straight off the peak sample.
        samples[i] = (i / 50) % 2 == 0 ? peak : static_cast<int16_t>(-peak);
    }
    return pcmWav(1, 44100, samples);
}

// A 16-bit PCM WAV whose header gives any channel count and rate, over 8820 bytes of silence.
std::string wavWithFormat(uint32_t channels, uint32_t rate)
{
    return pcmWav(channels, rate, std::vector<int16_t>(4410));
}

// The one mixer channel that plays, or -1 when none or several do.
int onlyPlayingChannel()
{
    // Stays -1 until the first playing channel is seen; a second playing channel makes the scan
    // give up at once, so callers can use -1 to mean "not exactly one".
    int found = -1;
    // Only the driver's CHANNEL_COUNT channels are scanned; any mixer channel above that range is
    // not counted.
    for (int i = 0; i < AudioDriver::CHANNEL_COUNT; ++i)
    {
        if (Mix_Playing(i))
        {
            if (found >= 0)
            {
                return -1;
            }
            found = i;
        }
    }
    return found;
}

// Polls every 5 ms until Mix_Playing(-1), the number of channels still playing, drops to zero;
// false once the timeout passes with something still playing.
bool waitUntilSilent(int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (Mix_Playing(-1) != 0)
    {
        if (std::chrono::steady_clock::now() > end)
        {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class AudioDriverTest : public ::testing::Test
{
  protected:
    // Runs the real core in a fresh working folder whose "config.ini" holds configText.
    void start(const std::string& configText = "sound_volume = 100\nmusic_volume = 100\n")
    {
        // useFreshAppData must return a path ending in "vormel/Quarrow/"; the next line cuts that
        // suffix off, so "/tmp/x/vormel/Quarrow/" gives the base "/tmp/x/".
        appData = useFreshAppData();
        const std::string xdg = appData.substr(0, appData.size() - std::string("vormel/Quarrow/").size());
        // mkdir makes one level at a time, so the parent goes first; an error for an existing
        // folder is ignored.
        mkdir((xdg + "vormel").c_str(), 0755);
        mkdir((xdg + "vormel/Quarrow").c_str(), 0755);
        // The config has to be on disk before Core::init, which reads it.
        writeFile(appData + "config.ini", configText);

        work = makeTempDir("quarrow-sound");
        // Every relative name the tests use, such as "sounds/a.wav", resolves inside this folder
        // from here on.
        ASSERT_EQ(0, chdir(work.c_str()));
        mkdir("sounds", 0755);
        mkdir("music", 0755);
        // A 0.3 s effect ends on its own within a test, while the 4 s music is still playing
        // through every fade sequence below.
        writeFile("sounds/a.wav", squareWav(0.3, 8000));
        writeFile("music/long.wav", squareWav(4.0, 8000));

        Core::init("config.ini");
        // Set only once the driver exists; TearDown shuts the core down only when started is true.
        driver = Core::getAudioDriver();
        ASSERT_NE(nullptr, driver);
        started = true;
    }

    // Tests that call Core::shutdown themselves clear started first, so the core is never shut
    // down twice.
    void TearDown() override
    {
        if (started)
        {
            Core::shutdown();
        }
        if (!work.empty())
        {
            std::filesystem::remove_all(work);
        }
    }

    // The whole log is read on each call; tests take its size before a step and compare only what
    // was appended after it.
    std::string log() const { return readFile(appData + "log.txt"); }

    // Encodes the WAV at wavPath with a command-line encoder into outPath.
    static void encode(const std::string& command)
    {
        // Output is discarded and a non-zero exit status fails the assertion; as a gtest ASSERT in
        // a helper it ends only this function, and the calling test carries on.
        ASSERT_EQ(0, std::system((command + " >/dev/null 2>&1").c_str())) << command;
    }

    std::string appData;
    // The folder that start made the current directory; removed in TearDown.
    std::string work;
    AudioDriver* driver = nullptr;
    // True between a successful start and a shutdown.
    bool started = false;
};

// A config text and the volumes the driver must report after reading it.
struct VolumeCase
{
    const char* name;
    const char* config;
    float sound;
    float music;
};

class AudioDriverVolumeTest : public AudioDriverTest, public ::testing::WithParamInterface<VolumeCase>
{
};

TEST_P(AudioDriverVolumeTest, VolumesComeFromConfigDividedBy100WithoutClamping)
{
    // Each value is the config number divided by 100 with no clamping: 150 gives 1.5, -20 gives
    // -0.2, and a config without the keys gives 0.7 for both.
    start(GetParam().config);
    EXPECT_FLOAT_EQ(GetParam().sound, driver->getSoundVolume());
    EXPECT_FLOAT_EQ(GetParam().music, driver->getMusicVolume());
}

INSTANTIATE_TEST_SUITE_P(
    Config, AudioDriverVolumeTest,
    ::testing::Values(VolumeCase{"Given", "sound_volume = 50\nmusic_volume = 30\n", 0.5f, 0.3f},
                      VolumeCase{"Absent", "dash_with_control = 1\n", 0.7f, 0.7f},
                      VolumeCase{"OutOfRange", "sound_volume = 150\nmusic_volume = -20\n", 1.5f, -0.2f}),
    [](const ::testing::TestParamInfo<VolumeCase>& info) { return info.param.name; });

TEST_F(AudioDriverTest, ConstructionLogsInitWithoutErrors)
{
    start();
    const std::string text = log();
    // Exactly one init line, no error of any kind, and a position after Config's init line, since
    // the driver is built after the config is read.
    EXPECT_EQ(1, countLines(text, "AudioDriver: init"));
    EXPECT_EQ(std::string::npos, text.find("FMOD error")) << text;
    EXPECT_GT(text.find("AudioDriver: init"), text.find("Config: init"));
}

TEST_F(AudioDriverTest, OldVersionIsLoggedAndUsedAnyway)
{
    // Set before start, because the version is checked while the driver is built. 0x43600 is
    // 275968 in decimal, one below the 275969 (0x43601) named in the message, so the log prints
    // both numbers in decimal.
    SoundSystem::setReportedVersion(0x43600);
    start();
    const std::string text = log();
    EXPECT_EQ(1, countLines(text, "AudioDriver: FMOD error! You are using an old version of FMOD 275968. "
                                  "This program requires 275969"))
        << text;
    // The warning does not stop loading.
    EXPECT_TRUE(driver->getSound("sounds/a.wav")->isLoaded());
}

class AudioDriverVersionTest : public AudioDriverTest, public ::testing::WithParamInterface<uint32_t>
{
};

TEST_P(AudioDriverVersionTest, CurrentAndNewerVersionsAreNotWarnedAbout)
{
    // 0x43601 equals the required version and 0x50000 is above it; neither logs the warning.
    SoundSystem::setReportedVersion(GetParam());
    start();
    EXPECT_EQ(std::string::npos, log().find("old version")) << log();
}

INSTANTIATE_TEST_SUITE_P(Versions, AudioDriverVersionTest, ::testing::Values(0x43601u, 0x50000u));

TEST_F(AudioDriverTest, CheckErrorLogsCodeAndText)
{
    start();
    struct Case
    {
        uint32_t code;
        bool ok;
        std::string line;
    };
    // OK returns true and logs nothing; any other code returns false and logs its number in
    // unsigned decimal, so 0xFFFFFFFF prints as 4294967295, and codes at or past RESULT_COUNT (14)
    // get "Unknown error".
    const std::vector<Case> cases = {
        {SoundSystem::OK, true, ""},
        {SoundSystem::ERR_FILE_NOT_FOUND, false, "AudioDriver: FMOD error! (7)File not found."},
        {SoundSystem::ERR_NO_AUDIO_DEVICE, false,
         "AudioDriver: FMOD error! (5)No audio output could be opened."},
        {SoundSystem::RESULT_COUNT, false, "AudioDriver: FMOD error! (14)Unknown error."},
        {96, false, "AudioDriver: FMOD error! (96)Unknown error."},
        {0xFFFFFFFFu, false, "AudioDriver: FMOD error! (4294967295)Unknown error."},
    };
    for (const Case& c : cases)
    {
        // Taking the size first isolates the exact line, if any, this one call appends.
        const size_t before = log().size();
        EXPECT_EQ(c.ok, driver->checkError(c.code)) << c.code;
        const std::string added = log().substr(before);
        EXPECT_EQ(c.line.empty() ? "" : c.line + "\n", added) << c.code;
    }
}

TEST_F(AudioDriverTest, SameFileNameGivesTheSameSoundLoadedOnce)
{
    start();
    // Sounds are cached by the exact name string, so the second lookup returns the same object and
    // does not log a second load.
    Sound* first = driver->getSound("sounds/a.wav");
    Sound* second = driver->getSound("sounds/a.wav");
    EXPECT_EQ(first, second);
    EXPECT_TRUE(first->isLoaded());
    EXPECT_EQ(1, countLines(log(), "AudioDriver: sounds/a.wav is loaded"));

    // Another spelling of the same file is another entry.
    Sound* other = driver->getSound("./sounds/a.wav");
    EXPECT_NE(first, other);
    EXPECT_EQ(1, countLines(log(), "AudioDriver: ./sounds/a.wav is loaded"));
}

TEST_F(AudioDriverTest, MissingFileIsTriedOnceAndItsPlayIsHarmless)
{
    start();
    // A real sound is started first so that the refusal below can be shown not to touch it.
    Channel* playing = driver->getSound("sounds/a.wav")->play();
    ASSERT_TRUE(playing->isPlaying());

    const size_t before = log().size();
    Sound* missing = driver->getSound("sounds/missing.wav");
    EXPECT_FALSE(missing->isLoaded());
    // Both lookups fall between the size check and the comparison, so the exact three-line text
    // proves the missing file was tried only once: the open error, a null-handle error, then the
    // "could not be loaded" line.
    EXPECT_EQ(missing, driver->getSound("sounds/missing.wav"));
    EXPECT_EQ("AudioDriver: FMOD error! (7)File not found.\n"
              "AudioDriver: FMOD error! (1)A handle was null or no longer valid.\n"
              "AudioDriver: sounds/missing.wav could not be loaded\n",
              log().substr(before));

    const size_t beforePlay = log().size();
    // Playing an unloaded sound still returns a non-null channel, logging only the null-handle
    // error, so callers never need a null check.
    Channel* refused = missing->play();
    ASSERT_NE(nullptr, refused);
    EXPECT_EQ("AudioDriver: FMOD error! (1)A handle was null or no longer valid.\n",
              log().substr(beforePlay));
    EXPECT_NE(playing, refused);
    EXPECT_FALSE(refused->isPlaying());
    // The refused channel's volume and stop calls append nothing at all to the log.
    const size_t beforeUse = log().size();
    refused->setVolume(0.5f, true);
    refused->setVolume(0.5f, false);
    refused->stop();
    EXPECT_EQ(beforeUse, log().size());

    // The refusal left the real channel alone.
    EXPECT_TRUE(playing->isPlaying());
    playing->stop();
    EXPECT_FALSE(playing->isPlaying());
}

TEST_F(AudioDriverTest, WavOggAndMp3LoadWholeAndPlayOnSeveralChannelsAtOnce)
{
    start();
    writeFile("tone.wav", squareWav(0.5, 8000));
    // Needs oggenc and lame on the path; both encode the same 0.5 s tone.
    encode("oggenc -Q tone.wav -o music/tone.ogg");
    encode("lame --quiet tone.wav music/tone.mp3");
    // Two plays of one sound must get two distinct channels, both playing at the same moment.
    for (const std::string name : {"sounds/a.wav", "music/tone.ogg", "music/tone.mp3"})
    {
        Sound* sound = driver->getSound(name);
        ASSERT_TRUE(sound->isLoaded()) << name << "\n" << log();
        Channel* one = sound->play();
        Channel* two = sound->play();
        EXPECT_NE(one, two) << name;
        EXPECT_TRUE(one->isPlaying()) << name;
        EXPECT_TRUE(two->isPlaying()) << name;
        one->stop();
        two->stop();
    }
    // Files that are no sound, or a broken one.
    const std::string wav = squareWav(0.3, 8000);
    // Text, an empty file, a header alone, a half file and header-only byte runs; none of them may
    // load.
    const std::vector<std::pair<std::string, std::string>> broken = {
        {"sounds/text.wav", "just some text, not a sound"},
        {"sounds/empty.wav", ""},
        {"sounds/header.wav", wav.substr(0, 30)},
        {"sounds/cut.wav", wav.substr(0, wav.size() / 2)},
        {"sounds/frame.mp3", std::string("\xFF\xFB\x90\x64") + std::string(600, '\x5A')},
        {"sounds/tag.mp3", std::string("ID3\x03\x00\x00\x00\x00\x00\x10", 10)},
    };
    for (const auto& file : broken)
    {
        writeFile(file.first, file.second);
        EXPECT_FALSE(driver->getSound(file.first)->isLoaded()) << file.first;
    }
    // Exactly one "not a sound" line for each of the six files, so none of them logs the error
    // twice or not at all.
    EXPECT_EQ(
        static_cast<int>(broken.size()),
        countLines(log(), "AudioDriver: FMOD error! (9)The file is not a sound this system can decode."));
}

// WAV files as other tools write them, which the mixer decodes: ADPCM from sound editors, and RIFF
// sizes that streaming writers leave open or get wrong. Each loads and plays.
TEST_F(AudioDriverTest, WavFilesOfEveryKindTheMixerDecodesLoadAndPlay)
{
    start();
    // A standard RIFF size is the file size minus 8; the variants below set it to 0xFFFFFFFF, to
    // the full file size (8 too many) and to 4.
    const std::string pcm = wavWithFormat(2, 44100);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"sounds/ima-mono.wav", adpcmWav(0x11, 1, 22050, 40)},
        {"sounds/ima-stereo.wav", adpcmWav(0x11, 2, 44100, 40, 88)},
        {"sounds/ms-mono.wav", adpcmWav(2, 1, 22050, 40)},
        {"sounds/ms-stereo.wav", adpcmWav(2, 2, 44100, 40, 6)},
        {"sounds/riff-open.wav", withRiffSize(pcm, 0xFFFFFFFF)},
        {"sounds/riff-file-size.wav", withRiffSize(pcm, static_cast<uint32_t>(pcm.size()))},
        {"sounds/riff-short.wav", withRiffSize(pcm, 4)},
        {"sounds/ima-riff-open.wav", withRiffSize(adpcmWav(0x11, 1, 8000, 4), 0xFFFFFFFF)},
        // Blocks of 257 bytes whose samples need 256: the decoder reads the blocks back to back, so
        // where block 1 (MS) or 2 (IMA) would start by the block size there is no predictor or step
        // index, and a byte out of their range there is harmless.
        {"sounds/ms-padded.wav", withDataByte(adpcmWav(2, 1, 22050, 4, 0, 500, 257), 257, 7)},
        {"sounds/ima-padded.wav", withDataByte(adpcmWav(0x11, 1, 22050, 4, 0, 505, 257), 516, 200)},
    };
    // Each file must load and start playing; one error line anywhere in the log fails the test at
    // the end.
    for (const auto& file : files)
    {
        writeFile(file.first, file.second);
        Sound* sound = driver->getSound(file.first);
        ASSERT_TRUE(sound->isLoaded()) << file.first << "\n" << log();
        Channel* channel = sound->play();
        EXPECT_TRUE(channel->isPlaying()) << file.first;
        channel->stop();
    }
    EXPECT_EQ(log().find("FMOD error"), std::string::npos) << log();
}

// kind decides how the file is made; content is used only for bytes; code is the error number the
// load must log first.
struct BadSoundCase
{
    enum Kind
    {
        bytes,
        folder,
        oggAtOneHertz
    };
    const char* name;
    Kind kind;
    std::string file;
    std::string content;
    uint32_t code;
};

// gtest prints a parameter through this function, so a failure shows the case name instead of the
// raw file bytes.
void PrintTo(const BadSoundCase& c, std::ostream* os)
{
    *os << c.name;
}

class AudioDriverBadSoundTest : public AudioDriverTest, public ::testing::WithParamInterface<BadSoundCase>
{
};

// A sound the mixer cannot take safely is refused with an error line and cached unloaded, like a
// missing one; playing it, also as music, does nothing, and good sounds still load and play.
TEST_P(AudioDriverBadSoundTest, IsRefusedLoggedAndHarmless)
{
    start();
    const BadSoundCase& c = GetParam();
    switch (c.kind)
    {
    case BadSoundCase::bytes:
        writeFile(c.file, c.content);
        break;
    case BadSoundCase::folder:
        ASSERT_EQ(0, mkdir(c.file.c_str(), 0755));
        break;
    case BadSoundCase::oggAtOneHertz:
        // Raw PCM encoded at a 1 Hz sample rate, which the format check rejects as out of range.
        writeFile("raw.pcm", std::string(4000, '\x10'));
        encode("oggenc -Q -r --raw-rate=1 --raw-chan=1 raw.pcm -o " + c.file);
        break;
    }

    // A refused sound logs the same three lines as a missing one, with its own error code and text
    // in the first.
    const size_t before = log().size();
    Sound* sound = driver->getSound(c.file);
    EXPECT_FALSE(sound->isLoaded());
    EXPECT_EQ("AudioDriver: FMOD error! (" + std::to_string(c.code) + ")" + SoundSystem::errorText(c.code) +
                  "\nAudioDriver: FMOD error! (1)A handle was null or no longer valid.\nAudioDriver: " +
                  c.file + " could not be loaded\n",
              log().substr(before));
    // The refusal is cached: the second lookup returns the same object and loads nothing again.
    EXPECT_EQ(sound, driver->getSound(c.file));

    // As with a missing file, the channel is inert, and its calls and a second play must not add a
    // line naming the file.
    Channel* refused = sound->play();
    ASSERT_NE(nullptr, refused);
    EXPECT_FALSE(refused->isPlaying());
    refused->setVolume(1.0f, true);
    refused->stop();
    sound->play();
    // Named once, when it was loaded, not at every play.
    EXPECT_EQ(1, countLinesWith(log(), c.file)) << log();
    // Asking for the refused file as music, then stepping, must start nothing; with no effect
    // playing either, -1 here means no channel plays.
    driver->playMusic(c.file, 0.01f);
    for (int i = 0; i < 10; ++i)
    {
        driver->update();
    }
    EXPECT_EQ(-1, onlyPlayingChannel());

    // The refusal leaves the driver usable for other files.
    Sound* good = driver->getSound("sounds/a.wav");
    ASSERT_TRUE(good->isLoaded()) << log();
    EXPECT_TRUE(good->play()->isPlaying());
}

// The WAV header with its data chunk's size field (at byte 40) set to a bigger number than the file holds.
std::string wavWhoseDataSizeLies()
{
    // Bytes 40 to 43 are the data chunk's little-endian size; 0x7FFFFFF0 is far more than the 8820
    // data bytes that follow.
    std::string wav = wavWithFormat(1, 44100);
    wav[40] = '\xF0';
    wav[41] = '\xFF';
    wav[42] = '\xFF';
    wav[43] = '\x7F';
    return wav;
}

// An MS ADPCM WAV whose format chunk ends before the coefficient table the decoder reads.
std::string msAdpcmWithoutCoefficients()
{
    std::string wav = adpcmWav(2, 1, 22050, 4);
    // Removes 30 bytes starting 20 bytes into the format chunk body: the 2-byte coefficient count
    // and seven 4-byte coefficient pairs.
    wav.erase(12 + 8 + 20, 2 + 7 * 4);
    // The format chunk's size field at byte 16 is set to 20 to match the shortened body.
    wav.replace(16, 4, std::string("\x14\0\0\0", 4));
    return wav;
}

INSTANTIATE_TEST_SUITE_P(
    Files, AudioDriverBadSoundTest,
    ::testing::Values(
        BadSoundCase{"ZeroChannels", BadSoundCase::bytes, "sounds/bad.wav", wavWithFormat(0, 44100),
                     SoundSystem::ERR_FORMAT_OUT_OF_RANGE},
        BadSoundCase{"RateZero", BadSoundCase::bytes, "sounds/bad.wav", wavWithFormat(1, 0),
                     SoundSystem::ERR_FORMAT_OUT_OF_RANGE},
        BadSoundCase{"RateOne", BadSoundCase::bytes, "sounds/bad.wav", wavWithFormat(1, 1),
                     SoundSystem::ERR_FORMAT_OUT_OF_RANGE},
        BadSoundCase{"Rate400000", BadSoundCase::bytes, "sounds/bad.wav", wavWithFormat(2, 400000),
                     SoundSystem::ERR_FORMAT_OUT_OF_RANGE},
        BadSoundCase{"NineChannels", BadSoundCase::bytes, "sounds/bad.wav", wavWithFormat(9, 44100),
                     SoundSystem::ERR_FORMAT_OUT_OF_RANGE},
        BadSoundCase{"CutHeader", BadSoundCase::bytes, "sounds/bad.wav",
                     wavWithFormat(1, 44100).substr(0, 24), SoundSystem::ERR_BAD_FORMAT},
        BadSoundCase{"DataSizeLies", BadSoundCase::bytes, "sounds/bad.wav", wavWhoseDataSizeLies(),
                     SoundSystem::ERR_BAD_FORMAT},
        // ADPCM the mixer's decoders would read or write past their buffers for.
        BadSoundCase{"AdpcmThreeChannels", BadSoundCase::bytes, "sounds/bad.wav", adpcmWav(2, 3, 22050, 4),
                     SoundSystem::ERR_FORMAT_OUT_OF_RANGE},
        BadSoundCase{"MsAdpcmPredictorSeven", BadSoundCase::bytes, "sounds/bad.wav",
                     adpcmWav(2, 1, 22050, 4, 7), SoundSystem::ERR_BAD_FORMAT},
        BadSoundCase{"MsAdpcmMoreSamplesThanTheBlockHolds", BadSoundCase::bytes, "sounds/bad.wav",
                     adpcmWav(2, 1, 22050, 4, 0, 1000), SoundSystem::ERR_BAD_FORMAT},
        BadSoundCase{"MsAdpcmWithoutCoefficients", BadSoundCase::bytes, "sounds/bad.wav",
                     msAdpcmWithoutCoefficients(), SoundSystem::ERR_BAD_FORMAT},
        BadSoundCase{"ImaAdpcmStepIndex89", BadSoundCase::bytes, "sounds/bad.wav",
                     adpcmWav(0x11, 2, 22050, 4, 89), SoundSystem::ERR_BAD_FORMAT},
        BadSoundCase{"ImaAdpcmSamplesNotInEights", BadSoundCase::bytes, "sounds/bad.wav",
                     adpcmWav(0x11, 1, 22050, 4, 0, 500), SoundSystem::ERR_BAD_FORMAT},
        // Blocks longer than their samples need, with block 1's header where the decoder takes
        // it: right after block 0's samples (byte 256 in mono, 512 in stereo), not at the block size.
        BadSoundCase{"MsAdpcmPaddedBlockPredictorSeven", BadSoundCase::bytes, "sounds/bad.wav",
                     withDataByte(adpcmWav(2, 1, 22050, 4, 0, 500, 257), 256, 7),
                     SoundSystem::ERR_BAD_FORMAT},
        BadSoundCase{"ImaAdpcmPaddedBlockStepIndex89", BadSoundCase::bytes, "sounds/bad.wav",
                     withDataByte(adpcmWav(0x11, 1, 22050, 4, 0, 505, 257), 258, 89),
                     SoundSystem::ERR_BAD_FORMAT},
        BadSoundCase{"ImaAdpcmStereoPaddedBlockStepIndex89", BadSoundCase::bytes, "sounds/bad.wav",
                     withDataByte(adpcmWav(0x11, 2, 22050, 4, 0, 505, 520), 512 + 4 + 2, 89),
                     SoundSystem::ERR_BAD_FORMAT},
        BadSoundCase{"Folder", BadSoundCase::folder, "sounds/bad.wav", "", SoundSystem::ERR_FILE_UNREADABLE},
        BadSoundCase{"OggAtOneHertz", BadSoundCase::oggAtOneHertz, "music/bad.ogg", "",
                     SoundSystem::ERR_FORMAT_OUT_OF_RANGE}),
    [](const ::testing::TestParamInfo<BadSoundCase>& info) { return std::string(info.param.name); });

// The same Ogg stream with its last page saying that the stream ends at sample `granule`: the
// length a reader takes without decoding.
std::string withLastGranule(std::string ogg, uint64_t granule)
{
    // The last "OggS" marks the last page. Its granule position sits 6 bytes in as 8 little-endian
    // bytes, and its CRC sits 22 bytes in.
    const size_t page = ogg.rfind("OggS");
    for (int i = 0; i < 8; ++i)
    {
        ogg[page + 6 + i] = static_cast<char>((granule >> (8 * i)) & 0xFF);
    }
    // Ogg computes the page CRC with the CRC field itself zeroed.
    ogg.replace(page + 22, 4, std::string(4, '\0'));
    // The Ogg CRC-32: polynomial 0x04C11DB7, initial value 0, no bit reflection, fed most
    // significant bit first; since this is the last page, the page runs to the end of the file.
    uint32_t crc = 0;
    for (size_t i = page; i < ogg.size(); ++i)
    {
        crc ^= static_cast<uint32_t>(static_cast<unsigned char>(ogg[i])) << 24;
        for (int bit = 0; bit < 8; ++bit)
        {
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
    }
    for (int i = 0; i < 4; ++i)
    {
        // The CRC is stored little-endian, so a reader accepts the altered page.
        ogg[page + 22 + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
    }
    return ogg;
}

// A 20-minute 48 kHz stereo tune is 230,400,000 bytes once decoded, and its WAV as large as that.
TEST_F(AudioDriverTest, LimitsLetATwentyMinuteTuneThrough)
{
    start();
    // A second of a tone: pages enough that the first audio page, where the stream starts, is not the last.
    std::vector<int16_t> tone(2 * 48000);
    for (size_t i = 0; i < tone.size(); ++i)
    {
        tone[i] = (i / 100) % 2 == 0 ? 8000 : -8000;
    }
    writeFile("tune.wav", pcmWav(2, 48000, tone));
    encode("oggenc -Q tune.wav -o tune.ogg");
    const std::string ogg = readFile("tune.ogg");
    // The encoder's own output must pass before the altered copies mean anything.
    ASSERT_EQ(SoundSystem::OK, SoundFormat::check(ogg));

    // 20 × 60 × 48000 = 57,600,000 frames; at 4 bytes per stereo 16-bit frame that is the
    // 230,400,000 bytes above.
    const uint64_t twentyMinutes = 20ull * 60 * 48000;
    EXPECT_EQ(SoundSystem::OK, SoundFormat::check(withLastGranule(ogg, twentyMinutes)));
    // The length is read, not assumed: an hour is too long.
    EXPECT_EQ(SoundSystem::ERR_FORMAT_OUT_OF_RANGE,
              SoundFormat::check(withLastGranule(ogg, 3 * twentyMinutes)));
    // Reading a WAV that large whole takes seconds under the sanitizers, so only its size is compared.
    EXPECT_GE(static_cast<uint64_t>(SoundSystem::MAX_FILE_BYTES), 44 + twentyMinutes * 4);
}

TEST_F(AudioDriverTest, EveryGeneratedSoundAndMusicLoads)
{
    start();
    // The build's data folder, given as absolute paths so the lookup does not depend on the test's
    // working folder.
    const std::string data = QUARROW_DATA_DIR;
    const std::vector<std::string> names = {
        "sounds/bonus_apple.wav", "sounds/bonus_diamond.wav", "sounds/bonus_key.wav",
        "sounds/bonus_bomb.wav",  "sounds/dig1.wav",          "sounds/dig2.wav",
        "sounds/dig3.wav",        "sounds/step1.wav",         "sounds/step2.wav",
        "sounds/step3.wav",       "sounds/rock_dash.wav",     "sounds/box_dash.wav",
        "sounds/laughing.wav",    "sounds/dying.wav",         "sounds/sand_coll.wav",
        "sounds/rock_coll.wav",   "sounds/diamond_coll.wav",  "sounds/explosion.wav",
        "sounds/door_open.wav",   "sounds/bomb_tick.wav",     "sounds/menu_enter.wav",
        "sounds/menu_step.wav",   "sounds/message.wav",       "music/Title_Music.ogg",
        "music/Credits.ogg",      "music/Completed.mp3"};
    for (const std::string& name : names)
    {
        Sound* sound = driver->getSound(data + "/" + name);
        ASSERT_TRUE(sound->isLoaded()) << name << "\n" << log();
        Channel* channel = sound->play();
        EXPECT_TRUE(channel->isPlaying()) << name;
        channel->stop();
    }
}

TEST_F(AudioDriverTest, EffectsPlayAtTheSquareOfTheSoundVolume)
{
    start();
    struct Case
    {
        float soundVolume;
        int mixerVolume;
    };
    // The mixer volume is 128 times the square of the setting, rounded: 0.5 gives 0.25 × 128 = 32,
    // and 0.7 gives 0.49 × 128 = 62.72, which rounds to 63.
    const std::vector<Case> cases = {{1.0f, 128}, {0.5f, 32}, {0.7f, 63}, {0.0f, 0}};
    Sound* sound = driver->getSound("sounds/a.wav");
    for (const Case& c : cases)
    {
        driver->setSoundVolume(c.soundVolume);
        Channel* channel = sound->play();
        // Works only because the previous case's channel was stopped.
        const int index = onlyPlayingChannel();
        ASSERT_GE(index, 0);
        EXPECT_EQ(c.mixerVolume, Mix_Volume(index, -1)) << c.soundVolume;
        // Playing effects keep their volume when the setting changes.
        driver->setSoundVolume(1.0f);
        EXPECT_EQ(c.mixerVolume, Mix_Volume(index, -1)) << c.soundVolume;
        channel->stop();
    }
}

TEST_F(AudioDriverTest, MixedAmplitudeIsTheSquareOfTheSoundVolume)
{
    const std::string raw = makeTempDir("quarrow-disk") + "/out.raw";
    // These must be set before start, so that SDL opens the disk driver and writes the mix into
    // raw.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "10", 1);
    start("sound_volume = 50\nmusic_volume = 100\n");

    driver->getSound("sounds/a.wav")->play();
    // Waits for the 0.3 s effect to end, then lets the output catch up before shutting down;
    // started is cleared so TearDown does not shut down again.
    ASSERT_TRUE(waitUntilSilent(30));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Core::shutdown();
    started = false;

    const std::string bytes = readFile(raw);
    // At least 0.3 s of 16-bit stereo: 0.3 × 44100 × 4 = 52920 bytes.
    ASSERT_GT(bytes.size(), 0.3 * 44100 * 4);
    int peak = 0;
    // Reads each little-endian 16-bit sample and keeps the largest magnitude.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    {
        const int16_t s =
            static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) | (static_cast<uint8_t>(bytes[i + 1]) << 8));
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    }
    // 8000 at a quarter, not at a half.
    EXPECT_EQ(2000, peak);
}

// After each successful playUnblocked, the next four updates block the file, so 12 steps play at
// 0, 5 and 10 only.
TEST_F(AudioDriverTest, PlayUnblockedPlaysEveryFifthStep)
{
    start();
    Sound* sound = driver->getSound("sounds/a.wav");
    std::vector<int> playedIn;
    for (int step = 0; step < 12; ++step)
    {
        driver->update();
        if (Channel* channel = sound->playUnblocked())
        {
            playedIn.push_back(step);
            channel->stop();
        }
        else
        {
            // A blocked file can still be played the ordinary way.
            ASSERT_NE(nullptr, sound->play());
            // Clears the ordinary play, so the next step starts with every channel silent.
            Mix_HaltChannel(-1);
        }
    }
    EXPECT_EQ((std::vector<int>{0, 5, 10}), playedIn);
    // The last play at step 10 still blocks the file at step 11; a name that was never played is
    // not blocked.
    EXPECT_TRUE(driver->isSoundBlocked("sounds/a.wav"));
    EXPECT_FALSE(driver->isSoundBlocked("sounds/other.wav"));
}

TEST_F(AudioDriverTest, SameMusicChangesNothingAndAnotherRestarts)
{
    start();
    writeFile("music/other.wav", squareWav(4.0, 8000));
    // The music starts at 0 and each update adds 0.01: after three updates 0.03 × 128 = 3.84,
    // rounded to 4. Music volume is linear, not squared like effects.
    driver->playMusic("music/long.wav", 0.01f);
    for (int i = 0; i < 3; ++i)
    {
        driver->update();
    }
    const int index = onlyPlayingChannel();
    ASSERT_GE(index, 0);
    EXPECT_EQ(4, Mix_Volume(index, -1)); // 0.03 of full

    // The same name keeps the track, the volume and the earlier 0.01 step; the new 0.0 is not
    // applied, so the next update gives 0.04 × 128 = 5.12, rounded to 5.
    driver->playMusic("music/long.wav", 0.0f);
    driver->update();
    EXPECT_EQ(index, onlyPlayingChannel());
    EXPECT_EQ(5, Mix_Volume(index, -1)); // the fade went on
    EXPECT_EQ(1, countLines(log(), "AudioDriver: music/long.wav is loaded"));
    EXPECT_EQ(0, countLines(log(), "AudioDriver: music/long.wav released"));

    // Another name releases the old track and loads the new one at once, before any update.
    driver->playMusic("music/other.wav", 0.0f);
    EXPECT_EQ(1, countLines(log(), "AudioDriver: music/long.wav released"));
    EXPECT_EQ(1, countLines(log(), "AudioDriver: music/other.wav is loaded"));
    EXPECT_GE(onlyPlayingChannel(), 0); // the old music stopped, the new one plays alone
}

TEST_F(AudioDriverTest, EndedMusicRestartsOnTheNextUpdateAndKeepsFading)
{
    start();
    writeFile("short.wav", squareWav(0.1, 8000));
    encode("oggenc -Q short.wav -o music/short.ogg");
    // A 0.1 s Ogg ends long before the test is done; the three updates take it to 0.03.
    driver->playMusic("music/short.ogg", 0.01f);
    for (int i = 0; i < 3; ++i)
    {
        driver->update();
    }
    ASSERT_TRUE(waitUntilSilent(30));

    // The first update after it ends restarts the track without reloading and takes one more fade
    // step: 0.04 × 128 = 5.12, rounded to 5.
    driver->update();
    const int index = onlyPlayingChannel();
    ASSERT_GE(index, 0);
    EXPECT_EQ(5, Mix_Volume(index, -1)); // 0.04 of full: neither reset nor jumped
    EXPECT_EQ(1, countLines(log(), "AudioDriver: music/short.ogg is loaded"));
}

TEST_F(AudioDriverTest, FadeInWithHundredthReachesFullVolumeInAboutHundredUpdates)
{
    // The 50 sound volume shows that music is not scaled by the effect volume.
    start("sound_volume = 50\nmusic_volume = 100\n");
    driver->playMusic("music/long.wav", 0.01f);
    const int index = onlyPlayingChannel();
    ASSERT_GE(index, 0);
    EXPECT_EQ(0, Mix_Volume(index, -1));

    int previous = 0;
    int fullAt = -1;
    for (int update = 1; update <= 130; ++update)
    {
        driver->update();
        const int volume = Mix_Volume(index, -1);
        // The fade may only rise; at update 50 it is 0.5 × 128 = 64, within 1 for the rounding of
        // the summed steps.
        EXPECT_GE(volume, previous) << update;
        previous = volume;
        if (update == 50)
        {
            EXPECT_NEAR(64, volume, 1);
        }
        if (volume == 128 && fullAt < 0)
        {
            fullAt = update;
        }
    }
    // Summing 0.01 in floating point may land a step early or late, hence 98 to 102 rather than
    // exactly 100.
    EXPECT_GE(fullAt, 98);
    EXPECT_LE(fullAt, 102);
    EXPECT_FLOAT_EQ(1.0f, driver->getMusicVolume());
}

TEST_F(AudioDriverTest, FadeOutLeavesTheStoredMusicVolumeAtZero)
{
    start("sound_volume = 50\nmusic_volume = 100\n");
    // A 0.0 fade starts the music at full volume straight away.
    driver->playMusic("music/long.wav", 0.0f);
    const int index = onlyPlayingChannel();
    ASSERT_GE(index, 0);
    EXPECT_EQ(128, Mix_Volume(index, -1));

    // fadeMusic only sets the step; nothing changes until the next update.
    driver->fadeMusic(-0.02f);
    EXPECT_EQ(128, Mix_Volume(index, -1));
    for (int update = 1; update <= 48; ++update)
    {
        driver->update();
    }
    // After 48 steps of 0.02 the music is at 0.04, still audible, and the stored music volume is
    // still 1.0.
    EXPECT_GT(Mix_Volume(index, -1), 0);
    EXPECT_FLOAT_EQ(1.0f, driver->getMusicVolume());
    for (int update = 49; update <= 60; ++update)
    {
        driver->update();
    }
    // By update 50 the fade reaches 0, and the stored volume is then 0 as well.
    EXPECT_EQ(0.0f, driver->getMusicVolume());
    EXPECT_EQ(0, Mix_Volume(index, -1));
    EXPECT_EQ(index, onlyPlayingChannel()); // still playing, silently

    // setting the volume applies at once: 0.5 gives 64; the ended fade does not change it on the
    // next update.
    driver->setMusicVolume(0.5f);
    EXPECT_EQ(64, Mix_Volume(index, -1));
    driver->update();
    EXPECT_EQ(64, Mix_Volume(index, -1));
}

TEST_F(AudioDriverTest, MissingMusicIsRefusedOnceNotEveryStep)
{
    start();
    driver->playMusic("music/missing.ogg", 0.01f);
    // Measured after the call, so the refusal's own lines are allowed; the updates must neither
    // retry nor log.
    const size_t before = log().size();
    for (int i = 0; i < 20; ++i)
    {
        driver->update();
    }
    EXPECT_EQ(before, log().size());
    EXPECT_EQ(-1, onlyPlayingChannel());
}

TEST_F(AudioDriverTest, WithoutAnAudioDeviceEverythingIsSilentAndHarmless)
{
    // Set before start, so that SDL cannot open any output and the device error follows the init
    // line directly.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    start();
    const std::string text = log();
    const size_t init = text.find("AudioDriver: init\n");
    ASSERT_NE(std::string::npos, init);
    EXPECT_EQ(init + std::string("AudioDriver: init\n").size(),
              text.find("AudioDriver: FMOD error! (5)No audio output could be opened.\n"))
        << text;

    // Without a device nothing loads, yet play, the channel's calls and playUnblocked all still
    // return usable objects.
    Sound* sound = driver->getSound("sounds/a.wav");
    EXPECT_FALSE(sound->isLoaded());
    Channel* channel = sound->play();
    ASSERT_NE(nullptr, channel);
    EXPECT_FALSE(channel->isPlaying());
    channel->setVolume(1.0f, true);
    channel->stop();
    EXPECT_NE(nullptr, sound->playUnblocked());

    // Music calls and a hundred updates log nothing.
    driver->playMusic("music/long.wav", 0.0f);
    driver->fadeMusic(-0.02f);
    const size_t before = log().size();
    for (int i = 0; i < 100; ++i)
    {
        driver->update();
    }
    EXPECT_EQ(before, log().size());

    // Shutdown still logs "AudioDriver: done" before the config's done line, and no error appears
    // after the earlier size mark.
    Core::shutdown();
    started = false;
    const std::string end = log();
    const size_t done = end.find("AudioDriver: done\n");
    ASSERT_NE(std::string::npos, done) << end;
    EXPECT_LT(done, end.find("Config: done\n"));
    EXPECT_EQ(std::string::npos, end.find("FMOD error", before)) << end;
}

TEST_F(AudioDriverTest, ShutDownAfterSdlQuitNeitherCrashesNorComplains)
{
    start();
    driver->getSound("sounds/a.wav")->play();
    driver->playMusic("music/long.wav", 0.01f);
    driver->update();
    // SDL is closed while a sound and the music are still playing; the next update and the
    // shutdown must cope with that.
    SDL_Quit(); // what the window does before the driver goes
    driver->update();
    const size_t before = log().size();
    Core::shutdown();
    started = false;

    const std::string end = log().substr(before);
    EXPECT_EQ(std::string::npos, end.find("FMOD error")) << end;
    // The music is released first, then the effect, then the done line is logged.
    const size_t music = end.find("AudioDriver: music/long.wav released\n");
    const size_t effect = end.find("AudioDriver: sounds/a.wav released\n");
    const size_t done = end.find("AudioDriver: done\n");
    ASSERT_NE(std::string::npos, music) << end;
    EXPECT_LT(music, effect);
    EXPECT_LT(effect, done);
    EXPECT_NE(std::string::npos, done);
}

} // namespace

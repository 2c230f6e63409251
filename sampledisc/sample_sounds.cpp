/*
 * Builds a folder of encoded sounds and the list of WAV files expected from it, both from the one
 * table kSounds, so that the two agree. SampleSounds turns each row into an expected output with
 * its signal and bytes. SampleSoundFiles picks the rows of each game file through StreamsOf and
 * wraps them in archives where needed, and WriteSampleSounds puts those files on disk. Nothing is
 * cached: a signal is computed afresh from its plan on each call. A changed row must still fit the
 * entry counts and names spelled out in SampleSoundFiles.
 */
#include "sampledisc/sample_sounds.h"

#include <fstream>

#include "sampledisc/adx_encoder.h"
#include "sampledisc/sample_disc.h"
#include "sampledisc/sample_voice.h"

namespace qar::sample {
namespace {

struct StreamPlan {
    int channels;
    std::uint32_t sampleRate;
    std::uint32_t samples;
    std::uint32_t voice;
    std::int32_t peak;
    std::uint8_t version = 3;
    bool loop = false;
    std::uint32_t loopStart = 0;
    std::uint32_t loopEnd = 0;
};

// The sample count is per channel: the stereo row with 6000 samples yields 12000 interleaved
// values.
std::vector<std::int16_t> Signal(const StreamPlan& plan) {
    return SpokenChannels(plan.channels, plan.sampleRate, plan.samples, plan.voice, plan.peak);
}

ByteVector Encode(const StreamPlan& plan) {
    AdxStreamOptions options;
    options.version = plan.version;
    options.loop = plan.loop;
    options.loopStart = plan.loopStart;
    options.loopEnd = plan.loopEnd;
    return EncodeAdx(Signal(plan), plan.channels, plan.sampleRate, options);
}

// The streams, each with the names the job gives its file.
struct Planned {
    const char* game;
    // -1 for a file that is itself one stream. Rows that share both game and entry are the streams
    // of one stream table, in row order, as with entry 1 of SE00.AFS.
    int entry;
    const char* flatName;
    const char* treePath;
    StreamPlan stream;
};
const Planned kSounds[] = {
    {"DATA/SND/JINGLE.ADX", -1, "JINGLE.WAV", "sounds/DATA/SND/JINGLE.WAV", {1, 32000, 12000, 1, 20000}},
    // Names from the directory: a short one, one of all its 32 bytes, one
    // with characters no file system takes, in lower case, and a device name.
    {"DATA/SND/PL00.AFS", 0, "PL00_WIN.WAV", "sounds/DATA/SND/PL00.AFS/WIN.WAV", {1, 22050, 9000, 2, 22000}},
    {"DATA/SND/PL00.AFS",
     1,
     "PL00_SPECIAL_ATTACK_FINISH_VOICE1.WAV",
     "sounds/DATA/SND/PL00.AFS/SPECIAL_ATTACK_FINISH_VOICE1.WAV",
     {1, 22050, 7000, 3, 18000}},
    {"DATA/SND/PL00.AFS", 2, "PL00_HIT__1.WAV", "sounds/DATA/SND/PL00.AFS/HIT__1.WAV", {2, 22050, 6000, 4, 20000}},
    {"DATA/SND/PL00.AFS", 3, "PL00_CON.WAV", "sounds/DATA/SND/PL00.AFS/CON_.WAV", {1, 11025, 4000, 5, 16000}},
    // A directory whose second record tells another size: named by number.
    {"DATA/SND/PL01.AFS", 0, "PL01_000.WAV", "sounds/DATA/SND/PL01.AFS/PL01_000.WAV", {1, 22050, 5000, 6, 20000}},
    {"DATA/SND/PL01.AFS", 1, "PL01_001.WAV", "sounds/DATA/SND/PL01.AFS/PL01_001.WAV", {1, 22050, 5500, 7, 20000}},
    // No directory: a stream, and a table of two.
    {"DATA/SND/SE00.AFS", 0, "SE00_000.WAV", "sounds/DATA/SND/SE00.AFS/SE00_000.WAV", {1, 44100, 5000, 0, 24000}},
    {"DATA/SND/SE00.AFS",
     1,
     "SE00_001_000.WAV",
     "sounds/DATA/SND/SE00.AFS/SE00_001_000.WAV",
     {1, 44100, 4000, 1, 24000}},
    {"DATA/SND/SE00.AFS",
     1,
     "SE00_001_001.WAV",
     "sounds/DATA/SND/SE00.AFS/SE00_001_001.WAV",
     {2, 32000, 3000, 2, 24000}},
    // Music: an intro, then a loop to the stream's last sample.
    {"DATA/SND/TITLE.ADX",
     -1,
     "TITLE.WAV",
     "sounds/DATA/SND/TITLE.WAV",
     {2, 44100, 66150, 3, 22000, 4, true, 22050, 66149}},
};

// Collects the encoded streams of one entry in row order. A pair with no row gives an empty
// vector, so a caller that takes front() must name a pair present in kSounds.
std::vector<ByteVector> StreamsOf(const char* game, int entry) {
    std::vector<ByteVector> out;
    for (const Planned& planned : kSounds) {
        // The view compares characters; two bare pointers would compare addresses.
        if (std::string_view(planned.game) == game && planned.entry == entry) out.push_back(Encode(planned.stream));
    }
    return out;
}

// An entry that holds no stream: a text behind eight bytes that read as an
// empty stream table.
ByteVector Text(std::string_view text) {
    ByteVector out(8, 0);
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

}  // namespace

std::vector<SampleSound> SampleSounds() {
    std::vector<SampleSound> out;
    for (const Planned& planned : kSounds) {
        const StreamPlan& plan = planned.stream;
        out.push_back({planned.game, planned.entry, planned.flatName, planned.treePath, plan.channels, plan.sampleRate,
                       Signal(plan), plan.loop, plan.loopStart, plan.loopEnd, Encode(plan)});
    }
    return out;
}

std::vector<SampleSoundFile> SampleSoundFiles() {
    std::vector<SampleSoundFile> out;
    out.push_back({"DATA/SND/JINGLE.ADX", StreamsOf("DATA/SND/JINGLE.ADX", -1).front()});

    std::vector<ByteVector> named;
    for (int entry = 0; entry < 4; ++entry) named.push_back(StreamsOf("DATA/SND/PL00.AFS", entry).front());
    // Last, so that the streams keep entries 0 to 3 as kSounds numbers them.
    named.push_back(Text("not a stream: an entry the job passes over\n"));
    // One name per entry, in entry order. The second fills its 32 bytes and leaves no room for a
    // terminator; the ? and : of the third each become an underscore in the expected HIT__1.WAV.
    const std::vector<std::string> names = {"WIN.ADX", "SPECIAL_ATTACK_FINISH_VOICE1.ADX", "hit?:1.adx", "con.adx",
                                            "NOTES.TXT"};
    out.push_back({"DATA/SND/PL00.AFS", WriteNamedAfs(named, names)});

    std::vector<ByteVector> lying;
    for (int entry = 0; entry < 2; ++entry) lying.push_back(StreamsOf("DATA/SND/PL01.AFS", entry).front());
    const std::vector<std::string> lyingNames = {"LOSE.ADX", "TAUNT.ADX"};
    // The first size is true and the second is one byte too large. That one mismatch discredits
    // the whole directory, so kSounds expects PL01_000 as well as PL01_001, and neither LOSE nor
    // TAUNT.
    const std::vector<std::uint32_t> lyingSizes = {static_cast<std::uint32_t>(lying[0].size()),
                                                   static_cast<std::uint32_t>(lying[1].size() + 1)};
    out.push_back({"DATA/SND/PL01.AFS", WriteNamedAfs(lying, lyingNames, lyingSizes)});

    const std::vector<ByteVector> table = StreamsOf("DATA/SND/SE00.AFS", 1);
    const std::vector<ByteVector> plain = {StreamsOf("DATA/SND/SE00.AFS", 0).front(), MakeStreamTable(table)};
    out.push_back({"DATA/SND/SE00.AFS", WriteAfs(plain)});

    out.push_back({"DATA/SND/TITLE.ADX", StreamsOf("DATA/SND/TITLE.ADX", -1).front()});
    return out;
}

int WriteSampleSounds(const std::filesystem::path& root) {
    for (const SampleSoundFile& file : SampleSoundFiles()) {
        const std::filesystem::path path = root / file.game;
        std::error_code error;
        // The error is not read here: without the folder the file cannot be opened, and the stream
        // test below then returns -1. Files written before that stay on disk.
        std::filesystem::create_directories(path.parent_path(), error);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
        if (!out) return -1;
    }
    return 0;
}

}  // namespace qar::sample

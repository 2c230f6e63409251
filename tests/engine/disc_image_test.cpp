/*
 * Builds small ISO images in memory, damages them and checks which extent or fault a path lookup
 * returns. Sample() makes the usual image, and Find() runs ReadRootDirectory and then FindFile
 * with no cache, a cold one and a warm one, so a path test through it checks the cache as well.
 * CountingSource stands between lookup and image and counts reads. The sources view the image's
 * bytes, so an image is resized before a source is made over it.
 */
#include "engine/disc_image.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>

#include "tests/support/tiny_iso.h"

namespace qar::disc {
namespace {

using test::IsoRecord;
using test::TinyIso;

// Sector 16 holds the descriptor and 18 the root directory, so the tree starts at 19.
constexpr std::uint32_t kDataSector = 19;
constexpr std::uint32_t kGrcSector = 20;  // two sectors
constexpr std::uint32_t kSubSector = 22;
constexpr std::uint32_t kDeepSector = 23;
constexpr std::uint32_t kSectors = 24;
constexpr std::uint32_t kGrcSize = 3000;
// In DATA, after its "." and ".." records of 34 bytes each.
constexpr std::size_t kGrcRecord = 68;
// P00.GRC;1 takes 33 fixed bytes and 9 of name, 42 in all; SUB's record thus starts at 68 + 42 =
// 110.
constexpr std::size_t kSubRecord = kGrcRecord + 42;

// Root: DATA/, README.TXT. DATA: P00.GRC (two sectors), SUB/. SUB: DEEP.BIN.
TinyIso Sample() {
    // README.TXT and DEEP.BIN both point at sector 23 with 5 bytes; a lookup of either gives the
    // same extent.
    TinyIso iso(kSectors);
    iso.Descriptor();
    iso.Directory(TinyIso::kRootSector, TinyIso::kRootSector,
                  {IsoRecord{"DATA", kDataSector, 2048, true}, IsoRecord{"README.TXT;1", kDeepSector, 5, false}});
    iso.Directory(kDataSector, TinyIso::kRootSector,
                  {IsoRecord{"P00.GRC;1", kGrcSector, kGrcSize, false}, IsoRecord{"SUB", kSubSector, 2048, true}});
    iso.Directory(kSubSector, kDataSector, {IsoRecord{"DEEP.BIN;1", kDeepSector, 5, false}});
    iso.File(kDeepSector, "deep!");
    return iso;
}

// A source over memory that counts the reads it serves.
struct CountingSource {
    // memory is built from the member bytes, not the parameter, so bytes must stay declared before
    // it.
    explicit CountingSource(std::span<const std::uint8_t> all) : bytes(all), memory(MemorySource(bytes)) {}
    // The source handed out carries this object's address as its user pointer; a copy would count
    // apart, and the object must outlive the source.
    CountingSource(const CountingSource&) = delete;
    CountingSource& operator=(const CountingSource&) = delete;
    operator ByteSource() const {  // NOLINT(google-explicit-constructor): used as the source it stands for
        return ByteSource{memory.size,
                          [](void* user, std::uint64_t offset, std::span<std::uint8_t> out) {
                              auto& counting = *static_cast<CountingSource*>(user);
                              ++counting.reads;
                              return counting.memory.ReadAt(counting.memory.user, offset, out);
                          },
                          const_cast<CountingSource*>(this)};
    }

    std::span<const std::uint8_t> bytes;
    ByteSource memory;
    mutable int reads = 0;
};

std::tuple<Fault, std::uint64_t, std::uint64_t, bool> Fields(const Lookup& found) {
    return {found.fault, found.entry.extent.offset, found.entry.extent.size, found.entry.directory};
}

// Finds `path` without a cache, and with one both cold and warm: the three
// must agree, and the warm one reads nothing.
Lookup Find(TinyIso& iso, std::string_view path) {
    const CountingSource source(iso.bytes);
    const Lookup root = ReadRootDirectory(source);
    // A damaged descriptor or root ends here, and its fault reaches the caller like one from
    // FindFile.
    if (root.fault != Fault::None) return root;
    const Lookup plain = FindFile(source, root.entry, path);
    auto cache = std::make_unique<SectorCache>();
    EXPECT_EQ(Fields(FindFile(source, root.entry, path, cache.get())), Fields(plain));
    // Taken after the cold lookup has filled the cache; the next one must leave the count as it
    // is.
    const int reads = source.reads;
    EXPECT_EQ(Fields(FindFile(source, root.entry, path, cache.get())), Fields(plain));
    EXPECT_EQ(source.reads, reads) << "a warm cache reads again";
    return plain;
}

TEST(DiscImage, FindsFilesWhateverTheCaseVersionAndSeparators) {
    struct Case {
        const char* path;
        Extent extent;
    };
    const Extent grc{kGrcSector * TinyIso::kSector, kGrcSize};
    const Extent deep{kDeepSector * TinyIso::kSector, 5};
    for (const Case& c : {Case{"DATA/P00.GRC", grc}, Case{"data\\p00.grc", grc}, Case{"DATA/P00.GRC;1", grc},
                          Case{"\\DATA\\\\SUB/DEEP.BIN", deep}, Case{"ReadMe.Txt", deep}}) {
        SCOPED_TRACE(c.path);
        TinyIso iso = Sample();
        const Lookup found = Find(iso, c.path);
        ASSERT_EQ(found.fault, Fault::None);
        EXPECT_EQ(found.entry.extent, c.extent);
        EXPECT_FALSE(found.entry.directory);
    }
}

// Fills a directory sector from `at` with records of no interest up to
// `until`, so that the next record starts there.
void FillRecords(TinyIso& iso, std::uint32_t sector, std::size_t at, std::size_t until) {
    constexpr std::size_t kLongest = 255;
    while (at < until) {
        const std::size_t left = until - at;
        // A rest shorter than 34 bytes could not hold a record, so the one before it is cut down
        // to leave exactly 34. With 270 bytes left, 255 would leave 15; the record takes 236 and
        // the last one 34. The gap itself must be at least 34 bytes.
        const std::size_t length = left > kLongest ? (left - kLongest < 34 ? left - 34 : kLongest) : left;
        TinyIso::PutRecord(iso.At(sector, at), IsoRecord{"F", kDeepSector, 1, false});
        // PutRecord has set the length that fits the name; this stretches the record over the
        // bytes behind it, so it must come second.
        iso.At(sector, at)[0] = static_cast<std::uint8_t>(length);
        at += length;
    }
}

TEST(DiscImage, RefusesEveryDamagedOrMissingPath) {
    struct Case {
        const char* name;
        std::function<void(TinyIso&)> damage;
        const char* path;
        Fault fault;
    };
    const auto none = [](TinyIso&) {};
    // Offsets into a record: 0 length, 1 attribute sectors, 2 first sector, 10 size, 32 name
    // length; the root's record lies at 156 in the descriptor. The nine-level path fails by depth
    // though the root holds no A. Byte 17 is the last of the big-endian size: 3000 is 0x0BB8, and
    // with 0x01 there it reads 0x0B01, 2817. P00.GRC moved to sector 23 would end at 23 * 2048 +
    // 3000 = 50,104, past the image's 49,152 bytes.
    const Case cases[] = {
        {"missing file", none, "DATA/P01.GRC", Fault::NotFound},
        {"directory wanted as a file", none, "DATA/SUB", Fault::NotFound},
        {"file taken as a directory", none, "README.TXT/DEEP.BIN", Fault::NotFound},
        {"empty path", none, "//", Fault::NotFound},
        {"nine levels", none, "A/B/C/D/E/F/G/H/I.BIN", Fault::ImageTooDeep},
        {"no signature", [](TinyIso& iso) { iso.At(16)[1] = 'X'; }, "DATA/P00.GRC", Fault::ImageDamaged},
        {"image shorter than its descriptor", [](TinyIso& iso) { iso.bytes.resize(16 * 2048 + 100); }, "DATA/P00.GRC",
         Fault::ImageDamaged},
        {"block size not 2048", [](TinyIso& iso) { TinyIso::Both16(iso.At(16, 128), 512); }, "DATA/P00.GRC",
         Fault::ImageDamaged},
        {"root record of the wrong length", [](TinyIso& iso) { iso.At(16, 156)[0] = 40; }, "DATA/P00.GRC",
         Fault::ImageDamaged},
        {"file extent past the end",
         [](TinyIso& iso) { TinyIso::Both32(iso.At(kDataSector, kGrcRecord + 2), kSectors - 1); }, "DATA/P00.GRC",
         Fault::ImageCutShort},
        {"directory extent past the end", [](TinyIso& iso) { TinyIso::Both32(iso.At(18, 68 + 2), kSectors); },
         "DATA/P00.GRC", Fault::ImageCutShort},
        {"root extent past the end", [](TinyIso& iso) { TinyIso::Both32(iso.At(16, 156 + 10), 64 * 2048); },
         "DATA/P00.GRC", Fault::ImageCutShort},
        {"image cut inside a file", [](TinyIso& iso) { iso.bytes.resize((kGrcSector + 1) * 2048); }, "DATA/P00.GRC",
         Fault::ImageCutShort},
        {"record length below the smallest record", [](TinyIso& iso) { iso.At(kDataSector, kGrcRecord)[0] = 20; },
         "DATA/P00.GRC", Fault::ImageBadRecord},
        {"name length past its record", [](TinyIso& iso) { iso.At(kDataSector, kGrcRecord)[32] = 200; }, "DATA/P00.GRC",
         Fault::ImageBadRecord},
        {"record past its sector",
         [](TinyIso& iso) {
             // 34 + 34 + 44 = 112 is the first byte behind DEEP.BIN's record. The fillers end at
             // 2040, and the 44-byte record put there would end at 2084, 36 bytes past the sector.
             // NONE.BIN does not exist, so the search has to walk the whole chain to reach it.
             FillRecords(iso, kSubSector, 34 + 34 + 44, 2040);
             TinyIso::PutRecord(iso.At(kSubSector, 2040), IsoRecord{"LAST.BIN;1", kDeepSector, 1, false});
         },
         "DATA/SUB/NONE.BIN", Fault::ImageBadRecord},
        {"directory that contains itself",
         [](TinyIso& iso) { TinyIso::Both32(iso.At(kDataSector, kSubRecord + 2), kDataSector); },
         "DATA/SUB/SUB/DEEP.BIN", Fault::ImageLoop},
        {"directory that contains the root",
         [](TinyIso& iso) { TinyIso::Both32(iso.At(kDataSector, kSubRecord + 2), TinyIso::kRootSector); },
         "DATA/SUB/DATA/P00.GRC", Fault::ImageLoop},
        {"sizes differ in the two byte orders", [](TinyIso& iso) { iso.At(kDataSector, kGrcRecord + 17)[0] = 1; },
         "DATA/P00.GRC", Fault::ImageExtentOverflow},
        {"extent past 2^32 sectors",
         [](TinyIso& iso) { TinyIso::Both32(iso.At(kDataSector, kGrcRecord + 2), 0xFFFFFFFF); }, "DATA/P00.GRC",
         Fault::ImageExtentOverflow},
        {"attribute record pushes the extent past 2^32 sectors",
         [](TinyIso& iso) {
             // Two sectors from 0xFFFFFFFE end exactly at 2^32; the 200 attribute sectors before
             // the data carry the extent beyond it.
             TinyIso::Both32(iso.At(kDataSector, kGrcRecord + 2), 0xFFFFFFFE);
             iso.At(kDataSector, kGrcRecord)[1] = 200;
         },
         "DATA/P00.GRC", Fault::ImageExtentOverflow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TinyIso iso = Sample();
        c.damage(iso);
        EXPECT_EQ(Find(iso, c.path).fault, c.fault);
    }
}

TEST(DiscImage, AFillerChainThatEndsOnTheSectorIsNotDamage) {
    // The same chain as "record past its sector", ending exactly at the end.
    TinyIso iso = Sample();
    // 1936 bytes: seven fillers of 255 and one of 151.
    FillRecords(iso, kSubSector, 34 + 34 + 44, 2048);
    // DEEP.BIN lies before the fillers; NONE.BIN makes the search go through them to the sector's
    // last byte.
    EXPECT_EQ(Find(iso, "DATA/SUB/DEEP.BIN").fault, Fault::None);
    EXPECT_EQ(Find(iso, "DATA/SUB/NONE.BIN").fault, Fault::NotFound);
}

TEST(DiscImage, DirectoryRecordsGoOnInTheNextSector) {
    // SUB of two sectors: the first ends in padding, DEEP.BIN is in the second.
    TinyIso iso(kSectors + 1);
    iso.bytes = Sample().bytes;
    iso.bytes.resize((kSectors + 1) * 2048);
    TinyIso::Both32(iso.At(kDataSector, kSubRecord + 10), 4096);
    std::memmove(iso.At(kSubSector + 1), iso.At(kSubSector, 68), 44);
    // A zero length byte means that no more records follow in this sector, so the search must go
    // on at the next one.
    std::memset(iso.At(kSubSector, 68), 0, 44);
    // The file moves to the added sector 24, as its old one, 23, is now the second half of SUB.
    TinyIso::Both32(iso.At(kSubSector + 1, 2), kSectors);
    iso.File(kSectors, "other");
    const Lookup found = Find(iso, "DATA/SUB/DEEP.BIN");
    ASSERT_EQ(found.fault, Fault::None);
    EXPECT_EQ(found.entry.extent.offset, kSectors * TinyIso::kSector);
}

// Lookups of every file, with one cache: each directory sector is read once,
// a short read of the same place is not taken for the whole sector, and a
// directory longer than the cache still finds its last file.
TEST(DiscImage, ACacheReadsEachDirectorySectorOnce) {
    TinyIso iso = Sample();
    const CountingSource source(iso.bytes);
    const Lookup root = ReadRootDirectory(source);
    ASSERT_EQ(root.fault, Fault::None);
    auto cache = std::make_unique<SectorCache>();
    source.reads = 0;
    for (int round = 0; round < 3; ++round) {
        for (const char* path : {"DATA/P00.GRC", "DATA/SUB/DEEP.BIN", "README.TXT", "DATA/SUB/NONE.BIN"}) {
            EXPECT_NE(FindFile(source, root.entry, path, cache.get()).fault, Fault::Unreadable) << path;
        }
    }
    EXPECT_EQ(source.reads, 3) << "root, DATA and SUB";

    // The root recorded as 106 bytes long, up to the end of DATA's record:
    // those bytes are read anew.
    Entry shortRoot = root.entry;
    // 34 + 34 + 38: DATA's record is 33 + 4 bytes, padded to an even length.
    shortRoot.extent.size = 106;
    EXPECT_EQ(FindFile(source, shortRoot, "DATA/P00.GRC", cache.get()).fault, Fault::None);
    EXPECT_EQ(source.reads, 4);
}

TEST(DiscImage, ADirectoryLongerThanTheCacheFindsItsLastFile) {
    // SUB of kCachedSectors + 2 sectors, DEEP.BIN alone in the last one.
    constexpr std::uint32_t kSubSectors = kCachedSectors + 2;
    constexpr std::uint32_t kFile = kSectors + kSubSectors;
    TinyIso iso(kFile + 1);
    const TinyIso sample = Sample();
    std::copy(sample.bytes.begin(), sample.bytes.end(), iso.bytes.begin());
    const std::uint32_t sub = kSectors;
    TinyIso::Both32(iso.At(kDataSector, kSubRecord + 2), sub);
    TinyIso::Both32(iso.At(kDataSector, kSubRecord + 10), kSubSectors * 2048);
    // Writes just the dot records; the sectors between them and the last stay zero and count as
    // padding to pass over.
    iso.Directory(sub, kDataSector, {});
    TinyIso::PutRecord(iso.At(sub + kSubSectors - 1), IsoRecord{"DEEP.BIN;1", kFile, 5, false});
    iso.File(kFile, "deep!");
    const std::span<const std::uint8_t> bytes(iso.bytes);
    const ByteSource source = MemorySource(bytes);
    const Lookup root = ReadRootDirectory(source);
    auto cache = std::make_unique<SectorCache>();
    // The second round starts with whatever the long directory left in the cache; P00.GRC checks
    // that root and DATA are still read right.
    for (int round = 0; round < 2; ++round) {
        const Lookup found = FindFile(source, root.entry, "DATA/SUB/DEEP.BIN", cache.get());
        ASSERT_EQ(found.fault, Fault::None) << "round " << round;
        EXPECT_EQ(found.entry.extent.offset, kFile * TinyIso::kSector);
        EXPECT_EQ(FindFile(source, root.entry, "DATA/P00.GRC", cache.get()).fault, Fault::None);
    }
}

TEST(DiscImage, SignatureIsTheDescriptorsIdentifier) {
    TinyIso iso = Sample();
    const std::span<const std::uint8_t> bytes(iso.bytes);
    EXPECT_TRUE(HasSignature(MemorySource(bytes)));
    // The identifier is CD001 in bytes 1 to 5; this changes its last character.
    iso.At(16)[5] = '2';
    EXPECT_FALSE(HasSignature(MemorySource(bytes)));
    // 16 * 2048 + 4 bytes: the image ends inside the identifier.
    const std::vector<std::uint8_t> tiny(32'772, 0);
    const std::span<const std::uint8_t> tinyBytes(tiny);
    EXPECT_FALSE(HasSignature(MemorySource(tinyBytes)));
}

}  // namespace
}  // namespace qar::disc

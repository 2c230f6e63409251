// Hand-made ISO 9660 images, sector by sector, for the damage that mastering
// tools never write. Layout of Standard(): sectors 0-15 empty, 16 the primary
// volume descriptor, 17 the set terminator, 18 the root, then what the test
// adds with Directory() and File().
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace qar::test {

struct IsoRecord {
    std::string name;  // "NAME.EXT;1" or "DIR"
    std::uint32_t sector = 0;
    std::uint32_t size = 0;
    bool directory = false;
};

class TinyIso {
public:
    static constexpr std::size_t kSector = 2048;
    static constexpr std::uint32_t kRootSector = 18;
    static constexpr std::size_t kRecordHeader = 33;

    explicit TinyIso(std::size_t sectors) : bytes(sectors * kSector) {}

    // The descriptor set, with a root of one sector at kRootSector.
    void Descriptor() {
        std::uint8_t* pvd = At(16);
        pvd[0] = 1;
        std::memcpy(pvd + 1, "CD001", 5);
        pvd[6] = 1;
        Both16(pvd + 128, kSector);
        PutRecord(pvd + 156, IsoRecord{std::string(1, '\0'), kRootSector, kSector, true});
        std::uint8_t* terminator = At(17);
        terminator[0] = 255;
        std::memcpy(terminator + 1, "CD001", 5);
        terminator[6] = 1;
    }

    // A directory of one sector: its own and its parent's record, then `records`.
    // Returns the byte offset in the image just past the last record.
    std::size_t Directory(std::uint32_t sector, std::uint32_t parent, const std::vector<IsoRecord>& records) {
        std::uint8_t* at = At(sector);
        at += PutRecord(at, IsoRecord{std::string(1, '\0'), sector, kSector, true});
        at += PutRecord(at, IsoRecord{std::string(1, '\1'), parent, kSector, true});
        for (const IsoRecord& record : records) at += PutRecord(at, record);
        return static_cast<std::size_t>(at - bytes.data());
    }

    void File(std::uint32_t sector, std::string_view content) {
        std::memcpy(At(sector), content.data(), content.size());
    }

    std::uint8_t* At(std::uint32_t sector, std::size_t offset = 0) { return bytes.data() + sector * kSector + offset; }

    // Writes one record at `at`; returns its length.
    static std::size_t PutRecord(std::uint8_t* at, const IsoRecord& record) {
        const std::size_t length = kRecordHeader + record.name.size() + (record.name.size() % 2 == 0 ? 1 : 0);
        at[0] = static_cast<std::uint8_t>(length);
        Both32(at + 2, record.sector);
        Both32(at + 10, record.size);
        at[25] = record.directory ? 2 : 0;
        Both16(at + 28, 1);
        at[32] = static_cast<std::uint8_t>(record.name.size());
        std::memcpy(at + 33, record.name.data(), record.name.size());
        return length;
    }

    static void Both16(std::uint8_t* at, std::uint32_t value) {
        at[0] = static_cast<std::uint8_t>(value);
        at[1] = static_cast<std::uint8_t>(value >> 8);
        at[2] = static_cast<std::uint8_t>(value >> 8);
        at[3] = static_cast<std::uint8_t>(value);
    }
    static void Both32(std::uint8_t* at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            at[i] = static_cast<std::uint8_t>(value >> (8 * i));
            at[7 - i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    }

    std::vector<std::uint8_t> bytes;
};

}  // namespace qar::test

/*
 * Turns names from the disc into names fit for output files: SanitisedPart replaces characters one
 * for one, and SanitisedName runs it first, then checks its upper-case result for device names.
 */
#include "jobs/sound_names.h"

namespace qar {
namespace {

constexpr std::string_view kReserved = "/\\:*?\"<>|";
constexpr char kReplacement = '_';
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;

// Names that Windows opens as devices whatever extension follows them.
constexpr std::string_view kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
constexpr std::string_view kNumberedDevices[] = {"COM", "LPT"};

// Compares case-sensitively, so the part must already be upper case. COM1 matches; COM and COM10
// do not, since exactly one digit must follow.
bool IsDevice(std::string_view part) {
    for (const std::string_view device : kDevices) {
        if (part == device) return true;
    }
    for (const std::string_view device : kNumberedDevices) {
        if (part.size() == device.size() + 1 && part.substr(0, device.size()) == device && part.back() >= '0' &&
            part.back() <= '9') {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string SanitisedPart(std::string_view name) {
    std::string out;
    // Cutting first lets the end check below also catch a dot or space that only the cut made
    // last.
    for (const char c : name.substr(0, kMaxSoundName)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < kFirstPrintable || byte >= kDelete || kReserved.find(c) != std::string_view::npos) {
            out += kReplacement;
        } else if (c >= 'a' && c <= 'z') {
            out += static_cast<char>(c - 'a' + 'A');
        } else {
            out += c;
        }
    }
    // front() and back() below need at least one character.
    if (out.empty()) return out;
    if (out.front() == '.') out.front() = kReplacement;
    if (out.back() == '.' || out.back() == ' ') out.back() = kReplacement;
    return out;
}

std::string SanitisedName(std::string_view name) {
    std::string out = SanitisedPart(name);
    const std::size_t dot = out.find('.');
    const std::size_t partLength = dot == std::string::npos ? out.size() : dot;
    // The insertion follows the cut, so a device name of full length ends up one character over
    // kMaxSoundName.
    if (IsDevice(std::string_view(out).substr(0, partLength))) out.insert(partLength, 1, kReplacement);
    return out;
}

std::string_view StemOf(std::string_view fileName) {
    // Only the last extension goes: "A.B.ADX" gives "A.B", while ".ADX" stays whole.
    const std::size_t dot = fileName.rfind('.');
    return dot == std::string_view::npos || dot == 0 ? fileName : fileName.substr(0, dot);
}

}  // namespace qar

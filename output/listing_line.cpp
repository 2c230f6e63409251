/*
 * Turns one listing record into a line of JSON, gathering the text in a 256-byte block that goes
 * to the caller's ByteOut whenever it fills. EncodeListingLine fixes the order of the keys and
 * lets the variant's type choose which Fields overload adds the middle ones. The first fault is
 * kept inside LineOut, so the steps between need no checks of their own, and Finish must come last
 * to put out the remainder and hand that fault back.
 */
#include "output/listing_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace qar {
namespace {

// The line gathered in a small block and put out when the block fills and at
// the end: most lines go out in one piece.
class LineOut {
public:
    explicit LineOut(const ByteOut& out) : out_(out) {}

    void Text(std::string_view text) {
        while (!text.empty() && fault_ == Fault::None) {
            // At least 1, since a full block is flushed at once: 300 bytes into an empty block go
            // as 256, a flush, then 44.
            const std::size_t part = std::min(text.size(), block_.size() - used_);
            std::memcpy(block_.data() + used_, text.data(), part);
            used_ += part;
            text.remove_prefix(part);
            if (used_ == block_.size()) Flush();
        }
    }

    Fault Finish() {
        Flush();
        return fault_;
    }

private:
    void Flush() {
        if (fault_ == Fault::None && used_ > 0) {
            fault_ = PutBytes(out_, Bytes(reinterpret_cast<const std::uint8_t*>(block_.data()), used_));
        }
        used_ = 0;
    }

    // Held by reference, so the ByteOut must outlive this object.
    const ByteOut& out_;
    std::array<char, 256> block_{};
    std::size_t used_ = 0;
    Fault fault_ = Fault::None;
};

void JsonString(LineOut& out, std::string_view text) {
    constexpr unsigned kFirstPrintable = 0x20;
    constexpr char kHex[] = "0123456789abcdef";
    out.Text("\"");
    std::size_t plain = 0;  // bytes from the start of `text` that pass as they are
    for (std::size_t k = 0; k < text.size(); ++k) {
        const auto c = static_cast<unsigned char>(text[k]);
        if (c != '"' && c != '\\' && c >= kFirstPrintable) continue;
        out.Text(text.substr(plain, k - plain));
        if (c < kFirstPrintable) {
            const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            out.Text(std::string_view(escaped, sizeof escaped));
        } else {
            const char escaped[] = {'\\', static_cast<char>(c)};
            out.Text(std::string_view(escaped, sizeof escaped));
        }
        plain = k + 1;
    }
    out.Text(text.substr(plain));
    out.Text("\"");
}

// The name is put without escaping, so it must hold no quote, backslash or control byte.
void Key(LineOut& out, std::string_view name, bool first = false) {
    out.Text(first ? "\"" : ",\"");
    out.Text(name);
    out.Text("\":");
}

void Field(LineOut& out, std::string_view name, std::string_view text, bool first = false) {
    Key(out, name, first);
    JsonString(out, text);
}

void Field(LineOut& out, std::string_view name, std::uint64_t number) {
    Key(out, name);
    std::array<char, 20> digits{};  // the most of a 64-bit number
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
    out.Text(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
}

// Counts of int fields are told as the 64-bit number they convert to.
void Field(LineOut& out, std::string_view name, int number) {
    // Without the cast this overload would call itself without end.
    Field(out, name, static_cast<std::uint64_t>(number));
}

// A string literal passed as the value would land here, not in the text overload, because pointer
// to bool is a standard conversion; pass a string_view.
void Field(LineOut& out, std::string_view name, bool truth) {
    Key(out, name);
    out.Text(truth ? "true" : "false");
}

void Fields(LineOut& out, const ListingLinePicture& picture) {
    Field(out, "width", picture.width);
    Field(out, "height", picture.height);
    Field(out, "bits", picture.bitsPerPixel);
    Field(out, "translucent", picture.translucent);
}

void Fields(LineOut& out, const ListingLineSound& sound) {
    Field(out, "channels", sound.channels);
    // Widened by hand: a 32-bit unsigned value converts equally well to the 64-bit, int and bool
    // overloads, and the call would be ambiguous.
    Field(out, "rate", std::uint64_t{sound.sampleRate});
    Field(out, "samples", sound.sampleFrames);
    if (sound.loop) {
        Field(out, "loop_start", std::uint64_t{sound.loopStart});
        Field(out, "loop_end", std::uint64_t{sound.loopEnd});
    } else {
        out.Text(",\"loop_start\":null,\"loop_end\":null");
    }
    Field(out, "encoding", sound.encoding);
}

// std::visit needs an overload for every alternative; with this one, path follows file directly.
void Fields(LineOut&, std::monostate) {}

}  // namespace

Fault EncodeListingLine(const ListingLine& line, const ByteOut& out) {
    LineOut lineOut(out);
    lineOut.Text("{");
    Field(lineOut, "job", line.job, true);
    Field(lineOut, "source", line.source);
    Field(lineOut, "file", line.file);
    std::visit([&lineOut](const auto& what) { Fields(lineOut, what); }, line.what);
    Field(lineOut, "path", line.path);
    Field(lineOut, "bytes", line.bytes);
    lineOut.Text("}\n");
    return lineOut.Finish();
}

}  // namespace qar

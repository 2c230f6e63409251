/*
 * Gathers the 16-colour frames of a sprite sheet into one 8-bit palette PNG and a JSON map that
 * tells where each frame went. BeginSheetAtlas resets the atlas, CollectAtlasFrame is called once
 * for each picture, and FinishSheetAtlas packs the boxes and puts out the image, then the map.
 * Frames are cut down to their pixels that are not index 0, and the cut pixels lie one box after
 * another in atlas.pixels, found again by pixelStart. PackAtlas has to run before drawing or
 * mapping, since both read the places it stores in the frames.
 */
#include "output/sprite_atlas.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "engine/file_access.h"
#include "engine/hooks.h"
#include "engine/messages.h"
#include "output/destination.h"
#include "output/picture_plan.h"
#include "output/png_encoder.h"
#include "platform/file.h"

namespace qar {
namespace {

constexpr char kAtlasExtension[] = ".PNG";
constexpr char kMapExtension[] = ".json";
constexpr unsigned kNibbleBits = 4;
constexpr std::uint8_t kLowNibble = 0x0F;
constexpr int kIndexedColours = 16;
// The atlas is written from 8-bit rows and, in a listing, told as such.
constexpr int kAtlasBitsPerPixel = 8;

// The index of pixel `x` of a row of Indexed16 pixels, left pixel in the low nibble.
std::uint8_t NibbleAt(const std::uint8_t* row, int x) {
    // With 0x3A in row[2], pixel 4 is 0xA and pixel 5 is 3.
    const std::uint8_t pair = row[x / 2];
    return static_cast<std::uint8_t>(x % 2 == 0 ? pair & kLowNibble : pair >> kNibbleBits);
}

// The box of the frame's pixels that are not index 0; all zero when there is none.
AtlasRect TrimmedBox(const Picture& picture, std::size_t rowBytes) {
    // The starting values lose to any real pixel in the min and max below, and a top still at -1
    // means that no row had one.
    int left = picture.width, right = -1, top = -1, bottom = -1;
    for (int y = 0; y < picture.height; ++y) {
        const std::uint8_t* row = picture.pixels.data() + static_cast<std::size_t>(y) * rowBytes;
        const std::uint8_t* end = row + rowBytes;
        const std::uint8_t* first = std::find_if(row, end, [](std::uint8_t pair) { return pair != 0; });
        if (first == end) continue;
        // The backward search needs no bound: this row has a byte that is not zero, at `first` or
        // after it.
        const std::uint8_t* last = end - 1;
        while (*last == 0) --last;
        const int firstPair = static_cast<int>(first - row);
        const int lastPair = static_cast<int>(last - row);
        // The nibbles refine the byte position to a pixel. For the row 00 30 00 both searches stop
        // at byte 1; its low nibble is 0, so left is 2 + 1 = 3, and its high nibble is not, so
        // right is 3 too: a box one pixel wide.
        left = std::min(left, 2 * firstPair + ((*first & kLowNibble) == 0 ? 1 : 0));
        right = std::max(right, 2 * lastPair + ((row[lastPair] >> kNibbleBits) != 0 ? 1 : 0));
        if (top < 0) top = y;
        bottom = y;
    }
    if (top < 0) return {};
    // The edges are inclusive, hence the + 1 in width and height.
    return {left, top, right - left + 1, bottom - top + 1};
}

// The sheet's game file with one '/' between its folders and none in front.
std::string SourceName(const char* belowRoot) {
    // A separator is added only after a name, so leading ones vanish and runs shrink to one:
    // "//a//b" becomes "a/b".
    std::string source;
    for (const char* c = belowRoot; *c != '\0'; ++c) {
        const bool separator = *c == '/' || *c == platform::kSeparator;
        if (!separator) {
            source += *c;
        } else if (!source.empty() && source.back() != '/') {
            source += '/';
        }
    }
    return source;
}

void AppendJsonString(std::string& out, const char* text) {
    constexpr unsigned kFirstPrintable = 0x20;
    out += '"';
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c == '"' || *c == '\\') {
            out += '\\';
            out += *c;
        } else if (static_cast<unsigned char>(*c) < kFirstPrintable) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(*c)));
            out += escaped;
        } else {
            out += *c;
        }
    }
    out += '"';
}

void AppendRect(std::string& out, const char* name, const AtlasRect& rect) {
    // Room enough for the longest name used here, 16 characters, with four numbers of 11
    // characters each: 84 in all.
    char text[128];
    std::snprintf(text, sizeof text, "\"%s\":{\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d}", name, rect.x, rect.y, rect.w,
                  rect.h);
    out += text;
}

void AppendSize(std::string& out, const char* name, int width, int height) {
    char text[96];
    std::snprintf(text, sizeof text, "\"%s\":{\"w\":%d,\"h\":%d}", name, width, height);
    out += text;
}

// The atlas's indices, each box copied to its place and index 0 around them.
bool DrawAtlas(const SheetAtlas& atlas, AtlasSize size, std::vector<std::uint8_t>& image) {
    const auto width = static_cast<std::size_t>(size.width);
    // Clears what the image held before, so the gaps and the ends of the shelves are index 0.
    image.assign(width * static_cast<std::size_t>(size.height), 0);
    for (const AtlasFrame& frame : atlas.frames) {
        const auto boxWidth = static_cast<std::size_t>(frame.placed.w);
        for (int y = 0; y < frame.placed.h; ++y) {
            const std::size_t from = frame.pixelStart + static_cast<std::size_t>(y) * boxWidth;
            // A box placed at x 10, y 3 in an atlas 100 wide has its row 2 start at (3 + 2) * 100
            // + 10 = 510.
            const std::size_t to =
                static_cast<std::size_t>(frame.placed.y + y) * width + static_cast<std::size_t>(frame.placed.x);
            // Also fails for a frame collected after the atlas grew too large: its pixelStart is
            // the end of atlas.pixels, with nothing behind it.
            if (from + boxWidth > atlas.pixels.size() || to + boxWidth > image.size()) return false;
            std::memcpy(image.data() + to, atlas.pixels.data() + from, boxWidth);
        }
    }
    return true;
}

bool Translucent(const SheetAtlas& atlas) {
    // Looks at the palette entries alone, used by a pixel or not, which is also what decides on
    // the tRNS chunk.
    for (int entry = 0; entry < atlas.entries; ++entry) {
        if (atlas.palette[static_cast<std::size_t>(entry) * kPaletteEntryBytes + kAlphaByte] < kOpaqueAlpha)
            return true;
    }
    return false;
}

// The atlas on its way to its file.
struct AtlasRecord {
    const SheetAtlas& atlas;
    AtlasSize size;
};

// Runs when the destination wants the bytes, so the atlas is drawn and deflated only then.
Fault EncodeAtlasFile(ConversionContext& context, void* user, const ByteOut& out) {
    const auto& record = *static_cast<const AtlasRecord*>(user);
    PngScratch* scratch = PngScratchOf(context);
    if (scratch == nullptr) return Fault::WriteFailed;
    return EncodeAtlasPicture(record.atlas, record.size, *scratch, out);
}

void TellAtlas(ConversionContext& context, void* user, const char* path, std::uint64_t bytes) {
    if (context.Settings.Listener == nullptr || context.Settings.Listener->Picture == nullptr) return;
    const auto& record = *static_cast<const AtlasRecord*>(user);
    const ListedPicture listed{path,
                               InputBelowRoot(context),
                               context.Job.ConvertCommand,
                               record.size.width,
                               record.size.height,
                               kAtlasBitsPerPixel,
                               Translucent(record.atlas),
                               bytes};
    context.Settings.Listener->Picture(context.Settings.Listener->user, listed);
}

Fault PutAtlas(ConversionContext& context, const SheetAtlas& atlas, AtlasSize size, const char* path) {
    // A sheet whose frames are all blank packs to 0 x 0: no image is written and no warning shown,
    // while the map still goes out.
    if (!PngHolds(size.width, size.height)) return Fault::None;
    // Multiplied in 64 bits, since the product of two int sizes may not fit an int.
    const std::uint64_t area = static_cast<std::uint64_t>(size.width) * static_cast<std::uint64_t>(size.height);
    if (atlas.tooLarge || area > kMaxAtlasBytes || atlas.entries <= 0) {
        ShowWarning(context, messages::kFileUnwritable, path);
        return Fault::WriteFailed;
    }
    // The record lives on this stack frame, so the pointer to it in the planned file is good only
    // until PutAtlas returns.
    AtlasRecord record{atlas, size};
    // The size is left at 0 and marked as not known, because it is settled only by deflating;
    // PutMap, whose text is ready, gives its own.
    const PlannedFile file{path, false, 0, nullptr, EncodeAtlasFile, TellAtlas, &record};
    return DestinationOf(context).PutFile(context, file);
}

// The map on its way to its file, and the frames it places.
struct MapRecord {
    const std::string& map;
    int frames = 0;
};

Fault EncodeMapFile(ConversionContext&, void* user, const ByteOut& out) {
    const std::string& map = static_cast<const MapRecord*>(user)->map;
    return PutBytes(out, Bytes(reinterpret_cast<const std::uint8_t*>(map.data()), map.size()));
}

void TellMap(ConversionContext& context, void* user, const char* path, std::uint64_t bytes) {
    if (context.Settings.Listener == nullptr || context.Settings.Listener->File == nullptr) return;
    const int frames = static_cast<const MapRecord*>(user)->frames;
    const ListedFile listed{path, InputBelowRoot(context), context.Job.ConvertCommand, bytes, frames};
    context.Settings.Listener->File(context.Settings.Listener->user, listed);
}

Fault PutMap(ConversionContext& context, const char* path, const std::string& map, int frames) {
    MapRecord record{map, frames};
    const PlannedFile file{path, true, map.size(), nullptr, EncodeMapFile, TellMap, &record};
    return DestinationOf(context).PutFile(context, file);
}

}  // namespace

// Packs the boxes on shelves, tallest first, and stores each place in its frame. With a shelf
// width of 100 and a gap of 2, boxes of 60 x 20 and 50 x 10 go to (0, 0) and, as 62 + 50 passes
// 100, to (0, 22); the atlas is then 60 x 32.
AtlasSize PackAtlas(std::span<AtlasFrame> frames) {
    // Indices are sorted instead of frames, so the frames keep the order in which they were
    // collected, which is the map's order. The sort is stable, so boxes of equal height are placed
    // in that order too.
    std::vector<std::size_t> order(frames.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return frames[a].trimmed.h > frames[b].trimmed.h; });
    int shelfWidth = kAtlasMaxWidth;
    // Widened to the widest box, so that any box fits on a shelf of its own.
    for (const AtlasFrame& frame : frames) shelfWidth = std::max(shelfWidth, frame.trimmed.w);

    AtlasSize size;
    int x = 0, shelfTop = 0, shelfHeight = 0;
    for (const std::size_t which : order) {
        AtlasFrame& frame = frames[which];
        // A blank frame takes no room and no gap, but stays in the list with an all-zero place.
        if (frame.trimmed.w <= 0 || frame.trimmed.h <= 0) {
            frame.placed = {};
            continue;
        }
        if (x > 0 && x + frame.trimmed.w > shelfWidth) {
            shelfTop += shelfHeight + kAtlasGap;
            x = 0;
            shelfHeight = 0;
        }
        frame.placed = {x, shelfTop, frame.trimmed.w, frame.trimmed.h};
        shelfHeight = std::max(shelfHeight, frame.trimmed.h);
        // Measured to the box's edge, so the gap after the last box or shelf does not count.
        size.width = std::max(size.width, x + frame.trimmed.w);
        size.height = std::max(size.height, shelfTop + frame.trimmed.h);
        x += frame.trimmed.w + kAtlasGap;
    }
    return size;
}

// Starts a new sheet in an atlas that may have served another. Of a palette shorter than `entries`
// the missing colours stay zero, while the entry count is kept as asked, within 0 to
// kMaxAtlasEntries.
void BeginSheetAtlas(SheetAtlas& atlas, Bytes palette, int entries) {
    atlas.frames.clear();
    atlas.pixels.clear();
    atlas.tooLarge = false;
    atlas.entries = std::clamp(entries, 0, kMaxAtlasEntries);
    const std::size_t bytes = std::min(palette.size(), static_cast<std::size_t>(atlas.entries) * kPaletteEntryBytes);
    atlas.palette.fill(0);
    std::memcpy(atlas.palette.data(), palette.data(), bytes);
}

// Adds one picture as a trimmed frame, its 4-bit indices widened to bytes and moved to their
// palette group. A picture that fails the checks is passed over without a word and appears neither
// in the image nor in the map.
void CollectAtlasFrame(SheetAtlas& atlas, const Picture& picture) {
    // An odd width is refused because a row is taken to be exactly width / 2 bytes.
    if (picture.layout != PixelLayout::Indexed16 || picture.paletteSelect < 0 || picture.width < 0 ||
        picture.height < 0 || picture.width % 2 != 0) {
        return;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width) / 2;
    if (rowBytes * static_cast<std::size_t>(picture.height) > picture.pixels.size()) return;
    // Indices past the group would show colours the sheet does not have.
    const int base = picture.paletteSelect * kIndexedColours;
    // With 40 entries, group 1 (16 to 31) is taken, but group 2 would need entries up to 47 and is
    // refused.
    if (base + kIndexedColours > atlas.entries) return;

    AtlasFrame frame;
    frame.index = picture.index;
    frame.sourceWidth = picture.width;
    frame.sourceHeight = picture.height;
    frame.paletteSelect = picture.paletteSelect;
    frame.trimmed = TrimmedBox(picture, rowBytes);
    frame.pixelStart = atlas.pixels.size();
    const std::uint64_t boxBytes =
        static_cast<std::uint64_t>(frame.trimmed.w) * static_cast<std::uint64_t>(frame.trimmed.h);
    // Once set, tooLarge holds until the next BeginSheetAtlas. Later frames are still listed,
    // without pixels, so the map stays complete while PutAtlas refuses the image.
    if (atlas.tooLarge || atlas.pixels.size() + boxBytes > kMaxAtlasBytes) {
        atlas.tooLarge = true;
    } else {
        atlas.pixels.resize(frame.pixelStart + static_cast<std::size_t>(boxBytes));
        // Taken after the resize, which may move the pixels.
        std::uint8_t* out = atlas.pixels.data() + frame.pixelStart;
        // One past the last pixel. A box from x 3 with width 4 ends at 7: pixel 3 is taken alone,
        // 4 and 5 as a pair, and 6 alone at the end.
        const int end = frame.trimmed.x + frame.trimmed.w;
        for (int y = frame.trimmed.y; y < frame.trimmed.y + frame.trimmed.h; ++y) {
            const std::uint8_t* row = picture.pixels.data() + static_cast<std::size_t>(y) * rowBytes;
            int x = frame.trimmed.x;
            // A box that starts on a right pixel takes it alone, then whole pairs.
            if (x % 2 != 0) *out++ = static_cast<std::uint8_t>(NibbleAt(row, x++) + base);
            for (const std::uint8_t* pair = row + x / 2; x + 1 < end; x += 2, ++pair) {
                *out++ = static_cast<std::uint8_t>((*pair & kLowNibble) + base);
                *out++ = static_cast<std::uint8_t>((*pair >> kNibbleBits) + base);
            }
            if (x < end) *out++ = static_cast<std::uint8_t>(NibbleAt(row, x) + base);
        }
    }
    atlas.frames.push_back(frame);
}

Fault EncodeAtlasPicture(const SheetAtlas& atlas, AtlasSize size, PngScratch& scratch, const ByteOut& out) {
    std::vector<std::uint8_t> image;
    // The image must outlive the encoding, as IndexedPicture only views its pixels.
    if (!DrawAtlas(atlas, size, image)) return Fault::WriteFailed;
    return EncodeIndexedPng(IndexedPicture{size.width, size.height, image, atlas.palette, atlas.entries}, scratch, out);
}

// Builds the map's text, with the frames keyed by prefix and suffix in the order collected. Needs
// the places from PackAtlas and the size it returned.
std::string AtlasMapJson(const SheetAtlas& atlas, AtlasSize size, const char* image, const char* framePrefix,
                         const char* source) {
    std::string map = "{\"frames\":{";
    bool first = true;
    for (const AtlasFrame& frame : atlas.frames) {
        char suffix[16];
        FormatBmpSuffix(frame.index, suffix);
        const std::string name = std::string(framePrefix) + suffix;
        map += first ? "\n" : ",\n";
        first = false;
        AppendJsonString(map, name.c_str());
        map += ":{";
        AppendRect(map, "frame", frame.placed);
        map += ",\"rotated\":false,\"trimmed\":";
        // Comparing sizes is enough: the box lies inside the frame, so one of equal size starts at
        // 0, 0. A blank frame counts as trimmed.
        const bool whole = frame.trimmed.w == frame.sourceWidth && frame.trimmed.h == frame.sourceHeight;
        map += whole ? "false," : "true,";
        AppendRect(map, "spriteSourceSize", frame.trimmed);
        map += ',';
        AppendSize(map, "sourceSize", frame.sourceWidth, frame.sourceHeight);
        map += ",\"palette\":" + std::to_string(frame.paletteSelect) + "}";
    }
    map += "\n},\n\"meta\":{\"image\":";
    AppendJsonString(map, image);
    map += ',';
    AppendSize(map, "size", size.width, size.height);
    map += ",\"format\":\"indexed8\",\"scale\":\"1\",\"source\":";
    AppendJsonString(map, source);
    map += "}}\n";
    return map;
}

// Packs the collected frames, then puts out the image and the map. A fault of the image does not
// hold back the map; only a stop does.
Fault FinishSheetAtlas(ConversionContext& context, SheetAtlas& atlas, const char* stem, const char* framePrefix) {
    char atlasPath[kBmpCaptionCapacity];
    char mapPath[kBmpCaptionCapacity];
    const bool atlasFits = FormatOutputPath(context, atlasPath, stem, kAtlasExtension) == Fault::None;
    const bool mapFits = FormatOutputPath(context, mapPath, stem, kMapExtension) == Fault::None;
    const AtlasSize size = PackAtlas(atlas.frames);

    Fault fault = Fault::None;
    if (!atlasFits) {
        ShowWarning(context, messages::kFileUnwritable, atlasPath);
        fault = Fault::WriteFailed;
    } else {
        fault = PutAtlas(context, atlas, size, atlasPath);
    }
    // Asked between the two files, so a stop during the image leaves the map unwritten.
    if (StopRequested(context)) return Fault::Stopped;
    if (!mapFits) {
        ShowWarning(context, messages::kFileUnwritable, mapPath);
        return Fault::WriteFailed;
    }
    // Drops the output folder so that the map names the image relative to it: "out/A.PNG" below
    // "out/" becomes "A.PNG". The length check keeps the pointer inside the path.
    const char* image = std::strlen(atlasPath) > std::strlen(context.Job.OutputFolder)
                            ? atlasPath + std::strlen(context.Job.OutputFolder)
                            : atlasPath;
    const std::string map = AtlasMapJson(atlas, size, image, framePrefix, SourceName(InputBelowRoot(context)).c_str());
    const Fault mapFault = PutMap(context, mapPath, map, static_cast<int>(atlas.frames.size()));
    // When both files failed, the map's fault is the one returned.
    return mapFault != Fault::None ? mapFault : fault;
}

}  // namespace qar

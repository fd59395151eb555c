#include "bmp/detail/BmpHeader.h"

#include <algorithm>

#include "bmp/detail/LittleEndianCursor.h"
#include "bmp/detail/LoadErrors.h"

namespace bmp {

namespace {

constexpr std::uint16_t kSignature = 0x4D42;  // "BM", read as a little-endian word
constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;       // OS/2 1.x
constexpr std::uint32_t kInfoHeaderSize = 40;       // Windows 3; later headers extend it
constexpr std::uint32_t kHeaderWithMasksSize = 52;  // holds the colour masks itself

// The information header's compression field: the values the reader knows.
enum class Compression : std::uint32_t { None = 0, Rle8 = 1, Rle4 = 2, BitFields = 3 };

// The fields of either information header, before they are checked.
struct RawHeader {
    std::uint32_t size = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint32_t planes = 0;
    std::uint32_t bitsPerPixel = 0;
    std::uint32_t compression = 0;
    std::uint32_t imageSize = 0;
    std::uint32_t usedColours = 0;
    bool masksInHeader = false;
    std::array<std::uint32_t, 3> masks{};
};

// The file header: only the signature and the pixel-data offset count. The
// comments give each field's offset in the file.
std::uint32_t ReadFileHeader(BufferedReader& file) {
    LittleEndianCursor header(file.ReadExact(kFileHeaderSize));
    const std::uint16_t signature = header.U16();        // 0
    header.Skip(4);                                      // 2: file size, unused: the file's own length counts
    header.Skip(4);                                      // 6: two reserved words
    const std::uint32_t pixelDataOffset = header.U32();  // 10
    if (signature != kSignature) ThrowInvalidBitmap();
    return pixelDataOffset;
}

// The comments give each field's offset from the start of the information
// header (file offset 14), whose first field is its own size.
RawHeader ReadInfoHeader(BufferedReader& file) {
    RawHeader raw;
    raw.size = LittleEndianCursor(file.ReadExact(4)).U32();  // 0
    if (raw.size != kCoreHeaderSize && raw.size < kInfoHeaderSize) ThrowInvalidBitmap();
    // The whole header must be there, the part skipped as well.
    if (file.Remaining() < raw.size - 4) ThrowReadError();
    const std::uint32_t parsedSize = std::min(raw.size, kHeaderWithMasksSize);  // the rest is skipped
    LittleEndianCursor h(file.ReadExact(parsedSize - 4));
    if (raw.size == kCoreHeaderSize) {
        raw.width = h.U16();         // 4
        raw.height = h.U16();        // 6
        raw.planes = h.U16();        // 8
        raw.bitsPerPixel = h.U16();  // 10
        return raw;
    }
    raw.width = h.I32();         // 4
    raw.height = h.I32();        // 8: negative for rows stored top-down
    raw.planes = h.U16();        // 12
    raw.bitsPerPixel = h.U16();  // 14
    raw.compression = h.U32();   // 16
    raw.imageSize = h.U32();     // 20: the pixel data's size, or 0
    h.Skip(8);                   // 24: horizontal and vertical resolution
    raw.usedColours = h.U32();   // 32: colour table entries, or 0 for all
    h.Skip(4);                   // 36: important colours
    raw.masksInHeader = raw.size >= kHeaderWithMasksSize;
    if (raw.masksInHeader) {
        raw.masks[0] = h.U32();  // 40: red
        raw.masks[1] = h.U32();  // 44: green
        raw.masks[2] = h.U32();  // 48: blue
    }
    file.Skip(raw.size - parsedSize);  // alpha mask, colour space and profile of the later headers
    return raw;
}

BmpInfo::Coding CheckedCoding(const RawHeader& raw) {
    using Coding = BmpInfo::Coding;
    const std::uint32_t bits = raw.bitsPerPixel;
    switch (static_cast<Compression>(raw.compression)) {
        case Compression::None: return Coding::Plain;
        case Compression::Rle8:
            if (bits == 8) return Coding::Rle8;
            break;
        case Compression::Rle4:
            if (bits == 4) return Coding::Rle4;
            break;
        case Compression::BitFields:
            if (bits == 16 || bits == 32) return Coding::BitFields;
            break;
    }
    ThrowInvalidBitmap();
}

BmpInfo CheckedInfo(const RawHeader& raw) {
    constexpr std::uint32_t kDepths[] = {1, 4, 8, 16, 24, 32};
    if (raw.planes != 1) ThrowInvalidBitmap();
    if (std::find(std::begin(kDepths), std::end(kDepths), raw.bitsPerPixel) == std::end(kDepths)) ThrowInvalidBitmap();
    BmpInfo info;
    info.coding = CheckedCoding(raw);
    info.bitsPerPixel = static_cast<std::uint16_t>(raw.bitsPerPixel);
    info.topDown = raw.height < 0;
    if ((info.RunLength() && info.topDown) || raw.width <= 0 || raw.height == 0) ThrowInvalidBitmap();
    info.width = static_cast<std::int32_t>(raw.width);
    info.height = raw.height < 0 ? -raw.height : raw.height;
    info.rowBytes = (static_cast<std::uint64_t>(info.width) * info.bitsPerPixel + 31) / 32 * 4;
    return info;
}

// Bit fields give their own masks; without them 16 bits are 5-5-5 and 32
// bits 8-8-8.
void ReadMasks(BufferedReader& file, const RawHeader& raw, BmpInfo& info) {
    std::array<std::uint32_t, 3> masks{};
    if (info.coding == BmpInfo::Coding::BitFields) {
        if (raw.masksInHeader) {
            masks = raw.masks;
        } else {
            LittleEndianCursor stored(file.ReadExact(12));
            masks[0] = stored.U32();  // red
            masks[1] = stored.U32();  // green
            masks[2] = stored.U32();  // blue
        }
    } else if (info.bitsPerPixel == 16) {
        masks = {0x7C00, 0x03E0, 0x001F};
    } else if (info.bitsPerPixel == 32) {
        masks = {0xFF0000, 0x00FF00, 0x0000FF};
    }
    info.redMask = masks[0];
    info.greenMask = masks[1];
    info.blueMask = masks[2];
}

// Reads the table's first 256 entries and skips the rest; a table longer
// than the file is refused before anything is read of it.
void ReadColourTable(BufferedReader& file, const RawHeader& raw, BmpInfo& info) {
    const bool core = raw.size == kCoreHeaderSize;
    const std::uint64_t fullCount = info.bitsPerPixel <= 8 ? std::uint64_t{1} << info.bitsPerPixel : 0;
    const std::uint64_t count = raw.usedColours != 0 ? raw.usedColours : fullCount;
    const std::uint64_t entryBytes = core ? 3 : 4;
    if (count * entryBytes > file.Remaining()) ThrowReadError();
    info.palette.fill(kOpaque);
    const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(count, info.palette.size()));
    LittleEndianCursor table(file.ReadExact(kept * entryBytes));
    for (std::size_t i = 0; i < kept; ++i) {
        const std::uint32_t blue = table.U8();
        const std::uint32_t green = table.U8();
        const std::uint32_t red = table.U8();
        if (!core) table.Skip(1);  // reserved
        info.palette[i] = OpaquePixel(red, green, blue);
    }
    file.Skip((count - kept) * entryBytes);
}

std::uint64_t SaturatingProduct(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

// The pixel data follows the colour table, or starts at the file header's
// offset where that leaves a gap and lies inside the file.
void LocatePixelData(BufferedReader& file, std::uint64_t dataOffset, const RawHeader& raw, BmpInfo& info) {
    const std::uint64_t fileEnd = file.Position() + file.Remaining();
    if (dataOffset > file.Position() && dataOffset < fileEnd) file.Skip(dataOffset - file.Position());
    info.pixelDataBegin = file.Position();
    const std::uint64_t size = raw.imageSize != 0 ? raw.imageSize : SaturatingProduct(info.rowBytes, info.height);
    info.pixelDataEnd = info.pixelDataBegin + std::min(size, file.Remaining());
}

}  // namespace

BmpInfo ReadBmpInfo(BufferedReader& file) {
    const std::uint32_t dataOffset = ReadFileHeader(file);
    const RawHeader raw = ReadInfoHeader(file);
    BmpInfo info = CheckedInfo(raw);
    ReadMasks(file, raw, info);
    ReadColourTable(file, raw, info);
    LocatePixelData(file, dataOffset, raw, info);
    return info;
}

}  // namespace bmp

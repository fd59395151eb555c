/*
 * Turns the start of a BMP file into a BmpInfo: size, depth, coding, channel masks, palette and
 * the range of the pixel bytes. ReadBmpInfo runs the steps in file order over one BufferedReader,
 * whose position is the state they share, so each step must leave it exactly behind the part it
 * handled. Raw fields are gathered first and checked next, and only then are masks and palette
 * read, since their sizes depend on the checked depth and coding. Contradictory fields end in
 * EInvalidGraphic, while sizes larger than what remains of the file end in EReadError.
 */
#include "BmpHeader.h"

#include <algorithm>

#include "Exceptions.h"

namespace bmp {

namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kHeaderWithMasksSize = 52;  // holds the colour masks itself

// Little-endian, with no bounds check here: the caller must have read at least up to `at + 1`.
std::uint32_t U16(std::span<const std::uint8_t> b, std::size_t at) { return b[at] | b[at + 1] << 8; }
std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

[[noreturn]] void Invalid() { throw EInvalidGraphic("Bitmap image is not valid"); }

// The fields of either information header, before they are checked.
struct RawHeader {
    std::uint32_t size = 0;
    // 64 bits hold both the unsigned 16-bit and the signed 32-bit form, and let a height of
    // -2147483648 be negated without overflow.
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

// The file header: only the signature and the pixel-data offset count.
std::uint32_t ReadFileHeader(BufferedReader& file) {
    const std::span<const std::uint8_t> header = file.ReadExact(kFileHeaderSize);
    // The bytes 'B', 'M' read as a little-endian word.
    if (U16(header, 0) != 0x4D42) Invalid();
    return U32(header, 10);
}

RawHeader ReadInfoHeader(BufferedReader& file) {
    RawHeader raw;
    raw.size = U32(file.ReadExact(4), 0);
    // Sizes 13 to 39 fit neither layout. The check also keeps the subtractions of 4 below from
    // wrapping.
    if (raw.size != kCoreHeaderSize && raw.size < kInfoHeaderSize) Invalid();
    if (file.Remaining() < raw.size - 4) throw EReadError("Stream read error");
    // The size field counts itself and is already read, so offsets into `h` are 4 less than in the
    // header: the masks at 36 to 47 need the full 48 bytes of a 52-byte header.
    const std::span<const std::uint8_t> h = file.ReadExact(std::min(raw.size, kHeaderWithMasksSize) - 4);
    if (raw.size == kCoreHeaderSize) {
        raw.width = U16(h, 0);
        raw.height = U16(h, 2);
        raw.planes = U16(h, 4);
        raw.bitsPerPixel = U16(h, 6);
        // Compression and colour count stay 0, which later means plain coding and a full-length
        // colour table.
        return raw;
    }
    raw.width = static_cast<std::int32_t>(U32(h, 0));
    raw.height = static_cast<std::int32_t>(U32(h, 4));
    raw.planes = U16(h, 8);
    raw.bitsPerPixel = U16(h, 10);
    raw.compression = U32(h, 12);
    raw.imageSize = U32(h, 16);
    raw.usedColours = U32(h, 28);
    raw.masksInHeader = raw.size >= kHeaderWithMasksSize;
    if (raw.masksInHeader) {
        for (int i = 0; i < 3; ++i) raw.masks[i] = U32(h, 36 + 4 * i);
    }
    // A 124-byte header has 52 bytes read and 72 skipped here.
    file.Skip(raw.size - std::min(raw.size, kHeaderWithMasksSize));
    return raw;
}

BmpInfo::Coding CheckedCoding(const RawHeader& raw) {
    using Coding = BmpInfo::Coding;
    const std::uint32_t bits = raw.bitsPerPixel;
    switch (raw.compression) {
        case 0: return Coding::Plain;
        case 1:
            if (bits == 8) return Coding::Rle8;
            break;
        case 2:
            if (bits == 4) return Coding::Rle4;
            break;
        case 3:
            if (bits == 16 || bits == 32) return Coding::BitFields;
            break;
    }
    Invalid();
}

BmpInfo CheckedInfo(const RawHeader& raw) {
    constexpr std::uint32_t kDepths[] = {1, 4, 8, 16, 24, 32};
    if (raw.planes != 1) Invalid();
    if (std::find(std::begin(kDepths), std::end(kDepths), raw.bitsPerPixel) == std::end(kDepths)) Invalid();
    BmpInfo info;
    info.coding = CheckedCoding(raw);
    info.bitsPerPixel = static_cast<std::uint16_t>(raw.bitsPerPixel);
    info.topDown = raw.height < 0;
    const bool rle = info.coding == BmpInfo::Coding::Rle8 || info.coding == BmpInfo::Coding::Rle4;
    if ((rle && info.topDown) || raw.width <= 0 || raw.height == 0) Invalid();
    info.width = static_cast<std::int32_t>(raw.width);
    info.height = raw.height < 0 ? -raw.height : raw.height;
    // Rows are padded to 32 bits: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, 16
    // bytes.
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
            // With a header shorter than 52 bytes the masks stand between it and the colour table,
            // so they must be consumed before the table is read.
            const std::span<const std::uint8_t> bytes = file.ReadExact(12);
            for (int i = 0; i < 3; ++i) masks[i] = U32(bytes, 4 * i);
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
    // Above 8 bits a table exists only if the header counts its colours; it is still consumed, to
    // reach what follows.
    const std::uint64_t fullCount = info.bitsPerPixel <= 8 ? std::uint64_t{1} << info.bitsPerPixel : 0;
    const std::uint64_t count = raw.usedColours != 0 ? raw.usedColours : fullCount;
    const std::uint64_t entryBytes = core ? 3 : 4;
    if (count * entryBytes > file.Remaining()) throw EReadError("Stream read error");
    // Indices beyond a short table give opaque black.
    info.palette.fill(0xFF000000);
    const std::size_t kept = static_cast<std::size_t>(std::min<std::uint64_t>(count, info.palette.size()));
    const std::span<const std::uint8_t> table = file.ReadExact(kept * entryBytes);
    for (std::size_t i = 0; i < kept; ++i) {
        const std::uint8_t* entry = &table[i * entryBytes];
        // Entries are stored blue, green, red: 10 20 30 (hex) becomes 0xFF302010. A fourth byte is
        // ignored.
        info.palette[i] = 0xFF000000u | std::uint32_t{entry[2]} << 16 | std::uint32_t{entry[1]} << 8 | entry[0];
    }
    file.Skip((count - kept) * entryBytes);
}

// An overflowing product becomes the largest value, which the caller's minimum then cuts to the
// bytes left in the file.
std::uint64_t SaturatingProduct(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

// The pixel data follows the colour table, or starts at the file header's
// offset where that leaves a gap and lies inside the file.
void LocatePixelData(BufferedReader& file, std::uint64_t dataOffset, const RawHeader& raw, BmpInfo& info) {
    const std::uint64_t fileEnd = file.Position() + file.Remaining();
    // An offset at or before the current position is ignored: at position 54, offset 70 skips 16
    // bytes and offset 50 none.
    if (dataOffset > file.Position() && dataOffset < fileEnd) file.Skip(dataOffset - file.Position());
    info.pixelDataBegin = file.Position();
    const std::uint64_t size = raw.imageSize != 0 ? raw.imageSize : SaturatingProduct(info.rowBytes, info.height);
    info.pixelDataEnd = info.pixelDataBegin + std::min(size, file.Remaining());
}

}  // namespace

BmpInfo ReadBmpInfo(BufferedReader& file) {
    if (file.Remaining() < kFileHeaderSize) throw EReadError("Stream read error");
    const std::uint32_t dataOffset = ReadFileHeader(file);
    const RawHeader raw = ReadInfoHeader(file);
    BmpInfo info = CheckedInfo(raw);
    ReadMasks(file, raw, info);
    ReadColourTable(file, raw, info);
    LocatePixelData(file, dataOffset, raw, info);
    return info;
}

}  // namespace bmp

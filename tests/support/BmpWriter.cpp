/*
 * Builds BMP files in memory or on disk from a layout description, whose optional field overrides
 * let a header state something other than what the layout implies. The header block is built first
 * and appended to a sink, the pixel data follows, and the size fields, zero until then, are
 * patched in from the sink's byte count. Rows come from a callback or a flat list of values and
 * are either packed to 4-byte boundaries or run-length encoded. The sink applies the optional
 * cut-off, so the encoding steps run the same whether or not the file is truncated.
 */
#include "support/BmpWriter.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace bmpwriter {
namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
// The image size field stands 20 bytes into the info header, after size, width, height, planes,
// bits per pixel and compression (4 + 4 + 4 + 2 + 2 + 4), so at byte 34 of the file.
constexpr std::uint32_t kImageSizeOffset = kFileHeaderSize + 20;

void PutLE(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::vector<std::uint8_t> LE32(std::uint32_t value) {
    std::vector<std::uint8_t> out;
    PutLE(out, value, 4);
    return out;
}

bool IsCore(const BmpLayout& layout) { return layout.header == InfoHeader::Core12; }

// The 40-byte header has no room for colour masks, so with bit fields they are 12 extra bytes
// behind it. V4 and V5 hold them inside the header and add nothing here.
bool MasksFollowHeader(const BmpLayout& layout) {
    return layout.header == InfoHeader::Info40 && layout.compression == Compression::BitFields;
}

std::uint32_t ColourTableSize(const BmpLayout& layout) {
    return static_cast<std::uint32_t>(layout.palette.size()) * (IsCore(layout) ? 3 : 4);
}

// The header enumerator's value doubles as its length in bytes. A 40-byte header with bit fields,
// no palette and no gap gives 14 + 40 + 12 = 66. The sum must match what Headers emits, block for
// block.
std::uint32_t PixelDataOffset(const BmpLayout& layout) {
    return kFileHeaderSize + static_cast<std::uint32_t>(layout.header) + (MasksFollowHeader(layout) ? 12 : 0) +
           ColourTableSize(layout) + layout.gapBeforePixels;
}

std::uint32_t UsedColoursField(const BmpLayout& layout) {
    // Zero in this field means a full table: 256 colours at 8 bits give 0, while 200 give 200. The
    // depth is tested first, which also keeps the shift small.
    const bool fullTable = layout.bitsPerPixel <= 8 && layout.palette.size() == (std::size_t{1} << layout.bitsPerPixel);
    return fullTable ? 0 : static_cast<std::uint32_t>(layout.palette.size());
}

std::int32_t StoredHeight(const BmpLayout& layout) {
    return layout.rowOrder == RowOrder::TopDown ? -layout.height : layout.height;
}

// Everything before the pixel data. The file size and image size are patched
// in once the pixel data is written.
std::vector<std::uint8_t> Headers(const BmpLayout& layout) {
    const BmpFields& f = layout.fields;
    std::vector<std::uint8_t> out;
    PutLE(out, f.signature.value_or(0x4D42), 2);
    PutLE(out, f.fileSize.value_or(0), 4);
    PutLE(out, 0, 4);
    PutLE(out, f.pixelDataOffset.value_or(PixelDataOffset(layout)), 4);

    PutLE(out, f.infoSize.value_or(static_cast<std::uint32_t>(layout.header)), 4);
    // Overrides change just the number written in the header; rows are still produced from the
    // layout's own width and height.
    const std::int32_t width = f.width.value_or(layout.width);
    const std::int32_t height = f.height.value_or(StoredHeight(layout));
    const int dimensionBytes = IsCore(layout) ? 2 : 4;
    PutLE(out, static_cast<std::uint32_t>(width), dimensionBytes);
    // A top-down height is negative and goes out in two's complement: -2 becomes FE FF FF FF in a
    // 4-byte field.
    PutLE(out, static_cast<std::uint32_t>(height), dimensionBytes);
    PutLE(out, f.planes.value_or(1), 2);
    PutLE(out, f.bitsPerPixel.value_or(layout.bitsPerPixel), 2);
    if (!IsCore(layout)) {
        PutLE(out, f.compression.value_or(static_cast<std::uint32_t>(layout.compression)), 4);
        PutLE(out, f.imageSize.value_or(0), 4);
        PutLE(out, 2835, 4);  // 72 dots per inch, as pixels per metre
        PutLE(out, 2835, 4);
        PutLE(out, f.usedColours.value_or(UsedColoursField(layout)), 4);
        PutLE(out, 0, 4);  // important colours: all
    }
    const ColourMasks& m = layout.masks;
    if (MasksFollowHeader(layout)) {
        for (std::uint32_t mask : {m.red, m.green, m.blue}) PutLE(out, mask, 4);
    }
    if (layout.header == InfoHeader::V4 || layout.header == InfoHeader::V5) {
        for (std::uint32_t mask : {m.red, m.green, m.blue, m.alpha}) PutLE(out, mask, 4);
        PutLE(out, 0x73524742, 4);         // colour space "sRGB"
        // These zeros bring the V4 header to its 108 bytes: 40 + 16 for masks + 4 for the colour
        // space + 48. V5 adds 16 more for 124.
        out.resize(out.size() + 36 + 12);  // end points and gamma, unused with sRGB
        if (layout.header == InfoHeader::V5) {
            PutLE(out, 4, 4);             // intent: perceptual
            out.resize(out.size() + 12);  // no profile; reserved
        }
    }
    // Low byte first, so 0x112233 is stored as 33 22 11; the 12-byte header's table leaves out the
    // fourth byte.
    for (std::uint32_t colour : layout.palette) PutLE(out, colour, IsCore(layout) ? 3 : 4);
    out.resize(out.size() + layout.gapBeforePixels, 0xEE);
    return out;
}

// Where the bytes go: memory or a file. Cuts the file at `limit`.
class Sink {
public:
    explicit Sink(std::optional<std::uint64_t> limit) : limit_(limit.value_or(UINT64_MAX)) {}
    virtual ~Sink() = default;

    void Append(std::span<const std::uint8_t> bytes) {
        // With a limit of 10 and 8 bytes written, appending 5 stores 2. The test also keeps the
        // subtraction from wrapping once the limit is passed.
        if (written_ < limit_)
            Put(bytes.first(static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), limit_ - written_))));
        // Counts the bytes past the limit too, so the patched sizes describe the whole file even
        // when it is cut short.
        written_ += bytes.size();
    }
    void Patch(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
        // A patch is applied whole or not at all. With a cut at byte 5, the file size field (bytes
        // 2 to 5) does not fit and is skipped, so PutAt never reaches beyond stored bytes.
        if (offset + bytes.size() <= std::min(limit_, written_)) PutAt(offset, bytes);
    }
    std::uint64_t Written() const noexcept { return written_; }

private:
    virtual void Put(std::span<const std::uint8_t> bytes) = 0;
    virtual void PutAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;

    std::uint64_t limit_;
    std::uint64_t written_ = 0;
};

class MemorySink final : public Sink {
public:
    using Sink::Sink;
    std::vector<std::uint8_t> bytes;

private:
    void Put(std::span<const std::uint8_t> data) override { bytes.insert(bytes.end(), data.begin(), data.end()); }
    void PutAt(std::uint64_t offset, std::span<const std::uint8_t> data) override {
        std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    }
};

struct FileCloser {
    // Runs when a sink is destroyed without a completed Close, for instance while an exception
    // unwinds; the result of fclose is dropped here, which is why Close checks it itself.
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

class FileSink final : public Sink {
public:
    FileSink(const std::string& path, std::optional<std::uint64_t> limit)
        : Sink(limit), path_(path), file_(std::fopen(path.c_str(), "wb")) {
        if (!file_) Fail();
        // The buffer has to be set before the first read or write on the stream.
        std::setvbuf(file_.get(), nullptr, _IOFBF, 1 << 20);
    }
    void Close() {
        // Buffered bytes may reach the disk only now, so a full disk can first show here.
        // Ownership is released beforehand, so that the deleter does not close the file a second
        // time, even if Fail throws.
        if (std::fclose(file_.release()) != 0) Fail();
    }

private:
    void Put(std::span<const std::uint8_t> data) override {
        if (!data.empty() && std::fwrite(data.data(), 1, data.size(), file_.get()) != data.size()) Fail();
    }
    void PutAt(std::uint64_t offset, std::span<const std::uint8_t> data) override {
        const off_t end = ftello(file_.get());
        if (fseeko(file_.get(), static_cast<off_t>(offset), SEEK_SET) != 0) Fail();
        Put(data);
        // Returns to the end, so that a later Put appends instead of overwriting what follows the
        // patch.
        if (fseeko(file_.get(), end, SEEK_SET) != 0) Fail();
    }
    [[noreturn]] void Fail() const { throw std::runtime_error("cannot write " + path_); }

    std::string path_;
    std::unique_ptr<std::FILE, FileCloser> file_;
};

// One row of uncompressed or bit-field pixel data, padded to 4 bytes.
void PackRow(std::span<const std::uint32_t> values, int bitsPerPixel, std::vector<std::uint8_t>& out) {
    const std::size_t start = out.size();
    if (bitsPerPixel < 8) {
        const int perByte = 8 / bitsPerPixel;
        for (std::size_t i = 0; i < values.size(); i += perByte) {
            std::uint8_t byte = 0;
            for (int k = 0; k < perByte; ++k) {
                const std::uint32_t value = i + k < values.size() ? values[i + k] : 0;
                // The leftmost pixel takes the highest bits. At 4 bits, the values 1, 2, 3 become
                // 0x12 0x30, the missing fourth pixel counting as 0.
                byte |= static_cast<std::uint8_t>((value & ((1u << bitsPerPixel) - 1)) << (8 - bitsPerPixel * (k + 1)));
            }
            out.push_back(byte);
        }
    } else {
        for (std::uint32_t value : values) PutLE(out, value, bitsPerPixel / 8);
    }
    // Rounds up this row's length alone, whatever `out` held before: 5 bytes become 8, and 8 stay
    // 8.
    out.resize(start + (out.size() - start + 3) / 4 * 4, 0);
}

// One row of RLE8 or RLE4 data: runs for repeated values, absolute mode for
// the rest. RLE4 runs here repeat a single index.
void EncodeRleRow(std::span<const std::uint32_t> values, bool fourBit, RleStream& out) {
    const std::size_t n = values.size();
    std::size_t i = 0;
    std::vector<std::uint8_t> literal;
    auto flushLiteral = [&] {
        // Absolute mode needs 3 or more values; shorter ones go out as runs of one.
        if (literal.size() >= 3) {
            out.Absolute(literal, fourBit);
        } else {
            // Counts 1 and 2 after a zero byte mean end of bitmap and delta, and so cannot
            // introduce literals. In RLE4 the index fills both halves of the byte, the first pixel
            // coming from the high half.
            for (std::uint8_t v : literal) out.Run(1, fourBit ? static_cast<std::uint8_t>(v << 4 | v) : v);
        }
        literal.clear();
    };
    while (i < n) {
        // Runs stop at 255 because the count is one byte. For 5 5 5 7 this yields a run of three
        // 5s, then a literal 7 that is flushed as a run of one.
        std::size_t run = 1;
        while (i + run < n && run < 255 && values[i + run] == values[i]) ++run;
        const std::uint8_t value = static_cast<std::uint8_t>(values[i] & (fourBit ? 0xF : 0xFF));
        if (run >= 3) {
            // Pending literals stand to the left of this run, so they must go out first.
            flushLiteral();
            out.Run(static_cast<std::uint8_t>(run), fourBit ? static_cast<std::uint8_t>(value << 4 | value) : value);
            i += run;
        } else {
            literal.push_back(value);
            // An absolute block's count is one byte as well, so a full one is flushed before the
            // next value arrives.
            if (literal.size() == 255) flushLiteral();
            ++i;
        }
    }
    flushLiteral();
}

void WritePixels(const BmpLayout& layout, const RowSource& rows, Sink& sink) {
    const bool rle = layout.compression == Compression::Rle8 || layout.compression == Compression::Rle4;
    std::vector<std::uint32_t> values(static_cast<std::size_t>(std::max(layout.width, 0)));
    std::vector<std::uint8_t> packed;
    for (std::int32_t fileRow = 0; fileRow < layout.height; ++fileRow) {
        // The callback is given picture rows counted from the top. In a bottom-up file of height
        // 3, file rows 0, 1, 2 ask for rows 2, 1, 0.
        const std::int32_t row = layout.rowOrder == RowOrder::TopDown ? fileRow : layout.height - 1 - fileRow;
        // The buffer is reused, so without this, pixels the callback leaves unset would repeat the
        // previous row.
        std::fill(values.begin(), values.end(), 0);
        rows(row, values);
        if (rle) {
            RleStream stream;
            EncodeRleRow(values, layout.compression == Compression::Rle4, stream);
            // The last row gets no end-of-line mark; the end-of-bitmap mark after the loop closes
            // it.
            if (fileRow + 1 < layout.height) stream.EndOfLine();
            sink.Append(stream.Data());
        } else {
            packed.clear();
            PackRow(values, layout.bitsPerPixel, packed);
            sink.Append(packed);
        }
    }
    if (rle) sink.Append(RleStream().EndOfBitmap().Data());
}

// Headers, pixel data (from `write`), then the sizes that depend on it.
template <typename WritePixelData>
void WriteAll(const BmpLayout& layout, Sink& sink, WritePixelData write) {
    const std::vector<std::uint8_t> headers = Headers(layout);
    sink.Append(headers);
    write(sink);
    const std::uint64_t imageSize = sink.Written() - headers.size();
    // The field follows the 2-byte signature. A size set by the layout's fields is already in the
    // header and stays as given.
    if (!layout.fields.fileSize) sink.Patch(2, LE32(static_cast<std::uint32_t>(sink.Written())));
    // The 12-byte header has no image size field; patching that offset would overwrite palette or
    // pixel bytes.
    if (!layout.fields.imageSize && !IsCore(layout)) {
        sink.Patch(kImageSizeOffset, LE32(static_cast<std::uint32_t>(imageSize)));
    }
}

}  // namespace

std::vector<std::uint8_t> Encode(const BmpLayout& layout, const std::vector<std::uint32_t>& values) {
    const std::size_t width = static_cast<std::size_t>(std::max(layout.width, 0));
    return Encode(layout, [&](std::int32_t row, std::span<std::uint32_t> out) {
        const std::size_t start = static_cast<std::size_t>(row) * width;
        // Values are in rows from the top, left to right. If the list runs short, the remaining
        // pixels keep the zeros that WritePixels put there.
        for (std::size_t x = 0; x < width && start + x < values.size(); ++x) out[x] = values[start + x];
    });
}

std::vector<std::uint8_t> Encode(const BmpLayout& layout, const RowSource& rows) {
    MemorySink sink(layout.truncated);
    WriteAll(layout, sink, [&](Sink& s) { WritePixels(layout, rows, s); });
    // `bytes` is a member of a local object, so it would be copied without the explicit move.
    return std::move(sink.bytes);
}

// The pixel bytes go out exactly as given, with no packing, padding or end marks, whatever the
// layout says; the sizes are still worked out from their length.
std::vector<std::uint8_t> EncodeWithPixelData(const BmpLayout& layout, std::span<const std::uint8_t> pixelData) {
    MemorySink sink(layout.truncated);
    WriteAll(layout, sink, [&](Sink& s) { s.Append(pixelData); });
    return std::move(sink.bytes);
}

void WriteFile(const std::string& path, const BmpLayout& layout, const RowSource& rows) {
    FileSink sink(path, layout.truncated);
    WriteAll(layout, sink, [&](Sink& s) { WritePixels(layout, rows, s); });
    // Must come last, after the size patches; leaving it to the destructor would hide a failed
    // final write.
    sink.Close();
}

void WriteBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
    FileSink sink(path, std::nullopt);
    sink.Append(bytes);
    sink.Close();
}

// The count must be at least 1, since a zero first byte marks an escape.
RleStream& RleStream::Run(std::uint8_t count, std::uint8_t value) {
    data_.insert(data_.end(), {count, value});
    return *this;
}

// Takes 3 to 255 values, one per element in both modes. The count is in pixels, not bytes: five
// 4-bit values give a count of 5, three data bytes and one byte of padding.
RleStream& RleStream::Absolute(std::span<const std::uint8_t> values, bool fourBit) {
    data_.insert(data_.end(), {0, static_cast<std::uint8_t>(values.size())});
    const std::size_t start = data_.size();
    if (fourBit) {
        for (std::size_t i = 0; i < values.size(); i += 2) {
            const std::uint8_t low = i + 1 < values.size() ? values[i + 1] & 0xF : 0;
            data_.push_back(static_cast<std::uint8_t>((values[i] & 0xF) << 4 | low));
        }
    } else {
        data_.insert(data_.end(), values.begin(), values.end());
    }
    // Absolute data is padded to an even length, measured from its own start and not from the
    // stream's.
    if ((data_.size() - start) % 2 != 0) data_.push_back(0);
    return *this;
}

RleStream& RleStream::EndOfLine() { return Bytes(std::vector<std::uint8_t>{0, 0}); }
RleStream& RleStream::Delta(std::uint8_t right, std::uint8_t down) {
    return Bytes(std::vector<std::uint8_t>{0, 2, right, down});
}
RleStream& RleStream::EndOfBitmap() { return Bytes(std::vector<std::uint8_t>{0, 1}); }

// Appends codes unchecked, so a caller can also compose sequences that the other methods do not
// produce.
RleStream& RleStream::Bytes(std::span<const std::uint8_t> raw) {
    data_.insert(data_.end(), raw.begin(), raw.end());
    return *this;
}

}  // namespace bmpwriter

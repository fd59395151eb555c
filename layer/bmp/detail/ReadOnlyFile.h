#pragma once

#include <cstdint>
#include <string>

#include "bmp/ByteSource.h"

// A regular file opened for reading only, which others may read but not write
// while it is open: a read lease, which fails while the file is open for
// writing and holds off writers until it is released. Where no lease can be
// had (another user's file, a file system without leases) it is read without one.
class ReadOnlyFile final : public ByteSource {
public:
    // Opens `name` as given (a relative name against the current folder).
    // Throws EFOpenError "Cannot open file <name>" when it does not exist,
    // cannot be read, is not a regular file or is open for writing elsewhere.
    // Never blocks, not even on a FIFO.
    explicit ReadOnlyFile(const std::string& name);
    ~ReadOnlyFile() override;  // releases the lease and closes the file
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    std::uint64_t Length() const noexcept override { return length_; }
    std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> destination) override;
    bool Leased() const noexcept { return leased_; }

private:
    int fd_ = -1;
    std::uint64_t length_ = 0;
    bool leased_ = false;
};

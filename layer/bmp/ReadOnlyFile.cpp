#include "bmp/detail/ReadOnlyFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "bmp/detail/LoadErrors.h"

static_assert(sizeof(off_t) == sizeof(std::uint64_t), "files of 2 GiB and more need 64-bit offsets");

namespace {

// False where no lease can be had; throws where the file is open for writing.
// A lease break signals its holder, by default with SIGIO, which ends a process:
// SIGURG, ignored by default, stands in until the owner is cleared.
bool TakeReadLease(int fd, const std::string& name) {
    if (fcntl(fd, F_SETSIG, SIGURG) != 0) return false;
    if (fcntl(fd, F_SETLEASE, F_RDLCK) != 0) {
        if (errno == EAGAIN) ThrowOpenError(name);
        return false;  // EACCES: not the owner; EINVAL: no leases on this file system
    }
    fcntl(fd, F_SETOWN, 0);
    return true;
}

}  // namespace

ReadOnlyFile::ReadOnlyFile(const std::string& name) {
    fd_ = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) ThrowOpenError(name);
    try {
        struct stat status = {};
        if (fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) ThrowOpenError(name);
        leased_ = TakeReadLease(fd_, name);
        // The length once the lease holds: no writer can change it from here on.
        if (fstat(fd_, &status) != 0) ThrowOpenError(name);
        length_ = static_cast<std::uint64_t>(status.st_size);
    } catch (...) {
        close(fd_);
        throw;
    }
}

ReadOnlyFile::~ReadOnlyFile() {
    if (leased_) fcntl(fd_, F_SETLEASE, F_UNLCK);
    close(fd_);
}

std::size_t ReadOnlyFile::ReadAt(std::uint64_t offset, std::span<std::uint8_t> destination) {
    std::size_t done = 0;
    while (done < destination.size()) {
        const ssize_t got =
            pread(fd_, destination.data() + done, destination.size() - done, static_cast<off_t>(offset + done));
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            ThrowReadError();
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

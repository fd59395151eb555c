#pragma once

#include <filesystem>

// A new, empty folder under the system's temporary folder, removed with
// everything in it when this object goes.
class ScratchFolder {
public:
    ScratchFolder();  // throws std::runtime_error
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();

    const std::filesystem::path& Path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
};

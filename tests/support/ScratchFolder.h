#pragma once

#include <filesystem>

// A new, empty folder under the system's temporary folder, removed with
// everything in it when this object goes. mkdtemp names it, so that no two
// tests, test programs or runs side by side ever share one.
class ScratchFolder {
public:
    ScratchFolder();  // throws std::runtime_error
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();

    // As the system names it, with no link on the way: as pwd prints it.
    const std::filesystem::path& Path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
};

// A folder that is the current one while this object lives, for code that
// reads its files from the folder it runs in; the folder that was current
// before is again when the object goes.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::filesystem::path& folder);  // throws std::filesystem::filesystem_error
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;
    ~CurrentFolder();

private:
    std::filesystem::path previous_;
};

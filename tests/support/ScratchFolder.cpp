/*
 * Ties a temporary folder and a change of working folder to object lifetimes: constructors throw
 * on failure, destructors drop filesystem errors.
 */
#include "support/ScratchFolder.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

ScratchFolder::ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "panorama-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a scratch folder in " + std::filesystem::temp_directory_path().string());
    }
    // mkdtemp has written the real name into pattern, and canonical needs an existing folder, so
    // this comes last.
    path_ = std::filesystem::canonical(pattern);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

CurrentFolder::CurrentFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
}

CurrentFolder::~CurrentFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

#include "forms/detail/DefaultTitle.h"

#include <cctype>

std::string DefaultTitle(std::string_view programFileName) {
    std::string title(programFileName.substr(0, programFileName.find('.')));
    for (std::size_t i = 0; i < title.size(); ++i) {
        const auto c = static_cast<unsigned char>(title[i]);
        title[i] = static_cast<char>(i == 0 ? std::toupper(c) : std::tolower(c));
    }
    return title;
}

#include "forms/detail/Resources.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// PANORAMA_RESOURCE_FOLDER and PANORAMA_ICON_RESOURCE come from the build,
// which stores the resources under them.

std::string FormResourceName(std::string_view className) {
    std::string name(className);
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');  // ASCII, in any locale
    }
    return name;
}

std::optional<std::string> FindResource(std::string_view name) {
    QFile resource(QStringLiteral(PANORAMA_RESOURCE_FOLDER) +
                   QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    if (!resource.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = resource.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::optional<std::string> FindProgramIcon() { return FindResource(PANORAMA_ICON_RESOURCE); }

#include "forms/detail/Resources.h"

#include <QByteArray>
#include <QFile>
#include <QString>

std::optional<std::string> FindResource(std::string_view name) {
    QFile resource(QStringLiteral(":/resources/") +
                   QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    if (!resource.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = resource.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

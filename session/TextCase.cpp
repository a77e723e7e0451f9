#include "TextCase.h"
#include <QList>

namespace recall::session {

namespace {

template <typename Map>
QString mapEach(QStringView text, Map map)
{
    QList<uint> codes = text.toUcs4();
    for (uint &c : codes)
        c = map(c);
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(codes.constData()), codes.size());
}

} // namespace

QString upperCase(QStringView text)
{
    return mapEach(text, [](uint c) { return QChar::toUpper(c); });
}

QString lowerCase(QStringView text)
{
    return mapEach(text, [](uint c) { return QChar::toLower(c); });
}

} // namespace recall::session

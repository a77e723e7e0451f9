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

const QString &accentedLetters()
{
    static const QString letters = QStringLiteral("ÁÀÂÃÄÅÉÈÊËÍÌÎÏÓÒÔÕÖÚÙÛÜÇÑÝŸ"
                                                  "áàâãäåéèêëíìîïóòôõöúùûüçñýÿ");
    return letters;
}

const QString &plainLetters()
{
    static const QString letters = QStringLiteral("AAAAAAEEEEIIIIOOOOOUUUUCNYY"
                                                  "aaaaaaeeeeiiiiooooouuuucnyy");
    return letters;
}

QString withoutAccents(QStringView text)
{
    QString out = text.toString();
    const QString &from = accentedLetters();
    const QString &to = plainLetters();
    for (QChar &c : out) {
        const qsizetype at = from.indexOf(c);
        if (at >= 0)
            c = to.at(at);
    }
    return out;
}

QString searchKey(QStringView text) { return upperCase(withoutAccents(text.trimmed())); }

} // namespace recall::session

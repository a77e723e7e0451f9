#include "ConnectionSettings.h"
#include "GlobalLibrary.h"
#include "RegularFile.h"
#include "SessionError.h"
#include <QDir>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>
#include <cmath>
#include <cstring>

namespace recall::session {

namespace {

QString tooLong()
{
    return QStringLiteral("Configurações de conexão inválidas: o texto passa de %1 KB.")
        .arg(ConnectionSettings::kMaxBytes / 1024);
}

// Windows-1252 at 0x80..0x9F; the five bytes it leaves undefined map to the
// C1 controls, as Windows itself maps them. Elsewhere it is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

QString decodeHostText(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    text.resize(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        text[i] = QChar(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b));
    }
    return text;
}

ConnectionSettings ConnectionSettings::parse(const QString &text)
{
    ConnectionSettings s;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    for (const QString &line : text.split(lineBreak)) {
        if (line.isEmpty())
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue; // not a NAME=VALUE line
        s.m_lines.emplace_back(line.left(eq), line.mid(eq + 1));
    }
    return s;
}

ConnectionSettings ConnectionSettings::fromHostText(const char *text)
{
    if (!text)
        return {};
    // Measured without reading past the limit: a host that hands over a
    // runaway buffer is refused, not copied.
    const size_t length = strnlen(text, size_t(kMaxBytes) + 1);
    if (length > size_t(kMaxBytes))
        throw SessionError(tooLong());
    return parse(decodeHostText(QByteArrayView(text, qsizetype(length))));
}

ConnectionSettings ConnectionSettings::readFile(const QString &path)
{
    const QString what = QStringLiteral("Arquivo de configurações de conexão");
    const QByteArray bytes = readRegularFile(path, kMaxBytes, what);
    if (bytes.contains('\0'))
        throw SessionError(QStringLiteral("%1 %2 não é um texto de configurações (contém bytes nulos).")
                               .arg(what, shownName(QDir::toNativeSeparators(path))));
    return parse(decodeHostText(bytes));
}

bool ConnectionSettings::contains(const QString &name) const
{
    for (const auto &[n, v] : m_lines)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString ConnectionSettings::value(const QString &name) const
{
    for (const auto &[n, v] : m_lines)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return {};
}

double companyFromText(const QString &text)
{
    // "1.000" under pt_BR is one thousand only to a reader who allows
    // grouping; a setting that groups digits is not a plain number.
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = locale.toDouble(text, &ok);
    // A number too large for a double ("1e400") is out of range, not
    // "not a number": it must not quietly become company 0.
    return ok || std::isinf(v) ? v : 0.0;
}

void configureSession(GlobalLibrary &session, const ConnectionSettings &settings)
{
    session.setDatabase(settings.serverName());
    session.setUserName(settings.userName());
    session.setPassword(settings.password());
    session.setParam(QStringLiteral("DEFAULT COMPANY"), settings.defaultCompany());
}

} // namespace recall::session

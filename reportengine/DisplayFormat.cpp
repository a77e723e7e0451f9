/*
 * Turns values into display text, guided by a pattern that is either a number mask or a date/time
 * mask. The constructor decides which it is and parses it once, into number sections or a list of
 * date/time tokens; format() then applies the result to a value. A value that does not suit the
 * mask falls back to a default text for its type. Numbers are rounded as strings of decimal
 * digits, not as doubles, so the result follows the digits a reader would see. Separators and the
 * names of days and months come from the FormatLocale given with each call, so one parsed pattern
 * can serve several locales.
 */
#include "reportengine/DisplayFormat.h"
#include "values/ValueText.h"

#include <QDateTime>
#include <charconv>
#include <cmath>
#include <cstring>

namespace rpt {

namespace {

// Finds the first character outside quotes that is neither a letter nor a space: "dd/MM/yyyy"
// gives '/', while "d 'de' MMMM" has none and gives the fallback.
QChar separatorIn(const QString &format, QChar fallback)
{
    bool quoted = false;
    for (QChar c : format) {
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (!c.isLetter() && !c.isSpace())
            return c;
    }
    return fallback;
}

// The decimal digits of |v| rounded to 15 significant digits (what a decimal
// type holding the printed value would hold), then rounded half away from
// zero at `decimals` places. digits[0..point) is the integer part.
struct Decimal {
    // toDecimal() fills at most 16 of these: a leading 0 and 15 significant digits.
    char digits[48];
    int length = 0;
    // May lie beyond `length` (large values) or below zero (small fractions), so digits are read
    // through digitAt().
    int point = 0;
    bool zero = true;
};

// Example: 1.005 at 2 decimals is stored as a double slightly below 1.005, but its 15 digits read
// 1.00500000000000. The buffer holds "01005...", point is 2 and k is 4; digits[4] is '5', so
// "0100" is rounded up to "0101", which reads 1.01.
void toDecimal(double v, int decimals, Decimal &d)
{
    v = std::fabs(v);
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
    *res.ptr = 0;
    // buf: "d.ddddddddddddddde[+-]xx"
    d.digits[0] = '0';
    // The digits start after the leading '0', which gives a carry somewhere to go: 9.99 at 1
    // decimal turns "099" into "100" with point 2, that is 10.0.
    int n = 1;
    const char *p = buf;
    while (*p && *p != 'e') {
        if (*p >= '0' && *p <= '9')
            d.digits[n++] = *p;
        ++p;
    }
    int exp = 0;
    if (*p == 'e')
        exp = std::atoi(p + 1);
    d.length = n;
    d.point = exp + 2; // after the leading '0' and the first digit
    // Round at the first dropped digit.
    const int k = d.point + decimals;
    // The value is more than a whole place below the last decimal kept, so it is zero: 0.0001 at 1
    // decimal has point -2 and k = -1.
    if (k < 0) {
        d.length = 1;
        d.digits[0] = '0';
        d.point = 1;
    } else if (k < d.length) {
        const bool up = d.digits[k] >= '5';
        d.length = k;
        if (up) {
            // Carries leftwards: nines become 0 until a smaller digit can take the one.
            int i = k - 1;
            while (i >= 0) {
                if (d.digits[i] == '9') {
                    d.digits[i] = '0';
                    --i;
                } else {
                    ++d.digits[i];
                    break;
                }
            }
        }
    }
    // Tested after rounding, so 0.004 at 2 decimals counts as zero.
    d.zero = true;
    for (int i = 0; i < d.length; ++i) {
        if (d.digits[i] != '0') {
            d.zero = false;
            break;
        }
    }
}

// Positions outside the stored digits read as '0'. This supplies the zeros after the 15
// significant digits and those between the decimal point and a small fraction.
inline char digitAt(const Decimal &d, int i) { return (i >= 0 && i < d.length) ? d.digits[i] : '0'; }

void appendAscii(QString &out, const char *s, int n)
{
    for (int i = 0; i < n; ++i)
        out.append(QLatin1Char(s[i]));
}

QString twoDigits(int v)
{
    QString s;
    s.reserve(2);
    s.append(QLatin1Char(char('0' + (v / 10) % 10)));
    s.append(QLatin1Char(char('0' + v % 10)));
    return s;
}

} // namespace

// QLocale returns separators as strings, but the fields here hold one character; a separator that
// is empty or longer is replaced by '.' or ','.
FormatLocale FormatLocale::from(const QLocale &locale)
{
    FormatLocale f;
    f.locale = locale;
    f.decimal = locale.decimalPoint().size() == 1 ? locale.decimalPoint().at(0) : QLatin1Char('.');
    f.group = locale.groupSeparator().size() == 1 ? locale.groupSeparator().at(0) : QLatin1Char(',');
    f.dateSeparator = separatorIn(locale.dateFormat(QLocale::ShortFormat), QLatin1Char('/'));
    f.timeSeparator = separatorIn(locale.timeFormat(QLocale::ShortFormat), QLatin1Char(':'));
    return f;
}

// Text is trimmed and read with '.' as the decimal point, whatever the locale: " 12.5 " gives
// 12.5, while "12,5" fails. A failure returns 0.0, so a caller that must tell it from a real zero
// has to pass `ok`.
double toNumber(const QVariant &v, bool *ok)
{
    if (isNumeric(v)) {
        if (ok)
            *ok = true;
        return v.toDouble();
    }
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray) {
        bool good = false;
        const double d = v.toString().trimmed().toDouble(&good);
        if (ok)
            *ok = good;
        return good ? d : 0.0;
    }
    if (ok)
        *ok = false;
    return 0.0;
}

DisplayFormat::DisplayFormat(const QString &pattern) : m_pattern(pattern)
{
    if (pattern.isEmpty())
        return;
    bool numeric = false;
    bool quoted = false;
    QChar quote;
    // One 0 or # outside quotes is enough to make a number mask. Quoted text is skipped, so "'Lote
    // 0' dd" is still a date mask.
    for (QChar c : pattern) {
        if (quoted) {
            if (c == quote)
                quoted = false;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quoted = true;
            quote = c;
            continue;
        }
        if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
            numeric = true;
            break;
        }
    }
    if (numeric)
        parseNumber(pattern);
    else
        parseDateTime(pattern);
}

// Works in two passes: the pattern is first split at semicolons outside quotes, then each piece is
// read as a section. "#,##0.00" gives grouping, minInt 1, and minFrac and maxFrac 2.
void DisplayFormat::parseNumber(const QString &pattern)
{
    m_kind = Number;
    QStringList parts;
    {
        QString cur;
        bool quoted = false;
        QChar quote;
        for (QChar c : pattern) {
            if (quoted) {
                // Quoted text keeps its quotes in this pass, because the second pass needs them to
                // tell literal text from mask characters.
                cur += c;
                if (c == quote)
                    quoted = false;
                continue;
            }
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                quoted = true;
                quote = c;
                cur += c;
                continue;
            }
            if (c == QLatin1Char(';')) {
                parts << cur;
                cur.clear();
                continue;
            }
            cur += c;
        }
        parts << cur;
    }
    // Sections after the third are ignored. formatNumber() uses them in order for positive,
    // negative and zero values.
    m_sectionCount = int(qMin<qsizetype>(parts.size(), 3));
    for (int s = 0; s < m_sectionCount; ++s) {
        NumberSection &sec = m_sections[s];
        const QString &text = parts[s];
        bool seenDigit = false;
        bool afterPoint = false;
        bool quoted = false;
        QChar quote;
        for (QChar c : text) {
            if (quoted) {
                if (c == quote) {
                    quoted = false;
                    continue;
                }
                (seenDigit ? sec.suffix : sec.prefix) += c;
                continue;
            }
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                quoted = true;
                quote = c;
                continue;
            }
            if (c == QLatin1Char('0') || c == QLatin1Char('#')) {
                seenDigit = true;
                if (afterPoint) {
                    ++sec.maxFrac;
                    // The last 0 after the point sets how many decimals are always printed:
                    // "0.0##" gives minFrac 1 and maxFrac 3, and "0.#0" gives 2 for both.
                    if (c == QLatin1Char('0'))
                        sec.minFrac = sec.maxFrac;
                } else if (c == QLatin1Char('0')) {
                    ++sec.minInt;
                }
                continue;
            }
            // The mask's '.' marks the decimal place in any locale. It also counts as a digit
            // seen, so literal text after it goes to the suffix; a second '.' is literal.
            if (c == QLatin1Char('.') && !afterPoint) {
                afterPoint = true;
                seenDigit = true;
                continue;
            }
            // Where the comma stands does not matter: one anywhere before the point turns on
            // grouping by threes.
            if (c == QLatin1Char(',') && !afterPoint) {
                sec.grouping = true;
                continue;
            }
            (seenDigit ? sec.suffix : sec.prefix) += c;
        }
    }
    if (m_sectionCount == 0) {
        m_sectionCount = 1;
    }
}

// Letters are read without regard to case, and the length of a run picks the token. "dd/mm/yyyy
// hh:mm" becomes Day2, DateSep, Month2, DateSep, Year4, a literal space, Hour2, TimeSep, Minute2.
void DisplayFormat::parseDateTime(const QString &pattern)
{
    m_kind = DateTime;
    const QString p = pattern;
    const qsizetype n = p.size();
    bool lastWasHour = false;
    auto push = [&](TokenType t, const QString &text = QString()) {
        Token tok;
        tok.type = t;
        tok.text = text;
        m_tokens.push_back(tok);
    };
    auto run = [&](qsizetype i) {
        const QChar c = p[i].toLower();
        qsizetype j = i;
        while (j < n && p[j].toLower() == c)
            ++j;
        return j - i;
    };
    for (qsizetype i = 0; i < n;) {
        const QChar c = p[i];
        const QChar lc = c.toLower();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            qsizetype j = i + 1;
            QString lit;
            // A quote that is never closed takes the rest of the pattern; i then passes n and the
            // loop ends.
            while (j < n && p[j] != c)
                lit += p[j++];
            push(Literal, lit);
            i = j + 1;
            continue;
        }
        if (c == QLatin1Char('/')) {
            push(DateSep);
            ++i;
            continue;
        }
        if (c == QLatin1Char(':')) {
            push(TimeSep);
            ++i;
            continue;
        }
        if (lc == QLatin1Char('a')) {
            const QString rest = p.mid(i, 5).toLower();
            if (rest == QLatin1String("am/pm")) {
                push(AmPm, QStringLiteral("am/pm"));
                // Applies to the whole pattern, so hours written before the marker also use the
                // 12-hour clock.
                m_twelveHour = true;
                i += 5;
                continue;
            }
            if (p.mid(i, 3).toLower() == QLatin1String("a/p")) {
                push(AmPm, QStringLiteral("a/p"));
                m_twelveHour = true;
                i += 3;
                continue;
            }
        }
        const qsizetype len = run(i);
        if (lc == QLatin1Char('d')) {
            push(len == 1 ? Day1 : len == 2 ? Day2 : len == 3 ? DayShort : DayLong);
            lastWasHour = false;
        } else if (lc == QLatin1Char('m')) {
            // One or two m's mean minutes when the last date or time letter was an hour, otherwise
            // the month. Three or more are a month name even after an hour.
            if (lastWasHour && len <= 2)
                push(len == 1 ? Minute1 : Minute2);
            else
                push(len == 1 ? Month1 : len == 2 ? Month2 : len == 3 ? MonthShort : MonthLong);
            lastWasHour = false;
        } else if (lc == QLatin1Char('y')) {
            push(len <= 2 ? Year2 : Year4);
            lastWasHour = false;
        } else if (lc == QLatin1Char('h')) {
            push(len == 1 ? Hour1 : Hour2);
            lastWasHour = true;
        } else if (lc == QLatin1Char('n')) {
            push(len == 1 ? Minute1 : Minute2);
            lastWasHour = false;
        } else if (lc == QLatin1Char('s')) {
            push(len == 1 ? Second1 : Second2);
            lastWasHour = false;
        } else if (lc == QLatin1Char('z')) {
            push(Milli);
            lastWasHour = false;
        } else {
            // lastWasHour is left alone here, as it is for separators and quoted text, so the m's
            // in "hh:mm" and "h.mm" are still minutes.
            push(Literal, p.mid(i, len));
            i += len;
            continue;
        }
        i += len;
    }
}

QString DisplayFormat::formatNumber(double v, const FormatLocale &loc) const
{
    if (!std::isfinite(v))
        return QString();
    // The limit also keeps d.point at 20 or less, which fits the intDigits buffer below.
    if (std::fabs(v) >= 1e18)
        return formatGeneralNumber(v, loc); // beyond what a mask can show digit by digit
    const bool negative = v < 0;
    // A negative section shows the sign through its own text, so no minus is added: -5 with
    // "0.00;(0.00)" prints (5.00).
    const int sectionIndex = (negative && m_sectionCount >= 2) ? 1 : 0;
    const NumberSection *sec = &m_sections[sectionIndex];
    Decimal d;
    toDecimal(v, sec->maxFrac, d);
    bool useMinus = negative && m_sectionCount < 2;
    if (d.zero) {
        // A value that rounds to zero prints as zero, never "-0,00".
        useMinus = false;
        // The digits are computed again because the section used for zero can have another number
        // of decimals. Without a third section, a negative that rounds to zero goes back to the
        // first: -0.001 with "0.00;(0.00)" prints 0.00, not (0.00).
        if (m_sectionCount >= 3) {
            sec = &m_sections[2];
            toDecimal(0.0, sec->maxFrac, d);
        } else if (negative) {
            sec = &m_sections[0];
            toDecimal(0.0, sec->maxFrac, d);
        }
    }

    // Integer digits without leading zeros.
    char intDigits[48];
    int ni = 0;
    for (int i = 0; i < d.point; ++i) {
        const char c = digitAt(d, i);
        if (ni == 0 && c == '0')
            continue;
        intDigits[ni++] = c;
    }
    // Zeros needed to reach minInt; negative when the number is already longer. 0.5 has no integer
    // digits here, so "0.00" prints 0.50 and "#.00" prints .50.
    int pad = sec->minInt - ni;

    QString out;
    out.reserve(24);
    // The minus goes before the prefix: -5 with "R$ 0.00" prints -R$ 5.00.
    if (useMinus)
        out.append(QLatin1Char('-'));
    out.append(sec->prefix);
    // Padding zeros count towards the grouping: 5 with "0,000" prints 0,005 when the group
    // separator is a comma.
    const int totalInt = ni + qMax(0, pad);
    int pos = 0;
    auto put = [&](char c) {
        // A separator goes in when the digits still to come are a multiple of three: for 1234567
        // that is before positions 1 and 4, giving 1,234,567.
        if (sec->grouping && pos > 0 && (totalInt - pos) % 3 == 0)
            out.append(loc.group);
        out.append(QLatin1Char(c));
        ++pos;
    };
    for (int i = 0; i < pad; ++i)
        put('0');
    for (int i = 0; i < ni; ++i)
        put(intDigits[i]);

    int nf = sec->maxFrac;
    // Drops trailing zeros down to minFrac: with "0.0##", 1.25 prints two decimals and 2 prints
    // 2.0. If none remain, the decimal separator is left out too.
    while (nf > sec->minFrac && digitAt(d, d.point + nf - 1) == '0')
        --nf;
    if (nf > 0) {
        out.append(loc.decimal);
        for (int i = 0; i < nf; ++i)
            out.append(QLatin1Char(digitAt(d, d.point + i)));
    }
    out.append(sec->suffix);
    return out;
}

// Prints up to 15 significant digits without trailing zeros, so the sum 0.1 + 0.2 shows as 0.3.
QString DisplayFormat::formatGeneralNumber(double v, const FormatLocale &loc)
{
    if (!std::isfinite(v))
        return QString();
    // Also catches -0.0, which compares equal to 0 and so prints without a sign.
    if (v == 0)
        return QStringLiteral("0");
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 14);
    *res.ptr = 0;
    char digits[20];
    int n = 0;
    const char *p = buf;
    while (*p && *p != 'e') {
        if (*p >= '0' && *p <= '9')
            digits[n++] = *p;
        ++p;
    }
    const int exp = *p == 'e' ? std::atoi(p + 1) : 0;
    while (n > 1 && digits[n - 1] == '0')
        --n;
    QString out;
    out.reserve(24);
    if (v < 0)
        out.append(QLatin1Char('-'));
    // Very large or small values use an exponent: 1e15 prints 1E15 and 0.000001 prints 1E-6, while
    // 0.00001 is still written out.
    if (exp >= 15 || exp < -5) {
        out.append(QLatin1Char(digits[0]));
        if (n > 1) {
            out.append(loc.decimal);
            appendAscii(out, digits + 1, n - 1);
        }
        out.append(QLatin1Char('E'));
        out.append(QString::number(exp));
        return out;
    }
    if (exp < 0) {
        out.append(QLatin1Char('0'));
        out.append(loc.decimal);
        // Zeros between the separator and the first digit: 0.00125 has exp -3 and gets two.
        for (int i = -1; i > exp; --i)
            out.append(QLatin1Char('0'));
        appendAscii(out, digits, n);
        return out;
    }
    const int intCount = exp + 1;
    // Trailing zeros were cut from `digits`, so they are put back here: 1200 is held as "12" with
    // exp 3 and needs four integer digits.
    for (int i = 0; i < intCount; ++i)
        out.append(QLatin1Char(i < n ? digits[i] : '0'));
    if (n > intCount) {
        out.append(loc.decimal);
        appendAscii(out, digits + intCount, n - intCount);
    }
    return out;
}

QString DisplayFormat::formatDateTime(const QDateTime &dt, const FormatLocale &loc) const
{
    const QDate date = dt.date();
    const QTime time = dt.time();
    QString out;
    out.reserve(24);
    for (const Token &t : m_tokens) {
        switch (t.type) {
        case Literal:
            out += t.text;
            break;
        case DateSep:
            out += loc.dateSeparator;
            break;
        case TimeSep:
            out += loc.timeSeparator;
            break;
        case Day1:
            out += QString::number(date.day());
            break;
        case Day2:
            out += twoDigits(date.day());
            break;
        case DayShort:
            out += loc.locale.dayName(date.dayOfWeek(), QLocale::ShortFormat);
            break;
        case DayLong:
            out += loc.locale.dayName(date.dayOfWeek(), QLocale::LongFormat);
            break;
        case Month1:
            out += QString::number(date.month());
            break;
        case Month2:
            out += twoDigits(date.month());
            break;
        case MonthShort:
            out += loc.locale.monthName(date.month(), QLocale::ShortFormat);
            break;
        case MonthLong:
            out += loc.locale.monthName(date.month(), QLocale::LongFormat);
            break;
        case Year2:
            out += twoDigits(date.year() % 100);
            break;
        case Year4:
            out += QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
            break;
        case Hour1:
        case Hour2: {
            int h = time.hour();
            // Hours 0 and 12 both print as 12, and 13 prints as 1.
            if (m_twelveHour) {
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += t.type == Hour1 ? QString::number(h) : twoDigits(h);
            break;
        }
        case Minute1:
            out += QString::number(time.minute());
            break;
        case Minute2:
            out += twoDigits(time.minute());
            break;
        case Second1:
            out += QString::number(time.second());
            break;
        case Second2:
            out += twoDigits(time.second());
            break;
        case Milli:
            out += QStringLiteral("%1").arg(time.msec(), 3, 10, QLatin1Char('0'));
            break;
        case AmPm:
            // The token's text tells the short marker from the long one; noon already counts as
            // pm.
            if (t.text == QLatin1String("a/p"))
                out += time.hour() < 12 ? QStringLiteral("a") : QStringLiteral("p");
            else
                out += time.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm");
            break;
        }
    }
    return out;
}

// `ok` must not be null. A bare time is placed on 30 December 1899, so date tokens applied to it
// print that day.
static QDateTime asDateTime(const QVariant &v, bool *ok)
{
    *ok = true;
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QDate:
        return recall::valuetext::wallClock(v.toDate());
    case QMetaType::QTime:
        return recall::valuetext::wallClock(QDate(1899, 12, 30), v.toTime());
    default:
        *ok = false;
        return QDateTime();
    }
}

// Dates print as day, month, year in any locale; only the separators vary. The time is added
// unless it is exactly midnight: 5 March 2024 at 14:30 gives 05/03/2024 14:30:00 with '/' and ':'.
QString DisplayFormat::formatDefault(const QVariant &value, const FormatLocale &loc)
{
    if (value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return formatGeneralNumber(value.toDouble(), loc);
    case QMetaType::QDate:
    case QMetaType::QDateTime: {
        bool ok = false;
        const QDateTime dt = asDateTime(value, &ok);
        QString out = twoDigits(dt.date().day()) + loc.dateSeparator + twoDigits(dt.date().month()) + loc.dateSeparator
                      + QStringLiteral("%1").arg(dt.date().year(), 4, 10, QLatin1Char('0'));
        const QTime t = dt.time();
        if (t.isValid() && t != QTime(0, 0)) {
            out += QLatin1Char(' ') + twoDigits(t.hour()) + loc.timeSeparator + twoDigits(t.minute())
                   + loc.timeSeparator + twoDigits(t.second());
        }
        return out;
    }
    case QMetaType::QTime: {
        const QTime t = value.toTime();
        return twoDigits(t.hour()) + loc.timeSeparator + twoDigits(t.minute()) + loc.timeSeparator
               + twoDigits(t.second());
    }
    default:
        return value.toString();
    }
}

QString DisplayFormat::format(const QVariant &value, const FormatLocale &loc) const
{
    if (value.isNull())
        return QString();
    switch (m_kind) {
    case None:
        return formatDefault(value, loc);
    case Number: {
        if (value.typeId() == QMetaType::Double)
            return formatNumber(value.toDouble(), loc);
        bool ok = false;
        // Text that reads as a number goes through the mask too; other text is printed unchanged
        // by formatDefault().
        const double d = toNumber(value, &ok);
        return ok ? formatNumber(d, loc) : formatDefault(value, loc);
    }
    case DateTime: {
        bool ok = false;
        const QDateTime dt = asDateTime(value, &ok);
        // Text under a date mask is tried as an ISO date, such as 2024-03-05; if that fails it is
        // printed as it stands.
        if (!ok && value.typeId() == QMetaType::QString) {
            const QDateTime parsed = QDateTime::fromString(value.toString(), Qt::ISODate);
            if (parsed.isValid())
                return formatDateTime(parsed, loc);
        }
        return ok ? formatDateTime(dt, loc) : formatDefault(value, loc);
    }
    }
    return QString();
}

// Parses the pattern at each call; to format many values with one pattern, keep a DisplayFormat
// and call format() on it.
QString DisplayFormat::apply(const QString &pattern, const QVariant &value, const FormatLocale &loc)
{
    return DisplayFormat(pattern).format(value, loc);
}

} // namespace rpt

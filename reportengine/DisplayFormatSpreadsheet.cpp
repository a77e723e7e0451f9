// Display formats written as spreadsheet number-format codes (OOXML), for the
// XLSX export: the reader's spreadsheet then applies its own separators.
#include "reportengine/DisplayFormat.h"

namespace rpt {

namespace {

// Literal text in a format code: signs, brackets, separators and blanks
// stand for themselves; anything else is quoted, with quotes inside dropped
// (a code has no escape for them).
QString quotedLiteral(const QString &text)
{
    static const QString plain = QStringLiteral("$-+/():!^&'~{}<>= ");
    bool needsQuotes = false;
    for (QChar c : text)
        needsQuotes = needsQuotes || !plain.contains(c);
    if (!needsQuotes)
        return text;
    QString t = text;
    t.remove(QLatin1Char('"'));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

} // namespace

QString DisplayFormat::spreadsheetCode() const
{
    switch (m_kind) {
    case None:
        return QString();
    case Number: {
        QStringList sections;
        for (int s = 0; s < m_sectionCount; ++s) {
            const NumberSection &sec = m_sections[s];
            // Integer digits: the mask's zeros on the right, '#' before them;
            // a grouped mask needs at least four places for its separator.
            const int places = qMax(sec.minInt, sec.grouping ? 4 : 1);
            QString digits;
            for (int i = 0; i < places; ++i) {
                const int fromRight = places - i;
                if (sec.grouping && i > 0 && fromRight % 3 == 0)
                    digits += QLatin1Char(',');
                digits += QLatin1Char(fromRight <= sec.minInt ? '0' : '#');
            }
            if (sec.maxFrac > 0) {
                digits += QLatin1Char('.');
                digits += QString(sec.minFrac, QLatin1Char('0'));
                digits += QString(sec.maxFrac - sec.minFrac, QLatin1Char('#'));
            }
            sections << quotedLiteral(sec.prefix) + digits + quotedLiteral(sec.suffix);
        }
        return sections.join(QLatin1Char(';'));
    }
    case DateTime:
        break;
    }
    QString out;
    for (const Token &t : m_tokens) {
        switch (t.type) {
        case Literal:
            out += quotedLiteral(t.text);
            break;
        case DateSep:
            out += QLatin1Char('/');
            break;
        case TimeSep:
            out += QLatin1Char(':');
            break;
        case Day1:
            out += QLatin1String("d");
            break;
        case Day2:
            out += QLatin1String("dd");
            break;
        case DayShort:
            out += QLatin1String("ddd");
            break;
        case DayLong:
            out += QLatin1String("dddd");
            break;
        case Month1:
            out += QLatin1String("m");
            break;
        case Month2:
            out += QLatin1String("mm");
            break;
        case MonthShort:
            out += QLatin1String("mmm");
            break;
        case MonthLong:
            out += QLatin1String("mmmm");
            break;
        case Year2:
            out += QLatin1String("yy");
            break;
        case Year4:
            out += QLatin1String("yyyy");
            break;
        case Hour1:
            out += QLatin1String("h");
            break;
        case Hour2:
            out += QLatin1String("hh");
            break;
        // Spreadsheets read "m" as minutes after an hour or before seconds,
        // which is where a report's mask puts them.
        case Minute1:
            out += QLatin1String("m");
            break;
        case Minute2:
            out += QLatin1String("mm");
            break;
        case Second1:
            out += QLatin1String("s");
            break;
        case Second2:
            out += QLatin1String("ss");
            break;
        case Milli:
            // "ss.zzz": the mask's own point is a literal here.
            if (out.endsWith(QLatin1String("\".\"")))
                out.chop(3);
            out += QLatin1String(".000");
            break;
        case AmPm:
            out += t.text == QLatin1String("a/p") ? QLatin1String("A/P") : QLatin1String("AM/PM");
            break;
        }
    }
    return out;
}

} // namespace rpt

// Display formats of report fields: number masks such as "#,0.00;-#,0.00",
// "#0" or "00", and date-time masks such as "dd/mm/yyyy h:nn:ss" (nn or m after
// h = minutes, h = hour without leading zero). Separators come from the user's
// locale; the slash and the colon of a date mask stand for its date and time
// separators.
#pragma once

#include "values/ValueText.h"
#include <QChar>
#include <QLocale>
#include <QString>
#include <QVariant>
#include <vector>

namespace rpt {

struct FormatLocale {
    QLocale locale;
    QChar decimal = QLatin1Char(',');
    QChar group = QLatin1Char('.');
    QChar dateSeparator = QLatin1Char('/');
    QChar timeSeparator = QLatin1Char(':');

    static FormatLocale from(const QLocale &locale);
};

class DisplayFormat {
public:
    DisplayFormat() = default;
    explicit DisplayFormat(const QString &pattern);

    const QString &pattern() const { return m_pattern; }
    bool isEmpty() const { return m_kind == None; }
    bool isDateTime() const { return m_kind == DateTime; }

    // Missing (null) values print empty, whatever the format.
    QString format(const QVariant &value, const FormatLocale &loc) const;

    // Without a format: a date as dd/mm/yyyy (with " hh:nn:ss" only when the
    // time is not midnight), a number in general form with up to 15
    // significant digits, a text unchanged.
    static QString formatDefault(const QVariant &value, const FormatLocale &loc);
    static QString formatGeneralNumber(double value, const FormatLocale &loc);

    // The same format in a spreadsheet's number-format syntax (OOXML:
    // "#,##0.00;-#,##0.00", "dd/mm/yyyy h:mm:ss"), so a spreadsheet shows the
    // value as the report prints it in the reader's own separators. Empty
    // without a format.
    QString spreadsheetCode() const;

    // Convenience for one-off calls: parses the pattern each time.
    static QString apply(const QString &pattern, const QVariant &value, const FormatLocale &loc);

private:
    enum Kind { None, Number, DateTime };
    struct NumberSection {
        QString prefix;
        QString suffix;
        int minInt = 0;
        int minFrac = 0;
        int maxFrac = 0;
        bool grouping = false;
    };
    enum TokenType {
        Literal,
        DateSep,
        TimeSep,
        Day1,
        Day2,
        DayShort,
        DayLong,
        Month1,
        Month2,
        MonthShort,
        MonthLong,
        Year2,
        Year4,
        Hour1,
        Hour2,
        Minute1,
        Minute2,
        Second1,
        Second2,
        Milli,
        AmPm
    };
    struct Token {
        TokenType type = Literal;
        QString text;
    };

    void parseNumber(const QString &pattern);
    void parseDateTime(const QString &pattern);
    QString formatNumber(double v, const FormatLocale &loc) const;
    QString formatDateTime(const QDateTime &dt, const FormatLocale &loc) const;

    QString m_pattern;
    Kind m_kind = None;
    NumberSection m_sections[3];
    int m_sectionCount = 0;
    std::vector<Token> m_tokens;
    bool m_twelveHour = false;
};

// Whether a variant holds a number: the module's one rule.
using recall::valuetext::isNumeric;
// The value as double; strings are read with '.' as decimal point.
// ok is false for values that are neither numbers nor numeric text.
double toNumber(const QVariant &v, bool *ok = nullptr);

} // namespace rpt

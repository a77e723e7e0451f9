#pragma once
#include <QString>
#include <QStringList>

namespace recall::lookup {

// The text of a lookup's statement as a list of items (lines): the caller's
// SELECT wrapped as an inline view, then a WHERE marker and an ORDER BY
// marker. A search rewrites only the items between the markers, a re-sort
// only those after the ORDER BY marker, so the two combine.
class QueryFrame {
public:
    static QString whereMarker() { return QStringLiteral("/* Clausula WHERE */"); }
    static QString orderByMarker() { return QStringLiteral("/* Clausula ORDER BY */"); }

    // `frameTemplate` holds the wrapper's lines, the line "{statement}"
    // standing for the caller's statement, which becomes one item as it is.
    void build(const QString &frameTemplate, const QString &callerSql);
    void clear() { m_items.clear(); }

    // The WHERE section becomes the marker plus `filterItem`.
    void setFilter(const QString &filterItem);
    // Everything after the ORDER BY marker becomes `items` (none: no order).
    void setOrderSection(const QStringList &items);

    const QStringList &items() const { return m_items; }
    // The statement sent to the server: the items joined with line breaks.
    QString text() const { return m_items.join(QLatin1Char('\n')); }

private:
    // The last item containing `marker` anywhere: the frame's own markers
    // come after the caller's item, so marker text inside the caller's
    // statement is never taken for them. Appends the marker when missing.
    qsizetype locate(const QString &marker);

    QStringList m_items;
};

// "ORDER BY " and the trimmed name as a quoted identifier.
QString orderByItem(const QString &fieldName);
// `name` enclosed in double quotes, an embedded double quote doubled.
QString quotedIdentifier(const QString &name);
// Trims leading and trailing characters whose code is a space or below.
QString trimControl(const QString &text);

} // namespace recall::lookup

/*
 * Assembles a lookup statement as a list of text items and rewrites its tail by section. Building
 * wraps the caller's SQL and ends the list with the two markers; later calls find those markers
 * again and replace what follows them, so the wrapped statement stays as built.
 */
#include "QueryFrame.h"

namespace recall::lookup {

void QueryFrame::build(const QString &frameTemplate, const QString &callerSql)
{
    m_items.clear();
    for (const QString &line : frameTemplate.split(QLatin1Char('\n'))) {
        if (line.trimmed() == QLatin1String("{statement}"))
            m_items << callerSql;
        else if (!line.trimmed().isEmpty())
            m_items << line;
    }
    m_items << whereMarker() << orderByMarker();
}

qsizetype QueryFrame::locate(const QString &marker)
{
    for (qsizetype i = m_items.size() - 1; i >= 0; --i)
        if (m_items[i].contains(marker))
            return i;
    m_items << marker;
    return m_items.size() - 1;
}

void QueryFrame::setFilter(const QString &filterItem)
{
    const qsizetype where = locate(whereMarker());
    qsizetype orderBy = locate(orderByMarker());
    if (orderBy < where) { // a frame always keeps WHERE before ORDER BY
        orderBy = where + 1;
        m_items.insert(orderBy, orderByMarker());
    }
    // With WHERE at 4 and ORDER BY at 6, items 4 and 5 go and the marker and new filter take their
    // places, so filters do not pile up.
    m_items.remove(where, orderBy - where);
    m_items.insert(where, whereMarker());
    m_items.insert(where + 1, filterItem);
}

void QueryFrame::setOrderSection(const QStringList &items)
{
    const qsizetype orderBy = locate(orderByMarker());
    m_items.resize(orderBy);
    m_items << orderByMarker() << items;
}

QString quotedIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString trimControl(const QString &text)
{
    // Text made only of such characters ends with both positions equal and gives an empty string.
    qsizetype from = 0, to = text.size();
    while (from < to && text[from].unicode() <= u' ')
        ++from;
    while (to > from && text[to - 1].unicode() <= u' ')
        --to;
    return text.mid(from, to - from);
}

QString orderByItem(const QString &fieldName)
{
    return QStringLiteral("ORDER BY ") + quotedIdentifier(trimControl(fieldName));
}

} // namespace recall::lookup

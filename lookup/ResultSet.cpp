/*
 * Loads the complete result of one SQL statement into a flat in-memory table and serves it to Qt
 * views. open() copies the rows out of the query, value() is the bounds-checked read behind
 * displayText(), isMarked() and data(), and close() returns the set to empty. The mark,
 * active-flag and current-row positions are view state that close() resets to -1, and open()
 * begins with close(), so a caller sets them again after each open. Marks are written into the
 * stored values themselves and announced through dataChanged().
 */
#include "ResultSet.h"
#include "session/Backend.h"
#include "session/ResultFields.h"
#include "session/SessionError.h"
#include "values/ValueText.h"
#include <QBrush>
#include <QColor>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlField>
#include <QSqlRecord>

namespace recall::lookup {

void ResultSet::open(const QSqlDatabase &db, const QString &sql, const QVariantMap &binds)
{
    close();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    bool ok = q.prepare(sql);
    if (ok) {
        for (auto it = binds.cbegin(); it != binds.cend(); ++it)
            q.bindValue(it.key(), it.value());
        ok = q.exec();
    }
    // The session's own words when its time limit or a stop ended it.
    if (!ok)
        throw session::SessionError(session::failureLine(db, q.lastError()), session::statementEnd(db, q.lastError()));

    // The statement has already run, so a rejected one throws before this reset begins and leaves
    // the set closed.
    beginResetModel();
    m_fields = session::resultFieldNames(q);
    m_columns = int(m_fields.size());
    const QSqlRecord record = q.record();
    for (int i = 0; i < m_columns; ++i) {
        const int type = record.field(i).metaType().id();
        if (type == QMetaType::QDate || type == QMetaType::QDateTime)
            m_dateColumns << m_fields[i];
    }
    while (q.next()) {
        for (int i = 0; i < m_columns; ++i)
            m_values.push_back(q.value(i));
        // Counted while reading because QSqlQuery::size() is -1 when the driver cannot tell the
        // row count.
        ++m_rows;
    }
    m_open = true;
    endResetModel();
    // next() returns false both at the end and on a failure; only the error tells them apart. The
    // reset above is already finished, so close() can start its own and discard the rows read so
    // far.
    if (q.lastError().isValid()) { // a row the server failed to deliver
        const session::SessionError failure(session::failureLine(db, q.lastError()),
                                            session::statementEnd(db, q.lastError()));
        close();
        throw failure;
    }
}

void ResultSet::close()
{
    beginResetModel();
    m_fields.clear();
    m_dateColumns.clear();
    m_values.clear();
    m_values.shrink_to_fit();
    m_columns = m_rows = 0;
    m_open = false;
    m_markColumn = m_activeColumn = m_currentRow = -1;
    m_highlightInactive = false;
    endResetModel();
}

QVariant ResultSet::value(int row, int column) const
{
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns)
        return {};
    // Rows lie one after another: with 4 columns, row 2 column 1 is element 2 * 4 + 1 = 9. The
    // cast makes the product size_t, so a large result does not overflow int.
    return m_values[size_t(row) * m_columns + column];
}

QString ResultSet::displayText(int row, int column) const
{
    const QVariant v = value(row, column);
    // A null can still carry a type, so it is caught before the switch picks a format by type.
    if (v.isNull())
        return {};
    switch (v.metaType().id()) {
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return session::Backend::dateDisplayText(session::Backend::toDateTime(v));
    case QMetaType::QString: {
        // The embedded database keeps dates as 'YYYY-MM-DD[ HH:MM:SS]' text.
        const QString s = v.toString();
        const QDateTime dt = session::Backend::parseDateText(s);
        return dt.isValid() ? session::Backend::dateDisplayText(dt) : s;
    }
    default:
        return v.toString();
    }
}

void ResultSet::setMarkColumn(int column)
{
    // Expects -1 or a column of the loaded rows. Every cell is announced because the old and the
    // new mark column both change their look.
    m_markColumn = column;
    if (m_rows)
        emit dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1));
}

void ResultSet::setMark(int row, bool marked)
{
    if (m_markColumn < 0 || row < 0 || row >= m_rows)
        return;
    m_values[size_t(row) * m_columns + m_markColumn] = marked ? 1 : 0;
    const QModelIndex i = index(row, m_markColumn);
    emit dataChanged(i, i, {Qt::CheckStateRole, Qt::DisplayRole});
}

void ResultSet::setAllMarks(int how)
{
    if (m_markColumn < 0 || m_rows == 0)
        return;
    for (int row = 0; row < m_rows; ++row) {
        QVariant &mark = m_values[size_t(row) * m_columns + m_markColumn];
        // A negative `how` flips each mark: a value that reads as 0, null included, becomes 1 and
        // everything else becomes 0.
        mark = how >= 0 ? how : (mark.toInt() == 0 ? 1 : 0);
    }
    emit dataChanged(index(0, m_markColumn), index(m_rows - 1, m_markColumn), {Qt::CheckStateRole});
}

bool ResultSet::isMarked(int row) const { return m_markColumn >= 0 && value(row, m_markColumn).toInt() == 1; }

void ResultSet::setActiveFlagColumn(int column, bool highlight)
{
    m_activeColumn = column;
    m_highlightInactive = highlight;
    if (m_rows)
        emit dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1), {Qt::ForegroundRole});
}

void ResultSet::setCurrentRow(int row)
{
    const int old = m_currentRow;
    m_currentRow = row >= 0 && row < m_rows ? row : -1;
    // The indicator sits in the vertical header, so the section it leaves and the one it enters
    // are both repainted.
    if (old >= 0 && old < m_rows)
        emit headerDataChanged(Qt::Vertical, old, old);
    if (m_currentRow >= 0)
        emit headerDataChanged(Qt::Vertical, m_currentRow, m_currentRow);
}

int ResultSet::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rows; }
int ResultSet::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_columns; }

QVariant ResultSet::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row(), column = index.column();
    // Without a mark column this is -1, which no valid index matches. Roles not answered here,
    // such as alignment, go on to the switch.
    if (column == m_markColumn) {
        if (role == Qt::CheckStateRole)
            return isMarked(row) ? Qt::Checked : Qt::Unchecked;
        if (role == Qt::AccessibleTextRole)
            return isMarked(row) ? QStringLiteral("Marcado") : QStringLiteral("Desmarcado");
        if (role == Qt::DisplayRole)
            return {}; // the check box says it
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return displayText(row, column);
    case Qt::TextAlignmentRole:
        return valuetext::isNumeric(value(row, column)) ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                        : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        // Comparing the display text lets a flag held as the number 1 or as the text "1" pass
        // alike; a null flag reads as empty text and is drawn red.
        if (m_activeColumn >= 0 && m_highlightInactive && displayText(row, m_activeColumn) != QLatin1String("1"))
            return QBrush(QColor(255, 0, 0));
        return QBrush(Qt::black);
    default:
        return {};
    }
}

bool ResultSet::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != m_markColumn || role != Qt::CheckStateRole)
        return false;
    // Qt::Checked is 2, so a 1 (Qt::PartiallyChecked) clears the mark.
    setMark(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags ResultSet::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == m_markColumn)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant ResultSet::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) && section >= 0
        && section < m_columns)
        return section == m_markColumn ? QString() : m_fields[section];
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
        return Qt::AlignCenter;
    if (orientation == Qt::Vertical && role == Qt::DisplayRole) // a row indicator, not row numbers
        return section == m_currentRow ? QStringLiteral("\u25B8") : QString();
    return QAbstractTableModel::headerData(section, orientation, role);
}

} // namespace recall::lookup

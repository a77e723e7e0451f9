#pragma once
#include <QAbstractTableModel>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace recall::lookup {

// The rows a lookup shows: every row of one execution of the statement,
// held in memory (opening runs the statement, closing discards the rows).
// Read-only but for an optional mark column, which the multi-pick dialog
// shows as check boxes; marks live only here, never in the database.
class ResultSet : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Runs `sql` on `db` with `binds` (name -> value) and loads every row.
    // Throws session::SessionError with the server's message; the set is
    // then closed.
    void open(const QSqlDatabase &db, const QString &sql, const QVariantMap &binds);
    void close();
    bool isOpen() const { return m_open; }

    const QStringList &fieldNames() const { return m_fields; }
    // The fields the driver types as dates (a server's date columns; the
    // embedded database's dates are text and not among them).
    const QStringList &dateFieldNames() const { return m_dateColumns; }
    QVariant value(int row, int column) const;
    // The value as the grid shows it: dates dd/mm/yyyy (with the time when
    // it is not midnight), a null as empty text.
    QString displayText(int row, int column) const;

    // The column shown as check boxes (checked for 1), or -1.
    void setMarkColumn(int column);
    int markColumn() const { return m_markColumn; }
    void setMark(int row, bool marked);
    // Every mark at once: 1 marks all, 0 unmarks all, -1 inverts each.
    void setAllMarks(int how);
    bool isMarked(int row) const;

    // The active-flag column; rows whose flag is not "1" are drawn in red
    // while `highlight` is on.
    void setActiveFlagColumn(int column, bool highlight);

    // The grid's current row, marked in the row indicator.
    void setCurrentRow(int row);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList m_fields;
    QStringList m_dateColumns;
    std::vector<QVariant> m_values; // row after row
    int m_columns = 0;
    int m_rows = 0;
    bool m_open = false;
    int m_markColumn = -1;
    int m_activeColumn = -1;
    bool m_highlightInactive = false;
    int m_currentRow = -1;
};

} // namespace recall::lookup

#pragma once
#include "reports/trace/RecallTrace.h"
#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <memory>
#include <vector>

namespace recall::trace {

// How a traced value reads on screen: numbers in Brazilian form (weights
// with two decimals, as the report shows kilograms; counts as they are),
// identifiers without separators, days dd/MM/yyyy. Empty for a missing value.
QString traceDisplayText(const TraceColumn &column, const QVariant &value);
// Weights are the decimal columns that read in kilograms.
bool isWeightColumn(const TraceColumn &column);
// A text without its accents ("Conferência" -> "Conferencia").
QString withoutAccents(const QString &text);
// A text as the search compares it: lower case, without accents.
QString searchFolded(const QString &text);

// One section of a trace as a table: the display texts above, the typed
// value under SortRole for sorting.
class TraceTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int SortRole = Qt::UserRole + 1;

    // The section `index` of `trace`, shared with whoever else shows or
    // writes the trace: a window holds its trace once.
    TraceTableModel(std::shared_ptr<const RecallTrace> trace, size_t index, QObject *parent = nullptr);
    explicit TraceTableModel(TraceSection section, QObject *parent = nullptr);

    const TraceSection &section() const { return m_trace->sections[m_index]; }
    // Whether a row holds every word of `folded` (searchFolded) in one of
    // its cells' texts.
    bool rowMatches(int row, const QStringList &foldedWords) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::shared_ptr<const RecallTrace> m_trace;
    size_t m_index = 0;
    mutable std::vector<QString> m_rowText; // folded, filled at the first search
};

// Sorts a section's rows by their typed values (numbers as numbers, days as
// days, texts in Portuguese order; missing values first) and keeps the rows
// that hold every word of the search.
class TraceSortFilterProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TraceSortFilterProxy(QObject *parent = nullptr);
    void setSearch(const QString &text);
    QString search() const { return m_search; }
    // The rows shown, as a section of their own (its totals are theirs).
    TraceSection shownSection() const;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    const TraceTableModel *table() const;
    QString m_search;
    QStringList m_words;
};

} // namespace recall::trace

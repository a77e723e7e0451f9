/*
 * Turns one section of a built trace into a table that can be sorted and searched on screen. The
 * model hands out each cell twice: as Brazilian display text, and as the typed value under
 * SortRole. The proxy above it orders rows by the typed values but filters them by the display
 * texts, folded to lower case without accents, so a search finds what the user reads. The section
 * is read through a shared const trace, which is why the folded row texts can be built once and
 * kept.
 */
#include "TraceTableModel.h"
#include "values/ValueText.h"
#include <QCollator>
#include <QDateTime>
#include <QLocale>
#include <cmath>

namespace recall::trace {

namespace {

const QLocale &brazilian()
{
    static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
    return locale;
}

bool isNumberKind(TraceValueKind kind) { return kind == TraceValueKind::Integer || kind == TraceValueKind::Number; }

} // namespace

// The flag alone is not enough: an Integer column with it set still reads as a plain integer.
bool isWeightColumn(const TraceColumn &column)
{
    return column.kind == TraceValueKind::Number && column.weight;
}

QString traceDisplayText(const TraceColumn &column, const QVariant &value)
{
    // Checked before the conversions below, which would turn a missing number into 0.
    if (value.isNull() || !value.isValid())
        return {};
    switch (column.kind) {
    case TraceValueKind::Text:
        return value.toString();
    case TraceValueKind::Integer:
        return QString::number(value.toLongLong());
    case TraceValueKind::Number: {
        const double v = value.toDouble();
        if (isWeightColumn(column))
            return brazilian().toString(v, 'f', 2);
        // Counts may hold halves: as many decimals as they have, up to three.
        const double rounded = std::round(v * 1000) / 1000;
        // Three halves as 1.5 read "1,5" and 12 reads "12". A tiny negative such as -0.0004 rounds
        // to negative zero, which equals 0 and is replaced so that it does not read "-0".
        return brazilian().toString(rounded == 0 ? 0.0 : rounded, 'f', QLocale::FloatingPointShortest);
    }
    case TraceValueKind::Date:
        return value.toDate().toString(valuetext::shortDateFormat());
    case TraceValueKind::DateTime:
        return value.toDateTime().toString(valuetext::shortDateTimeFormat());
    }
    return value.toString();
}

// "ã" becomes "a" followed by a combining tilde, and only the "a" is kept. A letter that has no
// decomposition stays as it is.
QString withoutAccents(const QString &text)
{
    // Decomposed, the accents are marks of their own, which are dropped.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            folded.append(c);
    return folded;
}

QString searchFolded(const QString &text) { return withoutAccents(text).toCaseFolded(); }

// The index must name an existing section, since section() reads it unchecked.
TraceTableModel::TraceTableModel(std::shared_ptr<const RecallTrace> trace, size_t index, QObject *parent)
    : QAbstractTableModel(parent), m_trace(std::move(trace)), m_index(index)
{
}

// Wraps the single section in a trace of its own, so that section() works alike for both
// constructors; m_index keeps its default of 0.
TraceTableModel::TraceTableModel(TraceSection section, QObject *parent)
    : QAbstractTableModel(parent), m_trace([&] {
          auto t = std::make_shared<RecallTrace>();
          t->sections.push_back(std::move(section));
          return t;
      }())
{
}

int TraceTableModel::rowCount(const QModelIndex &parent) const
{
    // Only the root has rows: cells have no children in a table model.
    return parent.isValid() ? 0 : int(section().rows.size());
}

int TraceTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(section().columns.size());
}

QVariant TraceTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const TraceColumn &column = section().columns[size_t(index.column())];
    // A row shorter than the columns gives an invalid value here, which shows as an empty cell.
    const QVariant value = section().rows[size_t(index.row())].value(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return traceDisplayText(column, value);
    case SortRole:
        return value;
    case Qt::TextAlignmentRole:
        return isNumberKind(column.kind) ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                         : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TraceTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        && section >= 0 && size_t(section) < this->section().columns.size())
        return this->section().columns[size_t(section)].heading;
    // Counted from 1 in the section's own order. Through the sorting proxy a row keeps this number
    // wherever it moves.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section + 1;
    return {};
}

// The words may lie in different cells and may be parts of longer words: "bov 7" matches a row
// with "BOVINO" in one cell and "17" in another. The caller must pass words already folded, as
// setSearch does.
bool TraceTableModel::rowMatches(int row, const QStringList &foldedWords) const
{
    if (foldedWords.isEmpty())
        return true;
    // The first search folds all rows at once, and later ones only compare. Nothing refreshes
    // these texts, so the section must not change once the model has it.
    if (m_rowText.empty()) {
        m_rowText.reserve(section().rows.size());
        for (const QVariantList &r : section().rows) {
            QString text;
            for (size_t c = 0; c < section().columns.size(); ++c) {
                // Cells apart: a word never spans two of them.
                text += traceDisplayText(section().columns[c], r.value(int(c)));
                text += QLatin1Char('\n');
            }
            m_rowText.push_back(searchFolded(text));
        }
    }
    const QString &text = m_rowText[size_t(row)];
    for (const QString &word : foldedWords)
        if (!text.contains(word))
            return false;
    return true;
}

TraceSortFilterProxy::TraceSortFilterProxy(QObject *parent) : QSortFilterProxyModel(parent)
{
    setSortRole(TraceTableModel::SortRole);
}

const TraceTableModel *TraceSortFilterProxy::table() const
{
    return qobject_cast<const TraceTableModel *>(sourceModel());
}

// The text is folded like the row texts and cut at spaces, so " São  Paulo" gives "sao" and
// "paulo". Text of spaces alone gives no words and shows all rows.
void TraceSortFilterProxy::setSearch(const QString &text)
{
    if (text == m_search)
        return;
    m_search = text;
    m_words = searchFolded(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Only the row filter runs again; the sort column and order stay.
    invalidateRowsFilter();
}

bool TraceSortFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    const TraceTableModel *t = table();
    return !t || t->rowMatches(sourceRow, m_words);
}

bool TraceSortFilterProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QVariant a = left.data(TraceTableModel::SortRole);
    const QVariant b = right.data(TraceTableModel::SortRole);
    // Missing values first, in either order of the column: the view reads
    // the order backwards when descending.
    if (a.isNull() || b.isNull()) {
        // For a descending column the base class asks lessThan(b, a) to learn whether a goes
        // before b. Answering true when the right side is missing therefore still puts the missing
        // value on top. Two missing values are equal in both orders.
        const bool firstIsMissing = a.isNull() && !b.isNull();
        const bool secondIsMissing = b.isNull() && !a.isNull();
        return sortOrder() == Qt::AscendingOrder ? firstIsMissing : secondIsMissing;
    }
    const TraceTableModel *t = table();
    // Both cells come from the same column, so the left one decides how the two are compared.
    const TraceValueKind kind =
        t ? t->section().columns[size_t(left.column())].kind : TraceValueKind::Text;
    switch (kind) {
    case TraceValueKind::Integer:
        return a.toLongLong() < b.toLongLong();
    case TraceValueKind::Number:
        return a.toDouble() < b.toDouble();
    case TraceValueKind::Date:
        return a.toDate() < b.toDate();
    case TraceValueKind::DateTime:
        return a.toDateTime() < b.toDateTime();
    case TraceValueKind::Text:
        break;
    }
    // Built once, as sorting calls this for many pairs. Numeric mode compares runs of digits as
    // numbers: "Lote 2" comes before "Lote 10".
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Portuguese, QLocale::Brazil));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(true);
        return c;
    }();
    return collator.compare(a.toString(), b.toString()) < 0;
}

// Applies the same test as filterAcceptsRow, so the rows are those on screen, but in the section's
// own order and not the sorted one. Without a source table the section is empty.
TraceSection TraceSortFilterProxy::shownSection() const
{
    const TraceTableModel *t = table();
    if (!t)
        return {};
    TraceSection shown = t->section();
    if (m_words.isEmpty())
        return shown;
    shown.rows.clear();
    for (int r = 0; r < t->rowCount(); ++r)
        if (t->rowMatches(r, m_words))
            shown.rows.push_back(t->section().rows[size_t(r)]);
    return shown;
}

} // namespace recall::trace

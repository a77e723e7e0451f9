#pragma once
#include "reports/recall/RecallHeaderTexts.h"
#include "reports/recall/RecallParameters.h"
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <vector>

namespace recall::trace {

// How a traced value reads, sorts and is written: text, a whole number (an
// identifier, a count of records), a decimal number (weights, quantities,
// heads, which may hold halves), a day, or a moment of a day.
enum class TraceValueKind { Text, Integer, Number, Date, DateTime };

struct TraceColumn {
    QString heading; // as the user reads it
    TraceValueKind kind = TraceValueKind::Text;
    bool totalled = false; // the section's totals sum it
    bool weight = false; // kilograms: always shown with two decimals
    bool prose = false; // an explanation, read whole: no output cuts it short
};

// The trace's sections, in the order they are shown and written.
enum class TraceSectionId { Origem, Animais, Quartos, ItensPedido, Etiquetas, Conferencia, Inconsistencias };

// One section: a table of records. A value is a QString (Text), qint64
// (Integer), double (Number), QDate (Date), QDateTime (DateTime), or null
// when missing.
struct TraceSection {
    TraceSectionId id = TraceSectionId::Origem;
    QString title; // "Origem", "Animais", ...
    std::vector<TraceColumn> columns;
    std::vector<QVariantList> rows;

    // The sum of a totalled column over `rows` (missing values skipped;
    // null when every value is missing or the column is not totalled).
    QVariant total(int column) const;
    // A column by its heading; -1 when absent.
    int columnOf(const QString &heading) const;
};

// The records behind one or more slaughter lots under the report's
// parameters: one step back (origin), the animals, the quarters and their
// entry lots, one step forward (sales-order items), the labels, and the
// check that the listed records sum to the report's own figures.
struct RecallTrace {
    reports::RecallParameters parameters; // the report's; its lot is 0 when several are traced
    std::vector<qint64> lots; // the traced lots' identifiers (ID_LOTE_ABATE)
    reports::RecallHeaderTexts header; // the page header of the trace's PDF
    std::vector<TraceSection> sections; // one per TraceSectionId, in that order

    const TraceSection &section(TraceSectionId id) const;
    // Every Conferência line equal: the listed records sum to the report.
    bool balanced() const;
};

// The word for each section, as titles, sheet names and file names use it.
QString sectionTitle(TraceSectionId id);

} // namespace recall::trace

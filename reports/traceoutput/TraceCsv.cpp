/*
 * Writes all sections of a trace as one CSV table: a first pass gives each distinct heading a
 * column, a second writes the rows, with the section's title in front.
 */
#include "TraceOutputs.h"
#include "TraceWriters_p.h"
#include "reports/recall/RecallCsvWriter.h"
#include <QHash>
#include <QStringList>

namespace recall::trace {

QString csvSectionHeading() { return QStringLiteral("Seção"); }

namespace detail {

void writeTraceCsv(const RecallTrace &trace, QIODevice *device)
{
    // Every heading once, where a section first lists it.
    QStringList headings{csvSectionHeading()};
    QHash<QString, int> columnOf;
    for (const TraceSection &s : trace.sections)
        for (const TraceColumn &c : s.columns)
            if (!columnOf.contains(c.heading)) {
                // The size before the append is the new heading's index; it starts at 1, as column
                // 0 holds the section.
                columnOf.insert(c.heading, int(headings.size()));
                headings << c.heading;
            }
    reports::RecallCsvWriter csv(device);
    csv.writeHeader(headings);
    for (const TraceSection &s : trace.sections) {
        std::vector<int> at;
        for (const TraceColumn &c : s.columns)
            at.push_back(columnOf.value(c.heading));
        for (const QVariantList &row : s.rows) {
            // Starts with blank cells, so columns of other sections stay empty.
            QVariantList line(headings.size());
            line[0] = s.title;
            for (size_t c = 0; c < at.size(); ++c)
                line[at[c]] = row.value(qsizetype(c));
            csv.writeRow(line);
        }
    }
}

} // namespace detail
} // namespace recall::trace

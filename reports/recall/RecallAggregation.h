#pragma once
#include "RecallColumns.h"
#include "RecallContribution.h"
#include "RecallParameters.h"
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <array>
#include <memory>
#include <stop_token>
#include <vector>

namespace rpt {
class PackedTable;
} // namespace rpt

namespace recall::session {
class Backend;
} // namespace recall::session

namespace recall::reports {

// The recall report's rows summed in the program: one pass over the date
// range's slaughter records (with their quarterings, entry lots and deboning
// weighings) and one over its weighed-carcass labels, each record added to
// its report key as it arrives. Grouping the joined rows in SQL cost the
// embedded database several times the reading itself. Where the backend
// offers reader connections, the range is read in parts of whole days at
// once, one per processor.
//
// The rows, values, order and missing values are those of the aggregate
// statement (RecallQuery::statementText): sums skip missing values and are
// missing only when every value is; each sum is rounded half away from zero
// to six decimals before the balances are derived from it.
class RecallAggregation {
public:
    // Reads and sums the range's records, in `parts` parts (0: one per
    // processor; never more than the range's days), all from one state of
    // the data. `stop` ends the run (the parts' readers stop at once).
    // Throws session::SessionError with the server's message, or the
    // session's own words and reason for a stop or the time limit.
    static RecallAggregation run(const QSqlDatabase &db, const session::Backend &backend,
                                 const RecallParameters &parameters, int parts = 0, std::stop_token stop = {});

    // What a run reads beyond the range and keeps beyond the rows.
    struct Reading {
        int parts = 0; // as run()'s
        // Only these days of the range, each whole (the range's last one as
        // the range ends it), read one after another on the session's
        // connection; the whole range when empty. A row's key holds its
        // day, so the rows of these days are those of the whole range.
        std::vector<QDate> days;
        // Every record's contribution as it was added, in the order read.
        std::vector<RecallContribution> *listing = nullptr;
    };
    static RecallAggregation run(const QSqlDatabase &db, const session::Backend &backend,
                                 const RecallParameters &parameters, const Reading &reading,
                                 std::stop_token stop = {});

    RecallAggregation();
    ~RecallAggregation();
    RecallAggregation(RecallAggregation &&) noexcept;
    RecallAggregation &operator=(RecallAggregation &&) noexcept;

    int rowCount() const;
    // A value as RecallQuery::value() hands it out: dates as QDateTime,
    // numbers as double, text as QString, missing as a null QVariant.
    QVariant value(int row, int column) const;

    // Rows the database delivered for the run: the work it took.
    qint64 rowsRead() const { return m_rowsRead; }

    static constexpr int kColumnCount = kRecallColumnCount;

    // One result row as it is made: the numbers of every column (text and
    // date columns point into the tables below) and which of them are
    // missing. The rows are kept packed.
    struct Row {
        std::array<double, kColumnCount> number{};
        quint64 missing = 0;
        int date = 0; // index into m_dates
        int species = 0; // index into m_speciesNames
    };

private:
    friend class RecallAggregator;

    QVariant cell(const Row &row, int column) const;

    std::unique_ptr<rpt::PackedTable> m_rows;
    std::vector<QVariant> m_dates; // DATA_ABATE as handed out
    std::vector<QString> m_sif; // SIF of each date
    std::vector<QVariant> m_speciesNames; // DESCRICAO_ESPECIE
    QVariant m_dataBase, m_dataInicial, m_dataFinal, m_usuario;
    qint64 m_rowsRead = 0;
};

} // namespace recall::reports

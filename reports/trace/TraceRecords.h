#pragma once
#include "RecallTrace.h"
#include "reports/recall/RecallContribution.h"
#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <optional>
#include <vector>

namespace recall::session {
class RowCursor;
} // namespace recall::session

namespace recall::trace {

// One lot's records as the trace lists them: its origin, its slaughter
// records with their quarterings, entry lots, sales-order items and deboning
// weighings, and what each record adds to the report (the report's own
// listing). The sections' rows are made from these; the figures come from
// the listing alone.
class LotRecords {
public:
    LotRecords(qint64 lot, const reports::RecallParameters &parameters, QHash<qint64, QString> species);

    // A row of trace_origem / trace_registros, in their column order.
    void readOrigin(const session::RowCursor &c);
    void readRecordRow(const session::RowCursor &c);
    void setDays(std::vector<QDate> days) { m_days = std::move(days); }
    void setContributions(const std::vector<reports::RecallContribution> &listing) { m_listing = &listing; }

    // Adds the lot's rows to every section but the Conferência.
    void appendTo(RecallTrace &trace) const;

    // What a report row holds of the quarterings made on the base day after
    // its midnight, of halves not quartered by then: the report counts those
    // halves as whole (quartered by the base day's midnight) while the entry
    // lots made from them already count as shipped or deboned (by the base
    // day's end), so the row's stock reads that much lower.
    struct QuarteredAfterMidnight {
        QStringList quarterings; // their identifiers
        reports::RecallSums made; // what the entry lots made from them add to the row
    };
    QuarteredAfterMidnight quarteredAfterMidnight(const reports::RecallRowKey &key) const;

    // The records that make a report row's carcass weight differ from its
    // whole and produced halves (Carcaças kg − Saldo Carcaças kg −
    // Produzidos kg), each cause with its weight and records: halves
    // disqualified 'GX' and never quartered, halves the report leaves out,
    // halves with no weight, labels whose weight is not their halves', halves
    // whose label is in another row.
    QStringList slaughterDifference(const reports::RecallRowKey &key) const;

private:
    struct Deboning {
        qint64 id = 0;
        std::optional<double> weight;
        QDateTime when;
    };
    struct Quartering {
        qint64 id = 0, registro = 0;
        std::optional<qint64> band, product, entryLot, item;
        QDateTime moved, reversed;
        QString productName, classification;
        std::optional<double> lotWeight, lotQuantity, itemWeight;
        bool shipped = false;
        std::vector<Deboning> debonings;
        QDateTime entryMade; // the entry lot's first standing quartering, by any lot
    };
    struct Animal {
        qint64 id = 0;
        QDateTime day;
        std::optional<qint64> sequence, company, carcass;
        std::optional<double> weight1, weight2;
        QString reason, species;
        std::vector<size_t> quarterings; // into m_quarterings
    };

    void appendOrigin(RecallTrace &trace) const;
    void appendAnimals(RecallTrace &trace) const;
    void appendQuarters(RecallTrace &trace) const;
    void appendItems(RecallTrace &trace) const;
    void appendLabels(RecallTrace &trace) const;
    void appendInconsistencies(RecallTrace &trace) const;

    bool byBaseDayEnd(const QDateTime &t) const;
    bool byBaseDayStart(const QDateTime &t) const;
    QString bandState(const Animal &a, int band) const;
    QString leftOutReason(const Animal &a) const;
    QString quarteringState(const Quartering &q) const;
    QString reportUse(const Quartering &q) const;
    std::optional<double> debonedWeight(const Quartering &q) const;

    qint64 m_lot;
    reports::RecallParameters m_p;
    QHash<qint64, QString> m_species;
    std::vector<QDate> m_days;
    const std::vector<reports::RecallContribution> *m_listing = nullptr;

    bool m_hasOrigin = false;
    std::optional<qint64> m_number, m_order, m_orderCompany, m_line, m_lineCompany;
    QString m_lineName;
    QString m_supplier, m_farm;
    std::vector<Animal> m_animals;
    std::vector<Quartering> m_quarterings;
};

// Joins the sales-order items met by several lots into one row each.
void mergeOrderItems(RecallTrace &trace);

// A weight as the trace's texts write it: "1.234,50".
QString weightText(double kg);

// A report row's slaughter day as the report prints it: the day, and its
// time of day when the records carry one ("05/03/2024 13:12:00").
QString rowDayText(const QDateTime &day);
// Whether two report keys are the same row.
bool sameRow(const reports::RecallRowKey &a, const reports::RecallRowKey &b);

} // namespace recall::trace

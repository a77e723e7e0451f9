#pragma once
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace recall::tools {

// Size and shape of a generated demonstration plant.
struct DemoOptions {
    int days = 31; // consecutive slaughter days, ending at endDate
    int headsPerDay = 1200; // heads slaughtered per day, all companies together
    quint32 seed = 1; // same seed and options, same rows
    QDate endDate = QDate(2026, 11, 30); // last slaughter day
    int companies = 2;
};

// Fills an initialised, empty plant database through `db` (QSQLITE with the
// plant files attached under their schema names, or QPSQL with the plant
// schemas), writing the plant tables under their qualified names.
//
// The data follow one plant's life: companies with logos, production lines,
// species, purchase orders and slaughter lots, slaughter records and carcass
// weighings with their label positions, quartering of the halves into entry
// lots, deboning weighings and sales-order items. Quartering, deboning and
// shipping carry on for a few days after the last slaughter day. Besides the
// everyday flow, every uncommon case the recall report has to handle
// (unweighed slaughter, disqualification 'GX', reversed quartering, non-'CCO'
// products, double deboning, assigned but unshipped entry lots, orders
// without a company, split lots, ...) is forced into the first slaughter day
// that has carcasses enough for it (the first day from about 20 heads a day
// per company on); later days hold them at realistic rates.
//
// Writes in one transaction per slaughter day; `progress` receives a line in
// Portuguese after each step. Throws std::runtime_error (message in
// Portuguese) when the options are out of range, the database is not empty or
// a statement fails; after a failure the generated rows are removed again.
void fillDemoPlant(QSqlDatabase &db, const DemoOptions &opt, const std::function<void(const QString &)> &progress);

} // namespace recall::tools

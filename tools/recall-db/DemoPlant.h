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
// A reversed quartering gives up its entry lot. For the recall trace, the
// first company-days with a whole cattle lot of at least four head also
// hold, once in the plant:
// - a lot to trace, whose sound quarters are, in slaughter order, in stock,
//   deboned, deboned twice (two weighings), shipped, assigned to an order
//   item but not shipped, and reversed and quartered again;
// - an inconsistent lot: one band quartered twice without a reversal, all its
//   quarters gone out so that species' stock of the lot is one below zero
//   ("Saldo" -1), a reversed quartering still holding its entry lot, which
//   was deboned all the same (deboning with no standing quartering), and an
//   entry lot labelled for the lot ('Q' label position) and deboned with no
//   quartering at all;
// and the first whole cattle lot of every company-day comes from the
// company's first supplier, so a trace by supplier spans a lot a day.
// With the options ./run.sh uses (31 days, 300 heads a day, seed 1, two
// companies) these are, on the first slaughter day: lot 2 of company 2 (to
// trace), lot 4 of company 2 (inconsistent; its BOVINO FEMEA row ends at
// Saldo -1), lots 1 and 5 of company 1 (orders without a company), and the
// suppliers FRANCISCA SOUZA (company 1) and PEDRO DA SILVA BARBOSA
// (company 2).
//
// Writes in one transaction per slaughter day; `progress` receives a line in
// Portuguese after each step. Throws std::runtime_error (message in
// Portuguese) when the options are out of range, the database is not empty or
// a statement fails; after a failure the generated rows are removed again.
void fillDemoPlant(QSqlDatabase &db, const DemoOptions &opt, const std::function<void(const QString &)> &progress);

} // namespace recall::tools

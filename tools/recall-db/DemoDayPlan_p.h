#pragma once
// Planning one company's slaughter day of the demonstration plant: its lots,
// heads and quartered bands, with the uncommon cases forced in, before any
// row is written.
#include "DemoMasterData_p.h"
#include "DemoRandom_p.h"
#include "DemoTableWriter_p.h"
#include <QDate>
#include <array>
#include <limits>
#include <vector>

namespace recall::tools::demo {

// Uncommon situations the recall report must handle. The first company-days
// of a run get each of them forced in, so even a tiny demo holds them all.
enum Case {
    OrderWithoutCompany, // purchase order without a company
    SplitLot, // two lots with one printed number and order
    CrossCompanyLine, // order of one company on another company's line
    RecordCompanyDiffers, // slaughter record of another company than its order
    Unweighed, // slaughter record without a carcass weighing
    NullSequence, // slaughter record without a sequence
    GxNotQuartered, // disqualified 'GX', never quartered
    GxQuartered, // disqualified 'GX', quartered all the same
    OtherReason, // disqualified for another reason
    NeverQuartered, // sound carcass never quartered (sold as halves)
    OneBandOnly, // one band quartered, the other not
    ReversedRedone, // quartering reversed and done again
    ReversedOnly, // quartering reversed and left so
    NonCco, // quartered into a product of another class
    DebonedTwice, // entry lot with two deboning weighings
    SoldUnshipped, // entry lot assigned to an order but not shipped
    TraceLot, // a lot whose quarters take every state (see LotPlan::traceLot)
    InconsistentLot, // a lot holding records no balance allows (see LotPlan::inconsistent)
    CaseCount
};

enum class Fate { InStock, Sold, SoldUnshipped, Deboned, DebonedTwice };

struct LotPlan {
    Kind kind = Cattle;
    int count = 0;
    double maleShare = 0.8;
    bool splitFromPrevious = false; // shares number and order with the lot before
    int orderCompany = 0; // 0: none recorded
    int lineCompany = 0;
    int line = 0; // 0..2 within the line company
    int supplier = 0;
    bool special = false;
    // Worth tracing: among its quarters, one each in stock, deboned once,
    // deboned twice, shipped, assigned to an order item but not shipped, and
    // one reversed (giving up its entry lot) and quartered again.
    bool traceLot = false;
    // Holds what makes a balance impossible: a band quartered twice without
    // a reversal (three quarterings of two halves), every quarter of the lot
    // gone out so the stock of that band's species ends one below zero, a
    // reversed quartering still holding its entry lot, deboned all the same
    // (deboning with no standing quartering), and an
    // entry lot labelled for the lot and deboned with no quartering at all.
    bool inconsistent = false;
};

struct HeadPlan {
    int lot = 0;
    int species = 1;
    bool weighed = true;
    bool nullSequence = false;
    int recordCompany = 0;
    const char *motivo = nullptr;
    double peso1 = 0;
    double peso2 = std::numeric_limits<double>::quiet_NaN();
    int bandsQuartered = 2; // 0 none, 1 band 1 only, 2 every band
};

struct BandPlan {
    int head = 0;
    int banda = 1;
    Stamp when = 0;
    int product = 10;
    bool reversed = false;
    bool redone = true;
    Fate fate = Fate::InStock;
    bool special = false;
    bool quarteredTwice = false; // quartered again, not reversed, into an entry lot shipped
    bool reversedGoesOn = false; // reversed, still holding its entry lot, which is deboned
};

struct CompanyDay {
    int company = 0;
    QDate day;
    std::vector<LotPlan> lots;
    std::vector<HeadPlan> heads;
    std::vector<BandPlan> bands;
};

class DayPlanner {
public:
    DayPlanner(Rng &rng, int companies, const std::vector<std::vector<Supplier>> &suppliers);

    // The day's heads shared among the companies, the first ones larger.
    std::vector<int> splitHeads(int headsPerDay);
    // The lots, heads and bands of `company` on `day`.
    CompanyDay plan(int company, const QDate &day, int heads);

private:
    template <typename Pred, typename Apply>
    void force(Case c, size_t count, Pred candidate, Apply apply);
    int otherCompany(int company) const { return company % m_companies + 1; }
    double weight(const SpeciesInfo &s);
    void planLots(CompanyDay &plan, int heads);
    void planHeads(CompanyDay &plan);
    void planBands(CompanyDay &plan);
    void planTraceBands(CompanyDay &plan);

    Rng &m_rng;
    int m_companies;
    const std::vector<std::vector<Supplier>> &m_suppliers;
    std::array<bool, CaseCount> m_pending{};
};

} // namespace recall::tools::demo

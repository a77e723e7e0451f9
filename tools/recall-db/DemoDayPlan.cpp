/*
 * Invents one company's slaughter day in memory from random draws: lots first, then heads that
 * index their lot, then quartered bands that index their head, so the three stages must run in
 * that order. Uncommon cases also arise by chance; m_pending, kept from one plan() call to the
 * next, holds those the run has not shown yet. Each stage forces its pending cases onto ordinary
 * entries and then clears whatever the finished entries show. A lot or band marked special is
 * passed over by later forcing, so one case does not spoil another.
 */
#include "DemoDayPlan_p.h"

#include <algorithm>
#include <cmath>

namespace recall::tools::demo {

// Both references are kept, so the random generator and the supplier lists must outlive the
// planner.
DayPlanner::DayPlanner(Rng &rng, int companies, const std::vector<std::vector<Supplier>> &suppliers)
    : m_rng(rng), m_companies(companies), m_suppliers(suppliers)
{
    m_pending.fill(true);
    // With one company otherCompany(1) gives 1 % 1 + 1 = 1, the same company, so these two cases
    // could never appear and would stay pending for good.
    if (m_companies < 2) {
        m_pending[CrossCompanyLine] = false;
        m_pending[RecordCompanyDiffers] = false;
    }
}

// Companies count from 1. Zero heads give a plan without lots, heads or bands, and the pending
// cases wait for a later call.
CompanyDay DayPlanner::plan(int company, const QDate &day, int heads)
{
    CompanyDay plan;
    plan.company = company;
    plan.day = day;
    planLots(plan, heads);
    planHeads(plan);
    planBands(plan);
    return plan;
}

// Needs at least one company, as the last entry is written unconditionally. With three companies
// and the random factor at 1, the weights are 1.5, 1.25 and 1.0, so 300 heads become 120, 100 and
// 80.
std::vector<int> DayPlanner::splitHeads(int headsPerDay)
{
    const int n = m_companies;
    std::vector<double> weight(n);
    double total = 0;
    for (int i = 0; i < n; ++i) {
        weight[size_t(i)] = (1.0 + 0.25 * (n - 1 - i)) * m_rng.uniform(0.92, 1.08);
        total += weight[size_t(i)];
    }
    std::vector<int> heads(n);
    int left = headsPerDay;
    for (int i = 0; i < n - 1; ++i) {
        heads[size_t(i)] = std::min(left, int(std::floor(headsPerDay * weight[size_t(i)] / total)));
        left -= heads[size_t(i)];
    }
    // The last company takes what rounding down left over, so the shares add up to headsPerDay
    // exactly.
    heads[size_t(n - 1)] = left;
    return heads;
}

// Forces a pending case onto one randomly chosen candidate, if any.
template <typename Pred, typename Apply>
void DayPlanner::force(Case c, size_t count, Pred candidate, Apply apply)
{
    // Nothing is cleared here: the caller's closing loop does that from the finished plan, so a
    // case that came up by chance counts as well as a forced one.
    if (!m_pending[c])
        return;
    std::vector<size_t> pool;
    for (size_t i = 0; i < count; ++i)
        if (candidate(i))
            pool.push_back(i);
    // With no candidate the case stays pending and is tried again on the next company-day.
    if (!pool.empty())
        apply(m_rng.pick(pool));
}

void DayPlanner::planLots(CompanyDay &plan, int heads)
{
    // Both tables follow the order of Kind. The weights are shares of the lots and add up to 1;
    // the sizes scale the average lot.
    static const double kindWeight[KindCount] = {0.86, 0.07, 0.04, 0.03};
    static const double kindSize[KindCount] = {1.0, 1.8, 0.6, 1.3};
    // Truckloads of 20 to 45 head; a small demo day still gets several lots.
    const double avg = std::clamp(heads / 6.0, 3.0, 32.0);
    std::vector<LotPlan> &lots = plan.lots;
    int left = heads;
    while (left > 0) {
        LotPlan lot;
        double r = m_rng.unit();
        int k = 0;
        // Walks the shares: r = 0.90 leaves 0.04 after cattle's 0.86, which is below 0.07, so the
        // lot is pigs. Stopping at the last kind keeps a rounding remainder from running past the
        // table.
        while (k < KindCount - 1 && r >= kindWeight[k])
            r -= kindWeight[k++];
        lot.kind = Kind(k);
        // For 60 heads the average is 10, so a pig lot draws 11 to 25 heads. The upper bound makes
        // the last lot take just what is left, and the lower bound of 1 guarantees that the loop
        // ends.
        lot.count = std::clamp(int(std::lround(avg * kindSize[k] * m_rng.uniform(0.6, 1.4))), 1, left);
        left -= lot.count;
        lots.push_back(lot);
    }
    // Every species comes in on every day when there are lots enough.
    for (int k = Pig; k < KindCount; ++k) {
        if (std::any_of(lots.begin(), lots.end(), [k](const LotPlan &l) { return l.kind == k; }))
            continue;
        std::vector<size_t> cattle;
        for (size_t i = 0; i < lots.size(); ++i)
            if (lots[i].kind == Cattle)
                cattle.push_back(i);
        // Only a day with at least two cattle lots gives one up, so cattle never vanish to make
        // room. The lot keeps the head count drawn for its former kind.
        if (cattle.size() > 1)
            lots[m_rng.pick(cattle)].kind = Kind(k);
    }
    for (LotPlan &lot : lots) {
        const double shares[] = {0.92, 0.5, 0.1};
        lot.maleShare = shares[m_rng.between(0, 2)];
    }

    // Split lots: one truck registered as two slaughter lots.
    auto kindCount = [&lots](Kind k) {
        return std::count_if(lots.begin(), lots.end(), [k](const LotPlan &l) { return l.kind == k; });
    };
    // Only marked here and carried out below, because inserting second halves now would shift the
    // indices that force() works with.
    std::vector<bool> split(lots.size(), false);
    for (size_t i = 0; i < lots.size(); ++i)
        split[i] = lots[i].count >= 4 && m_rng.chance(0.02);
    // Two heads are enough when forced, since both halves must hold at least one; the chance split
    // asks for four.
    force(
        SplitLot, lots.size(), [&](size_t i) { return lots[i].count >= 2; }, [&](size_t i) { split[i] = true; });
    std::vector<LotPlan> withSplits;
    for (size_t i = 0; i < lots.size(); ++i) {
        if (!split[i]) {
            withSplits.push_back(lots[i]);
            continue;
        }
        LotPlan first = lots[i];
        LotPlan second = lots[i];
        first.count = lots[i].count / 2;
        // An odd head goes to the second half: 5 heads become 2 and 3.
        second.count = lots[i].count - first.count;
        second.splitFromPrevious = true;
        first.special = second.special = true;
        withSplits.push_back(first);
        withSplits.push_back(second);
    }
    lots.swap(withSplits);

    const int c = plan.company;
    const auto &circle = m_suppliers[size_t(c - 1)];
    for (size_t i = 0; i < lots.size(); ++i) {
        LotPlan &lot = lots[i];
        if (lot.splitFromPrevious) {
            // The first half stands directly before and is already filled in. Both halves must
            // agree on these fields because they stand for one order.
            const LotPlan &prev = lots[i - 1];
            lot.orderCompany = prev.orderCompany;
            lot.lineCompany = prev.lineCompany;
            lot.line = prev.line;
            lot.supplier = prev.supplier;
            continue;
        }
        lot.orderCompany = c;
        lot.lineCompany = c;
        lot.line = (lot.kind == Pig || lot.kind == Sheep) ? 2 : m_rng.between(0, 1);
        lot.supplier = m_rng.between(0, int(circle.size()) - 1);
        // The two oddities exclude each other: an order without a company has nothing for the
        // line's company to differ from.
        if (m_rng.chance(0.01)) {
            lot.orderCompany = 0;
            lot.special = true;
        } else if (m_companies > 1 && m_rng.chance(0.005)) {
            lot.lineCompany = otherCompany(c);
            lot.special = true;
        }
    }
    // Forced cases keep away from the only lot of a species.
    auto plainLot = [&](size_t i) {
        // The check on the next lot recognises the first half of a split, which does not carry
        // splitFromPrevious itself.
        return !lots[i].special && !lots[i].splitFromPrevious && kindCount(lots[i].kind) > 1
               && (i + 1 >= lots.size() || !lots[i + 1].splitFromPrevious);
    };
    force(OrderWithoutCompany, lots.size(), plainLot, [&](size_t i) {
        lots[i].orderCompany = 0;
        lots[i].special = true;
    });
    if (m_companies > 1)
        force(CrossCompanyLine, lots.size(), plainLot, [&](size_t i) {
            lots[i].lineCompany = otherCompany(c);
            lots[i].special = true;
        });
    // The lots to trace: the first plain cattle lots with heads enough for
    // every state of a quarter.
    for (size_t i = 0; i < lots.size(); ++i) {
        if (!plainLot(i) || lots[i].kind != Cattle || lots[i].count < 4)
            continue;
        // The trace lot becomes special at once, so the inconsistent one falls on a later plain
        // cattle lot, the same day if there is one. These two are cleared here instead of in the
        // closing loop.
        if (m_pending[TraceLot]) {
            lots[i].traceLot = lots[i].special = true;
            m_pending[TraceLot] = false;
        } else if (m_pending[InconsistentLot]) {
            lots[i].inconsistent = lots[i].special = true;
            m_pending[InconsistentLot] = false;
        }
    }
    // A regular supplier: the first whole cattle lot of every company-day
    // comes from supplier 0, so a trace by supplier spans a lot a day. (Farms
    // are shared already: every farm name has several suppliers.)
    for (size_t i = 0; i < lots.size(); ++i) {
        if (lots[i].kind == Cattle && !lots[i].splitFromPrevious
            && (i + 1 >= lots.size() || !lots[i + 1].splitFromPrevious)) {
            // Halves of split lots are passed over, since changing the supplier of one half alone
            // would break their shared order.
            lots[i].supplier = 0;
            break;
        }
    }
    for (const LotPlan &lot : lots) {
        if (lot.orderCompany == 0)
            m_pending[OrderWithoutCompany] = false;
        // An order without a company holds 0, which differs from every line company, so it must
        // not count as a cross-company case.
        if (lot.lineCompany != lot.orderCompany && lot.orderCompany != 0)
            m_pending[CrossCompanyLine] = false;
        if (lot.splitFromPrevious)
            m_pending[SplitLot] = false;
    }
}

// The clamp cuts off the tails of the bell curve, so no weight leaves the species' range.
double DayPlanner::weight(const SpeciesInfo &s) { return round1(std::clamp(m_rng.bell(s.mean, s.sd), s.min, s.max)); }

// Heads are appended lot after lot, which gives the slaughter order planBands() relies on. Random
// oddities may fall on any head, even in special lots; only the forced ones stay out of those.
void DayPlanner::planHeads(CompanyDay &plan)
{
    const int c = plan.company;
    for (int li = 0; li < int(plan.lots.size()); ++li) {
        const LotPlan &lot = plan.lots[size_t(li)];
        for (int n = 0; n < lot.count; ++n) {
            HeadPlan h;
            h.lot = li;
            switch (lot.kind) {
            case Cattle:
                // The only place maleShare matters: species 1 is the male and 2 the female, so a
                // lot with share 0.1 is nearly all cows.
                h.species = m_rng.chance(lot.maleShare) ? 1 : 2;
                break;
            case Pig:
                h.species = 3;
                break;
            case Buffalo:
                h.species = 4;
                break;
            case Sheep:
                h.species = 5;
                break;
            default:
                break;
            }
            h.recordCompany = c;
            h.weighed = !m_rng.chance(0.012);
            h.nullSequence = m_rng.chance(0.0003);
            if (m_companies > 1 && m_rng.chance(0.0015))
                h.recordCompany = otherCompany(c);
            // One draw decides among exclusive reasons: 1.2 % GX, the next 1 % CT, the next 0.5 %
            // IM. For example r = 0.02 gives CT, and from 0.027 up the head has no reason.
            const double r = m_rng.unit();
            if (r < 0.012)
                h.motivo = "GX";
            else if (r < 0.022)
                h.motivo = "CT";
            else if (r < 0.027)
                h.motivo = "IM";
            const SpeciesInfo &s = species(h.species);
            h.peso1 = weight(s);
            // The second half stays within 3 % of the first, as both come from one carcass. Other
            // species keep NaN, meaning no second weight.
            if (s.twoHalves)
                h.peso2 = round1(std::clamp(h.peso1 * m_rng.uniform(0.97, 1.03), s.min, s.max));
            // GX heads are settled first and apart: 85 % are never quartered and the rest in full,
            // so the rarer draws below concern only the others.
            if (h.motivo && qstrcmp(h.motivo, "GX") == 0)
                h.bandsQuartered = m_rng.chance(0.85) ? 0 : 2;
            else if (m_rng.chance(0.015))
                h.bandsQuartered = 0;
            else if (s.twoHalves && m_rng.chance(0.01))
                h.bandsQuartered = 1;
            plan.heads.push_back(h);
        }
    }

    auto &heads = plan.heads;
    // Tested afresh for each case. Every forced change breaks one of these conditions, so no head
    // is chosen for two cases.
    auto plainHead = [&](size_t i) {
        const HeadPlan &h = heads[i];
        const LotPlan &lot = plan.lots[size_t(h.lot)];
        return !lot.special && lot.orderCompany == c && h.weighed && !h.nullSequence && h.recordCompany == c
               && !h.motivo && h.bandsQuartered == 2;
    };
    force(Unweighed, heads.size(), plainHead, [&](size_t i) { heads[i].weighed = false; });
    force(NullSequence, heads.size(), plainHead, [&](size_t i) { heads[i].nullSequence = true; });
    force(GxNotQuartered, heads.size(), plainHead, [&](size_t i) {
        heads[i].motivo = "GX";
        heads[i].bandsQuartered = 0;
    });
    // Setting the reason is enough, because a plain head already has its bands quartered.
    force(GxQuartered, heads.size(), plainHead, [&](size_t i) { heads[i].motivo = "GX"; });
    force(OtherReason, heads.size(), plainHead, [&](size_t i) { heads[i].motivo = "CT"; });
    force(NeverQuartered, heads.size(), plainHead, [&](size_t i) { heads[i].bandsQuartered = 0; });
    force(
        OneBandOnly, heads.size(), [&](size_t i) { return plainHead(i) && species(heads[i].species).twoHalves; },
        [&](size_t i) { heads[i].bandsQuartered = 1; });
    if (m_companies > 1)
        force(RecordCompanyDiffers, heads.size(), plainHead,
              [&](size_t i) { heads[i].recordCompany = otherCompany(c); });

    for (const HeadPlan &h : heads) {
        const bool gx = h.motivo && qstrcmp(h.motivo, "GX") == 0;
        if (!h.weighed)
            m_pending[Unweighed] = false;
        if (h.nullSequence)
            m_pending[NullSequence] = false;
        if (h.recordCompany != c)
            m_pending[RecordCompanyDiffers] = false;
        if (h.motivo && !gx)
            m_pending[OtherReason] = false;
        // planBands() gives an unweighed head no bands whatever bandsQuartered says, so it cannot
        // stand as an example of a quartering case.
        if (!h.weighed)
            continue;
        if (gx && h.bandsQuartered == 0)
            m_pending[GxNotQuartered] = false;
        if (gx && h.bandsQuartered > 0)
            m_pending[GxQuartered] = false;
        if (!gx && h.bandsQuartered == 0)
            m_pending[NeverQuartered] = false;
        if (h.bandsQuartered == 1)
            m_pending[OneBandOnly] = false;
    }
}

void DayPlanner::planBands(CompanyDay &plan)
{
    const Stamp midnight = dayStart(plan.day);
    // A lot is chilled for one or two days and then quartered in one go,
    // carcass after carcass in slaughter order.
    std::vector<Stamp> lotCursor(plan.lots.size());
    // The start falls between 28 and 64 hours after the midnight that opens the slaughter day.
    // Each lot has its own clock, so lots may overlap in time.
    for (Stamp &cursor : lotCursor)
        cursor = midnight + (m_rng.chance(0.65) ? 1 : 2) * kDay + m_rng.between64(4 * kHour, 16 * kHour);
    for (int hi = 0; hi < int(plan.heads.size()); ++hi) {
        const HeadPlan &h = plan.heads[size_t(hi)];
        if (!h.weighed || h.bandsQuartered == 0)
            continue;
        const SpeciesInfo &s = species(h.species);
        const bool gx = h.motivo && qstrcmp(h.motivo, "GX") == 0;
        // A species weighed whole yields a single band, although its bandsQuartered is normally 2.
        const int bands = s.twoHalves ? h.bandsQuartered : 1;
        // Taken by reference, so the time runs on from head to head within the lot and each band
        // is later than the one before.
        Stamp &cursor = lotCursor[size_t(h.lot)];
        cursor += m_rng.between64(1 * kMinute, 4 * kMinute);
        for (int b = 1; b <= bands; ++b) {
            BandPlan band;
            band.head = hi;
            band.banda = b;
            band.when = cursor;
            cursor += m_rng.between64(20, 2 * kMinute);
            // A GX carcass mostly goes into the other product, a sound one only 2.5 % of the time.
            // Of those diverted, 30 % of the cattle become product 30 instead.
            const bool other = gx ? m_rng.chance(0.7) : m_rng.chance(0.025);
            band.product = other ? (h.species <= 2 && m_rng.chance(0.3) ? 30 : s.otherProduct) : s.product;
            if (m_rng.chance(0.015)) {
                band.reversed = true;
                // redone is true by default, so it means something only together with reversed;
                // readers must test reversed first.
                band.redone = m_rng.chance(0.75);
            }
            // Half the bands are sold, 38 % deboned and 12 % stay in stock. The inner draws turn 3
            // % of the sold into unshipped ones and 6 % of the deboned into twice deboned.
            const double r = m_rng.unit();
            if (r < 0.50)
                band.fate = m_rng.chance(0.03) ? Fate::SoldUnshipped : Fate::Sold;
            else if (r < 0.88)
                band.fate = m_rng.chance(0.06) ? Fate::DebonedTwice : Fate::Deboned;
            else
                band.fate = Fate::InStock;
            plan.bands.push_back(band);
        }
    }

    auto &bands = plan.bands;
    // A plain band's head is tested for its reason, company and sequence too, so that a forced
    // case shows one oddity alone.
    auto plainBand = [&](size_t i) {
        const BandPlan &b = bands[i];
        const HeadPlan &h = plan.heads[size_t(b.head)];
        const LotPlan &lot = plan.lots[size_t(h.lot)];
        return !b.special && !b.reversed && isCco(b.product) && !lot.special && !h.motivo
               && h.recordCompany == plan.company && !h.nullSequence;
    };
    // Marking the band special takes it out of the pool for the cases that follow.
    auto mark = [&](size_t i) -> BandPlan & {
        bands[i].special = true;
        return bands[i];
    };
    force(ReversedRedone, bands.size(), plainBand, [&](size_t i) {
        BandPlan &b = mark(i);
        b.reversed = true;
        b.redone = true;
    });
    force(ReversedOnly, bands.size(), plainBand, [&](size_t i) {
        BandPlan &b = mark(i);
        b.reversed = true;
        b.redone = false;
    });
    force(NonCco, bands.size(), plainBand, [&](size_t i) {
        BandPlan &b = mark(i);
        b.product = species(plan.heads[size_t(b.head)].species).otherProduct;
    });
    force(DebonedTwice, bands.size(), plainBand, [&](size_t i) { mark(i).fate = Fate::DebonedTwice; });
    force(SoldUnshipped, bands.size(), plainBand, [&](size_t i) { mark(i).fate = Fate::SoldUnshipped; });
    // Must come before the closing loop, which reads the final products, reversals and fates: a
    // trace band deboned twice satisfies DebonedTwice too.
    planTraceBands(plan);

    for (const BandPlan &b : bands) {
        if (b.reversed)
            m_pending[b.redone ? ReversedRedone : ReversedOnly] = false;
        // A band reversed and not redone has a product and fate drawn as well, but they do not
        // count as showing a case.
        if (!b.reversed || b.redone) {
            if (!isCco(b.product))
                m_pending[NonCco] = false;
            if (b.fate == Fate::DebonedTwice)
                m_pending[DebonedTwice] = false;
            if (b.fate == Fate::SoldUnshipped)
                m_pending[SoldUnshipped] = false;
        }
    }
}

// Rewrites bands already drawn and adds none, so the pointers taken into the vector below stay
// valid.
void DayPlanner::planTraceBands(CompanyDay &plan)
{
    auto &bands = plan.bands;
    auto soundHead = [&](const HeadPlan &h) { return !h.motivo && h.recordCompany == plan.company && !h.nullSequence; };
    auto lotOf = [&](const BandPlan &b) -> const LotPlan & {
        return plan.lots[size_t(plan.heads[size_t(b.head)].lot)];
    };

    // The trace lot's sound quarters, in slaughter order, take one state each.
    const Fate states[] = {Fate::InStock, Fate::Deboned, Fate::DebonedTwice, Fate::Sold, Fate::SoldUnshipped};
    size_t next = 0;
    for (BandPlan &b : bands) {
        // Bands that chance made odd are passed over without using up a state. A lot of four
        // cattle has at most eight bands, which leaves two to spare for the six needed.
        if (!lotOf(b).traceLot || b.reversed || !isCco(b.product) || !soundHead(plan.heads[size_t(b.head)]))
            continue;
        b.special = true;
        if (next < std::size(states)) {
            b.fate = states[next];
        } else {
            // The sixth sound quarter is the reversed one, and the rest of the lot keeps its
            // random fates. With fewer than six, the states at the end of the list are missing.
            b.reversed = true;
            b.redone = true;
            break;
        }
        ++next;
    }

    // Every quarter of the inconsistent lot goes out, counted as the report
    // counts it: a CCO product, not reversed, shipped (or deboned, where the
    // record's company is its order's).
    BandPlan *twice = nullptr;
    BandPlan *goesOn = nullptr;
    for (BandPlan &b : bands) {
        if (!lotOf(b).inconsistent)
            continue;
        const HeadPlan &h = plan.heads[size_t(b.head)];
        b.special = true;
        b.product = species(h.species).product;
        b.reversed = false;
        // Whatever would remain in the plant becomes sold. A deboned band whose record belongs to
        // another company is sold too, as its deboning would not be counted.
        if (b.fate == Fate::InStock || b.fate == Fate::SoldUnshipped
            || (h.recordCompany != plan.company && b.fate != Fate::Sold))
            b.fate = Fate::Sold;
        if (!soundHead(h))
            continue;
        // Picks the first half of a sound carcass with both halves quartered; repeating that band
        // makes three quarterings of two halves.
        if (!twice && b.banda == 1 && h.bandsQuartered == 2 && species(h.species).twoHalves)
            twice = &b;
        else if (twice && !goesOn && b.head != twice->head)
            goesOn = &b;
    }
    if (twice)
        twice->quarteredTwice = true;
    // Undoes the reversed = false set above for this one band. It lies on another head than the
    // repeated band, so the two contradictions stay apart.
    if (goesOn) {
        goesOn->reversed = true;
        goesOn->redone = true;
        goesOn->reversedGoesOn = true;
    }
}

} // namespace recall::tools::demo

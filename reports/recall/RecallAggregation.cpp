#include "RecallAggregation.h"
#include "values/ValueText.h"
#include "RangeParts.h"
#include "RecallQuery.h"
#include "RecallRowOrder.h"
#include "session/Backend.h"
#include "session/SessionError.h"
#include <QHash>
#include <rows/DataPipeline.h>
#include "process/HeapTuning.h"
#include <QThread>
#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <cmath>
#include <map>
#include <optional>
#include <stop_token>
#include <tuple>
#include <unordered_map>

namespace recall::reports {

namespace {

using Opt = std::optional<double>;

using Measure = RecallMeasure;
using enum RecallMeasure;
constexpr int MeasureCount = kRecallMeasureCount;
constexpr quint16 bit(Measure m) { return quint16(1u << int(m)); }

// One record's measures: those its kind names (a missing value stays
// missing), every other one 0.
class Contribution {
public:
    void set(Measure m, Opt value)
    {
        m_named |= bit(m);
        if (value) {
            m_value[size_t(m)] = *value;
            m_present |= bit(m);
        }
    }
    quint16 named() const { return m_named; }
    quint16 present() const { return m_present; }
    const std::array<double, MeasureCount> &values() const { return m_value; }
    // As a listed record holds it: a measure not named adds 0.
    std::array<Opt, MeasureCount> listed() const
    {
        std::array<Opt, MeasureCount> out;
        for (int m = 0; m < MeasureCount; ++m)
            if (!(m_named & (1u << m)))
                out[size_t(m)] = 0.0;
            else if (m_present & (1u << m))
                out[size_t(m)] = m_value[size_t(m)];
        return out;
    }

private:
    std::array<double, MeasureCount> m_value{};
    quint16 m_named = 0;
    quint16 m_present = 0;
};

// Sums of one report key. A sum skips missing values and is missing only
// when every value was; a measure a record's kind does not name adds 0.
using Sums = RecallSums;

// The records one contribution stands for, as a listing gives them.
struct Origin {
    RecallRecordKind kind;
    qint64 registro = 0;
    int band = 0;
    qint64 quarteio = 0, loteEntrada = 0, produto = 0, itemPedido = 0, pesagemCarcaca = 0;
};

// Company, slaughter day, lot number, sequence key and species: the report
// key. The species' description goes with its identifier. Missing values
// group together.
struct Key {
    qint64 empresa = 0, lote = 0, sequencia = 0, especie = 0;
    int date = 0;
    quint8 missing = 0; // bits: 1 company, 2 lot number, 4 sequence

    bool operator==(const Key &o) const
    {
        return date == o.date && especie == o.especie && missing == o.missing && empresa == o.empresa && lote == o.lote
               && sequencia == o.sequencia;
    }
};

struct KeyHash {
    size_t operator()(const Key &k) const
    {
        return qHashMulti(0, k.empresa, k.lote, k.sequencia, k.especie, k.date, k.missing);
    }
};

enum KeyMissing : quint8 { NoCompany = 1, NoLot = 2, NoSequence = 4 };

struct Species {
    int index = 0; // into the result's species names
    bool single = false; // weighed once, as band 1 only
    bool halfHeads = false; // two bands per head: heads are half the pieces
};

} // namespace

namespace {

// A failure of a statement of the run on the session's connection `db` or
// one of its readers, said as the report's: the session's own words for a
// stop or the time limit, else the database's.
RecallStatementError reportFailure(const QString &what, const QSqlDatabase &db, const session::SessionError &e)
{
    const QSqlError error(QString(), e.message(), QSqlError::StatementError);
    return RecallQuery::failure(what, session::statementEnd(db, error), session::failureLine(db, error));
}

template <typename Open>
std::unique_ptr<session::RowCursor> opened(const QSqlDatabase &db, Open open)
{
    try {
        return open();
    } catch (const session::SessionError &e) {
        throw reportFailure(QStringLiteral("Falha ao executar a consulta do relatório"), db, e);
    }
}

bool nextRow(const QSqlDatabase &db, session::RowCursor &c)
{
    try {
        return c.next();
    } catch (const session::SessionError &e) {
        throw reportFailure(QStringLiteral("Falha ao ler as linhas do relatório"), db, e);
    }
}

// The reading of one part of the date range, on one connection: its
// records and labels summed per report key. Parts cover whole days, and a
// key holds its day, so the parts' sums never meet.
class PartReader {
public:
    using OpenCursor = std::function<std::unique_ptr<session::RowCursor>(QStringView name)>;

    PartReader(const QHash<qint64, Species> &species, const RecallParameters &p, const QSqlDatabase &db,
               OpenCursor open, std::stop_token stop, bool listing)
        : m_species(species), m_p(p), m_db(db), m_open(std::move(open)), m_stop(std::move(stop)), m_listing(listing)
    {
    }

    // Stops early, with what it has, once `stop` is set.
    void run()
    {
        readRecords();
        if (!m_stop.stop_requested())
            readLabels();
    }

    std::unordered_map<Key, Sums, KeyHash> sums;
    std::vector<QDateTime> dates; // Key::date indexes into it
    qint64 rowsRead = 0;
    // Each contribution as it was added, when listing; its key's day is an
    // index into `dates` until the run's result maps it.
    std::vector<std::pair<Key, RecallContribution>> listed;

private:
    // The statement's rows, in SELECT order.
    enum RecordColumn {
        RId,
        RDate,
        RSequence,
        REmpresaRegistro,
        RGx,
        RWeighed,
        RPeso1,
        RPeso2,
        RSpecies,
        RLotNumber,
        REmpresaOrdem,
        REmpresa,
        QId,
        QBandQuartered,
        QByBaseEnd,
        VId,
        QProduct,
        VPeso,
        VQuantidade,
        VExpedido,
        IplId,
        IplPeso,
        PdId,
        PdPeso
    };
    enum LabelColumn { LDate, LLotNumber, LSequence, LSpecies, LEmpresa, LPeso, LQuantidade, LCarcaca, LRegistro };

    // The entry lots a record's production went into, per entry lot and
    // product: its rows joined with the lot's deboning weighings.
    struct Deboned {
        qint64 lot = 0, product = 0;
        bool productMissing = false;
        Opt lotWeight;
        double weight = 0, quantity = 0;
        Opt deboned;
    };

    // The slaughter record whose rows are being read.
    struct Record {
        qint64 id = -1;
        bool counts = false; // its species is known and it can pass a company test
        bool weighed = false, gx = false;
        bool orderCompany = false, recordCompany = false; // the two company tests
        bool sameCompany = false; // the record's company is its order's
        Opt peso1, peso2;
        const Species *species = nullptr;
        Key key;
        int bands = 0; // 1 band 1, 2 band 2: quartered by the base day's midnight
        std::vector<qint64> quarterings;
        std::vector<Deboned> deboned;
    };

    bool next(session::RowCursor &c);
    int dateIndex(const QDateTime &date);
    Key key(const session::RowCursor &c, int date, int empresa, int lote, int sequencia, qint64 species) const;
    void add(const Key &key, const Contribution &c, const Origin &origin);
    void readRecords();
    void startRecord(const session::RowCursor &c);
    void readQuartering(const session::RowCursor &c);
    void finishRecord();
    void readLabels();

    const QHash<qint64, Species> &m_species;
    const RecallParameters &m_p;
    const QSqlDatabase &m_db; // the session's: its limit says why a statement stopped
    OpenCursor m_open;
    std::stop_token m_stop;
    bool m_listing;

    // Dates as stored: the rows come in date order.
    QDateTime m_lastDateTime;
    int m_lastDate = -1;
    std::map<qint64, int> m_dateByTime;

    Key m_lastKey;
    Sums *m_lastSums = nullptr;
    Record m_record;
};

bool PartReader::next(session::RowCursor &c) { return !m_stop.stop_requested() && nextRow(m_db, c); }

// The day of a date (or a missing or unreadable one, all alike) as an index
// into `dates`.
int indexOfDate(std::map<qint64, int> &byTime, std::vector<QDateTime> &dates, const QDateTime &date)
{
    const qint64 time = date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    auto [it, inserted] = byTime.try_emplace(time, int(dates.size()));
    if (inserted)
        dates.push_back(date);
    return it->second;
}

int PartReader::dateIndex(const QDateTime &date)
{
    if (m_lastDate >= 0 && date == m_lastDateTime && date.isValid() == m_lastDateTime.isValid())
        return m_lastDate;
    m_lastDateTime = date;
    m_lastDate = indexOfDate(m_dateByTime, dates, date);
    return m_lastDate;
}

// The report key of a row whose company, lot number and sequence are the
// columns `empresa`, `lote` and `sequencia`.
Key PartReader::key(const session::RowCursor &c, int date, int empresa, int lote, int sequencia, qint64 species) const
{
    Key k;
    k.date = date;
    k.especie = species;
    if (c.isNull(empresa))
        k.missing |= NoCompany;
    else
        k.empresa = c.integer(empresa);
    if (c.isNull(lote))
        k.missing |= NoLot;
    else
        k.lote = c.integer(lote);
    // The sequence splits the rows only when asked to.
    if (m_p.quebraSequenciaAbate != 1 || c.isNull(sequencia))
        k.missing |= NoSequence;
    else
        k.sequencia = c.integer(sequencia);
    return k;
}

void PartReader::add(const Key &key, const Contribution &c, const Origin &origin)
{
    // Records of one lot and day come together: most find the last key.
    if (!m_lastSums || !(key == m_lastKey)) {
        m_lastSums = &sums[key];
        m_lastKey = key;
    }
    m_lastSums->add(c.values(), c.named(), c.present());
    if (m_listing) {
        RecallContribution l;
        l.kind = origin.kind;
        l.measures = c.listed();
        l.registro = origin.registro;
        l.band = origin.band;
        l.quarteio = origin.quarteio;
        l.loteEntrada = origin.loteEntrada;
        l.produto = origin.produto;
        l.itemPedido = origin.itemPedido;
        l.pesagemCarcaca = origin.pesagemCarcaca;
        if (const auto species = m_species.constFind(key.especie); species != m_species.cend()) {
            l.halvesPerHead = species->single ? 1 : 2;
            l.piecesPerHead = species->halfHeads ? 2 : 1;
        }
        listed.emplace_back(key, std::move(l));
    }
}

void PartReader::readRecords()
{
    const auto c = m_open(u"recall_registros");
    m_record = {};
    while (next(*c)) {
        ++rowsRead;
        if (c->integer(RId) != m_record.id) {
            finishRecord();
            startRecord(*c);
        }
        if (m_record.counts && m_record.weighed)
            readQuartering(*c);
    }
    finishRecord();
}

std::optional<qint64> integer(const session::RowCursor &c, int column)
{
    if (c.isNull(column))
        return std::nullopt;
    return c.integer(column);
}

Opt number(const session::RowCursor &c, int column)
{
    if (c.isNull(column))
        return std::nullopt;
    return c.real(column);
}

void PartReader::startRecord(const session::RowCursor &c)
{
    Record &r = m_record;
    r.id = c.integer(RId);
    r.bands = 0;
    r.quarterings.clear();
    r.deboned.clear();
    const qint64 speciesId = c.integer(RSpecies);
    const auto species = m_species.constFind(speciesId);
    r.species = species == m_species.cend() || c.isNull(RSpecies) ? nullptr : &species.value();
    r.weighed = c.integer(RWeighed) == 1;
    r.gx = c.integer(RGx) == 1;
    const std::optional<qint64> ordem = integer(c, REmpresaOrdem);
    const std::optional<qint64> registro = integer(c, REmpresaRegistro);
    const double empresa = m_p.codigoEmpresa;
    // All-or-equal on the order's company; the record's company instead for
    // deboning, where "all" asks it to match its order's.
    r.orderCompany = empresa == 0 ? ordem.has_value() : ordem && double(*ordem) == empresa;
    r.sameCompany = ordem && registro && *ordem == *registro;
    r.recordCompany = empresa == 0 ? r.sameCompany : registro && double(*registro) == empresa;
    r.counts = r.species && (r.orderCompany || r.recordCompany);
    if (!r.counts)
        return;
    r.peso1 = number(c, RPeso1);
    r.peso2 = number(c, RPeso2);
    r.key = key(c, dateIndex(c.dateTime(RDate)), REmpresa, RLotNumber, RSequence, speciesId);
}

// One row of a weighed record: a quartering (one row per deboning weighing
// of its entry lot), or none.
void PartReader::readQuartering(const session::RowCursor &c)
{
    Record &r = m_record;
    if (c.isNull(QId))
        return;
    const bool production = !c.isNull(VId);
    const qint64 id = c.integer(QId);
    if (std::find(r.quarterings.begin(), r.quarterings.end(), id) == r.quarterings.end()) {
        r.quarterings.push_back(id);
        // Any quartering of the band counts, reversed or not, whatever its product.
        if (!c.isNull(QBandQuartered)) {
            const qint64 b = c.integer(QBandQuartered);
            if (b == 1 || b == 2)
                r.bands |= int(b);
        }
        // Produced quarters: by the end of the base day, its entry lot
        // assigned to a sales-order lot item.
        if (production && r.orderCompany && c.integer(QByBaseEnd) == 1 && !c.isNull(IplId)) {
            const Opt lotWeight = number(c, VPeso);
            const Opt lotQuantity = number(c, VQuantidade);
            const Opt itemWeight = number(c, IplPeso);
            const bool shipped = !c.isNull(VExpedido) && c.real(VExpedido) == 1;
            Contribution p;
            p.set(PesoProducao, lotWeight.value_or(0));
            p.set(QtdeProducao, lotQuantity.value_or(0));
            p.set(QtdeExpedido, shipped ? lotQuantity : Opt(0));
            p.set(PesoExpedido, itemWeight);
            p.set(PesoQuebra, itemWeight && lotWeight ? Opt(*itemWeight - *lotWeight) : std::nullopt);
            add(r.key, p,
                {RecallRecordKind::ProducedQuarters, r.id, 0, id, c.integer(VId), c.integer(QProduct),
                 c.integer(IplId), 0});
        }
    }
    // Deboned lots: each row joined with a deboning weighing.
    if (production && r.recordCompany && !c.isNull(PdId)) {
        const qint64 lot = c.integer(VId);
        const bool productMissing = c.isNull(QProduct);
        const qint64 product = c.integer(QProduct);
        auto group = std::find_if(r.deboned.begin(), r.deboned.end(), [&](const Deboned &d) {
            return d.lot == lot && d.productMissing == productMissing && d.product == product;
        });
        if (group == r.deboned.end()) {
            Deboned d;
            d.lot = lot;
            d.product = product;
            d.productMissing = productMissing;
            d.lotWeight = number(c, VPeso);
            group = r.deboned.insert(r.deboned.end(), d);
        }
        group->weight += group->lotWeight.value_or(0);
        group->quantity += number(c, VQuantidade).value_or(0);
        if (const Opt w = number(c, PdPeso))
            group->deboned = group->deboned.value_or(0) + *w;
    }
}

void PartReader::finishRecord()
{
    Record &r = m_record;
    if (r.id < 0 || !r.counts)
        return;
    if (!r.weighed) {
        // Unweighed slaughter: one head, when the record's company is its order's.
        if (r.orderCompany && r.sameCompany) {
            Contribution c;
            c.set(QtdeCabecas, 1);
            add(r.key, c, {RecallRecordKind::UnweighedSlaughter, r.id});
        }
        return;
    }
    if (r.orderCompany) {
        // The halves: band 1, and band 2 of a band-weighed species. A half is
        // quartered or not; one not quartered is left out for a carcass
        // disqualified 'GX'.
        const int halves = r.species->single ? 1 : 2;
        for (int band = 1; band <= halves; ++band) {
            const Opt weight = band == 1 ? r.peso1 : r.peso2;
            Contribution c;
            const bool quartered = r.bands & band;
            if (quartered) {
                c.set(QtdeAbateQuarteado, 1);
                c.set(PesoAbateQuarteado, weight);
            } else if (!r.gx) {
                c.set(QuantidadeNaoQuarteado, 1);
                c.set(PesoNaoQuarteado, weight);
            } else {
                continue;
            }
            using K = RecallRecordKind;
            const K kind = r.species->single ? (quartered ? K::SingleQuartered : K::SingleNotQuartered)
                                             : (quartered ? K::BandQuartered : K::BandNotQuartered);
            add(r.key, c, {kind, r.id, band});
        }
    }
    for (const Deboned &d : r.deboned) {
        Contribution c;
        c.set(PesoProducao, d.weight);
        c.set(QtdeProducao, d.quantity);
        c.set(PesoDesossa, d.deboned);
        c.set(QtdeDesossa, 1);
        c.set(PesoQuebra,
              d.deboned && *d.deboned > 0 ? (d.lotWeight ? Opt(*d.deboned - *d.lotWeight) : std::nullopt) : Opt(0));
        add(r.key, c, {RecallRecordKind::DebonedLot, r.id, 0, 0, d.lot, d.product});
    }
}

// Weighed carcasses from the label positions; heads are half the pieces for
// a band-weighed species.
void PartReader::readLabels()
{
    const auto c = m_open(u"recall_etiquetas");
    while (next(*c)) {
        ++rowsRead;
        const qint64 speciesId = c->integer(LSpecies);
        const auto species = m_species.constFind(speciesId);
        if (species == m_species.cend() || c->isNull(LSpecies))
            continue;
        const Opt quantity = number(*c, LQuantidade);
        Contribution p;
        p.set(PesoAbate, number(*c, LPeso));
        p.set(QtdeAbate, quantity);
        p.set(QtdeCabecas, quantity && species->halfHeads ? Opt(*quantity / 2) : quantity);
        add(key(*c, dateIndex(c->dateTime(LDate)), LEmpresa, LLotNumber, LSequence, speciesId), p,
            {RecallRecordKind::WeighedCarcass, c->integer(LRegistro), 0, 0, 0, 0, 0, c->integer(LCarcaca)});
    }
}

} // namespace

namespace {

constexpr int col(RecallColumn c) { return columnIndex(c); }

using Row = RecallAggregation::Row;

void setNumber(Row &row, int column, Opt value)
{
    if (value)
        row.number[column] = *value;
    else
        row.missing |= quint64(1) << column;
}

Opt numberOf(const Row &row, int column)
{
    if (row.missing & (quint64(1) << column))
        return std::nullopt;
    return row.number[column];
}

} // namespace

// Does the work of RecallAggregation::run; one per run.
class RecallAggregator {
public:
    RecallAggregator(const QSqlDatabase &db, const session::Backend &backend, const RecallParameters &p,
                     std::stop_token stop)
        : m_db(db), m_backend(backend), m_p(p), m_stop(std::move(stop))
    {
    }

    RecallAggregation run(const RecallAggregation::Reading &reading);

private:
    RecallRowKey rowKey(const Key &k) const;
    session::Bindings bindings(const DayPart &part) const;
    static QString statementText(const session::Backend &backend, QStringView name);
    std::unique_ptr<session::RowCursor> exec(QStringView name, const session::Bindings &bindings);
    void loadSpecies();
    void readParts(const RecallAggregation::Reading &reading);
    void merge(PartReader &part);
    RecallAggregation result();

    const QSqlDatabase &m_db;
    const session::Backend &m_backend;
    const RecallParameters &m_p;
    std::stop_token m_stop;
    RecallAggregation m_out;

    QHash<qint64, Species> m_species;
    std::map<qint64, int> m_dateByTime;
    std::vector<QDateTime> m_dateTimes;
    std::unordered_map<Key, Sums, KeyHash> m_sums;
    std::vector<RecallContribution> *m_listing = nullptr;
};

// A whole number as an integer: the filters compare it with integer columns
// on every row, and an integer compares with an integer for less than a
// real does, to the same result.
static QVariant wholeOrReal(double value)
{
    if (std::trunc(value) == value && std::abs(value) < 9007199254740992.0)
        return qint64(value);
    return value;
}

// The values every statement of a part may use. A part other than the last
// ends before its next part's first midnight; the last one at the range's
// end, inclusive. The base day's two cut-offs come ready-made: its start
// (midnight) and end (midnight plus 0.9999 day in whole seconds).
session::Bindings RecallAggregator::bindings(const DayPart &part) const
{
    auto day = [&](const QDate &d) { return m_backend.bindDay(d); };
    return {
        {QStringLiteral(":data_base"), day(m_p.dataBase)},
        {QStringLiteral(":inicio_dia_base"), day(m_p.dataBase)},
        {QStringLiteral(":fim_dia_base"), m_backend.bindDateTime(baseDayEnd(m_p))},
        {QStringLiteral(":data_inicial"), day(part.first)},
        {QStringLiteral(":data_final"), day(part.last ? m_p.dataFinal : part.next)},
        {QStringLiteral(":fim_incluido"), part.last ? 1 : 0},
        {QStringLiteral(":codigo_empresa"), wholeOrReal(m_p.codigoEmpresa)},
        {QStringLiteral(":numero_lote"), wholeOrReal(m_p.numeroLote)},
        {QStringLiteral(":sequencia_abate"), wholeOrReal(m_p.sequenciaAbate)},
    };
}

// The statements' comments hold no quotes or colons: the driver layer's
// placeholder scan does not skip comments.
QString RecallAggregator::statementText(const session::Backend &backend, QStringView name)
{
    return RecallQuery::namedStatement(backend, name);
}

std::unique_ptr<session::RowCursor> RecallAggregator::exec(QStringView name, const session::Bindings &bindings)
{
    if (m_stop.stop_requested())
        throw session::SessionError(session::StatementLimit::cancelledText(), session::StatementEnd::Cancelled);
    return opened(m_db, [&] { return m_backend.openCursor(m_db, statementText(m_backend, name), bindings); });
}

// The species table is a handful of rows: read whole, looked up per record.
void RecallAggregator::loadSpecies()
{
    const auto c = exec(u"recall_especies", {});
    const int descricao = col(RecallColumn::DescricaoEspecie);
    while (nextRow(m_db, *c)) {
        const QVariant pesagem = c->value(2);
        const QVariant etiqueta = c->value(3);
        const bool pesagemU = !pesagem.isNull() && pesagem.toString() == QLatin1String("U");
        Species s;
        s.index = int(m_out.m_speciesNames.size());
        // Single-weighed only when both marks are 'U' (a missing label mark
        // reads 'X'); a missing weighing mode makes it band-weighed.
        s.single = pesagemU && !etiqueta.isNull() && etiqueta.toString() == QLatin1String("U");
        s.halfHeads = !pesagem.isNull() && !pesagemU;
        m_out.m_speciesNames.push_back(RecallQuery::normalizedValue(descricao, c->value(1)));
        m_species.insert(c->integer(0), s);
    }
}

// Reads the parts at once, each on a reader connection of its own and a
// thread of its own (the first on the calling thread); where the backend
// has no readers, one part on the session's connection. Every reader joins
// the session connection's read transaction, so all read one state. The
// first failure stops the other parts and is the one reported.
void RecallAggregator::readParts(const RecallAggregation::Reading &reading)
{
    const int parts = reading.parts > 0 ? reading.parts : std::max(1, QThread::idealThreadCount());
    std::vector<DayPart> ranges;
    for (const QDate &d : reading.days)
        if (d >= m_p.dataInicial && d <= m_p.dataFinal)
            ranges.push_back(DayPart{d, d.addDays(1), d == m_p.dataFinal});
    const bool chosenDays = !reading.days.empty();
    if (!chosenDays)
        ranges = splitIntoDays(m_p.dataInicial, m_p.dataFinal, parts);
    std::vector<std::unique_ptr<session::ReaderConnection>> readers;
    try {
        for (size_t i = 0; i < ranges.size() && !chosenDays; ++i) {
            std::unique_ptr<session::ReaderConnection> reader = m_backend.openReader(m_db);
            if (!reader)
                break;
            reader->holdReadTransaction();
            readers.push_back(std::move(reader));
        }
    } catch (const session::SessionError &) {
        // Slower, but the session's own connection reads it all.
    }
    if (readers.size() != ranges.size() && !chosenDays) {
        readers.clear();
        ranges = splitIntoDays(m_p.dataInicial, m_p.dataFinal, 1);
    }

    // The parts' own stop: the run's, or the first part's failure. Each
    // reader stops its statement on it; the request never blocks.
    std::stop_source partsStop;
    const std::stop_callback follow(m_stop, [&partsStop] { partsStop.request_stop(); });
    std::vector<std::unique_ptr<std::stop_callback<std::function<void()>>>> interrupts;
    for (const auto &reader : readers)
        interrupts.push_back(std::make_unique<std::stop_callback<std::function<void()>>>(
            partsStop.get_token(), [r = reader.get()] { r->interrupt(); }));

    std::mutex failureMutex;
    std::exception_ptr failure;
    // Read here: the readers' threads only share them.
    QHash<QString, QString> texts;
    for (const QString &name : {QStringLiteral("recall_registros"), QStringLiteral("recall_etiquetas")})
        texts.insert(name, statementText(m_backend, name));
    std::vector<std::unique_ptr<PartReader>> readersOfParts;
    for (size_t i = 0; i < ranges.size(); ++i) {
        session::Bindings values = bindings(ranges[i]);
        session::ReaderConnection *reader = readers.empty() ? nullptr : readers[i].get();
        auto open = [this, reader, values = std::move(values), &texts](QStringView name) {
            if (!reader)
                return exec(name, values);
            return opened(m_db, [&] { return reader->openCursor(texts.value(name.toString()), values); });
        };
        readersOfParts.push_back(std::make_unique<PartReader>(m_species, m_p, m_db, std::move(open),
                                                              partsStop.get_token(), m_listing != nullptr));
    }
    auto runPart = [&](size_t i) {
        try {
            readersOfParts[i]->run();
        } catch (...) {
            {
                const std::lock_guard<std::mutex> lock(failureMutex);
                if (!failure)
                    failure = std::current_exception();
            }
            partsStop.request_stop();
        }
    };
    if (readers.empty()) {
        // All on the session's connection, which belongs to this thread.
        for (size_t i = 0; i < readersOfParts.size() && !failure; ++i)
            runPart(i);
    } else {
        runPartsAtOnce(readersOfParts.size(), runPart);
    }
    interrupts.clear();
    // A failure the stop caused is not the reason.
    if (m_stop.stop_requested())
        throw session::SessionError(session::StatementLimit::cancelledText(), session::StatementEnd::Cancelled);
    if (failure)
        std::rethrow_exception(failure);
    for (const auto &part : readersOfParts) {
        m_out.m_rowsRead += part->rowsRead;
        merge(*part);
    }
}

// Adds a part's sums. A day (or an unreadable date) may be in more than one
// part: its sums meet under one index.
void RecallAggregator::merge(PartReader &part)
{
    std::vector<int> dateOf;
    for (const QDateTime &date : part.dates)
        dateOf.push_back(indexOfDate(m_dateByTime, m_dateTimes, date));
    // The part's entries move over as they are: a year's sums are not held twice.
    while (!part.sums.empty()) {
        auto node = part.sums.extract(part.sums.begin());
        node.key().date = dateOf[size_t(node.key().date)];
        const auto found = m_sums.find(node.key());
        if (found != m_sums.end())
            found->second.add(node.mapped());
        else
            m_sums.insert(std::move(node));
    }
    part.sums = {};
    if (m_listing)
        for (auto &[k, contribution] : part.listed) {
            Key key = k;
            key.date = dateOf[size_t(k.date)];
            contribution.key = rowKey(key);
            m_listing->push_back(std::move(contribution));
        }
    part.listed = {};
}

RecallRowKey RecallAggregator::rowKey(const Key &k) const
{
    auto unless = [](bool missing, qint64 v) { return missing ? std::nullopt : std::optional<double>(double(v)); };
    return RecallRowKey{unless(k.missing & NoCompany, k.empresa), m_dateTimes[size_t(k.date)],
                        unless(k.missing & NoLot, k.lote), unless(k.missing & NoSequence, k.sequencia),
                        double(k.especie)};
}

RecallAggregation RecallAggregator::result()
{
    std::vector<std::pair<Key, const Sums *>> order;
    order.reserve(m_sums.size());
    for (const auto &[k, sums] : m_sums)
        order.emplace_back(k, &sums);
    std::sort(order.begin(), order.end(),
              [&](const auto &a, const auto &b) { return recallRowBefore(rowKey(a.first), rowKey(b.first)); });

    // A quartered weight of exactly 0 takes the greatest one of the same day,
    // lot number, sequence and species, whatever the company. A missing
    // sequence matches a missing one; a missing lot number matches nothing,
    // so the row gets no value.
    auto sibling = [](const Key &k) {
        return std::tuple(k.date, k.lote, k.sequencia, k.especie, quint8(k.missing & (NoLot | NoSequence)));
    };
    std::map<decltype(sibling(Key())), double> greatest;
    for (const auto &[k, sums] : order)
        if (const Opt quartered = sums->measure(PesoAbateQuarteado); quartered && !(k.missing & NoLot)) {
            const double w = *quartered;
            auto [it, inserted] = greatest.try_emplace(sibling(k), w);
            if (!inserted)
                it->second = std::max(it->second, w);
        }

    for (const QDateTime &dt : m_dateTimes) {
        m_out.m_dates.push_back(dt.isValid() ? QVariant(dt) : QVariant());
        m_out.m_sif.push_back(dt.isValid() ? dt.date().toString(u"ddMMyyyy") + QStringLiteral("ØØØØ") : QString());
    }

    // Each row packed as it is made: the year's rows take a few tens of
    // megabytes instead of some hundreds.
    m_out.m_rows = std::make_unique<rpt::PackedTable>(RecallQuery::columnNames());
    QVariantList values;
    for (const auto &[k, sums] : order) {
        Row row;
        row.date = k.date;
        row.species = m_species.value(k.especie).index;
        // Every sum rounded once; the balances start from the rounded sums.
        for (const RecallColumnDef &def : kRecallColumns) {
            const RecallColumn c = RecallColumn(&def - kRecallColumns.data());
            if (isFigureOfSums(c))
                setNumber(row, col(c), sums->figure(c));
        }
        row.number[col(RecallColumn::IdEspecieGado)] = double(k.especie);
        setNumber(row, col(RecallColumn::CodigoEmpresa), k.missing & NoCompany ? Opt() : Opt(double(k.empresa)));
        setNumber(row, col(RecallColumn::NumeroLote), k.missing & NoLot ? Opt() : Opt(double(k.lote)));
        setNumber(row, col(RecallColumn::DescricaoLote), numberOf(row, col(RecallColumn::NumeroLote)));
        setNumber(row, col(RecallColumn::SequenciaAbate), k.missing & NoSequence ? Opt() : Opt(double(k.sequencia)));
        Opt w = sums->measure(PesoAbateQuarteado);
        if (w && *w == 0)
            w = k.missing & NoLot ? std::nullopt : Opt(greatest.at(sibling(k)));
        setNumber(row, col(RecallColumn::DescPesoAbateQuarteado), w);

        values.clear();
        for (int c = 0; c < RecallAggregation::kColumnCount; ++c)
            values.push_back(m_out.cell(row, c));
        m_out.m_rows->appendRow(values);
    }
    return std::move(m_out);
}

RecallAggregation RecallAggregator::run(const RecallAggregation::Reading &reading)
{
    m_listing = reading.listing;
    auto day = [&](int column, const QDate &d) {
        return RecallQuery::normalizedValue(column, m_backend.bindDay(d));
    };
    m_out.m_dataBase = day(col(RecallColumn::PDataBase), m_p.dataBase);
    m_out.m_dataInicial = day(col(RecallColumn::PDataInicial), m_p.dataInicial);
    m_out.m_dataFinal = day(col(RecallColumn::PDataFinal), m_p.dataFinal);
    if (m_stop.stop_requested())
        throw session::SessionError(session::StatementLimit::cancelledText(), session::StatementEnd::Cancelled);
    {
        // Every statement of the run reads the data as it is now.
        const std::unique_ptr<session::ReadTransaction> state = m_backend.beginRead(m_db);
        loadSpecies();
        readParts(reading);
        const auto user = exec(u"recall_usuario", {});
        m_out.m_usuario = nextRow(m_db, *user)
                              ? RecallQuery::normalizedValue(col(RecallColumn::Usuario), user->value(0))
                              : QVariant();
    }
    return result();
}

RecallAggregation RecallAggregation::run(const QSqlDatabase &db, const session::Backend &backend,
                                         const RecallParameters &parameters, int parts, std::stop_token stop)
{
    Reading reading;
    reading.parts = parts;
    return run(db, backend, parameters, reading, std::move(stop));
}

RecallAggregation RecallAggregation::run(const QSqlDatabase &db, const session::Backend &backend,
                                         const RecallParameters &parameters, const Reading &reading,
                                         std::stop_token stop)
{
    RecallAggregation rows = RecallAggregator(db, backend, parameters, std::move(stop)).run(reading);
    recall::process::returnFreedHeap(); // the sums' many small blocks
    return rows;
}

RecallAggregation::RecallAggregation() = default;
RecallAggregation::~RecallAggregation() = default;
RecallAggregation::RecallAggregation(RecallAggregation &&) noexcept = default;
RecallAggregation &RecallAggregation::operator=(RecallAggregation &&) noexcept = default;

int RecallAggregation::rowCount() const { return m_rows ? m_rows->rowCount() : 0; }

QVariant RecallAggregation::value(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= kColumnCount)
        return {};
    return m_rows->value(row, column);
}

QVariant RecallAggregation::cell(const Row &r, int column) const
{
    if (column == col(RecallColumn::DataAbate))
        return m_dates[size_t(r.date)];
    if (column == col(RecallColumn::PDataBase))
        return m_dataBase;
    if (column == col(RecallColumn::PDataInicial))
        return m_dataInicial;
    if (column == col(RecallColumn::PDataFinal))
        return m_dataFinal;
    if (column == col(RecallColumn::Usuario))
        return m_usuario;
    if (column == col(RecallColumn::Sif))
        return m_sif[size_t(r.date)].isNull() ? QVariant() : QVariant(m_sif[size_t(r.date)]);
    if (column == col(RecallColumn::DescricaoEspecie))
        return m_speciesNames[size_t(r.species)];
    if (r.missing & (quint64(1) << column))
        return {};
    return r.number[size_t(column)] == 0 ? 0.0 : r.number[size_t(column)]; // no negative zero
}

} // namespace recall::reports

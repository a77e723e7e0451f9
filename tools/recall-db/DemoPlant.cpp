#include "DemoPlant.h"
#include "values/ValueText.h"
#include "session/SessionError.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTime>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

namespace recall::tools {

namespace {

[[noreturn]] void fail(const QString &message) { throw std::runtime_error(message.toStdString()); }

// ---------------------------------------------------------------- writing

// Buffers the rows of one table and writes them with multi-row INSERT
// statements: a year of slaughter is millions of rows.
class TableWriter {
public:
    TableWriter(const QSqlDatabase &db, QString table, std::initializer_list<const char *> columns,
                int rowsPerStatement = 0)
        : m_db(db), m_table(std::move(table))
    {
        for (const char *c : columns)
            m_columns << QString::fromLatin1(c);
        const int cols = int(m_columns.size());
        // QPSQL pays a round trip per statement, so large statements (single
        // rows would take hours). QSQLITE looks every bound parameter up by
        // position at a cost that grows with the statement's parameter
        // count, so small ones.
        const int budget = db.driverName() == QLatin1String("QPSQL") ? 4000 : 120;
        m_rowsPerStatement = rowsPerStatement > 0 ? rowsPerStatement : std::clamp(budget / cols, 1, 400);
        m_pending.reserve(m_rowsPerStatement * cols);
    }

    void add(std::initializer_list<QVariant> values)
    {
        Q_ASSERT(int(values.size()) == int(m_columns.size()));
        m_pending.append(values);
        if (++m_pendingRows == m_rowsPerStatement)
            flush();
    }

    void flush()
    {
        if (m_pendingRows == 0)
            return;
        QSqlQuery *query;
        std::optional<QSqlQuery> partial;
        if (m_pendingRows == m_rowsPerStatement) {
            if (!m_full)
                m_full = prepare(m_rowsPerStatement);
            query = &*m_full;
        } else {
            partial = prepare(m_pendingRows);
            query = &*partial;
        }
        for (int i = 0; i < m_pending.size(); ++i)
            query->bindValue(i, m_pending.at(i));
        if (!query->exec())
            fail(QStringLiteral("Falha ao gravar em %1: %2").arg(m_table, session::errorLine(query->lastError())));
        m_written += m_pendingRows;
        m_pendingRows = 0;
        m_pending.clear();
    }

    qint64 written() const { return m_written; }

private:
    QSqlQuery prepare(int rows) const
    {
        QString one = QStringLiteral("(?");
        for (int i = 1; i < m_columns.size(); ++i)
            one += QStringLiteral(", ?");
        one += QLatin1Char(')');
        QStringList tuples;
        tuples.reserve(rows);
        for (int r = 0; r < rows; ++r)
            tuples << one;
        QSqlQuery q(m_db);
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
                                .arg(m_table, m_columns.join(QStringLiteral(", ")), tuples.join(QStringLiteral(", ")));
        if (!q.prepare(sql))
            fail(QStringLiteral("Falha ao preparar a gravação em %1: %2")
                     .arg(m_table, session::errorLine(q.lastError())));
        return q;
    }

    QSqlDatabase m_db;
    QString m_table;
    QStringList m_columns;
    int m_rowsPerStatement = 1;
    int m_pendingRows = 0;
    QVariantList m_pending;
    std::optional<QSqlQuery> m_full;
    qint64 m_written = 0;
};

const QVariant nullInt = QVariant(QMetaType::fromType<qint64>());
const QVariant nullReal = QVariant(QMetaType::fromType<double>());
const QVariant nullText = QVariant(QMetaType::fromType<QString>());

QVariant idOrNull(qint64 id) { return id > 0 ? QVariant(id) : nullInt; }
QVariant textOrNull(const char *text) { return text ? QVariant(QString::fromUtf8(text)) : nullText; }
QVariant realOrNull(double v) { return std::isnan(v) ? nullReal : QVariant(v); }

// Moments as seconds counted from the start of Julian day 0: free of time
// zones and daylight saving, and formatted the way both backends read dates.
using Stamp = qint64;
constexpr Stamp kDay = 86400;
constexpr Stamp kHour = 3600;
constexpr Stamp kMinute = 60;

Stamp dayStart(const QDate &d) { return d.toJulianDay() * kDay; }

QString stampText(Stamp s)
{
    const QDate d = QDate::fromJulianDay(s / kDay);
    const QTime t = QTime::fromMSecsSinceStartOfDay(int(s % kDay) * 1000);
    return d.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + t.toString(QStringLiteral("HH:mm:ss"));
}

// ---------------------------------------------------------------- random

class Rng {
public:
    explicit Rng(quint32 seed) : m_gen(seed) { }
    double unit() { return m_gen.generateDouble(); }
    // Inclusive on both ends.
    int between(int lo, int hi) { return lo + int(m_gen.bounded(quint32(hi - lo + 1))); }
    qint64 between64(qint64 lo, qint64 hi) { return lo + qint64(m_gen.bounded(quint64(hi - lo + 1))); }
    double uniform(double lo, double hi) { return lo + (hi - lo) * unit(); }
    bool chance(double p) { return unit() < p; }
    // Sum of six uniforms: close enough to a bell for weights, and bounded.
    double bell(double mean, double sd)
    {
        double s = 0;
        for (int i = 0; i < 6; ++i)
            s += unit();
        return mean + sd * (s - 3.0) * std::sqrt(2.0);
    }
    template <typename T>
    const T &pick(const std::vector<T> &v)
    {
        return v[size_t(between(0, int(v.size()) - 1))];
    }

private:
    QRandomGenerator m_gen;
};

double round1(double v) { return std::round(v * 10.0) / 10.0; }

// ---------------------------------------------------------------- reference data

enum Kind { Cattle, Pig, Buffalo, Sheep, KindCount };

struct SpeciesInfo {
    int id;
    const char *descricao;
    const char *pesagem; // nullptr: not recorded
    const char *etiquetaQuarteio; // nullptr: not recorded
    bool twoHalves; // weighed as two bands (PESO1, PESO2)
    double mean, sd, min, max; // weight of one band, or of the carcass
    int product; // usual product of its quartering
    int otherProduct; // product of a carcass sent to processing
};

// Buffalo keeps no weighing mode at all, sheep only a weighing mode: both
// are quirks real registrations have, and the report must cope with them.
const std::array<SpeciesInfo, 5> kSpecies{{
    {1, "BOVINO MACHO", "B", "B", true, 135.0, 9.0, 110.0, 160.0, 10, 20},
    {2, "BOVINO FEMEA", "B", "B", true, 116.0, 7.0, 100.0, 140.0, 11, 20},
    {3, "SUINO", "U", "U", false, 92.0, 6.5, 70.0, 118.0, 13, 21},
    {4, "BUBALINO", nullptr, nullptr, true, 142.0, 10.0, 115.0, 175.0, 12, 30},
    {5, "OVINO", "U", nullptr, false, 18.0, 2.5, 11.0, 28.0, 14, 22},
}};

const SpeciesInfo &species(int id) { return kSpecies[size_t(id - 1)]; }

struct ProductInfo {
    int sequencial;
    const char *descricao;
    const char *classe;
};

const std::array<ProductInfo, 9> kProducts{{
    {10, "BOI CASADO (DIANTEIRO + TRASEIRO)", "CCO"},
    {11, "VACA CASADA (DIANTEIRO + TRASEIRO)", "CCO"},
    {12, "BÚFALO CASADO (DIANTEIRO + TRASEIRO)", "CCO"},
    {13, "CARCAÇA SUÍNA RESFRIADA", "CCO"},
    {14, "CARCAÇA OVINA RESFRIADA", "CCO"},
    {20, "MEIA CARCAÇA BOVINA P/ INDUSTRIALIZAÇÃO", "IND"},
    {21, "CARCAÇA SUÍNA P/ INDUSTRIALIZAÇÃO", "IND"},
    {22, "CARCAÇA OVINA P/ INDUSTRIALIZAÇÃO", "IND"},
    {30, "RETALHO DE MEIA CARCAÇA BOVINA", "RET"},
}};

bool isCco(int product) { return product < 20; }

const char *const kCompanyNames[] = {
    "FRIGORÍFICO BOM PASTO S.A.", "FRIGORÍFICO VALE VERDE LTDA", "FRIGORÍFICO SERRA AZUL LTDA",
    "FRIGORÍFICO RIO CLARO S.A.", "FRIGORÍFICO CAMPO NOVO LTDA", "FRIGORÍFICO TERRA ROXA LTDA",
};
constexpr int kCompanyNameCount = int(sizeof(kCompanyNames) / sizeof(kCompanyNames[0]));

const char *const kFirstNames[] = {
    "JOÃO",  "JOSÉ",      "ANTÔNIO", "MARIA",    "FRANCISCO", "ANA",     "LUIZ",    "PAULO", "CARLOS", "MANOEL",
    "PEDRO", "FRANCISCA", "MARCOS",  "RAIMUNDO", "SEBASTIÃO", "ANTÔNIA", "MARCELO", "JORGE", "MÁRCIA", "GERALDO",
};
const char *const kSurnames[] = {
    "DA SILVA", "DOS SANTOS", "OLIVEIRA", "SOUZA",   "RODRIGUES", "FERREIRA", "ALVES",  "PEREIRA",  "LIMA",
    "GOMES",    "RIBEIRO",    "CARVALHO", "MARTINS", "ROCHA",     "BARBOSA",  "MENDES", "TEIXEIRA",
};
const char *const kFarms[] = {
    "SANTA FÉ",    "BOA VISTA",  "SÃO JOSÉ",   "ESPERANÇA",    "TRÊS IRMÃOS",   "PALMEIRAS",  "RIO BONITO",
    "SANTA LUZIA", "BELA VISTA", "ÁGUA LIMPA", "MONTE ALEGRE", "SÃO JOÃO",      "CAPÃO ALTO", "TAQUARAL",
    "RETIRO",      "SANTA RITA", "PONTAL",     "CACHOEIRA",    "DOIS CÓRREGOS", "SERRINHA",
};
template <typename T, size_t N>
constexpr int countOf(T (&)[N])
{
    return int(N);
}

QString companyName(int codigo)
{
    const QString base = QString::fromUtf8(kCompanyNames[(codigo - 1) % kCompanyNameCount]);
    if (codigo <= kCompanyNameCount)
        return base;
    return base + QStringLiteral(" - UNIDADE %1").arg((codigo - 1) / kCompanyNameCount + 1);
}

QString initials(const QString &razaoSocial)
{
    QString out;
    for (const QString &word : razaoSocial.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (word == QStringLiteral("FRIGORÍFICO") || word == QStringLiteral("LTDA") || word == QStringLiteral("S.A.")
            || word == QStringLiteral("-") || word == QStringLiteral("UNIDADE") || !word.at(0).isLetter())
            continue;
        out += word.at(0);
    }
    return out.left(3);
}

// A simple emblem in the company's colour; the initials are drawn only when
// a GUI application provides fonts (a bare core application has none).
QByteArray companyLogo(int codigo, const QString &razaoSocial)
{
    static const QColor colours[] = {QColor(0x8b, 0x1a, 0x1a), QColor(0x1f, 0x5f, 0x2e), QColor(0x1a, 0x3c, 0x8b),
                                     QColor(0x7a, 0x4a, 0x10), QColor(0x5a, 0x1f, 0x6b), QColor(0x2f, 0x4f, 0x4f)};
    const QColor colour = colours[(codigo - 1) % 6];
    QImage img(240, 96, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colour, 4));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(4, 4, 232, 88), 12, 12);
        p.setBrush(colour);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(16, 16, 64, 64));
        // Horns of the emblem.
        QPainterPath horns;
        horns.moveTo(26, 30);
        horns.quadTo(10, 30, 12, 10);
        horns.moveTo(70, 30);
        horns.quadTo(86, 30, 84, 10);
        p.setPen(QPen(colour, 6, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(horns);
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            QFont f(QStringLiteral("DejaVu Sans"));
            f.setPixelSize(40);
            f.setBold(true);
            p.setFont(f);
            p.setPen(colour);
            p.drawText(QRectF(92, 8, 140, 80), Qt::AlignCenter, initials(razaoSocial));
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawRect(QRectF(100, 30, 120, 10));
            p.drawRect(QRectF(100, 56, 90, 10));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!img.save(&buffer, "BMP"))
        fail(QStringLiteral("Falha ao gerar o logotipo da empresa %1.").arg(codigo));
    return bytes;
}

// ---------------------------------------------------------------- the plan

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
    OtherLabel, // label positions of other types / operations
    CaseCount
};

enum class Fate { InStock, Sold, SoldUnshipped, Deboned, DebonedTwice };

struct Supplier {
    QString nome;
    QString propriedade;
};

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
};

struct CompanyDay {
    int company = 0;
    QDate day;
    std::vector<LotPlan> lots;
    std::vector<HeadPlan> heads;
    std::vector<BandPlan> bands;
};

constexpr int kLinesPerCompany = 3; // two cattle lines, one for pigs and sheep

class Generator {
public:
    Generator(QSqlDatabase &db, const DemoOptions &opt)
        : m_opt(opt), m_rng(opt.seed),
          m_empresa(db, QStringLiteral("tulmo_fis.empresa"), {"codigo_empresa", "razao_social", "logotipo"}, 1),
          m_linha(db, QStringLiteral("tulmo_pcp.linha_producao"), {"id_linha_producao", "codigo_empresa", "descricao"}),
          m_especie(db, QStringLiteral("tulmo_pec.especie_gado"),
                    {"id_especie_gado", "descricao", "pesagem", "etiqueta_quarteio"}),
          m_produto(db, QStringLiteral("tulmo_ven.produto"), {"sequencial_produto", "descricao", "tipo_classificacao"}),
          m_ordem(
              db, QStringLiteral("tulmo_pec.ordem_compra_gado"),
              {"id_ordem_compra_gado", "id_linha_producao", "codigo_empresa", "nome_pecuarista", "propriedade_rural"}),
          m_lote(db, QStringLiteral("tulmo_pec.lote_abate"), {"id_lote_abate", "numero_lote", "id_ordem_compra_gado"}),
          m_carcaca(db, QStringLiteral("tulmo_pec.carcaca_pesagem"),
                    {"id_carcaca_pesagem", "id_lote_abate", "id_especie_gado", "peso1", "peso2"}),
          m_registro(db, QStringLiteral("tulmo_pec.registro_abate"),
                     {"id_registro_abate", "data_abate", "sequencia_abate", "id_carcaca_pesagem", "id_especie",
                      "id_lote_abate", "codigo_empresa", "motivo_desclassificacao"}),
          m_quarteio(db, QStringLiteral("tulmo_pcp.quarteio"),
                     {"id_quarteio", "id_lote_entrada", "id_registro_abate", "id_carcaca_pesagem", "banda",
                      "sequencial_produto", "data_movimentacao", "data_estorno"}),
          m_loteEntrada(db, QStringLiteral("tulmo_pcp.lote_entrada"),
                        {"id_lote_entrada", "id_item_pedido_lote", "peso", "quantidade", "expedido"}),
          m_item(db, QStringLiteral("tulmo_ven.item_pedido_lote"), {"id_item_pedido_lote", "peso"}),
          m_desossa(db, QStringLiteral("tulmo_pec.pesagem_desossa"),
                    {"id_pesagem_desossa", "id_lote_entrada", "peso", "data_movimento"}),
          m_posicao(db, QStringLiteral("tulmo.posicao_etiqueta"),
                    {"id_posicao_etiqueta", "tipo", "operacao", "id", "data_abate", "id_especie_gado",
                     "id_linha_producao", "id_lote_abate", "numero_lote", "peso", "quantidade"})
    {
        m_pending.fill(true);
        if (m_opt.companies < 2) {
            m_pending[CrossCompanyLine] = false;
            m_pending[RecordCompanyDiffers] = false;
        }
    }

    void writeReference()
    {
        for (int c = 1; c <= m_opt.companies; ++c) {
            const QString name = companyName(c);
            m_empresa.add({c, name, companyLogo(c, name)});
            const QString lines[kLinesPerCompany] = {QStringLiteral("ABATE BOVINOS - LINHA 1"),
                                                     QStringLiteral("ABATE BOVINOS - LINHA 2"),
                                                     QStringLiteral("ABATE SUÍNOS E OVINOS")};
            for (int l = 0; l < kLinesPerCompany; ++l)
                m_linha.add({lineId(c, l), c, lines[l]});
        }
        for (const SpeciesInfo &s : kSpecies)
            m_especie.add(
                {s.id, QString::fromUtf8(s.descricao), textOrNull(s.pesagem), textOrNull(s.etiquetaQuarteio)});
        for (const ProductInfo &p : kProducts)
            m_produto.add({p.sequencial, QString::fromUtf8(p.descricao), QString::fromUtf8(p.classe)});

        // Each company buys from its own circle of suppliers.
        for (int c = 1; c <= m_opt.companies; ++c) {
            std::vector<Supplier> circle;
            for (int i = 0; i < 160; ++i) {
                Supplier s;
                s.nome = QString::fromUtf8(kFirstNames[m_rng.between(0, countOf(kFirstNames) - 1)]) + QLatin1Char(' ')
                         + QString::fromUtf8(kSurnames[m_rng.between(0, countOf(kSurnames) - 1)]);
                if (m_rng.chance(0.5))
                    s.nome += QLatin1Char(' ') + QString::fromUtf8(kSurnames[m_rng.between(0, countOf(kSurnames) - 1)]);
                s.propriedade =
                    QStringLiteral("FAZENDA ") + QString::fromUtf8(kFarms[m_rng.between(0, countOf(kFarms) - 1)]);
                circle.push_back(s);
            }
            m_suppliers.push_back(std::move(circle));
        }
        flushAll();
    }

    void writeDay(int dayIndex)
    {
        const QDate day = m_opt.endDate.addDays(dayIndex - m_opt.days + 1);
        const std::vector<int> heads = splitHeads();
        for (int c = 1; c <= m_opt.companies; ++c) {
            if (heads[size_t(c - 1)] == 0)
                continue;
            CompanyDay plan;
            plan.company = c;
            plan.day = day;
            planLots(plan, heads[size_t(c - 1)]);
            planHeads(plan);
            planBands(plan);
            writePlan(plan);
        }
        flushAll();
    }

    void flushAll()
    {
        for (TableWriter *w : writers())
            w->flush();
    }

    qint64 rowsWritten()
    {
        qint64 n = 0;
        for (TableWriter *w : writers())
            n += w->written();
        return n;
    }
    qint64 slaughterRecords() const { return m_registro.written(); }

private:
    std::vector<TableWriter *> writers()
    {
        return {&m_empresa,  &m_linha,    &m_especie,     &m_produto, &m_ordem,   &m_lote,   &m_carcaca,
                &m_registro, &m_quarteio, &m_loteEntrada, &m_item,    &m_desossa, &m_posicao};
    }

    static qint64 lineId(int company, int line) { return qint64(company - 1) * kLinesPerCompany + line + 1; }

    int otherCompany(int company) const { return company % m_opt.companies + 1; }

    // The day's heads shared among the companies, the first ones larger.
    std::vector<int> splitHeads()
    {
        const int n = m_opt.companies;
        std::vector<double> weight(n);
        double total = 0;
        for (int i = 0; i < n; ++i) {
            weight[size_t(i)] = (1.0 + 0.25 * (n - 1 - i)) * m_rng.uniform(0.92, 1.08);
            total += weight[size_t(i)];
        }
        std::vector<int> heads(n);
        int left = m_opt.headsPerDay;
        for (int i = 0; i < n - 1; ++i) {
            heads[size_t(i)] = std::min(left, int(std::floor(m_opt.headsPerDay * weight[size_t(i)] / total)));
            left -= heads[size_t(i)];
        }
        heads[size_t(n - 1)] = left;
        return heads;
    }

    // Forces a pending case onto one randomly chosen candidate, if any.
    template <typename Pred, typename Apply>
    void force(Case c, size_t count, Pred candidate, Apply apply)
    {
        if (!m_pending[c])
            return;
        std::vector<size_t> pool;
        for (size_t i = 0; i < count; ++i)
            if (candidate(i))
                pool.push_back(i);
        if (!pool.empty())
            apply(m_rng.pick(pool));
    }

    void planLots(CompanyDay &plan, int heads)
    {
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
            while (k < KindCount - 1 && r >= kindWeight[k])
                r -= kindWeight[k++];
            lot.kind = Kind(k);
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
        std::vector<bool> split(lots.size(), false);
        for (size_t i = 0; i < lots.size(); ++i)
            split[i] = lots[i].count >= 4 && m_rng.chance(0.02);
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
            if (m_rng.chance(0.01)) {
                lot.orderCompany = 0;
                lot.special = true;
            } else if (m_opt.companies > 1 && m_rng.chance(0.005)) {
                lot.lineCompany = otherCompany(c);
                lot.special = true;
            }
        }
        // Forced cases keep away from the only lot of a species.
        auto plainLot = [&](size_t i) {
            return !lots[i].special && !lots[i].splitFromPrevious && kindCount(lots[i].kind) > 1
                   && (i + 1 >= lots.size() || !lots[i + 1].splitFromPrevious);
        };
        force(OrderWithoutCompany, lots.size(), plainLot, [&](size_t i) {
            lots[i].orderCompany = 0;
            lots[i].special = true;
        });
        if (m_opt.companies > 1)
            force(CrossCompanyLine, lots.size(), plainLot, [&](size_t i) {
                lots[i].lineCompany = otherCompany(c);
                lots[i].special = true;
            });
        for (const LotPlan &lot : lots) {
            if (lot.orderCompany == 0)
                m_pending[OrderWithoutCompany] = false;
            if (lot.lineCompany != lot.orderCompany && lot.orderCompany != 0)
                m_pending[CrossCompanyLine] = false;
            if (lot.splitFromPrevious)
                m_pending[SplitLot] = false;
        }
    }

    double weight(const SpeciesInfo &s) { return round1(std::clamp(m_rng.bell(s.mean, s.sd), s.min, s.max)); }

    void planHeads(CompanyDay &plan)
    {
        const int c = plan.company;
        for (int li = 0; li < int(plan.lots.size()); ++li) {
            const LotPlan &lot = plan.lots[size_t(li)];
            for (int n = 0; n < lot.count; ++n) {
                HeadPlan h;
                h.lot = li;
                switch (lot.kind) {
                case Cattle:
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
                if (m_opt.companies > 1 && m_rng.chance(0.0015))
                    h.recordCompany = otherCompany(c);
                const double r = m_rng.unit();
                if (r < 0.012)
                    h.motivo = "GX";
                else if (r < 0.022)
                    h.motivo = "CT";
                else if (r < 0.027)
                    h.motivo = "IM";
                const SpeciesInfo &s = species(h.species);
                h.peso1 = weight(s);
                if (s.twoHalves)
                    h.peso2 = round1(std::clamp(h.peso1 * m_rng.uniform(0.97, 1.03), s.min, s.max));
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
        force(GxQuartered, heads.size(), plainHead, [&](size_t i) { heads[i].motivo = "GX"; });
        force(OtherReason, heads.size(), plainHead, [&](size_t i) { heads[i].motivo = "CT"; });
        force(NeverQuartered, heads.size(), plainHead, [&](size_t i) { heads[i].bandsQuartered = 0; });
        force(
            OneBandOnly, heads.size(), [&](size_t i) { return plainHead(i) && species(heads[i].species).twoHalves; },
            [&](size_t i) { heads[i].bandsQuartered = 1; });
        if (m_opt.companies > 1)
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

    void planBands(CompanyDay &plan)
    {
        const Stamp midnight = dayStart(plan.day);
        // A lot is chilled for one or two days and then quartered in one go,
        // carcass after carcass in slaughter order.
        std::vector<Stamp> lotCursor(plan.lots.size());
        for (Stamp &cursor : lotCursor)
            cursor = midnight + (m_rng.chance(0.65) ? 1 : 2) * kDay + m_rng.between64(4 * kHour, 16 * kHour);
        for (int hi = 0; hi < int(plan.heads.size()); ++hi) {
            const HeadPlan &h = plan.heads[size_t(hi)];
            if (!h.weighed || h.bandsQuartered == 0)
                continue;
            const SpeciesInfo &s = species(h.species);
            const bool gx = h.motivo && qstrcmp(h.motivo, "GX") == 0;
            const int bands = s.twoHalves ? h.bandsQuartered : 1;
            Stamp &cursor = lotCursor[size_t(h.lot)];
            cursor += m_rng.between64(1 * kMinute, 4 * kMinute);
            for (int b = 1; b <= bands; ++b) {
                BandPlan band;
                band.head = hi;
                band.banda = b;
                band.when = cursor;
                cursor += m_rng.between64(20, 2 * kMinute);
                const bool other = gx ? m_rng.chance(0.7) : m_rng.chance(0.025);
                band.product = other ? (h.species <= 2 && m_rng.chance(0.3) ? 30 : s.otherProduct) : s.product;
                if (m_rng.chance(0.015)) {
                    band.reversed = true;
                    band.redone = m_rng.chance(0.75);
                }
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
        auto plainBand = [&](size_t i) {
            const BandPlan &b = bands[i];
            const HeadPlan &h = plan.heads[size_t(b.head)];
            const LotPlan &lot = plan.lots[size_t(h.lot)];
            return !b.special && !b.reversed && isCco(b.product) && !lot.special && !h.motivo
                   && h.recordCompany == plan.company && !h.nullSequence;
        };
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

        for (const BandPlan &b : bands) {
            if (b.reversed)
                m_pending[b.redone ? ReversedRedone : ReversedOnly] = false;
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

    // One entry lot made by quartering, with whatever became of it.
    qint64 writeEntryLot(double peso, Fate fate, Stamp quartered, const QString &slaughterDay, const HeadPlan &h,
                         const LotPlan &lot, qint64 lotId, int numero)
    {
        const qint64 id = ++m_ids.loteEntrada;
        QVariant item = nullInt;
        int expedido = 0;
        if (fate == Fate::Sold || fate == Fate::SoldUnshipped) {
            // The order item is weighed again at loading: never quite the same.
            double itemPeso = round1(peso * m_rng.uniform(0.992, 1.004));
            if (itemPeso == peso)
                itemPeso = round1(peso - 0.1);
            const qint64 itemId = ++m_ids.item;
            m_item.add({itemId, itemPeso});
            item = itemId;
            expedido = fate == Fate::Sold ? 1 : 0;
        }
        m_loteEntrada.add({id, item, peso, 1.0, expedido});
        if (fate == Fate::Deboned || fate == Fate::DebonedTwice) {
            const double total = peso * m_rng.uniform(0.990, 0.999);
            Stamp at = quartered + m_rng.between64(2 * kHour, 30 * kHour);
            if (fate == Fate::Deboned) {
                m_desossa.add({++m_ids.desossa, id, round1(total), stampText(at)});
            } else {
                // Forequarter and hindquarter weighed one after the other.
                const double fore = round1(total * m_rng.uniform(0.38, 0.45));
                m_desossa.add({++m_ids.desossa, id, fore, stampText(at)});
                at += m_rng.between64(5 * kMinute, 40 * kMinute);
                m_desossa.add({++m_ids.desossa, id, round1(total - fore), stampText(at)});
            }
        }
        if (m_rng.chance(0.05) || m_pending[OtherLabel]) {
            m_pending[OtherLabel] = false;
            m_posicao.add({++m_ids.posicao, QStringLiteral("Q"), QStringLiteral("E"), id, slaughterDay, h.species,
                           lineId(lot.lineCompany, lot.line), lotId, numero, peso, 1.0});
        }
        return id;
    }

    void writePlan(const CompanyDay &plan)
    {
        const QString slaughterDay = stampText(dayStart(plan.day));
        std::vector<qint64> lotIds(plan.lots.size());
        std::vector<int> numeros(plan.lots.size());
        int numero = 0;
        qint64 orderId = 0;
        for (size_t i = 0; i < plan.lots.size(); ++i) {
            const LotPlan &lot = plan.lots[i];
            if (!lot.splitFromPrevious) {
                ++numero;
                orderId = ++m_ids.ordem;
                const Supplier &s = m_suppliers[size_t(plan.company - 1)][size_t(lot.supplier)];
                m_ordem.add({orderId, lineId(lot.lineCompany, lot.line),
                             lot.orderCompany ? QVariant(lot.orderCompany) : nullInt, s.nome, s.propriedade});
            }
            lotIds[i] = ++m_ids.lote;
            numeros[i] = numero;
            m_lote.add({lotIds[i], numero, orderId});
        }

        std::vector<qint64> recordIds(plan.heads.size());
        std::vector<qint64> carcassIds(plan.heads.size(), 0);
        int sequence = 0;
        for (size_t i = 0; i < plan.heads.size(); ++i) {
            const HeadPlan &h = plan.heads[i];
            const LotPlan &lot = plan.lots[size_t(h.lot)];
            const SpeciesInfo &s = species(h.species);
            const qint64 lotId = lotIds[size_t(h.lot)];
            if (h.weighed) {
                carcassIds[i] = ++m_ids.carcaca;
                m_carcaca.add({carcassIds[i], lotId, h.species, h.peso1, realOrNull(h.peso2)});
            }
            recordIds[i] = ++m_ids.registro;
            m_registro.add({recordIds[i], slaughterDay, h.nullSequence ? nullInt : QVariant(++sequence),
                            idOrNull(carcassIds[i]), h.species, lotId, h.recordCompany, textOrNull(h.motivo)});
            if (!h.weighed)
                continue;
            const double total = h.peso1 + (std::isnan(h.peso2) ? 0.0 : h.peso2);
            const double labels = s.twoHalves ? 2.0 : 1.0;
            const qint64 line = lineId(lot.lineCompany, lot.line);
            const int numeroLote = numeros[size_t(h.lot)];
            m_posicao.add({++m_ids.posicao, QStringLiteral("G"), QStringLiteral("E"), carcassIds[i], slaughterDay,
                           h.species, line, lotId, numeroLote, round1(total), labels});
            // Now and then the carcass's exit from the chilling room is on record too.
            if (h.bandsQuartered > 0 && m_rng.chance(0.05))
                m_posicao.add({++m_ids.posicao, QStringLiteral("G"), QStringLiteral("S"), carcassIds[i], slaughterDay,
                               h.species, line, lotId, numeroLote, round1(total), labels});
        }

        for (const BandPlan &b : plan.bands) {
            const HeadPlan &h = plan.heads[size_t(b.head)];
            const LotPlan &lot = plan.lots[size_t(h.lot)];
            const qint64 lotId = lotIds[size_t(h.lot)];
            const int numeroLote = numeros[size_t(h.lot)];
            const size_t hi = size_t(b.head);
            const double bandPeso = b.banda == 1 ? h.peso1 : h.peso2;
            Stamp when = b.when;
            if (b.reversed) {
                const double peso = round1(bandPeso * m_rng.uniform(0.985, 0.998));
                const qint64 entry = writeEntryLot(peso, Fate::InStock, when, slaughterDay, h, lot, lotId, numeroLote);
                const Stamp undone = when + m_rng.between64(10 * kMinute, 3 * kHour);
                m_quarteio.add({++m_ids.quarteio, entry, recordIds[hi], carcassIds[hi], b.banda, b.product,
                                stampText(when), stampText(undone)});
                if (!b.redone)
                    continue;
                when = undone + m_rng.between64(5 * kMinute, 60 * kMinute);
            }
            const double peso = round1(bandPeso * m_rng.uniform(0.985, 0.998));
            const qint64 entry = writeEntryLot(peso, b.fate, when, slaughterDay, h, lot, lotId, numeroLote);
            m_quarteio.add({++m_ids.quarteio, entry, recordIds[hi], carcassIds[hi], b.banda, b.product, stampText(when),
                            nullText});
        }
    }

    struct Ids {
        qint64 ordem = 0, lote = 0, carcaca = 0, registro = 0, quarteio = 0, loteEntrada = 0, item = 0, desossa = 0,
               posicao = 0;
    };

    DemoOptions m_opt;
    Rng m_rng;
    Ids m_ids;
    std::array<bool, CaseCount> m_pending{};
    std::vector<std::vector<Supplier>> m_suppliers;
    TableWriter m_empresa, m_linha, m_especie, m_produto, m_ordem, m_lote, m_carcaca, m_registro, m_quarteio,
        m_loteEntrada, m_item, m_desossa, m_posicao;
};

const char *const kPlantTables[] = {
    "tulmo.posicao_etiqueta",      "tulmo_pec.pesagem_desossa",  "tulmo_pcp.quarteio",
    "tulmo_pcp.lote_entrada",      "tulmo_ven.item_pedido_lote", "tulmo_ven.produto",
    "tulmo_pec.registro_abate",    "tulmo_pec.carcaca_pesagem",  "tulmo_pec.lote_abate",
    "tulmo_pec.ordem_compra_gado", "tulmo_pec.especie_gado",     "tulmo_pcp.linha_producao",
    "tulmo_fis.empresa",
};

void requireEmpty(QSqlDatabase &db)
{
    for (const char *table : kPlantTables) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(QLatin1String(table))))
            fail(QStringLiteral("A tabela %1 não pode ser lida (o banco da planta foi inicializado?): %2")
                     .arg(QLatin1String(table), session::errorLine(q.lastError())));
        if (q.next())
            fail(QStringLiteral("O banco da planta já contém dados (tabela %1); a demonstração só é gerada "
                                "num banco vazio.")
                     .arg(QLatin1String(table)));
    }
}

// Leaves the database as empty as it was found; returns what went wrong, if anything.
QString removeGenerated(QSqlDatabase &db)
{
    if (!db.transaction())
        return session::errorLine(db.lastError());
    for (const char *table : kPlantTables) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)))) {
            const QString error = session::errorLine(q.lastError());
            db.rollback();
            return error;
        }
    }
    if (!db.commit())
        return session::errorLine(db.lastError());
    return {};
}

} // namespace

void fillDemoPlant(QSqlDatabase &db, const DemoOptions &opt, const std::function<void(const QString &)> &progress)
{
    if (opt.days < 1 || opt.days > 3660)
        fail(QStringLiteral("Número de dias inválido: %1 (de 1 a 3660).").arg(opt.days));
    if (opt.headsPerDay < 1 || opt.headsPerDay > 100000)
        fail(QStringLiteral("Número de cabeças por dia inválido: %1 (de 1 a 100000).").arg(opt.headsPerDay));
    if (opt.companies < 1 || opt.companies > 99)
        fail(QStringLiteral("Número de empresas inválido: %1 (de 1 a 99).").arg(opt.companies));
    if (!opt.endDate.isValid())
        fail(QStringLiteral("Data final do abate inválida."));
    if (!db.isOpen())
        fail(QStringLiteral("A conexão com o banco da planta não está aberta."));

    const auto say = [&progress](const QString &line) {
        if (progress)
            progress(line);
    };
    requireEmpty(db);

    QElapsedTimer clock;
    clock.start();
    Generator gen(db, opt);
    auto inTransaction = [&db](const std::function<void()> &work) {
        if (!db.transaction())
            fail(QStringLiteral("Falha ao iniciar a transação: %1").arg(session::errorLine(db.lastError())));
        work();
        if (!db.commit())
            fail(QStringLiteral("Falha ao confirmar a transação: %1").arg(session::errorLine(db.lastError())));
    };
    try {
        inTransaction([&] { gen.writeReference(); });
        say(QStringLiteral("Empresas, linhas, espécies e produtos gravados (%1 empresas).").arg(opt.companies));
        for (int i = 0; i < opt.days; ++i) {
            inTransaction([&] { gen.writeDay(i); });
            const QDate day = opt.endDate.addDays(i - opt.days + 1);
            say(QStringLiteral("Dia %1 (%2/%3) gravado: %4 abates, %5 linhas até agora.")
                    .arg(day.toString(recall::valuetext::shortDateFormat()))
                    .arg(i + 1)
                    .arg(opt.days)
                    .arg(gen.slaughterRecords())
                    .arg(gen.rowsWritten()));
        }
    } catch (const std::exception &e) {
        db.rollback();
        const QString cleanup = removeGenerated(db);
        QString message = QString::fromStdString(e.what());
        if (!cleanup.isEmpty())
            message += QStringLiteral(" Os dados já gravados não puderam ser removidos: %1").arg(cleanup);
        fail(message);
    }
    say(QStringLiteral("Planta de demonstração gerada: %1 abates, %2 linhas, em %3 s.")
            .arg(gen.slaughterRecords())
            .arg(gen.rowsWritten())
            .arg(clock.elapsed() / 1000.0, 0, 'f', 1));
}

} // namespace recall::tools

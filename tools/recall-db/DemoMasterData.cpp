/*
 * Holds the fixed tables of species and products and builds the companies, lines, logos and
 * suppliers of the demonstration plant from short word lists. Companies count from 1 and lines
 * from 0, and the lookups trust their arguments without checking them. Names and logos depend on
 * the code and name passed in, while suppliers are drawn from the shared random generator, so
 * their number and order affect every later draw from it. Texts with accents are stored as UTF-8
 * and must go through QString::fromUtf8.
 */
#include "DemoMasterData_p.h"
#include "DemoTableWriter_p.h"

#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

namespace recall::tools::demo {

// Buffalo keeps no weighing mode at all, sheep only a weighing mode: both
// are quirks real registrations have, and the report must cope with them.
const std::array<SpeciesInfo, 5> kSpecies{{
    {1, "BOVINO MACHO", "B", "B", true, 135.0, 9.0, 110.0, 160.0, 10, 20},
    {2, "BOVINO FEMEA", "B", "B", true, 116.0, 7.0, 100.0, 140.0, 11, 20},
    {3, "SUINO", "U", "U", false, 92.0, 6.5, 70.0, 118.0, 13, 21},
    {4, "BUBALINO", nullptr, nullptr, true, 142.0, 10.0, 115.0, 175.0, 12, 30},
    {5, "OVINO", "U", nullptr, false, 18.0, 2.5, 11.0, 28.0, 14, 22},
}};

// Species n must stand at index n - 1 of the table, so ids have to run from 1 without gaps. An id
// outside 1 to 5 reads past the array.
const SpeciesInfo &species(int id) { return kSpecies[size_t(id - 1)]; }

// isCco() goes by number and not by this table, so a CCO product needs a number below 20 and any
// other 20 or more. The products named in kSpecies must exist here.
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

namespace {

const char *const kCompanyNames[] = {
    "FRIGORÍFICO BOM PASTO S.A.", "FRIGORÍFICO VALE VERDE LTDA", "FRIGORÍFICO SERRA AZUL LTDA",
    "FRIGORÍFICO RIO CLARO S.A.", "FRIGORÍFICO CAMPO NOVO LTDA", "FRIGORÍFICO TERRA ROXA LTDA",
};
// Worked out from the array, so a name added above also moves the point where companyName() starts
// numbering units.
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
// Takes the array by reference so that its length is known at compile time; a plain pointer would
// not compile.
template <typename T, size_t N>
constexpr int countOf(T (&)[N])
{
    return int(N);
}

// Skips the words common to the company names and whatever does not start with a letter, so
// "FRIGORÍFICO BOM PASTO S.A. - UNIDADE 2" gives "BP". Skipping empty parts keeps word.at(0)
// valid.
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
} // namespace

// Past the sixth company the names start over with a unit number: 7 gives index 6 % 6 = 0 and unit
// 6 / 6 + 1 = 2, the first name followed by " - UNIDADE 2".
QString companyName(int codigo)
{
    const QString base = QString::fromUtf8(kCompanyNames[(codigo - 1) % kCompanyNameCount]);
    if (codigo <= kCompanyNameCount)
        return base;
    return base + QStringLiteral(" - UNIDADE %1").arg((codigo - 1) / kCompanyNameCount + 1);
}

// A simple emblem in the company's colour; the initials are drawn only when
// a GUI application provides fonts (a bare core application has none).
QByteArray companyLogo(int codigo, const QString &razaoSocial)
{
    static const QColor colours[] = {QColor(0x8b, 0x1a, 0x1a), QColor(0x1f, 0x5f, 0x2e), QColor(0x1a, 0x3c, 0x8b),
                                     QColor(0x7a, 0x4a, 0x10), QColor(0x5a, 0x1f, 0x6b), QColor(0x2f, 0x4f, 0x4f)};
    // There are six colours, so companies 1 and 7 share one. The divisor must follow the length of
    // the list.
    const QColor colour = colours[(codigo - 1) % 6];
    QImage img(240, 96, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // The inner block ends the painter before the image is saved, so all drawing is finished
        // by then.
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
        // Two separate strokes in one path: each moveTo starts a new horn, and the right one
        // mirrors the left about x = 48, the centre of the disc.
        horns.moveTo(26, 30);
        horns.quadTo(10, 30, 12, 10);
        horns.moveTo(70, 30);
        horns.quadTo(86, 30, 84, 10);
        p.setPen(QPen(colour, 6, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(horns);
        // The cast gives null both for a bare core application and when there is none at all; two
        // bars then stand in for the initials.
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
            QFont f(QStringLiteral("DejaVu Sans"));
            // A size in pixels keeps the letters in proportion to the fixed 240 by 96 image,
            // whatever its resolution.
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
    // The buffer writes straight into bytes and has to be open before the image can be saved to
    // it.
    buffer.open(QIODevice::WriteOnly);
    if (!img.save(&buffer, "BMP"))
        fail(QStringLiteral("Falha ao gerar o logotipo da empresa %1.").arg(codigo));
    return bytes;
}

QString lineName(int line)
{
    static const char *const names[kLinesPerCompany] = {"ABATE BOVINOS - LINHA 1", "ABATE BOVINOS - LINHA 2",
                                                        "ABATE SUÍNOS E OVINOS"};
    return QString::fromUtf8(names[line]);
}

// The result is indexed by company - 1. Each circle has 160 entries, and with only 20 farm names
// many suppliers share one; full names may repeat as well.
std::vector<std::vector<Supplier>> makeSuppliers(Rng &rng, int companies)
{
    std::vector<std::vector<Supplier>> suppliers;
    // Each company buys from its own circle of suppliers.
    for (int c = 1; c <= companies; ++c) {
        std::vector<Supplier> circle;
        for (int i = 0; i < 160; ++i) {
            Supplier s;
            s.nome = QString::fromUtf8(kFirstNames[rng.between(0, countOf(kFirstNames) - 1)]) + QLatin1Char(' ')
                     + QString::fromUtf8(kSurnames[rng.between(0, countOf(kSurnames) - 1)]);
            // Half the suppliers get a second surname, which may happen to equal the first.
            if (rng.chance(0.5))
                s.nome += QLatin1Char(' ') + QString::fromUtf8(kSurnames[rng.between(0, countOf(kSurnames) - 1)]);
            s.propriedade = QStringLiteral("FAZENDA ") + QString::fromUtf8(kFarms[rng.between(0, countOf(kFarms) - 1)]);
            circle.push_back(s);
        }
        suppliers.push_back(std::move(circle));
    }
    return suppliers;
}

} // namespace recall::tools::demo

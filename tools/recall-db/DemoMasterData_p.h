#pragma once
// The demonstration plant's master data: companies and their lines,
// species, products and the suppliers each company buys from.
#include "DemoRandom_p.h"
#include <QByteArray>
#include <QString>
#include <array>
#include <vector>

namespace recall::tools::demo {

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

struct ProductInfo {
    int sequencial;
    const char *descricao;
    const char *classe;
};

extern const std::array<SpeciesInfo, 5> kSpecies;
extern const std::array<ProductInfo, 9> kProducts;

const SpeciesInfo &species(int id);
inline bool isCco(int product) { return product < 20; }

constexpr int kLinesPerCompany = 3; // two cattle lines, one for pigs and sheep
inline qint64 lineId(int company, int line) { return qint64(company - 1) * kLinesPerCompany + line + 1; }
// The description of line 0..kLinesPerCompany-1 of a company.
QString lineName(int line);

QString companyName(int codigo);
// The company's logo as a BMP image.
QByteArray companyLogo(int codigo, const QString &razaoSocial);

struct Supplier {
    QString nome;
    QString propriedade;
};

// Each company's circle of suppliers (by company, 1 first), drawn from `rng`.
std::vector<std::vector<Supplier>> makeSuppliers(Rng &rng, int companies);

} // namespace recall::tools::demo

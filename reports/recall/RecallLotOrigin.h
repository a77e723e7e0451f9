#pragma once
#include "RecallLookupStatement.h"
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace recall::session {
class GlobalLibrary;
}

namespace recall::reports {

// A lot of the lot pick (traceLotPickStatement): its identifier, printed
// number, purchase order's company, supplier and farm.
struct LotOrigin {
    qint64 id = 0;
    qint64 numero = 0;
    qint64 empresa = 0;
    QString pecuarista;
    QString propriedade;
};

// The lots the multi-pick lists for `scope`, read with the same statement.
// Throws session::SessionError.
std::vector<LotOrigin> lotsOfScope(const session::GlobalLibrary &library, const RecallLookupScope &scope);

// The lots of `lots` from the suppliers and farms named, names compared
// without case, accents or surrounding blanks (session::searchKey). A lot
// is taken when its supplier is one of `pecuaristas` (or none is named)
// and its farm one of `propriedades` (or none is named): both named, that
// supplier's farm. A farm name several suppliers share takes every one.
struct OriginChoice {
    std::vector<LotOrigin> lots;
    // The first name that takes no lot, with the closest names the lots of
    // the scope have ("Pecuarista não encontrado nos lotes ...: NAME. Nomes
    // mais próximos: A; B"); empty when every name takes one.
    QString problem;
    // The farms named that more than one supplier has, each as
    // "FAZENDA X: PEDRO, JOSÉ".
    QStringList sharedFarms;
};
OriginChoice lotsOfOrigin(const std::vector<LotOrigin> &lots, const QStringList &pecuaristas,
                          const QStringList &propriedades);

// The traced lots as the trace's parameters and title name them, each as
// the lot check describes a lot: "9 - PEDRO DA SILVA - FAZENDA BOA VISTA;
// 11 - ...". A lot missing from `known` is its identifier alone.
QString lotOriginsText(const std::vector<qint64> &ids, const std::vector<LotOrigin> &known);

} // namespace recall::reports

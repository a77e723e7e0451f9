#include "StatementFill.h"
#include "SessionError.h"
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace recall::session {

QString fillStatement(const QString &text, const StatementPieces &pieces, const QString &what, PieceUse use)
{
    static const QRegularExpression place(QStringLiteral("\\{([a-z_][a-z0-9_]*)\\}"));
    QString out;
    out.reserve(text.size());
    QSet<QString> used;
    QStringList missing;
    qsizetype from = 0;
    for (auto it = place.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(from, m.capturedStart() - from);
        from = m.capturedEnd();
        const QString name = m.captured(1);
        const auto piece = std::find_if(pieces.begin(), pieces.end(), [&](const auto &p) { return p.first == name; });
        if (piece == pieces.end()) {
            if (!missing.contains(name))
                missing << name;
            continue;
        }
        used.insert(name);
        out += piece->second;
    }
    out += QStringView(text).mid(from);
    QStringList unknown;
    for (const auto &[name, piece] : pieces)
        if (!used.contains(name))
            unknown << name;
    if (!missing.isEmpty())
        throw SessionError(QStringLiteral("Instrução SQL %1: lugar sem valor: %2").arg(what, missing.join(u", ")));
    if (!unknown.isEmpty() && use == PieceUse::Every)
        throw SessionError(QStringLiteral("Instrução SQL %1: nome desconhecido: %2").arg(what, unknown.join(u", ")));
    return out;
}

} // namespace recall::session

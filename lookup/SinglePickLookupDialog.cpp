#include "SinglePickLookupDialog.h"

namespace recall::lookup {

TF_PesquisaGlobal7::TF_PesquisaGlobal7(session::GlobalLibrary &, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal7"));
    setWindowTitle(QStringLiteral("Pesquisa"));
}

TF_PesquisaGlobal7::~TF_PesquisaGlobal7() = default;

QVariant TF_PesquisaGlobal7::Open(const QString &, int, int, int, pgStyle, const QString &)
{
    return {}; // the dialog's behaviour follows
}

} // namespace recall::lookup

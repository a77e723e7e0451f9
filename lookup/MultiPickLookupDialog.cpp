#include "MultiPickLookupDialog.h"

namespace recall::lookup {

TF_PesquisaGlobal7Report::TF_PesquisaGlobal7Report(session::GlobalLibrary &, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("F_PesquisaGlobal7Report"));
    setWindowTitle(QStringLiteral("Pesquisa"));
}

} // namespace recall::lookup

#pragma once
#include <QDialog>

namespace recall::session { class GlobalLibrary; }

namespace recall::lookup {

// The module-wide multi-pick lookup dialog: several rows marked and returned
// at once. Lives, like the single-pick one, from start-up to teardown.
class TF_PesquisaGlobal7Report : public QDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal7Report(session::GlobalLibrary &library, QWidget *parent = nullptr);
};

// The module-wide instance (lookup/ModuleDialogs.h).
extern TF_PesquisaGlobal7Report *F_PesquisaGlobal7Report;

} // namespace recall::lookup

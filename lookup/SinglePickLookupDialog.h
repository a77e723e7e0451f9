#pragma once
#include <QDialog>

namespace recall::lookup {

// The module-wide single-pick lookup dialog: runs a caller's SELECT and
// returns the chosen value. Created once an application object exists and
// reused by every caller until the module is torn down.
class TF_PesquisaGlobal7 : public QDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal7(QWidget *parent = nullptr);
};

} // namespace recall::lookup

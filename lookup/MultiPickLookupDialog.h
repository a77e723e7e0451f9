#pragma once
#include <QDialog>

namespace recall::lookup {

// The module-wide multi-pick lookup dialog: several rows marked and returned
// at once. Lives, like the single-pick one, from start-up to teardown.
class TF_PesquisaGlobal7Report : public QDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal7Report(QWidget *parent = nullptr);
};

} // namespace recall::lookup

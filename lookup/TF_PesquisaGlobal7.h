#pragma once
#include "LookupDialog.h"
#include <QString>
#include <QVariant>

namespace recall::session {
class GlobalLibrary;
}

namespace recall::lookup {

// The dialog's style: pick only, or pick with the search panel.
enum pgStyle { pgSingle = 0, pgWordSearch = 1 };

// The module-wide single-pick lookup dialog: runs a caller's SELECT on its
// session's connection (`library`'s), lets the user search and re-sort its
// rows, and returns one column of the confirmed row. Created once per session
// (SessionDialogs, lookup/SessionDialogs.h) and reused by every caller on that
// session; the search text, the case mode and the lists stay from one use to
// the next.
class TF_PesquisaGlobal7 : public LookupDialog {
    Q_OBJECT
public:
    explicit TF_PesquisaGlobal7(session::GlobalLibrary &library, QWidget *parent = nullptr);
    ~TF_PesquisaGlobal7() override;

    // Shows the rows of `SQL` modally. ResultField and DefaultField are
    // 1-based over all columns of the result (a ROWID column included);
    // DefaultOperator is 1-based over "Iniciado" ... "<>"; OrderField is a
    // column name to sort by, or empty. Returns the value of column
    // ResultField of the confirmed row in the column's own type, or a null
    // QVariant when the user cancels or closes the window. A statement the
    // server rejects throws session::SessionError with the server's message
    // and the window is not shown.
    QVariant Open(const QString &SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style,
                  const QString &OrderField);

    // Re-sorts by the clicked column: rewrites only the ORDER BY section.
    void DBGrid1TitleClick(int column);

protected:
    // Hides the ROWID columns (they still count in ResultField).
    void cdsMainAfterOpen() override;
};

// The module-wide instance: the one SessionDialogs::publish() made current
// (lookup/SessionDialogs.h); null when none is.
extern TF_PesquisaGlobal7 *F_PesquisaGlobal7;

} // namespace recall::lookup

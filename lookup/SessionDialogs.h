#pragma once
#include <memory>

namespace recall::session {
class GlobalLibrary;
}

namespace recall::lookup {

class TF_PesquisaGlobal7;
class TF_PesquisaGlobal7Report;

// The single-pick and multi-pick lookup dialogs on one session's connection.
// While they are the module's (publish()), F_PesquisaGlobal7 and
// F_PesquisaGlobal7Report point to them; whoever keeps the session keeps its
// dialogs with it, so a dialog never outlives its connection nor is freed
// under the window that opened it.
class SessionDialogs {
public:
    // Needs a QApplication.
    explicit SessionDialogs(session::GlobalLibrary &library);
    ~SessionDialogs(); // withdrawn first when they are the module's
    SessionDialogs(const SessionDialogs &) = delete;
    SessionDialogs &operator=(const SessionDialogs &) = delete;

    TF_PesquisaGlobal7 &singlePick() const { return *m_single; }
    TF_PesquisaGlobal7Report &multiPick() const { return *m_multi; }

    // Makes these the module-wide dialogs.
    void publish();
    // Clears the module-wide variables when they point to these.
    void withdraw();

private:
    std::unique_ptr<TF_PesquisaGlobal7> m_single;
    std::unique_ptr<TF_PesquisaGlobal7Report> m_multi;
};

// For a program with one session (tests, tools): creates module-wide lookup
// dialogs on `library`'s connection; does nothing when module-wide dialogs
// exist or no QApplication exists yet.
void createModuleDialogs(session::GlobalLibrary &library);
// Frees the dialogs createModuleDialogs() made; safe to call when there are none.
void destroyModuleDialogs();

} // namespace recall::lookup

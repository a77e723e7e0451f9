/*
 * Fills in missing environment variables a Qt GUI process relies on, and loads Qt's Brazilian
 * Portuguese texts. The two functions sit on either side of the application object: the first must
 * run before it exists, since the platform is chosen during its construction, and the second needs
 * it as the translator's owner. Values already set in the environment are kept.
 */
#include "process/GuiEnvironment.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <QString>
#include <unistd.h>

namespace recall::process {

void prepareGuiEnvironment()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        // The user id keeps users of one machine apart: with a temp path of /tmp, user 1000 gets
        // /tmp/runtime-1000.
        const QString runtime = QDir::tempPath() + QStringLiteral("/runtime-") + QString::number(getuid());
        if (QDir().mkpath(runtime)) {
            QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        }
    }
}

bool installQtTranslations()
{
    // Owned by the application object: gone with it, and loaded again for
    // the next one.
    static QPointer<QTranslator> installed;
    // The pointer turns null when the application object deletes its translator, so a later
    // application object gets a fresh load.
    if (installed)
        return true;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    auto *translator = new QTranslator(app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale portuguese(QLocale::Portuguese, QLocale::Brazil);
    // The base module's catalogue is tried first, and the one named "qt" only when that fails.
    if (!translator->load(portuguese, QStringLiteral("qtbase"), QStringLiteral("_"), folder)
        && !translator->load(portuguese, QStringLiteral("qt"), QStringLiteral("_"), folder)) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

} // namespace recall::process

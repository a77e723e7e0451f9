// What the preview remembers per user (zoom, window, last folders and
// printer): ~/.config/recall/preview.ini, in Qt's INI form. The file is one
// the module writes for itself (files::replaceOwnFile): where that is
// refused (a link, an input of the session, a file the user could not
// write) the choices are simply not kept.
#pragma once
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>

class QSettings;

namespace recall::ui {

class PreviewChoices {
public:
    // The user's file (XDG_CONFIG_HOME, or ~/.config).
    static QString fileName();

    // The choices as the file holds them now (none when it cannot be read).
    PreviewChoices();
    ~PreviewChoices();
    PreviewChoices(const PreviewChoices &) = delete;
    PreviewChoices &operator=(const PreviewChoices &) = delete;

    QVariant value(const QString &key, const QVariant &fallback = {}) const;
    void setValue(const QString &key, const QVariant &value);
    // Writes the choices back whole; false when that was refused or failed.
    bool keep();

private:
    // Qt's INI codec works on a private copy; only keep() touches the
    // user's file.
    QTemporaryDir m_scratch;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace recall::ui

/*
 * Holds the preview's settings in a scratch copy of the user's file. The constructor copies the
 * file into a temporary folder and opens QSettings on the copy, value and setValue work there, and
 * keep() writes the copy back. Changes made without a later keep() are lost with the temporary
 * folder.
 */
#include "ui/PreviewChoices.h"
#include "files/OwnFile.h"
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

namespace recall::ui {

namespace {

// A few lines of keys; anything larger is not this file.
constexpr qsizetype kMaxBytes = 64 * 1024;

QString scratchFile(const QTemporaryDir &dir) { return dir.filePath(QStringLiteral("preview.ini")); }

} // namespace

QString PreviewChoices::fileName()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/recall/preview.ini");
}

PreviewChoices::PreviewChoices()
{
    if (!m_scratch.isValid())
        return; // no choices, none kept
    const QByteArray kept = files::readOwnFile(QFile::encodeName(fileName()), kMaxBytes);
    if (!kept.isEmpty()) {
        // The inner scope closes the copy before QSettings opens the same path.
        QFile copy(scratchFile(m_scratch));
        if (copy.open(QIODevice::WriteOnly))
            copy.write(kept);
    }
    m_settings = std::make_unique<QSettings>(scratchFile(m_scratch), QSettings::IniFormat);
}

PreviewChoices::~PreviewChoices() = default;

QVariant PreviewChoices::value(const QString &key, const QVariant &fallback) const
{
    // Without a scratch folder there is no QSettings, and the caller's fallback is returned.
    return m_settings ? m_settings->value(key, fallback) : fallback;
}

void PreviewChoices::setValue(const QString &key, const QVariant &value)
{
    if (m_settings)
        m_settings->setValue(key, value);
}

bool PreviewChoices::keep()
{
    if (!m_settings)
        return false;
    // Brings pending values into the scratch file; without it the bytes read below could lack the
    // latest setValue calls.
    m_settings->sync();
    QFile copy(scratchFile(m_scratch));
    if (m_settings->status() != QSettings::NoError || !copy.open(QIODevice::ReadOnly))
        return false;
    return files::replaceOwnFile(QFile::encodeName(fileName()), copy.readAll(), nullptr);
}

} // namespace recall::ui

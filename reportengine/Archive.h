// Report archive files (.raf): the laid-out pages, written as they are
// produced and read back later - to the screen, a printer or a PDF - with no
// database. Layout: magic "RAF1", format version, the page setup, then
// records (font, image, page) and an end record with the page count. Fonts
// and images are written once, before the first page that uses them.
#pragma once

#include <QDataStream>
#include <QHash>
#include <QString>
#include <memory>

#include "reportengine/PageModel.h"

class QIODevice;
class QSaveFile;

namespace rpt {

class ArchiveDevice : public PageSink {
public:
    explicit ArchiveDevice(const QString &fileName);
    // Into an open device the caller owns and commits (`name` is for messages).
    ArchiveDevice(QIODevice *device, const QString &name);
    ~ArchiveDevice() override;
    bool begin(const PageSetupInfo &setup) override;
    bool addPage(Page &&page) override;
    bool end() override;
    void abort() override;

private:
    QString m_fileName;
    QIODevice *m_target = nullptr; // the caller's device, or m_file
    std::unique_ptr<QSaveFile> m_file;
    QDataStream m_out;
    QHash<FontId, quint32> m_fonts; // written fonts -> archive ids
    QHash<qint64, quint32> m_images; // image cache keys -> archive ids
    quint32 m_pages = 0;
};

// Reads an archive and hands its pages, one by one, to `sink` (with begin and
// end). False with `error` set when the file is missing, not an archive, of a
// newer version, damaged or cut short; the sink is then aborted.
bool readArchive(const QString &fileName, PageSink &sink, QString *error = nullptr);

} // namespace rpt

/*
 * Writes laid-out pages to a compact binary stream and replays such a stream into another page
 * sink. The writer goes through begin, any number of addPage calls and then end or abort. Fonts
 * and images get archive-local ids on first use, so the reader can resolve each reference from
 * records it has already met. The stream version and the order of fields must match on both sides,
 * as fields carry no names or lengths. Any change of layout therefore needs a higher format
 * version and a version test in the reader.
 */
#include "reportengine/Archive.h"

#include <QFile>
#include <QSaveFile>

namespace rpt {

namespace {
constexpr quint32 kMagic = 0x52414631; // "RAF1"
constexpr quint16 kVersion = 2; // 2: the page setup's creator
// Pinned so that fonts, images and sizes are encoded the same way whichever Qt release writes or
// reads the archive.
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_0;
enum Record : quint8 { FontRecord = 1, ImageRecord = 2, PageRecord = 3, EndRecord = 0xff };
} // namespace

ArchiveDevice::ArchiveDevice(const QString &fileName) : m_fileName(fileName) { }

ArchiveDevice::ArchiveDevice(QIODevice *device, const QString &name) : m_fileName(name), m_target(device) { }

ArchiveDevice::~ArchiveDevice()
{
    // A file still held here means that end was never reached, so the partial output is dropped
    // and an existing archive of that name stays as it was.
    if (m_file)
        abort();
}

// Ids and the page count start again at zero because they are local to one archive. Without a
// caller's device the output goes to a QSaveFile, which leaves the target name untouched until end
// commits it.
bool ArchiveDevice::begin(const PageSetupInfo &setup)
{
    m_fonts.clear();
    m_images.clear();
    m_pages = 0;
    QIODevice *out = m_target;
    if (!out) {
        m_file = std::make_unique<QSaveFile>(m_fileName);
        if (!m_file->open(QIODevice::WriteOnly)) {
            setError(QStringLiteral("Não foi possível criar o arquivo de relatório \"%1\": %2")
                         .arg(m_fileName, m_file->errorString()));
            m_file.reset();
            return false;
        }
        out = m_file.get();
    }
    m_out.setDevice(out);
    m_out.setVersion(kStreamVersion);
    m_out << kMagic << kVersion;
    // The size in millimetres goes along with the page size id because a custom id alone doesn't
    // tell the dimensions.
    const QPageSize ps = setup.layout.pageSize();
    m_out << setup.jobName << qint32(ps.id()) << ps.size(QPageSize::Millimeter) << qint32(setup.layout.orientation())
          << setup.paperMm << setup.creator;
    return m_out.status() == QDataStream::Ok;
}

// Writes the page's new fonts and images first, then the page record that refers to them; the
// reader treats a reference to an unknown id as damage. Returns false without a device, that is
// before begin or after end or abort.
bool ArchiveDevice::addPage(Page &&page)
{
    if (!m_out.device())
        return false;
    const FontCatalog &fc = FontCatalog::instance();
    for (const TextItem &t : page.texts) {
        if (m_fonts.contains(t.font))
            continue;
        // Taking the size before the insert numbers the fonts 0, 1, 2 in order of first use.
        const quint32 id = quint32(m_fonts.size());
        m_fonts.insert(t.font, id);
        const FontStyle &f = fc.style(t.font);
        m_out << quint8(FontRecord) << id << f.family << f.pointSize << f.bold << f.italic << quint32(f.color);
    }
    std::vector<quint32> imageIds(page.images.size());
    for (size_t i = 0; i < page.images.size(); ++i) {
        // The cache key identifies the image's content, so copies of one QImage on many pages
        // share a single record.
        const qint64 key = page.images[i].cacheKey();
        auto it = m_images.constFind(key);
        if (it == m_images.cend()) {
            const quint32 id = quint32(m_images.size());
            it = m_images.insert(key, id);
            m_out << quint8(ImageRecord) << id << page.images[i];
        }
        // Maps page positions to archive ids. If the page holds images A and B, and B was written
        // earlier as id 0, A becomes id 1 and the table is {1, 0}; a shape with image 1 is then
        // stored with id 0.
        imageIds[i] = *it;
    }
    m_out << quint8(PageRecord) << qint32(page.number) << page.paperMm;
    m_out << quint32(page.shapes.size());
    for (const ShapeItem &s : page.shapes) {
        m_out << quint8(s.kind) << s.filled << s.outlined << s.penPt << quint32(s.pen) << quint32(s.fill)
              << qint32(s.image >= 0 ? qint32(imageIds[size_t(s.image)]) : -1) << s.rect;
    }
    m_out << quint32(page.texts.size());
    for (const TextItem &t : page.texts)
        m_out << t.box << t.text << m_fonts.value(t.font) << quint8(t.align);
    ++m_pages;
    // The stream keeps its first error, so one test here covers all the writes above.
    if (m_out.status() != QDataStream::Ok) {
        setError(QStringLiteral("Falha ao gravar o arquivo de relatório \"%1\".").arg(m_fileName));
        return false;
    }
    return true;
}

bool ArchiveDevice::end()
{
    if (!m_out.device())
        return false;
    m_out << quint8(EndRecord) << m_pages;
    const bool streamOk = m_out.status() == QDataStream::Ok;
    // Must be fetched before the next line detaches the device from the stream.
    const QString deviceError = m_out.device()->errorString();
    m_out.setDevice(nullptr);
    if (!m_file) {
        // The caller's device: it reports and commits its own errors.
        if (!streamOk)
            setError(QStringLiteral("Falha ao gravar o arquivo de relatório \"%1\": %2").arg(m_fileName, deviceError));
        return streamOk;
    }
    // After a stream error commit is skipped, and destroying the QSaveFile discards its temporary
    // file. Only a successful commit puts the archive under its final name.
    if (!streamOk || !m_file->commit()) {
        setError(
            QStringLiteral("Falha ao gravar o arquivo de relatório \"%1\": %2").arg(m_fileName, m_file->errorString()));
        m_file.reset();
        return false;
    }
    m_file.reset();
    return true;
}

// Detaching the stream makes later addPage and end calls return false. Bytes already sent to a
// caller's device remain there; discarding them is up to the caller.
void ArchiveDevice::abort()
{
    m_out.setDevice(nullptr);
    if (m_file) {
        m_file->cancelWriting();
        m_file.reset();
    }
}

bool readArchive(const QString &fileName, PageSink &sink, QString *error)
{
    auto fail = [&](const QString &msg) {
        if (error)
            *error = msg;
        return false;
    };
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Não foi possível abrir o arquivo de relatório \"%1\": %2")
                        .arg(fileName, file.errorString()));
    QDataStream in(&file);
    in.setVersion(kStreamVersion);
    quint32 magic = 0;
    quint16 version = 0;
    in >> magic >> version;
    if (in.status() != QDataStream::Ok || magic != kMagic)
        return fail(QStringLiteral("\"%1\" não é um arquivo de relatório.").arg(fileName));
    // Older versions are accepted; the version test further down skips the creator, which version
    // 1 doesn't contain.
    if (version > kVersion)
        return fail(QStringLiteral("O arquivo de relatório \"%1\" é de uma versão mais nova (%2) que esta (%3).")
                        .arg(fileName)
                        .arg(version)
                        .arg(kVersion));
    PageSetupInfo setup;
    qint32 sizeId = 0;
    QSizeF sizeMm;
    qint32 orientation = 0;
    in >> setup.jobName >> sizeId >> sizeMm >> orientation >> setup.paperMm;
    if (version >= 2)
        in >> setup.creator;
    if (in.status() != QDataStream::Ok)
        return fail(QStringLiteral("O arquivo de relatório \"%1\" está danificado.").arg(fileName));
    // A standard id restores the named page size; anything else is rebuilt from the stored
    // millimetres, and an invalid result counts as damage.
    const bool standard = sizeId >= 0 && sizeId <= int(QPageSize::LastPageSize) && sizeId != int(QPageSize::Custom);
    const QPageSize ps = standard ? QPageSize(QPageSize::PageSizeId(sizeId))
                                  : QPageSize(sizeMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    if (!ps.isValid())
        return fail(QStringLiteral("O arquivo de relatório \"%1\" está danificado.").arg(fileName));
    setup.layout = QPageLayout(ps, QPageLayout::Orientation(orientation), QMarginsF(0, 0, 0, 0));
    setup.layout.setMode(QPageLayout::FullPageMode);
    if (!sink.begin(setup))
        return fail(sink.errorString());

    // For failures after the sink's begin has succeeded: the sink must drop its partial output,
    // which plain fail wouldn't ask of it.
    auto damaged = [&]() {
        sink.abort();
        return fail(QStringLiteral("O arquivo de relatório \"%1\" está danificado ou incompleto.").arg(fileName));
    };
    // Font ids in the archive mean nothing to the running catalogue, so each style is interned
    // again and the table translates archive ids to the new ones.
    FontCatalog &fc = FontCatalog::instance();
    QHash<quint32, FontId> fonts;
    QHash<quint32, QImage> images;
    quint32 pagesRead = 0;
    for (;;) {
        quint8 tag = 0;
        in >> tag;
        if (in.status() != QDataStream::Ok)
            return damaged();
        if (tag == FontRecord) {
            quint32 id = 0, color = 0;
            FontStyle f;
            in >> id >> f.family >> f.pointSize >> f.bold >> f.italic >> color;
            f.color = color;
            fonts.insert(id, fc.intern(f));
        } else if (tag == ImageRecord) {
            quint32 id = 0;
            QImage img;
            in >> id >> img;
            images.insert(id, img);
        } else if (tag == PageRecord) {
            Page page;
            qint32 number = 0;
            quint32 shapes = 0, texts = 0;
            in >> number >> page.paperMm >> shapes;
            // The limit is tested before reserve, so that a corrupt count can't request a huge
            // block of memory.
            if (in.status() != QDataStream::Ok || shapes > 10'000'000)
                return damaged();
            page.number = number;
            page.shapes.reserve(shapes);
            QHash<quint32, int> pageImage;
            for (quint32 i = 0; i < shapes; ++i) {
                ShapeItem s;
                quint8 kind = 0;
                quint32 pen = 0, fill = 0;
                qint32 image = -1;
                in >> kind >> s.filled >> s.outlined >> s.penPt >> pen >> fill >> image >> s.rect;
                if (kind > ShapeItem::Image)
                    return damaged();
                s.kind = ShapeItem::Kind(kind);
                s.pen = pen;
                s.fill = fill;
                if (image >= 0) {
                    // Turns archive ids back into positions in this page's image list. Two shapes
                    // with archive id 5 add the image once, and both get the same position, 0 if
                    // it's the page's first.
                    auto it = pageImage.constFind(quint32(image));
                    if (it == pageImage.cend()) {
                        if (!images.contains(quint32(image)))
                            return damaged();
                        page.images.push_back(images.value(quint32(image)));
                        it = pageImage.insert(quint32(image), int(page.images.size()) - 1);
                    }
                    s.image = *it;
                }
                page.shapes.push_back(s);
            }
            in >> texts;
            if (in.status() != QDataStream::Ok || texts > 10'000'000)
                return damaged();
            page.texts.reserve(texts);
            for (quint32 i = 0; i < texts; ++i) {
                TextItem t;
                quint32 font = 0;
                quint8 align = 0;
                in >> t.box >> t.text >> font >> align;
                if (!fonts.contains(font) || align > quint8(Align::Center))
                    return damaged();
                t.font = fonts.value(font);
                t.align = Align(align);
                page.texts.push_back(std::move(t));
            }
            // Reads past the end yield zeros, which can pass the checks in the loops, so the
            // status is tested before the page reaches the sink.
            if (in.status() != QDataStream::Ok)
                return damaged();
            ++pagesRead;
            if (!sink.addPage(std::move(page))) {
                sink.abort();
                return fail(sink.errorString());
            }
            // A sink that has enough pages ends the reading early but normally: the end record and
            // its count aren't checked, and the sink's end still runs.
            if (!sink.wantsMorePages())
                break;
        } else if (tag == EndRecord) {
            quint32 count = 0;
            in >> count;
            // The count reveals an archive whose records are all readable but whose number of
            // pages differs from what was written.
            if (in.status() != QDataStream::Ok || count != pagesRead)
                return damaged();
            break;
        } else {
            return damaged();
        }
        if (in.status() != QDataStream::Ok)
            return damaged();
    }
    if (!sink.end())
        return fail(sink.errorString());
    return true;
}

} // namespace rpt

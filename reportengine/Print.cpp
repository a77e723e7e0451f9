/*
 * Sends a report, or pages already laid out, to a printer, a PDF file or an archive file, and lets
 * the user choose between them in a dialog. PrintSettings carries the choice: the dialog fills it
 * from its widgets, and toTarget() turns it into a device, wrapped in a page range when one is
 * asked for. What produces the pages is passed to toTarget() as a function, so generating a report
 * and replaying stored pages share the same target handling. Failures come back as false with a
 * message, which callers may decline by passing a null error.
 */
#include "reportengine/Print.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <memory>

#include "files/Inputs.h"

#include "reportengine/Archive.h"
#include "reportengine/Devices.h"
#include "reportengine/Report.h"

namespace rpt {

QString PrintSettings::defaultFolder()
{
    // The system may name a documents folder that does not exist, or none, so it is used only when
    // it is a real directory; otherwise the home folder serves.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

QString PrintSettings::defaultPdfFile() { return QDir(defaultFolder()).filePath(QStringLiteral("Report.pdf")); }

QString PrintSettings::defaultArchiveFile()
{
    return QDir(defaultFolder()).filePath(QStringLiteral("ReportArchive.raf"));
}

// ---------------------------------------------------------------- dialog

ReportPrintDialog::ReportPrintDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Imprimir"));
    auto *layout = new QVBoxLayout(this);

    auto *printerBox = new QGroupBox(QStringLiteral("Impressora"), this);
    auto *printerLayout = new QVBoxLayout(printerBox);
    m_printer = new QComboBox(printerBox);
    m_printer->setObjectName(QStringLiteral("printerCombo"));
    const QStringList printers = QPrinterInfo::availablePrinterNames();
    // Kept for the dialog's life: updateEnabled() and setSettings() use it to keep the printer
    // choice off when the list holds only the placeholder text.
    m_hasPrinters = !printers.isEmpty();
    if (m_hasPrinters) {
        m_printer->addItems(printers);
        const QString def = QPrinterInfo::defaultPrinterName();
        if (!def.isEmpty())
            m_printer->setCurrentText(def);
    } else {
        m_printer->addItem(QStringLiteral("(nenhuma impressora instalada)"));
    }
    printerLayout->addWidget(m_printer);
    m_toFile = new QCheckBox(QStringLiteral("Imprimir em &arquivo"), printerBox);
    m_toFile->setObjectName(QStringLiteral("toFileCheck"));
    printerLayout->addWidget(m_toFile);
    layout->addWidget(printerBox);

    auto *fileBox = new QGroupBox(QStringLiteral("Arquivo"), this);
    auto *fileLayout = new QFormLayout(fileBox);
    m_format = new QComboBox(fileBox);
    m_format->setObjectName(QStringLiteral("formatCombo"));
    // The order of these two items is relied on elsewhere: formatChanged(), browse(),
    // setSettings() and settings() take index 0 as PDF and index 1 as the archive.
    m_format->addItem(QStringLiteral("PDF (*.pdf)"));
    m_format->addItem(QStringLiteral("Arquivo de relatório (*.raf)"));
    fileLayout->addRow(QStringLiteral("&Formato:"), m_format);
    auto *fileRow = new QHBoxLayout;
    m_file = new QLineEdit(PrintSettings::defaultPdfFile(), fileBox);
    m_file->setObjectName(QStringLiteral("fileEdit"));
    m_browse = new QToolButton(fileBox);
    m_browse->setObjectName(QStringLiteral("browseButton"));
    m_browse->setText(QStringLiteral("..."));
    m_browse->setToolTip(QStringLiteral("Escolher o arquivo"));
    fileRow->addWidget(m_file);
    fileRow->addWidget(m_browse);
    // A row of a layout gets no buddy of its own: without one "&Nome:"
    // shows its "&".
    auto *fileLabel = new QLabel(QStringLiteral("&Nome:"), fileBox);
    fileLabel->setBuddy(m_file);
    fileLayout->addRow(fileLabel, fileRow);
    layout->addWidget(fileBox);

    auto *pagesBox = new QGroupBox(QStringLiteral("Páginas"), this);
    auto *pagesLayout = new QHBoxLayout(pagesBox);
    m_all = new QRadioButton(QStringLiteral("&Todas"), pagesBox);
    m_all->setObjectName(QStringLiteral("allPagesRadio"));
    m_all->setChecked(true);
    m_range = new QRadioButton(QStringLiteral("&Intervalo:"), pagesBox);
    m_range->setObjectName(QStringLiteral("rangeRadio"));
    m_from = new QSpinBox(pagesBox);
    m_from->setObjectName(QStringLiteral("fromSpin"));
    // A wide limit for when the number of pages is not known; setPageCount() narrows both boxes.
    m_from->setRange(1, 999999);
    m_to = new QSpinBox(pagesBox);
    m_to->setObjectName(QStringLiteral("toSpin"));
    m_to->setRange(1, 999999);
    pagesLayout->addWidget(m_all);
    pagesLayout->addWidget(m_range);
    pagesLayout->addWidget(new QLabel(QStringLiteral("de"), pagesBox));
    pagesLayout->addWidget(m_from);
    pagesLayout->addWidget(new QLabel(QStringLiteral("até"), pagesBox));
    pagesLayout->addWidget(m_to);
    layout->addWidget(pagesBox);

    auto *copiesRow = new QFormLayout;
    m_copies = new QSpinBox(this);
    m_copies->setObjectName(QStringLiteral("copiesSpin"));
    m_copies->setRange(1, 999);
    copiesRow->addRow(QStringLiteral("&Cópias:"), m_copies);
    layout->addLayout(copiesRow);

    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("errorLabel"));
    m_error->setStyleSheet(QStringLiteral("color: #b00000"));
    // The messages can hold a whole folder path, so they wrap instead of widening the dialog.
    m_error->setWordWrap(true);
    m_error->hide();
    layout->addWidget(m_error);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Imprimir"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &ReportPrintDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ReportPrintDialog::reject);

    if (!m_hasPrinters) {
        // Nothing to print on: a file is the only way out.
        m_toFile->setChecked(true);
        m_toFile->setEnabled(false);
        m_printer->setEnabled(false);
    }
    // Connected after the widgets have their first state, so nothing has reacted to it yet; the
    // updateEnabled() call below brings the enabled states in line.
    connect(m_toFile, &QCheckBox::toggled, this, [this] { updateEnabled(); });
    connect(m_range, &QRadioButton::toggled, this, [this] { updateEnabled(); });
    connect(m_format, qOverload<int>(&QComboBox::currentIndexChanged), this, &ReportPrintDialog::formatChanged);
    connect(m_browse, &QToolButton::clicked, this, &ReportPrintDialog::browse);
    updateEnabled();
}

// Derives the enabled states from the two choices, target and range, so it can be called at any
// time and in any order. Copies apply to a printer only, while the page range applies to files as
// well.
void ReportPrintDialog::updateEnabled()
{
    const bool toFile = m_toFile->isChecked();
    m_printer->setEnabled(m_hasPrinters && !toFile);
    m_format->setEnabled(toFile);
    m_file->setEnabled(toFile);
    m_browse->setEnabled(toFile);
    m_copies->setEnabled(!toFile);
    m_from->setEnabled(m_range->isChecked());
    m_to->setEnabled(m_range->isChecked());
}

void ReportPrintDialog::formatChanged(int index)
{
    // A name the user has not touched, or has emptied, is swapped for the new format's default.
    // Another name keeps its folder and base and changes only its last suffix: with index 1,
    // "vendas.marco.pdf" becomes "vendas.marco.raf".
    const QString current = m_file->text().trimmed();
    const QString oldDefault =
        m_lastFormat == 0 ? PrintSettings::defaultPdfFile() : PrintSettings::defaultArchiveFile();
    const QString newDefault = index == 0 ? PrintSettings::defaultPdfFile() : PrintSettings::defaultArchiveFile();
    if (current.isEmpty() || current == oldDefault) {
        m_file->setText(newDefault);
    } else {
        const QFileInfo fi(current);
        m_file->setText(
            fi.dir().filePath(fi.completeBaseName() + (index == 0 ? QStringLiteral(".pdf") : QStringLiteral(".raf"))));
    }
    // Remembered because the signal gives only the new index, and the next change must know which
    // default name was in place.
    m_lastFormat = index;
}

void ReportPrintDialog::browse()
{
    const bool pdf = m_format->currentIndex() == 0;
    const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Imprimir em arquivo"), m_file->text(),
                                                      pdf ? QStringLiteral("PDF (*.pdf)")
                                                          : QStringLiteral("Arquivo de relatório (*.raf)"));
    // A cancelled file dialog returns an empty name, and the text then stays as it was.
    if (!name.isEmpty())
        m_file->setText(name);
}

void ReportPrintDialog::setSettings(const PrintSettings &s)
{
    // Without printers the file choice is forced even if the settings name a printer. The format
    // then falls to index 0, PDF, since the target is not the archive.
    const bool toFile = s.target != PrintSettings::Printer || !m_hasPrinters;
    m_toFile->setChecked(toFile);
    // The list is not editable, so a name that is not in it, such as a printer since removed,
    // leaves the current selection alone.
    if (!s.printerName.isEmpty())
        m_printer->setCurrentText(s.printerName);
    // Signals are held back so that formatChanged() does not rewrite the file name while the
    // settings are being loaded. m_lastFormat must therefore be set by hand here, or the next
    // change of format would compare with the wrong default.
    m_format->blockSignals(true);
    m_format->setCurrentIndex(s.target == PrintSettings::ArchiveFile ? 1 : 0);
    m_lastFormat = m_format->currentIndex();
    m_format->blockSignals(false);
    m_file->setText(!s.fileName.isEmpty()                    ? s.fileName
                    : s.target == PrintSettings::ArchiveFile ? PrintSettings::defaultArchiveFile()
                                                             : PrintSettings::defaultPdfFile());
    // One positive bound is enough to select the range. A bound of zero or less is not written to
    // its box, which keeps the value it had.
    const bool range = s.fromPage > 0 || s.toPage > 0;
    (range ? m_range : m_all)->setChecked(true);
    if (s.fromPage > 0)
        m_from->setValue(s.fromPage);
    if (s.toPage > 0)
        m_to->setValue(s.toPage);
    m_copies->setValue(qMax(1, s.copies));
    updateEnabled();
}

PrintSettings ReportPrintDialog::settings() const
{
    PrintSettings s;
    if (m_toFile->isChecked()) {
        // The inverse of setSettings(). Only the chosen target's name is filled in, and the page
        // bounds are read only when the range is selected; the rest keeps the defaults of
        // PrintSettings.
        s.target = m_format->currentIndex() == 1 ? PrintSettings::ArchiveFile : PrintSettings::PdfFile;
        s.fileName = m_file->text().trimmed();
    } else {
        s.target = PrintSettings::Printer;
        s.printerName = m_printer->currentText();
    }
    if (m_range->isChecked()) {
        s.fromPage = m_from->value();
        s.toPage = m_to->value();
    }
    s.copies = m_copies->value();
    return s;
}

void ReportPrintDialog::setPageCount(int pages)
{
    // A count of zero or less means nothing is known, and the limits stay. Otherwise the last page
    // also becomes the end of the range, replacing a value set before. Call this ahead of
    // setSettings() to keep a stored end: after setPageCount(12), a toPage of 20 is held to 12.
    if (pages <= 0)
        return;
    m_from->setMaximum(pages);
    m_to->setMaximum(pages);
    m_to->setValue(pages);
}

void ReportPrintDialog::accept()
{
    QString problem;
    if (m_toFile->isChecked()) {
        const QString name = m_file->text().trimmed();
        // A name without a folder is resolved against the current directory, so that is the folder
        // checked. Only the folder has to exist, not the file.
        const QString folder = QFileInfo(name).absolutePath();
        if (name.isEmpty())
            problem = QStringLiteral("Informe o nome do arquivo.");
        else if (!QDir(folder).exists())
            problem = QStringLiteral("A pasta \"%1\" não existe.").arg(QDir::toNativeSeparators(folder));
    }
    // Looked at only when the file gave no problem, so one message shows at a time. Equal bounds
    // are valid and mean a single page: 3 to 3 passes, 4 to 3 does not.
    if (problem.isEmpty() && m_range->isChecked() && m_from->value() > m_to->value())
        problem =
            QStringLiteral("A página inicial (%1) é maior que a final (%2).").arg(m_from->value()).arg(m_to->value());
    if (!problem.isEmpty()) {
        m_error->setText(problem);
        m_error->show();
        // Returning without QDialog::accept() keeps the dialog open with the message showing, so
        // exec() does not return yet.
        return;
    }
    m_error->hide();
    QDialog::accept();
}

// ---------------------------------------------------------------- printing

namespace {

using RunPages = std::function<bool(PageSink &sink, QString *why)>;

// The result is false in every case, so a caller can set the message and return in one expression.
bool failed(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

// Runs `run` into the settings' target: a printer, or a file written whole
// beside its place and put there once complete, by the rules every output
// file follows (never over a file the session reads, a read-only or foreign
// file, or anything but a regular file).
bool toTarget(const PrintSettings &s, const RunPages &run, QString *error)
{
    // Puts a PageRangeSink between the pages and the device when either bound is positive. The
    // producer sees just a PageSink and need not know about ranges. The wrapper lives on the stack
    // for the length of the run, so the producer must not keep the sink.
    auto ranged = [&s, &run](PageSink &device, QString *why) {
        if (s.fromPage > 0 || s.toPage > 0) {
            PageRangeSink range(device, s.fromPage, s.toPage);
            return run(range, why);
        }
        return run(device, why);
    };
    switch (s.target) {
    case PrintSettings::PdfFile:
    case PrintSettings::ArchiveFile: {
        const bool pdf = s.target == PrintSettings::PdfFile;
        if (s.fileName.isEmpty())
            return failed(error, pdf ? QStringLiteral("Nenhum arquivo PDF foi informado.")
                                     : QStringLiteral("Nenhum arquivo de relatório foi informado."));
        return recall::files::writeWhole(
            s.fileName,
            [&](recall::files::StagedFile &file, QString *why) {
                // The device is built inside the callback, so it is destroyed before writeWhole()
                // gets the result and carries on with the file.
                if (pdf) {
                    PdfDevice device(file.device(), s.fileName);
                    return ranged(device, why);
                }
                ArchiveDevice device(file.device(), s.fileName);
                return ranged(device, why);
            },
            error);
    }
    case PrintSettings::Printer: {
        // An empty name means the system's default printer. Both lookups give a null info when
        // there is nothing to find, and the message tells the two cases apart.
        const QPrinterInfo info =
            s.printerName.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(s.printerName);
        if (info.isNull())
            return failed(error, s.printerName.isEmpty()
                                     ? QStringLiteral("Não há impressora padrão instalada.")
                                     : QStringLiteral("A impressora \"%1\" não foi encontrada.").arg(s.printerName));
        QPrinter printer(info, QPrinter::HighResolution);
        // A count below one is raised to one: 0 copies prints 1.
        printer.setCopyCount(qMax(1, s.copies));
        printer.setDuplex(QPrinter::DuplexNone);
        PrinterDevice device(printer);
        // The producers write to their message without checking the pointer, so they get a local
        // string here, and failed() passes it on only if the caller wants it.
        QString why;
        return ranged(device, &why) || failed(error, why);
    }
    }
    return false;
}

} // namespace

bool printReport(Report &report, const PrintSettings &settings, QString *error)
{
    // The report is generated anew, straight into the target's sink, with no pages stored in
    // between. Its own error text is fetched only when generate() fails.
    return toTarget(
        settings,
        [&report](PageSink &sink, QString *why) {
            if (report.generate(sink))
                return true;
            *why = report.errorString();
            return false;
        },
        error);
}

bool printReportWithDialog(Report &report, QWidget *parent, QString *error)
{
    // Cleared first, so that cancelling gives false with an empty message and the caller can tell
    // it from a failure that sets one.
    if (error)
        error->clear();
    ReportPrintDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    return printReport(report, dialog.settings(), error);
}

bool printPages(const PageStore &pages, const PageSetupInfo &setup, const PrintSettings &settings, QString *error)
{
    return toTarget(
        settings,
        [&](PageSink &sink, QString *why) {
            auto fail = [&] {
                *why = sink.errorString();
                return false;
            };
            // Replays the stored pages in the order a sink expects: begin(), the pages, then
            // end(). If begin() fails, neither end() nor abort() is called.
            if (!sink.begin(setup))
                return fail();
            for (int i = 0; i < pages.size(); ++i) {
                // A sink that wants no more pages is not an error: the loop stops early and the
                // document is still closed by end().
                if (!sink.wantsMorePages())
                    break;
                if (!sink.addPage(pages.at(i))) {
                    // A refused page abandons the output instead of ending it, so a partial run is
                    // reported as failed.
                    sink.abort();
                    return fail();
                }
            }
            return sink.end() || fail();
        },
        error);
}

bool printToDevices(Report &report, DeviceType device, ScreenDevice *screen, const QString &fileName, bool showDialog,
                    QWidget *parent, QString *error)
{
    if (error)
        error->clear();
    // Each device takes only the arguments that concern it: `screen` for the screen, `showDialog`
    // and `parent` for the printer, `fileName` for the two file kinds. The screen is fed directly,
    // without toTarget(), so print settings such as a page range play no part there.
    switch (device) {
    case DeviceType::Screen:
        if (!screen) {
            if (error)
                *error = QStringLiteral("Nenhuma tela de visualização foi indicada para o relatório.");
            return false;
        }
        if (!report.generate(*screen)) {
            if (error)
                *error = report.errorString();
            return false;
        }
        return true;
    case DeviceType::Printer:
        if (showDialog)
            return printReportWithDialog(report, parent, error);
        return printReport(report, PrintSettings(), error);
    case DeviceType::PdfFile:
    case DeviceType::ArchiveFile: {
        PrintSettings s;
        s.target = device == DeviceType::PdfFile ? PrintSettings::PdfFile : PrintSettings::ArchiveFile;
        // An empty name falls back to the default file of the chosen kind, so toTarget() does not
        // get an empty one from here.
        s.fileName = !fileName.isEmpty()             ? fileName
                     : device == DeviceType::PdfFile ? PrintSettings::defaultPdfFile()
                                                     : PrintSettings::defaultArchiveFile();
        return printReport(report, s, error);
    }
    }
    return false;
}

} // namespace rpt

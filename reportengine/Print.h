// Where a report goes: the print dialog and the functions that send a report
// (or pages already laid out) to a printer, a PDF file or an archive file.
#pragma once

#include <QDialog>
#include <QString>
#include <vector>

#include "reportengine/PageModel.h"
#include "reportengine/PageStore.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QToolButton;

namespace rpt {

class Report;
class ScreenDevice;

struct PrintSettings {
    enum Target { Printer, PdfFile, ArchiveFile };
    Target target = Printer;
    QString printerName; // empty: the system's default printer
    QString fileName; // PdfFile, ArchiveFile
    int fromPage = 0; // 0: from the first page
    int toPage = 0; // 0: to the last page
    int copies = 1;

    // The user's documents folder where it exists, else the home folder:
    // where files are proposed, and never created for the proposal.
    static QString defaultFolder();
    static QString defaultPdfFile(); // "Report.pdf" in the default folder
    static QString defaultArchiveFile(); // "ReportArchive.raf" in the same folder
};

// Where a report is sent by printToDevices().
enum class DeviceType { Screen, Printer, PdfFile, ArchiveFile };

class ReportPrintDialog : public QDialog {
    Q_OBJECT
public:
    explicit ReportPrintDialog(QWidget *parent = nullptr);

    void setSettings(const PrintSettings &s);
    PrintSettings settings() const;
    // Highest page number the range may ask for (0: unknown).
    void setPageCount(int pages);

    void accept() override;

private:
    void updateEnabled();
    void formatChanged(int index);
    void browse();

    QComboBox *m_printer;
    QCheckBox *m_toFile;
    QComboBox *m_format;
    QLineEdit *m_file;
    QToolButton *m_browse;
    QRadioButton *m_all;
    QRadioButton *m_range;
    QSpinBox *m_from;
    QSpinBox *m_to;
    QSpinBox *m_copies;
    QLabel *m_error;
    bool m_hasPrinters = false;
    int m_lastFormat = 0;
};

// Lays the report out straight into the target (one pass, streamed).
// False with `error` on a failure.
bool printReport(Report &report, const PrintSettings &settings, QString *error = nullptr);

// Shows the print dialog, then prints. False when cancelled (`error` empty)
// or on a failure.
bool printReportWithDialog(Report &report, QWidget *parent = nullptr, QString *error = nullptr);

// Sends pages already laid out (a preview's, an archive's) to a target.
bool printPages(const PageStore &pages, const PageSetupInfo &setup, const PrintSettings &settings,
                QString *error = nullptr);

// The report's own device choice: the screen device (which must be given),
// the printer (through the print dialog when `showDialog`), or a file.
bool printToDevices(Report &report, DeviceType device, ScreenDevice *screen = nullptr,
                    const QString &fileName = QString(), bool showDialog = true, QWidget *parent = nullptr,
                    QString *error = nullptr);

} // namespace rpt

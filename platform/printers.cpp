/*
 * Answers printer questions either from a fixed test catalogue kept in a function-local static or
 * from the system through QPrinterInfo and CUPS. While the catalogue is set, selectPrinter turns
 * the QPrinter into a numbered PDF file and sendRawJob keeps the bytes, both appending to one
 * ordered job list. Otherwise selectPrinter names the queue on the QPrinter, and sendRawJob runs
 * the CUPS create, start, write and finish steps on the default connection.
 */
#include "platform/printers.h"

#include <QDir>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>

#include <cups/cups.h>

#include <memory>
#include <optional>

namespace tl::platform {

namespace {

struct Catalogue {
    QStringList names;
    QString defaultName;
    QString pdfFolder;
    QList<RecordedJob> jobs;
    // Shared so the catalogue stays copyable; the temporary folder lives as long as the catalogue
    // holding it.
    std::shared_ptr<QTemporaryDir> scratch;   // holds the PDF files when the test names no folder
};

// When this is empty, the functions below use the system's printers.
std::optional<Catalogue>& fixedCatalogue()
{
    static std::optional<Catalogue> c;
    return c;
}

}  // namespace

QStringList printerNames()
{
    if (const auto& c = fixedCatalogue())
        return c->names;
    return QPrinterInfo::availablePrinterNames();
}

QString defaultPrinterName()
{
    if (const auto& c = fixedCatalogue())
        return c->defaultName;
    return QPrinterInfo::defaultPrinterName();
}

bool isPrinterInstalled(const QString& name)
{
    // An empty name is refused even when a test catalogue lists it.
    return !name.isEmpty() && printerNames().contains(name);
}

bool selectPrinter(QPrinter& printer, const QString& name)
{
    if (!isPrinterInstalled(name))
        return false;
    if (auto& c = fixedCatalogue()) {
        // A listed queue always prints to a file: a QPrinter left as it is would print on the
        // machine's default queue.
        if (c->pdfFolder.isEmpty()) {
            if (!c->scratch)
                c->scratch = std::make_shared<QTemporaryDir>();
            // The folder is fixed on the first job, so later jobs of the same catalogue land
            // beside it.
            c->pdfFolder = c->scratch->path();
        }
        // Raw jobs count too: with two jobs recorded, a job for queue "Receipt" gets
        // "3-Receipt.pdf".
        const QString file =
            QDir(c->pdfFolder).filePath(QString::number(c->jobs.size() + 1) + QLatin1Char('-') + name + QStringLiteral(".pdf"));
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        // The default page of an ordinary queue: a job that does not set its own page comes out A4.
        printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(6, 6, 6, 6),
                                          QPageLayout::Millimeter));
        c->jobs.append(RecordedJob{name, QStringLiteral("application/pdf"), {}, file});
        return true;
    }
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    if (info.isNull())
        return false;
    printer.setPrinterName(info.printerName());
    // Success is judged by whether QPrinter kept the name it was given.
    return printer.printerName() == info.printerName();
}

bool sendRawJob(const QString& name, const QByteArray& bytes, const QString& title)
{
    if (!isPrinterInstalled(name))
        return false;
    if (auto& c = fixedCatalogue()) {
        c->jobs.append(RecordedJob{name, QStringLiteral(CUPS_FORMAT_RAW), bytes, {}});
        return true;
    }
    const QByteArray queue = name.toUtf8();
    const QByteArray jobTitle = title.toUtf8();
    const int id = cupsCreateJob(CUPS_HTTP_DEFAULT, queue.constData(), jobTitle.constData(), 0, nullptr);
    if (id <= 0)
        return false;
    // Anything but HTTP_STATUS_CONTINUE means no document data is accepted, so the created job is
    // cancelled and does not stay in the queue.
    if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue.constData(), id, jobTitle.constData(), CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE) {
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue.constData(), id, 0);
        return false;
    }
    const bool written =
        cupsWriteRequestData(CUPS_HTTP_DEFAULT, bytes.constData(), size_t(bytes.size())) == HTTP_STATUS_CONTINUE;
    // The document is finished even after a failed write; the job counts only when both steps
    // succeeded.
    const bool finished = cupsFinishDocument(CUPS_HTTP_DEFAULT, queue.constData()) == IPP_STATUS_OK;
    return written && finished;
}

void setPrinterCatalogue(const QStringList& names, const QString& defaultName, const QString& pdfFolder)
{
    // Replaces any earlier catalogue, dropping its jobs and its temporary folder.
    fixedCatalogue() = Catalogue{names, defaultName, pdfFolder, {}, {}};
}

void clearPrinterCatalogue()
{
    fixedCatalogue().reset();
}

QList<RecordedJob> recordedJobs()
{
    const auto& c = fixedCatalogue();
    return c ? c->jobs : QList<RecordedJob>();
}

void clearRecordedJobs()
{
    if (auto& c = fixedCatalogue())
        c->jobs.clear();
}

}  // namespace tl::platform

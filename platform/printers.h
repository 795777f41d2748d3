// The printer catalogue: the CUPS queues Qt knows (QPrinterInfo) and the system default queue.
// Printers are addressed by queue name; a name that is not installed prints nothing, so callers
// ask selectPrinter first and silently skip the job when it says no.
#pragma once

#include <QString>
#include <QStringList>

class QPrinter;

namespace tl::platform {

// Names of the installed printers, in the system's order.
QStringList printerNames();

// The default printer's name; empty when there is none.
QString defaultPrinterName();

// Whether `name` is an installed printer (exact name).
bool isPrinterInstalled(const QString& name);

// Points `printer` at the installed printer `name`; false, and `printer` untouched, when `name` is
// empty or not installed.
bool selectPrinter(QPrinter& printer, const QString& name);

// Sends `bytes` unchanged to the queue `name` as one raw job (application/vnd.cups-raw), e.g. the
// cash drawer pulse of a receipt printer. False when the queue is not installed or refused it.
bool sendRawJob(const QString& name, const QByteArray& bytes, const QString& title);

// Tests: a fixed catalogue in place of the system's; nothing reaches a real queue while it is set.
// selectPrinter turns a listed queue's QPrinter into a PDF file in `pdfFolder` (a temporary
// folder when empty), named "<n>-<queue>.pdf", on an A4 page with 6 mm margins (as an ordinary
// queue) until the caller sets another page. clearPrinterCatalogue restores the system's (only a
// test that prints on a real queue on purpose does that).
void setPrinterCatalogue(const QStringList& names, const QString& defaultName, const QString& pdfFolder = {});
void clearPrinterCatalogue();

// What a test catalogue received, in order: raw jobs and the PDF files of QPrinter jobs.
struct RecordedJob {
    QString queue;
    QString format;     // "application/vnd.cups-raw" or "application/pdf"
    QByteArray bytes;   // raw jobs
    QString pdfFile;    // QPrinter jobs
};
QList<RecordedJob> recordedJobs();
void clearRecordedJobs();

}  // namespace tl::platform

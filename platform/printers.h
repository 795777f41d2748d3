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

// Tests: a fixed catalogue in place of the system's (selectPrinter then only reports whether the
// name is listed and leaves the printer untouched). clearPrinterCatalogue restores the system's.
void setPrinterCatalogue(const QStringList& names, const QString& defaultName);
void clearPrinterCatalogue();

}  // namespace tl::platform

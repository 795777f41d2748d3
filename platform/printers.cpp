#include "platform/printers.h"

#include <QPrinter>
#include <QPrinterInfo>

#include <optional>

namespace tl::platform {

namespace {

struct Catalogue {
    QStringList names;
    QString defaultName;
};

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
    return !name.isEmpty() && printerNames().contains(name);
}

bool selectPrinter(QPrinter& printer, const QString& name)
{
    if (!isPrinterInstalled(name))
        return false;
    if (fixedCatalogue())
        return true;
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    if (info.isNull())
        return false;
    printer.setPrinterName(info.printerName());
    return printer.printerName() == info.printerName();
}

void setPrinterCatalogue(const QStringList& names, const QString& defaultName)
{
    fixedCatalogue() = Catalogue{names, defaultName};
}

void clearPrinterCatalogue()
{
    fixedCatalogue().reset();
}

}  // namespace tl::platform

// Reading the first worksheet of a spreadsheet as a grid of cell texts, for the Excel imports.
// ".xlsx" is read with libzip and QXmlStreamReader (shared and inline strings, numbers, booleans,
// dates recognised by their number format), ".xls" with libfreexl. Cell texts: numbers in the
// general format ("12.5", "1280"), dates "yyyy-MM-dd" (with " hh:mm:ss" when they carry a time),
// booleans "TRUE"/"FALSE", empty cells "". A merged area holds its value in its first cell only.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace tl::sheets {

struct Sheet {
    bool ok = false;
    QString error;            // why the file could not be read, in Chinese
    QList<QStringList> rows;  // row by row from the first row; every row as long as the widest
    int columnCount() const { return rows.isEmpty() ? 0 : int(rows.first().size()); }
};

// By the file name's extension (".xlsx", else ".xls"). Never throws.
Sheet readFirstSheet(const QString& path);
Sheet readXlsx(const QString& path);
Sheet readXls(const QString& path);

// The text of a spreadsheet date serial (days since 1899-12-30, a fraction for the time).
QString serialDateText(double serial);

}  // namespace tl::sheets

// Reads the first sheet of an .xlsx file back for export tests, through the xlsxdump tool
// (QuaZip + QXmlStreamReader in a process of its own).
#pragma once

#include <QList>
#include <QString>

namespace tl::test {

struct XlsxCell {
    QString text;
    bool number = false;   // stored as a number cell
};

// Rows of cells (missing cells empty); empty when the file cannot be read.
QList<QList<XlsxCell>> readXlsx(const QString& path);

}  // namespace tl::test

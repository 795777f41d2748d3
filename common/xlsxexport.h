// Writing .xlsx workbooks through libxlsxwriter: one sheet, cells written by row and column.
// Text cells stay text ("0012345" keeps its zeros), numbers are stored as numbers.
#pragma once

#include <QString>
#include <map>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace tl {

class XlsxWriter {
public:
    // Creates the workbook at `path` with one sheet; ok() tells whether that worked.
    explicit XlsxWriter(const QString& path, const QString& sheetName = QStringLiteral("Sheet1"));
    ~XlsxWriter();
    XlsxWriter(const XlsxWriter&) = delete;
    XlsxWriter& operator=(const XlsxWriter&) = delete;

    bool ok() const { return m_sheet != nullptr && m_error.isEmpty(); }
    QString error() const { return m_error; }

    void text(int row, int column, const QString& value);
    // `numberFormat` is Excel's display format of the cell ("0.00"); empty: the general format.
    void number(int row, int column, double value, const QString& numberFormat = {});
    void setColumnWidth(int column, double characters);

    // Writes the file; false (and error() set) when the file could not be written.
    bool close();

private:
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    QString m_path;
    QString m_error;
    std::map<QString, lxw_format*> m_formats;
    void fail(int code);
};

}  // namespace tl

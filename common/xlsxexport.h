// Writing .xlsx workbooks through libxlsxwriter: one sheet, cells written by row and column.
// Text cells stay text ("0012345" keeps its zeros), numbers are stored as numbers.
#pragma once

#include <QString>

struct lxw_workbook;
struct lxw_worksheet;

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
    void number(int row, int column, double value);
    void setColumnWidth(int column, double characters);

    // Writes the file; false (and error() set) when the file could not be written.
    bool close();

private:
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    QString m_path;
    QString m_error;
    void fail(int code);
};

}  // namespace tl

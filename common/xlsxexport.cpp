#include "common/xlsxexport.h"

#include "common/livefile.h"
#include "common/msgbox.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <xlsxwriter.h>

namespace tl {

XlsxWriter::XlsxWriter(const QString& path, const QString& sheetName) : m_path(path)
{
    // libxlsxwriter builds the file in a temporary folder and writes it at close.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;   // rows are streamed, so a large export stays small
    m_error = livefile::refusalFor(path);   // never written over the live database
    if (!m_error.isEmpty())
        return;
    const QByteArray file = QFile::encodeName(path);
    m_book = workbook_new_opt(file.constData(), &options);
    if (!m_book) {
        m_error = QStringLiteral("无法创建文件");
        return;
    }
    m_sheet = workbook_add_worksheet(m_book, sheetName.toUtf8().constData());
    if (!m_sheet)
        m_error = QStringLiteral("无法创建工作表");
}

XlsxWriter::~XlsxWriter()
{
    if (m_book)
        close();
}

void XlsxWriter::fail(int code)
{
    if (code != LXW_NO_ERROR && m_error.isEmpty())
        m_error = msg::chineseReason(QString::fromUtf8(lxw_strerror(lxw_error(code))));
}

void XlsxWriter::text(int row, int column, const QString& value)
{
    if (!m_sheet)
        return;
    if (value.isEmpty())
        return;   // an empty cell stays blank
    fail(worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(column), value.toUtf8().constData(), nullptr));
}

void XlsxWriter::number(int row, int column, double value, const QString& numberFormat)
{
    if (!m_sheet || !std::isfinite(value))
        return;
    lxw_format* format = nullptr;
    if (!numberFormat.isEmpty()) {
        auto it = m_formats.find(numberFormat);
        if (it == m_formats.end()) {
            format = workbook_add_format(m_book);
            if (format)
                format_set_num_format(format, numberFormat.toUtf8().constData());
            it = m_formats.emplace(numberFormat, format).first;
        }
        format = it->second;
    }
    fail(worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(column), value, format));
}

void XlsxWriter::setColumnWidth(int column, double characters)
{
    if (m_sheet)
        fail(worksheet_set_column(m_sheet, lxw_col_t(column), lxw_col_t(column), characters, nullptr));
}

bool XlsxWriter::close()
{
    if (!m_book)
        return m_error.isEmpty();
    errno = 0;
    const lxw_error rc = workbook_close(m_book);
    const int systemError = errno;
    m_book = nullptr;
    m_sheet = nullptr;
    m_formats.clear();
    if (rc != LXW_NO_ERROR && m_error.isEmpty()) {
        // The library's text goes to the log; the user reads the cause in Chinese. A failed write
        // of the zip file ("ZIP_ERRNO") leaves its cause in errno: a full disk, no rights.
        const QString library = QString::fromUtf8(lxw_strerror(rc));
        const QString system = systemError ? QString::fromLocal8Bit(std::strerror(systemError)) : QString();
        qWarning("xlsx export to %s failed: %s%s", qPrintable(m_path), qPrintable(library),
                 system.isEmpty() ? "" : qPrintable(QStringLiteral(" (") + system + QLatin1Char(')')));
        m_error = msg::chineseReason(rc == LXW_ERROR_ZIP_FILE_OPERATION && !system.isEmpty() ? system : library);
    }
    if (!m_error.isEmpty())
        QFile::remove(m_path);
    return m_error.isEmpty();
}

}  // namespace tl

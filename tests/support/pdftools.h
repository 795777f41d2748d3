// Reading printed PDF files back in tests through poppler-utils and zbar-tools: the text, the
// page count and size, the pages as pictures and the barcodes a scanner reads on them.
#pragma once

#include <QDir>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QStringList>

namespace tl::test {

inline QString runTool(const QString& program, const QStringList& args, int timeoutMs = 60000)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(timeoutMs);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of every page, in reading order with the page's layout kept (pdftotext -layout), exactly
// as pdftotext gives it: printed documents copy and search as typed.
inline QString pdfText(const QString& file)
{
    return runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
}

inline int pdfPages(const QString& file)
{
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(runTool(QStringLiteral("pdfinfo"), {file}));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// The first page's size in millimetres.
inline QSizeF pdfPageMm(const QString& file)
{
    const auto m = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts"))
                       .match(runTool(QStringLiteral("pdfinfo"), {file}));
    if (!m.hasMatch())
        return {};
    return QSizeF(m.captured(1).toDouble() * 25.4 / 72, m.captured(2).toDouble() * 25.4 / 72);
}

// Every page as a grey PNG at `dpi` in `folder`; the files in page order.
inline QStringList pdfToPngs(const QString& file, const QString& folder, int dpi = 600)
{
    QDir(folder).mkpath(QStringLiteral("."));
    const QString base = folder + QStringLiteral("/page");
    runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"),
                                         QStringLiteral("-png"), file, base});
    QStringList pngs;
    for (const QString& f : QDir(folder).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name))
        pngs << folder + QLatin1Char('/') + f;
    return pngs;
}

// The barcodes zbarimg finds on a picture, sorted.
inline QStringList scannedCodes(const QString& png)
{
    QStringList codes = runTool(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"), png})
                            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& c : codes)
        c = c.trimmed();
    codes.sort();
    return codes;
}

}  // namespace tl::test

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

// The text of every page, in reading order with the page's layout kept (pdftotext -layout).
// The CJK fonts map some ideographs to their look-alike radicals (U+2E80..U+2FDF, "⽔" for
// "水"); those come back as the ideographs.
inline QString pdfText(const QString& file)
{
    QString text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    // The radicals supplement has no decompositions: the common simplified forms by hand.
    static const QHash<ushort, QChar> supplement = {
        {0x2EDA, u'页'}, {0x2EC5, u'见'}, {0x2ED3, u'长'}, {0x2ED4, u'门'}, {0x2ECB, u'车'}, {0x2ED8, u'青'},
        {0x2EDD, u'食'}, {0x2EE9, u'黄'}, {0x2EE2, u'马'}, {0x2EDB, u'风'}, {0x2EC9, u'贝'}, {0x2EDC, u'飞'},
        {0x2EE5, u'鱼'}, {0x2EE6, u'鸟'}, {0x2EE8, u'麦'}, {0x2EF0, u'龙'}, {0x2EC4, u'西'}, {0x2EC6, u'角'},
        {0x2ED0, u'钅'}, {0x2ECE, u'辶'}, {0x2EA0, u'民'}, {0x2EAD, u'礻'}, {0x2EB3, u'罒'}};
    for (QChar& c : text)
        if (c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF) {
            const QString plain = QString(c).normalized(QString::NormalizationForm_KC);
            if (plain.size() == 1 && plain[0] != c)
                c = plain[0];
            else
                c = supplement.value(c.unicode(), c);
        }
    return text;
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

/*
 * Runs the xlsxdump program on a file and rebuilds the rows from its output, one line per cell:
 * row, column, N or T, then the escaped text. A run longer than 30 seconds or a nonzero exit gives
 * empty rows. Cells that are not listed stay empty, and lines with fewer than four fields are
 * skipped.
 */
#include "tests/support/xlsxread.h"
#include "tests/support/testpaths.h"

#include <QProcess>

namespace tl::test {

QList<QList<XlsxCell>> readXlsx(const QString& path)
{
    QProcess p;
    p.start(buildPath(QStringLiteral("tests/xlsxdump")), {path});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    QList<QList<XlsxCell>> rows;
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() < 4)
            continue;
        const int r = f[0].toInt();
        const int c = f[1].toInt();
        while (rows.size() <= r)
            rows.append(QList<XlsxCell>{});
        while (rows[r].size() <= c)
            rows[r].append(XlsxCell{});
        // Rejoined with tabs, since a tab inside the text splits it into further fields.
        QString text = f.mid(3).join(QLatin1Char('\t'));
        text.replace(QStringLiteral("\\n"), QStringLiteral("\n")).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        rows[r][c] = XlsxCell{text, f[2] == QStringLiteral("N")};
    }
    return rows;
}

}  // namespace tl::test

// Prints the cells of the first sheet of an .xlsx file, one line each: row, column, "N" for a
// number cell or "T" for text, the text with "\\" and "\n" escaped. A process of its own:
// QuaZip carries its own copy of minizip's zipOpen3, which clashes with the one libxlsxwriter
// needs, so a program cannot link both.
#include <QCoreApplication>
#include <QList>
#include <QTextStream>
#include <QXmlStreamReader>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

// One cell as read from the sheet: text holds the value as stored, and number is set only when a
// value element is read for a cell whose type is neither "s" nor "str". A cell without a value
// element keeps empty text and stays "T".
struct XlsxCell {
    QString text;
    bool number = false;
};

namespace {

// Both failures give an empty byte array. A reader over empty data is at its end at once, so a
// workbook without shared strings yields an empty list and "s" cells get empty text.
QByteArray zipEntry(QuaZip& zip, const QString& name)
{
    if (!zip.setCurrentFile(name))
        return {};
    QuaZipFile f(&zip);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Reads the leading letters of a cell reference as base 26 with A=1, then makes the result
// zero-based. For "B3": 2 - 1 = 1. For "AA10": 1, then 1*26 + 1 = 27, giving 26. Case is ignored,
// and the first digit stops the loop.
int columnOf(const QString& ref)
{
    int c = 0;
    for (QChar ch : ref) {
        if (!ch.isLetter())
            break;
        c = c * 26 + (ch.toUpper().unicode() - 'A' + 1);
    }
    return c - 1;
}

}  // namespace

static QList<QList<XlsxCell>> readXlsx(const QString& path)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        return {};
    QStringList shared;
    {
        // A shared string is all its t elements joined. Rich text splits one string into several
        // runs, each with its own t.
        QXmlStreamReader x(zipEntry(zip, QStringLiteral("xl/sharedStrings.xml")));
        QString cur;
        bool inSi = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"si") {
                inSi = true;
                cur.clear();
            } else if (x.isStartElement() && x.name() == u"t" && inSi) {
                cur += x.readElementText();
            } else if (x.isEndElement() && x.name() == u"si") {
                // Position in this list equals the order of the si elements, which is the index an
                // "s" cell stores.
                shared << cur;
                inSi = false;
            }
        }
    }
    QList<QList<XlsxCell>> rows;
    // Only the part named sheet1.xml is read; other sheets are never opened.
    QXmlStreamReader x(zipEntry(zip, QStringLiteral("xl/worksheets/sheet1.xml")));
    // Points into rows and is taken only after the padding appends, so a reallocation of rows
    // cannot leave it pointing at old storage.
    QList<XlsxCell>* row = nullptr;
    int col = 0;
    QString type;
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        if (x.name() == u"row") {
            // The r attribute is one-based. Missing rows before it are filled with empty lists so
            // that the index equals the row number minus one.
            const int r = x.attributes().value(QStringLiteral("r")).toInt() - 1;
            while (rows.size() <= r)
                rows.append(QList<XlsxCell>{});
            row = &rows[r];
        } else if (x.name() == u"c" && row) {
            // The cell's type is kept in type, and its column in col, for the v or t elements that
            // follow inside this cell.
            col = columnOf(x.attributes().value(QStringLiteral("r")).toString());
            type = x.attributes().value(QStringLiteral("t")).toString();
            while (row->size() <= col)
                row->append(XlsxCell{});
        } else if (x.name() == u"v" && row) {
            const QString v = x.readElementText();
            // "s" is an index into the shared strings; value() gives empty text for an index past
            // the end. "str" is a formula's text result. Anything else counts as a number, with
            // its digits kept as written.
            if (type == u"s")
                (*row)[col].text = shared.value(v.toInt());
            else if (type == u"str")
                (*row)[col].text = v;
            else {
                (*row)[col].text = v;
                (*row)[col].number = true;
            }
        } else if (x.name() == u"t" && row && type == u"inlineStr") {
            (*row)[col].text += x.readElementText();
        }
    }
    return rows;
}


// Exits with 2 when no path is given and 1 when the file is not a zip, so a caller sees a failure
// rather than an empty sheet with exit code 0.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QuaZip probe(QString::fromLocal8Bit(argv[1]));
    if (!probe.open(QuaZip::mdUnzip))
        return 1;
    probe.close();
    const auto rows = readXlsx(QString::fromLocal8Bit(argv[1]));
    QTextStream out(stdout);
    // UTF-8 matches the fromUtf8 decoding used by the reader of this output.
    out.setEncoding(QStringConverter::Utf8);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows[r].size(); ++c) {
            QString t = rows[r][c].text;
            // Backslashes are doubled before newlines are replaced. Otherwise the backslash
            // written for each newline would itself be doubled.
            t.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
            // Tabs in the text are left as they are; the reader joins every field after the third
            // back together.
            out << r << '\t' << c << '\t' << (rows[r][c].number ? "N" : "T") << '\t' << t << '\n';
        }
    return 0;
}

/*
 * Stores suspended sales in two kinds of files in the program folder: a tab-separated line file
 * per sale and an XML index. Line files are written with escapeField and read back through
 * parseLineFile and unescapeField, each line holding the caption, the sub-items and the marker.
 * HList loads the index into a Node tree that keeps comments, text, unknown elements and attribute
 * order, so add, remove and save change only item elements. load has to come before add or save,
 * otherwise a new root would be written over an existing file. removeSuspended combines a load, a
 * remove and a save with deleting the line file.
 */
#include "till/suspend/suspend.h"

#include "common/textfile.h"

#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <algorithm>

namespace tl::till::suspend {

namespace {

// Field count per line, e.g. 15 when there are 13 sub-items.
constexpr int kFields = 2 + SaleLine::SubItemCount;   // caption, sub-items, marker
const QString kIndexFile = QStringLiteral("hlist.xml");

// The index as a small tree that keeps what it does not know (other elements, attributes in their
// order, comments, text), so writing it back changes only the items added or removed.
struct Node {
    enum Kind { Element, Text, Comment, Instruction } kind = Element;
    QString name;                  // element name, or instruction target
    QXmlStreamAttributes attributes;
    QString text;                  // text, comment, or instruction data
    std::vector<Node> children;

    QString attr(const char* key) const { return attributes.value(QLatin1String(key)).toString(); }
    bool isItem() const { return kind == Element && name == QLatin1String("item"); }
};

// A missing attribute reads as an empty string. Only "no" and "sales_id" are trimmed.
SuspendedSale fromItem(const Node& e)
{
    SuspendedSale s;
    s.no = e.attr("no").trimmed();
    s.date = e.attr("date");
    s.sum = e.attr("sum");
    s.by = e.attr("by");
    s.card_id = e.attr("card_id");
    s.jifen = e.attr("jifen");
    s.zhekou = e.attr("zhekou");
    s.ismember = boolFromText(e.attr("ismember"));
    bool ok = false;
    const int id = e.attr("sales_id").trimmed().toInt(&ok);
    // "7" gives 7; "abc", an empty string or "-1" all give -1.
    s.sales_id = ok && id != -1 ? id : -1;
    s.sales_no = e.attr("sales_no");
    return s;
}

// Reads the children of the element just started, up to its end.
void readChildren(QXmlStreamReader& xml, Node& parent)
{
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            Node e;
            e.name = xml.qualifiedName().toString();
            e.attributes = xml.attributes();
            readChildren(xml, e);
            parent.children.push_back(std::move(e));
            break;
        }
        case QXmlStreamReader::EndElement:
            return;
        case QXmlStreamReader::Characters:
            // Whitespace-only runs are dropped; save's auto-formatting writes fresh indentation
            // instead.
            if (!xml.isWhitespace())
                parent.children.push_back(Node{Node::Text, {}, {}, xml.text().toString(), {}});
            break;
        case QXmlStreamReader::Comment:
            parent.children.push_back(Node{Node::Comment, {}, {}, xml.text().toString(), {}});
            break;
        case QXmlStreamReader::ProcessingInstruction:
            parent.children.push_back(Node{Node::Instruction, xml.processingInstructionTarget().toString(), {},
                                           xml.processingInstructionData().toString(), {}});
            break;
        default:
            break;
        }
    }
}

// Attributes are written in their stored order under their qualified names, as read with namespace
// processing off.
void writeNode(QXmlStreamWriter& out, const Node& n)
{
    switch (n.kind) {
    case Node::Element:
        out.writeStartElement(n.name);
        for (const QXmlStreamAttribute& a : n.attributes)
            out.writeAttribute(a.qualifiedName().toString(), a.value().toString());
        for (const Node& c : n.children)
            writeNode(out, c);
        out.writeEndElement();
        break;
    case Node::Text: out.writeCharacters(n.text); break;
    case Node::Comment: out.writeComment(n.text); break;
    case Node::Instruction: out.writeProcessingInstruction(n.name, n.text); break;
    }
}

}  // namespace

// Only comments and instructions before the root are kept; anything after the root is not written
// back. Copies of an HList share one Doc through the shared_ptr.
struct HList::Doc {
    std::vector<Node> prolog;   // comments and instructions before the root
    Node root;
    bool hasRoot = false;
};

// The QChar comparison rejects non-ASCII digits: "12345678901" passes, "1234567890a" and a
// 10-digit string do not.
bool validNumber(const QString& no)
{
    if (no.size() != 11)
        return false;
    for (const QChar c : no)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// The backslash is escaped too, so a real backslash followed by "t" becomes three characters and
// is not read back as a TAB.
QString escapeField(const QString& field)
{
    QString out;
    out.reserve(field.size());
    for (const QChar c : field) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\n': out += QLatin1String("\\n"); break;
        default: out += c;
        }
    }
    return out;
}

QString unescapeField(const QString& field)
{
    QString out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        const QChar c = field.at(i);
        // A backslash at the very end of the field has nothing to escape and is kept.
        if (c != QLatin1Char('\\') || i + 1 == field.size()) {
            out += c;
            continue;
        }
        const QChar n = field.at(i + 1);
        switch (n.unicode()) {
        case '\\': out += QLatin1Char('\\'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case 'n': out += QLatin1Char('\n'); break;
        default:
            // Not one of ours (a file written without escapes): the backslash stands for itself.
            out += c;
            // The continue skips ++i, so the character after the backslash is handled on its own
            // in the next round.
            continue;
        }
        ++i;
    }
    return out;
}

QString lineFileText(const SaleList& list)
{
    QString text;
    for (const SaleLine& line : list.lines) {
        QStringList fields;
        fields.reserve(kFields);
        fields << escapeField(line.caption);
        for (const QString& s : line.sub)
            fields << escapeField(s);
        fields << QString::number(int(line.marker));
        text += fields.join(QLatin1Char('\t'));
        // Every line, the last included, ends with CRLF; the marker is written as its integer
        // value.
        text += QLatin1String("\r\n");
    }
    return text;
}

LineFile parseLineFile(const QString& text)
{
    LineFile out;
    const QStringList lines = textfile::splitLines(text);
    for (int n = 0; n < lines.size(); ++n) {
        const QStringList fields = lines.at(n).split(QLatin1Char('\t'));
        const QString where = QStringLiteral("第%1行").arg(n + 1);
        // A bad line discards all lines read so far, so a damaged file never yields a partial
        // sale. Line numbers in the message start at 1.
        if (fields.size() != kFields) {
            out.error = where + QStringLiteral("应有%1个字段，实有%2个").arg(kFields).arg(fields.size());
            out.list.clear();
            return out;
        }
        // Surrounding spaces around the marker are tolerated; any other value is an error.
        const QString marker = fields.last().trimmed();
        if (marker != QLatin1String("0") && marker != QLatin1String("1") && marker != QLatin1String("2")) {
            out.error = where + QStringLiteral("的标记不是0、1或2");
            out.list.clear();
            return out;
        }
        SaleLine line;
        line.caption = unescapeField(fields.at(0));
        for (int i = 0; i < SaleLine::SubItemCount; ++i)
            line[i] = unescapeField(fields.at(i + 1));
        line.marker = SaleLine::Marker(marker.toInt());
        out.list.append(line);
    }
    out.ok = true;
    return out;
}

QString lineFilePath(const QString& appPath, const QString& no) { return appPath + no + QStringLiteral(".txt"); }

LineFile readLineFile(const QString& appPath, const QString& no)
{
    LineFile out;
    const QString path = lineFilePath(appPath, no);
    // Checked before the path is used, so `no` can only name an 11-digit file directly in appPath.
    if (!validNumber(no)) {
        out.error = QStringLiteral("挂单流水号无效：") + no;
        return out;
    }
    if (!QFile::exists(path)) {
        out.error = QStringLiteral("找不到挂单文件：") + path;
        return out;
    }
    bool ok = false;
    const QString text = textfile::read(path, &ok);
    if (!ok) {
        out.error = QStringLiteral("无法读取挂单文件：") + path;
        return out;
    }
    // The parse result replaces `out` whole; only its error gets the path prefixed.
    out = parseLineFile(text);
    if (!out.ok)
        out.error = QStringLiteral("挂单文件已损坏（") + path + QStringLiteral("）：") + out.error;
    return out;
}

bool writeLineFile(const QString& appPath, const QString& no, const SaleList& list, QString* error)
{
    if (!validNumber(no)) {
        if (error)
            *error = QStringLiteral("挂单流水号无效：") + no;
        return false;
    }
    const QString path = lineFilePath(appPath, no);
    if (!textfile::writeAtomic(path, lineFileText(list))) {
        if (error)
            *error = QStringLiteral("无法写入挂单文件：") + path;
        return false;
    }
    return true;
}

// The index is saved only when an item was actually removed. The line file is deleted whether or
// not the save worked, and even when no item matched; the result of that deletion is ignored.
bool removeSuspended(const QString& appPath, const QString& no, QString* error)
{
    HList index(appPath);
    if (index.load() == HList::Status::Unreadable) {
        if (error)
            *error = index.error();
        return false;
    }
    bool ok = true;
    if (index.remove(no))
        ok = index.save(error);
    if (validNumber(no))
        QFile::remove(lineFilePath(appPath, no));
    return ok;
}

QString boolText(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// Case-insensitive after trimming; anything else, the empty string included, is false.
bool boolFromText(const QString& text)
{
    const QString t = text.trimmed().toLower();
    return t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("-1");
}

// m_status starts as Missing and m_doc is empty until load runs.
HList::HList(const QString& appPath) : m_appPath(appPath), m_doc(std::make_shared<Doc>()) {}

// appPath is joined without a separator.
QString HList::path() const { return m_appPath + kIndexFile; }

HList::Status HList::load()
{
    *m_doc = Doc();
    m_error.clear();
    QFile f(path());
    if (!f.exists())
        return m_status = Status::Missing;
    if (!f.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("无法读取挂单列表文件：") + path();
        return m_status = Status::Unreadable;
    }
    const QByteArray bytes = f.readAll();
    // A file holding only whitespace counts as missing, so the next save writes a new document.
    if (bytes.trimmed().isEmpty())
        return m_status = Status::Missing;   // nothing in it to keep
    QXmlStreamReader xml(bytes);
    xml.setNamespaceProcessing(false);
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType t = xml.readNext();
        // Only the first start element becomes the root; the prolog is collected only before it.
        if (t == QXmlStreamReader::StartElement && !m_doc->hasRoot) {
            m_doc->root.name = xml.qualifiedName().toString();
            m_doc->root.attributes = xml.attributes();
            readChildren(xml, m_doc->root);
            m_doc->hasRoot = true;
        } else if (t == QXmlStreamReader::Comment && !m_doc->hasRoot) {
            m_doc->prolog.push_back(Node{Node::Comment, {}, {}, xml.text().toString(), {}});
        } else if (t == QXmlStreamReader::ProcessingInstruction && !m_doc->hasRoot) {
            m_doc->prolog.push_back(Node{Node::Instruction, xml.processingInstructionTarget().toString(), {},
                                         xml.processingInstructionData().toString(), {}});
        }
    }
    // On failure the Doc is emptied, so items() returns nothing, and Unreadable makes save refuse.
    if (xml.hasError() || !m_doc->hasRoot) {
        const QString why = xml.hasError() ? xml.errorString() : QStringLiteral("没有根元素");
        m_error = QStringLiteral("挂单列表文件已损坏（%1，第%2行第%3列：%4）")
                      .arg(path())
                      .arg(xml.lineNumber())
                      .arg(xml.columnNumber())
                      .arg(why);
        *m_doc = Doc();
        return m_status = Status::Unreadable;
    }
    return m_status = Status::Ok;
}

QList<SuspendedSale> HList::items() const
{
    QList<SuspendedSale> out;
    for (const Node& e : m_doc->root.children) {
        if (!e.isItem())
            continue;
        SuspendedSale s = fromItem(e);
        // Items with a malformed number are skipped instead of failing the whole list.
        if (validNumber(s.no))
            out << s;
    }
    return out;
}

bool HList::find(const QString& no, SuspendedSale* out) const
{
    if (!validNumber(no))
        return false;
    // Goes through items(), so the stored number is compared trimmed and the first match wins.
    for (const SuspendedSale& s : items()) {
        if (s.no == no) {
            if (out)
                *out = s;
            return true;
        }
    }
    return false;
}

// No check for duplicates: adding the same number twice gives two items, and remove drops both.
void HList::add(const SuspendedSale& s)
{
    if (!m_doc->hasRoot) {
        m_doc->root = Node{Node::Element, QStringLiteral("hlist"), {}, {}, {}};
        m_doc->hasRoot = true;
    }
    Node e{Node::Element, QStringLiteral("item"), {}, {}, {}};
    // Attributes are written in this fixed order; a sales_id of -1 is written as "-1".
    const std::pair<const char*, QString> values[] = {
        {"no", s.no},
        {"date", s.date},
        {"sum", s.sum},
        {"by", s.by},
        {"card_id", s.card_id},
        {"jifen", s.jifen},
        {"zhekou", s.zhekou},
        {"ismember", boolText(s.ismember)},
        {"sales_id", QString::number(s.sales_id)},
        {"sales_no", s.sales_no},
    };
    for (const auto& [key, value] : values)
        e.attributes.append(QString::fromLatin1(key), value);
    m_doc->root.children.push_back(std::move(e));
}

bool HList::remove(const QString& no)
{
    std::vector<Node>& c = m_doc->root.children;
    // remove_if keeps the order of the remaining nodes. The stored number is trimmed, `no` is
    // compared as given, and no validNumber check applies here.
    const auto gone = std::remove_if(c.begin(), c.end(),
                                     [&](const Node& e) { return e.isItem() && e.attr("no").trimmed() == no; });
    const bool removed = gone != c.end();
    c.erase(gone, c.end());
    return removed;
}

bool HList::save(QString* error)
{
    if (m_status == Status::Unreadable) {
        if (error)
            *error = m_error;
        return false;
    }
    if (!m_doc->hasRoot)
        return true;   // nothing was ever added: leave the folder as it is
    QString text;
    QXmlStreamWriter out(&text);
    out.setAutoFormatting(true);
    out.setAutoFormattingIndent(1);
    out.writeStartDocument();
    for (const Node& n : m_doc->prolog)
        if (!(n.kind == Node::Instruction && n.name == QLatin1String("xml")))
            writeNode(out, n);
    writeNode(out, m_doc->root);
    out.writeEndDocument();
    if (!textfile::writeAtomic(path(), text)) {
        if (error)
            *error = QStringLiteral("无法写入挂单列表文件：") + path();
        return false;
    }
    // After the first successful write a formerly missing index counts as Ok.
    m_status = Status::Ok;
    return true;
}

}  // namespace tl::till::suspend

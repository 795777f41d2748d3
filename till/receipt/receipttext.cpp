/*
 * Turns a receipt template into finished text and into the bytes of the print file. A template is
 * CR LF text with bracketed placeholders. FillReceipt and RenderPreview first expand the goods
 * block, which runs from [spmc] to [spje], once per line, and then run applyChain over the rest
 * with values already padded to fixed widths. Values that can carry outside text have their "["
 * masked, so later replacements cannot match inside them, and applyChain lifts the mask as its
 * last step. TemplateColumns measures a template by the same widths, and ReceiptFileBytes and
 * WriteReceiptFile wrap the filled text for printing.
 */
#include "till/receipt/receipttext.h"

#include "common/numbers.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

namespace tl::till {

namespace {

// Separator of template lines and of the goods block copies; ReceiptFileBytes also normalises
// every line end to it.
const QString CRLF = QStringLiteral("\r\n");

// Values are inserted with their "[" masked, so no later replacement can take a placeholder
// written inside a value; the mask is lifted when the text is complete.
const QChar kMaskedBracket(0xE000);

QString masked(QString value) { return value.replace(QLatin1Char('['), kMaskedBracket); }
QString unmasked(QString text) { return text.replace(kMaskedBracket, QLatin1Char('[')); }

// Delphi-style "%-Ns" / "%Ns": padded with blanks to `width` characters, never cut.
QString left(const QString& s, int width) { return s.leftJustified(width, QLatin1Char(' '), false); }
// Example: right("12", 7) gives five blanks then "12"; a value longer than the width is kept
// whole, so the columns after it shift right.
QString right(const QString& s, int width) { return s.rightJustified(width, QLatin1Char(' '), false); }

// Negative counts give an empty string, so a title or welcome text wider than its centring width
// gets no leading blanks.
QString blanks(int n) { return QString(qMax(0, n), QLatin1Char(' ')); }

// Two decimals by the "0.00" pattern; used for the amounts FillReceipt computes from parsed field
// text.
QString money(double v) { return num::FormatFloat(QStringLiteral("0.00"), v); }

// Trims characters up to the blank (line breaks and control characters included) at both ends.
QString trimControl(const QString& s)
{
    // Works inward from both ends, so a string made only of blanks and breaks comes back empty.
    int a = 0;
    int b = int(s.size());
    while (a < b && s[a].unicode() <= 0x20)
        ++a;
    while (b > a && s[b - 1].unicode() <= 0x20)
        --b;
    return s.mid(a, b - a);
}

// Replaces every match of `pattern` by `value` (taken literally).
void replaceAll(QString& text, const QString& pattern, const QString& value)
{
    // Builds the result from the gaps between matches plus `value`, so `value` goes in verbatim;
    // QString::replace with a regex would treat "\1" in it as a capture reference.
    const QRegularExpression re(pattern);
    QString out;
    qsizetype last = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        out += value;
        last = m.capturedEnd();
    }
    // No match was found: the text is left untouched.
    if (last == 0 && out.isEmpty())
        return;
    out += QStringView(text).mid(last);
    text = out;
}

// Plain, case-sensitive substring replacement of every occurrence; used where no surrounding
// blanks need to be eaten.
void replaceLiteral(QString& text, const QString& placeholder, const QString& value)
{
    text.replace(placeholder, value);
}

// Lazy ".*?" makes the first [spje] after a [spmc] close the block, and DotMatchesEverything lets
// the block span several lines; compiled once and shared.
const QRegularExpression& goodsBlockPattern()
{
    static const QRegularExpression re(QStringLiteral("\\[spmc\\](.*?)\\[spje\\]"),
                                       QRegularExpression::DotMatchesEverythingOption);
    return re;
}

// The goods block of the template with CR LF appended, or empty when the template has none.
QString goodsBlock(const QString& tmpl)
{
    // captured(0) keeps both markers, so each copy of the block starts with [spmc] and ends with
    // [spje]; the CR LF puts the next copy on a new line.
    const QRegularExpressionMatch m = goodsBlockPattern().match(tmpl);
    return m.hasMatch() ? m.captured(0) + CRLF : QString();
}

// Every match of the goods block pattern replaced by `expansion`.
QString replaceGoodsBlocks(const QString& tmpl, const QString& expansion)
{
    // Every block in the template gets the same expansion, which expandBlock built from the first
    // block only.
    QString t = tmpl;
    QString out;
    qsizetype last = 0;
    auto it = goodsBlockPattern().globalMatch(t);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(t).mid(last, m.capturedStart() - last);
        out += expansion;
        last = m.capturedEnd();
    }
    out += QStringView(t).mid(last);
    return out;
}

// Width of the name column: the distance from "[spmc]" to "[spsl]" when "[spsl]" stands on the
// block's first line after "[spmc]"; -1 when the name goes in as it is.
int nameWidth(const QString& block)
{
    // Example: a block starting "[spmc]      [spsl] [spdj] [spje]" on one line gives 12, so names
    // padded to 12 keep [spsl] in its column. In a block from goodsBlock, [spmc] is always at
    // index 0.
    const qsizetype firstBreak = block.indexOf(CRLF);
    const QString firstLine = firstBreak < 0 ? block : block.left(firstBreak);
    const qsizetype sl = firstLine.indexOf(QStringLiteral("[spsl]"));
    const qsizetype mc = block.indexOf(QStringLiteral("[spmc]"));
    if (sl < 0 || mc < 0)
        return -1;
    return int(sl - mc);
}

// One copy of the block per line, the name padded as above; `qtyWidth` and `giftMark` differ
// between the receipt and the preview.
QString expandBlock(const QString& block, const std::vector<std::array<QString, 4>>& rows, int qtyWidth, bool giftMark)
{
    // With a width, the regex also eats the blanks after [spmc], so the padded name replaces the
    // placeholder and its blanks together.
    const int width = nameWidth(block);
    QString out;
    for (const auto& row : rows) {
        QString copy = block;
        if (width >= 0)
            replaceAll(copy, QStringLiteral("\\[spmc\\]\\s*"), masked(left(row[0], width)));
        else
            replaceLiteral(copy, QStringLiteral("[spmc]"), masked(row[0]));
        replaceLiteral(copy, QStringLiteral("[spsl]"), masked(right(row[1], qtyWidth)));
        replaceLiteral(copy, QStringLiteral("[spdj]"), masked(right(row[2], 7)));
        // "0.00" is compared as text, so only an amount formatted exactly so is shown as a gift;
        // the mark is padded to 5 instead of 7.
        const QString amount = giftMark && row[3] == QLatin1String("0.00") ? right(QStringLiteral("赠*"), 5)
                                                                            : right(row[3], 7);
        replaceLiteral(copy, QStringLiteral("[spje]"), masked(amount));
        out += copy;
    }
    // Removes the CR LF after the last copy, which goodsBlock appended.
    return trimControl(out);
}

// The result stays masked; FillReceipt keeps it so until applyChain, while FormatReceiptLines
// unmasks it at once.
QString formatLinesMasked(const QString& block, const std::vector<SaleLine>& lines)
{
    std::vector<std::array<QString, 4>> rows;
    rows.reserve(lines.size());
    for (const SaleLine& l : lines)
        rows.push_back({l[SaleLine::Name], l[SaleLine::Quantity], l[SaleLine::Price], l[SaleLine::Amount]});
    return expandBlock(block, rows, 3, true);
}

// The plain form centres in 32 columns, so a title of 8 characters gets (32 - 8) / 2 = 12 blanks.
// The big form centres in 16 columns between fixed control sequences and ends with a NUL
// character. Lengths are counted in UTF-16 units.
QString titleText(const QString& title, bool big)
{
    const int n = int(title.size());
    if (!big)
        return blanks((32 - n) / 2) + masked(title);
    return QStringLiteral("\x1c&\r\n\x1c!\x0c\r\n") + blanks((16 - n) / 2) + masked(title) +
           QStringLiteral("\r\n\x1c!") + QChar(0);
}

// Centred in 22 columns: a 6-character welcome text gets 8 blanks in front.
QString welcomeText(const QString& welcome)
{
    return blanks((22 - int(welcome.size())) / 2) + masked(welcome);
}

// The common chain of replacements after the goods block; `v` holds the already formatted values.
struct Filled {
    // One field per placeholder of applyChain, each already padded and masked as needed by the
    // caller.
    QString syy, dl, rq, sj, ysje, ssje, kzf, yl, xj, zl, xsy, hykh, lx, bcjf, kdjf, kye, hydh, hydz, hymc, welcome,
        extra, title;
};

// The order matters: [syy] and [rq] also eat the blanks after them, and the title step eats the
// blanks before [小票标题], so the title's own centring replaces the template's indent. The mask is
// lifted only once every placeholder is done.
QString applyChain(QString t, const Filled& f)
{
    replaceAll(t, QStringLiteral("\\[syy\\]\\s*"), f.syy);
    replaceLiteral(t, QStringLiteral("[dl]"), f.dl);
    replaceAll(t, QStringLiteral("\\[rq\\]\\s*"), f.rq);
    replaceLiteral(t, QStringLiteral("[sj]"), f.sj);
    replaceLiteral(t, QStringLiteral("[ysje]"), f.ysje);
    replaceLiteral(t, QStringLiteral("[ssje]"), f.ssje);
    replaceLiteral(t, QStringLiteral("[kzf]"), f.kzf);
    replaceLiteral(t, QStringLiteral("[yl]"), f.yl);
    replaceLiteral(t, QStringLiteral("[xj]"), f.xj);
    replaceLiteral(t, QStringLiteral("[zl]"), f.zl);
    replaceLiteral(t, QStringLiteral("[xsy]"), f.xsy);
    replaceLiteral(t, QStringLiteral("[hykh]"), f.hykh);
    replaceLiteral(t, QStringLiteral("[lx]"), f.lx);
    replaceLiteral(t, QStringLiteral("[bcjf]"), f.bcjf);
    replaceLiteral(t, QStringLiteral("[kdjf]"), f.kdjf);
    replaceLiteral(t, QStringLiteral("[kye]"), f.kye);
    replaceLiteral(t, QStringLiteral("[hydh]"), f.hydh);
    replaceLiteral(t, QStringLiteral("[hydz]"), f.hydz);
    replaceLiteral(t, QStringLiteral("[hymc]"), f.hymc);
    replaceLiteral(t, QStringLiteral("[底部欢迎词]"), f.welcome);
    replaceLiteral(t, QStringLiteral("[附加文本]"), f.extra);
    replaceAll(t, QStringLiteral("\\s*\\[小票标题\\]"), f.title);
    return unmasked(t);
}

}  // namespace

// The goods block spans three lines and [spsl] is not on the line of [spmc], so nameWidth gives -1
// and names go in unpadded.
QString DefaultTemplate()
{
    const QString rule(32, QLatin1Char('-'));
    const QStringList lines{
        blanks(10) + QStringLiteral("[小票标题]"),
        rule,
        QStringLiteral("收银员:[syy]    单号:[dl]"),
        QStringLiteral("日期:[rq]       时间:[sj]"),
        rule,
        QStringLiteral("商品名称     数量   单价    金额"),
        QStringLiteral("[spmc]") + blanks(27),
        blanks(3),
        blanks(12) + QStringLiteral("[spsl]") + blanks(3) + QStringLiteral("[spdj]") + blanks(2) + QStringLiteral("[spje]"),
        rule,
        QStringLiteral("应收:[ysje] 实收:[ssje]"),
        QStringLiteral("卡付:[kzf]"),
        QStringLiteral("银联:[yl]"),
        QStringLiteral("现金:[xj]"),
        QStringLiteral("找零:[zl]"),
        QStringLiteral("销售:[xsy]"),
        QStringLiteral("会员:[hykh]会员类型:[lx]"),
        QStringLiteral("本次积分:[bcjf]可兑积分:[kdjf]"),
        blanks(1),
        blanks(10) + QStringLiteral("[底部欢迎词]"),
        QStringLiteral("[附加文本]"),
    };
    // Joined without a final CR LF.
    return lines.join(CRLF);
}

int TemplateColumns(const QString& tmpl)
{
    // Widths the values are padded to in FillReceipt; an order number has 11 characters, the
    // welcome text is centred in 22 columns, a goods name counts as its placeholder's width.
    static const QList<QPair<QString, int>> widths = {
        {QStringLiteral("[syy]"), 6},  {QStringLiteral("[dl]"), 11},  {QStringLiteral("[rq]"), 10},
        {QStringLiteral("[sj]"), 8},   {QStringLiteral("[ysje]"), 8}, {QStringLiteral("[ssje]"), 8},
        {QStringLiteral("[kzf]"), 8},  {QStringLiteral("[yl]"), 8},   {QStringLiteral("[xj]"), 8},
        {QStringLiteral("[zl]"), 9},   {QStringLiteral("[xsy]"), 10}, {QStringLiteral("[hykh]"), 8},
        {QStringLiteral("[lx]"), 8},   {QStringLiteral("[bcjf]"), 5}, {QStringLiteral("[kdjf]"), 7},
        {QStringLiteral("[kye]"), 5},  {QStringLiteral("[hydh]"), 8}, {QStringLiteral("[hydz]"), 8},
        {QStringLiteral("[hymc]"), 8}, {QStringLiteral("[spsl]"), 3}, {QStringLiteral("[spdj]"), 7},
        {QStringLiteral("[spje]"), 7}, {QStringLiteral("[底部欢迎词]"), 22}, {QStringLiteral("[附加文本]"), 0},
        {QStringLiteral("[spmc]"), 6},
    };
    int widest = 0;
    // CR is removed before splitting on LF, so both CR LF and LF templates split the same way.
    for (QString line : QString(tmpl).remove(QLatin1Char('\r')).split(QLatin1Char('\n'))) {
        if (line.contains(QStringLiteral("[小票标题]")))
            continue;   // set in the title face, centred
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        // The cashier and the date take the blanks after them (FillReceipt's chain).
        static const QRegularExpression eatsBlanks(QStringLiteral("\\[(syy|rq)\\]\\s*"));
        // Example: "收银员:[syy]    单号:[dl]" becomes "收银员:[syy]单号:[dl]", matching the blanks the
        // chain removes.
        line.replace(eatsBlanks, QStringLiteral("[\\1]"));
        int columns = 0;
        for (const auto& [placeholder, width] : widths) {
            // Each placeholder is removed after it is counted, so its brackets and letters are not
            // counted again as characters.
            columns += int(line.count(placeholder)) * width;
            line.remove(placeholder);
        }
        for (const QChar ch : line)
            columns += ch.unicode() >= 0x1100 && !(ch.unicode() >= 0xFF61 && ch.unicode() <= 0xFFDC) ? 2 : 1;
        widest = qMax(widest, columns);
    }
    return widest;
}

QString FormatReceiptLines(const QString& block, const std::vector<SaleLine>& lines)
{
    return unmasked(formatLinesMasked(block, lines));
}

QString FillReceipt(const QString& tmpl, const ReceiptValues& v, const QDateTime& now)
{
    // Strips the sale's currency sign before parsing, so "¥12.50" and "12.50" give the same
    // number.
    auto parse = [&v](const QString& text) { return num::StrToFloatEx(text, v.currencySign); };
    QString t = tmpl;
    // The goods lines go in first and masked, so no step of the chain can replace a placeholder
    // written in a goods name.
    const QString block = goodsBlock(t);
    if (!block.isEmpty())
        t = replaceGoodsBlocks(t, formatLinesMasked(block, v.lines));

    // Parsed once; the same value feeds the card payment and the remaining card balance.
    const double card = parse(v.card);
    const qint64 salePoints = num::Trunc(v.salePoints);
    Filled f;
    f.syy = masked(left(v.cashier, 6));
    f.dl = masked(v.orderNo);
    f.rq = left(now.date().toString(QStringLiteral("yyyy-MM-dd")), 10);
    f.sj = now.time().toString(QStringLiteral("hh:mm:ss"));
    f.ysje = masked(left(v.total, 8));
    f.ssje = masked(left(v.payable, 8));
    f.kzf = left(money(card), 8);
    f.yl = left(money(parse(v.other)), 8);
    // Cash is parsed without the currency-sign parser, falling back to 0 when the trimmed text
    // does not parse.
    f.xj = left(money(num::StrToFloatDef(v.cash.trimmed(), 0)), 8);
    f.zl = left(money(parse(v.change)), 9);
    f.xsy = masked(left(v.salesName, 10));
    f.hykh = masked(left(v.member ? v.cardNo : QString(), 8));
    f.lx = masked(left(v.member ? v.memberType : QString(), 8));
    f.bcjf = left(QString::number(salePoints), 5);
    // The redeemable points after the sale: this sale's points plus the member's points before it,
    // each passed through num::Trunc.
    f.kdjf = left(QString::number(salePoints + num::Trunc(v.memberPoints)), 7);
    // Example: a balance of 100 and card text "30" give "70.00", padded to 5 but not cut.
    f.kye = left(money(v.cardBalance - card), 5);
    f.hydh = masked(left(v.member ? v.memberPhone : QString(), 8));
    f.hydz = masked(left(v.member ? v.memberAddress : QString(), 8));
    f.hymc = masked(left(v.member ? v.memberName : QString(), 8));
    f.welcome = welcomeText(v.welcome);
    f.extra = masked(v.extra);
    f.title = titleText(v.title, v.bigTitle);
    return applyChain(t, f);
}

QString BuildSampleLines(const QString& block)
{
    // When names are padded, the second sample gets a different name so the preview shows two
    // names; otherwise both are the same.
    const bool padded = nameWidth(block) >= 0;
    const std::vector<std::array<QString, 4>> rows{
        {QStringLiteral("商品示例"), QStringLiteral("1"), QStringLiteral("15.00"), QStringLiteral("15.00")},
        {padded ? QStringLiteral("商品示例2") : QStringLiteral("商品示例"), QStringLiteral("1"), QStringLiteral("10.00"),
         QStringLiteral("10.00")},
    };
    return unmasked(expandBlock(block, rows, 4, false));
}

QString RenderPreview(const QString& tmpl, const PreviewValues& values, const QDateTime& now)
{
    QString t = tmpl;
    const QString block = goodsBlock(t);
    if (!block.isEmpty())
        t = replaceGoodsBlocks(t, masked(BuildSampleLines(block)));
    Filled f;
    f.title = QString();   // set below: the preview's title goes in first, always in 32 columns
    f.syy = masked(left(values.cashier, 6));
    f.dl = now.toString(QStringLiteral("yyMMddhhmmss"));
    // Padded to 11 here, one more than FillReceipt uses.
    f.rq = left(now.date().toString(QStringLiteral("yyyy-MM-dd")), 11);
    f.sj = now.time().toString(QStringLiteral("hh:mm:ss"));
    f.ysje = left(QStringLiteral("25.00"), 8);
    f.ssje = left(QStringLiteral("25.00"), 8);
    f.kzf = left(QString(), 8);
    f.yl = left(QString(), 8);
    f.xj = left(QStringLiteral("30.00"), 8);
    f.zl = left(QStringLiteral("5.00"), 9);
    f.xsy = left(QString(), 10);
    f.hykh = left(QStringLiteral("0001"), 8);
    f.lx = left(QString(), 8);
    f.bcjf = left(QStringLiteral("25"), 5);
    f.kdjf = left(QStringLiteral("350"), 7);
    f.kye = left(QStringLiteral("0"), 5);
    f.hydh = left(QStringLiteral("13800138000"), 8);
    f.hydz = left(QStringLiteral("人民路88号"), 8);
    f.hymc = left(QStringLiteral("张先生"), 8);
    f.welcome = welcomeText(values.welcome);
    f.extra = masked(values.extraLines);
    // The preview replaces the title first; the chain's title step then finds nothing.
    replaceAll(t, QStringLiteral("\\s*\\[小票标题\\]"), titleText(values.title, false));
    return applyChain(t, f);
}

QByteArray ReceiptFileBytes(const QString& filled)
{
    QString text = filled;
    // Line ends as CR LF whatever the template used.
    text.replace(CRLF, QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), CRLF);
    // The length is given explicitly because the prefix contains a NUL byte, which would end a C
    // string.
    QByteArray out("\x1bp\x00<\xff\r\n", 7);
    out += text.toUtf8();
    out += "\r\n\x1bi\r\n";
    return out;
}

bool WriteReceiptFile(const QString& path, const QString& filled)
{
    // QSaveFile writes to a temporary file and replaces `path` only on commit; if it is not
    // committed, the temporary file is discarded and the old file stays in place.
    const QByteArray bytes = ReceiptFileBytes(filled);
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit())
        return true;
    QFile::remove(path);   // the previous receipt must not print as this sale's
    return false;
}

}  // namespace tl::till

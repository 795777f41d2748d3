/*
 * Keeps one pending scan payment or refund, with a snapshot of the sale, in scanpay.json in the
 * app folder. keptPaymentJson and keptPaymentFromJson convert it to and from compact JSON.
 * writeKeptPayment writes a .tmp beside it, fsyncs it, renames it over the record and fsyncs the
 * folder, so a crash leaves either the old record or the whole new one. readKeptPayment parses the
 * file and moves an unreadable one aside to a numbered .bad name; removeKeptPayment deletes it.
 */
#include "till/payments/keptpayment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tl::till {

namespace {

// Every kind other than Refund is written as "pay"; keptPaymentFromJson accepts only "pay" and
// "refund".
const char* kindText(KeptPayment::Kind k) { return k == KeptPayment::Kind::Refund ? "refund" : "pay"; }

const char* stateText(KeptPayment::State s)
{
    switch (s) {
    case KeptPayment::State::Sent: return "sent";
    case KeptPayment::State::Waiting: return "waiting";
    case KeptPayment::State::Paid: return "paid";
    case KeptPayment::State::Refunded: return "refunded";
    }
    // Reached only by a value outside the four states, which is then written as "sent".
    return "sent";
}

// saleJson and saleFromJson must use the same keys: a key written but not read is lost on reload,
// and one read but not written takes its default.
QJsonObject saleJson(const KeptSale& s)
{
    QJsonArray lines;
    for (const SaleLine& l : s.lines) {
        QJsonArray sub;
        for (const QString& v : l.sub)
            sub.append(v);
        lines.append(QJsonObject{{"caption", l.caption}, {"sub", sub}, {"marker", int(l.marker)}});
    }
    const SaleState& st = s.state;
    const QJsonObject state{{"ismember", st.ismember},   {"isbirthday", st.isbirthday}, {"jifen", st.jifen},
                            {"mtype", st.mtype},         {"disRate", st.disRate},       {"kayuE", st.kayuE},
                            {"mem_tel", st.mem_tel},     {"mem_name", st.mem_name},     {"mem_addr", st.mem_addr},
                            {"offerCard", st.offerCard}, {"nodismoney", st.nodismoney}, {"jf_addup", st.jf_addup},
                            {"total_cost", st.total_cost}};
    return QJsonObject{{"lines", lines},
                       {"selected", s.selected},
                       {"listTotal", s.listTotal},
                       {"totalLabel", s.totalLabel},
                       {"payable", s.payable},
                       {"goodsCount", s.goodsCount},
                       {"cash", s.cash},
                       {"card", s.card},
                       {"other", s.other},
                       {"payMode", s.payMode},
                       {"change", s.change},
                       {"cardNo", s.cardNo},
                       {"points", s.points},
                       {"discount", s.discount},
                       {"memberType", s.memberType},
                       {"memberName", s.memberName},
                       {"memberTel", s.memberTel},
                       {"balance", s.balance},
                       {"voucher", s.voucher},
                       {"cardFieldEnabled", s.cardFieldEnabled},
                       {"state", state},
                       {"memberCardId", s.memberCardId},
                       {"memberOpenId", s.memberOpenId},
                       {"salesId", s.salesId},
                       {"salesName", s.salesName},
                       {"salesNo", s.salesNo},
                       {"payState", s.payState},
                       {"scanPayNo", s.scanPayNo}};
}

KeptSale saleFromJson(const QJsonObject& o)
{
    KeptSale s;
    for (const QJsonValue& v : o.value("lines").toArray()) {
        const QJsonObject lo = v.toObject();
        SaleLine l;
        l.caption = lo.value("caption").toString();
        const QJsonArray sub = lo.value("sub").toArray();
        // Extra sub values are dropped; missing ones keep SaleLine's defaults.
        for (int i = 0; i < SaleLine::SubItemCount && i < sub.size(); ++i)
            l[i] = sub.at(i).toString();
        const int marker = lo.value("marker").toInt();
        // Stored markers map back as 1 to Returned, 2 to Special and any other number to Normal.
        l.marker = marker == 1 ? SaleLine::Returned : marker == 2 ? SaleLine::Special : SaleLine::Normal;
        s.lines.push_back(l);
    }
    // A missing key reads as its default: -1 for selected and salesId, and false, 0 or empty for
    // the rest.
    s.selected = o.value("selected").toInt(-1);
    s.listTotal = o.value("listTotal").toString();
    s.totalLabel = o.value("totalLabel").toString();
    s.payable = o.value("payable").toString();
    s.goodsCount = o.value("goodsCount").toString();
    s.cash = o.value("cash").toString();
    s.card = o.value("card").toString();
    s.other = o.value("other").toString();
    s.payMode = o.value("payMode").toString();
    s.change = o.value("change").toString();
    s.cardNo = o.value("cardNo").toString();
    s.points = o.value("points").toString();
    s.discount = o.value("discount").toString();
    s.memberType = o.value("memberType").toString();
    s.memberName = o.value("memberName").toString();
    s.memberTel = o.value("memberTel").toString();
    s.balance = o.value("balance").toString();
    s.voucher = o.value("voucher").toString();
    s.cardFieldEnabled = o.value("cardFieldEnabled").toBool();
    const QJsonObject st = o.value("state").toObject();
    SaleState& t = s.state;
    t.ismember = st.value("ismember").toBool();
    t.isbirthday = st.value("isbirthday").toBool();
    t.jifen = st.value("jifen").toInt();
    t.mtype = st.value("mtype").toString();
    t.disRate = st.value("disRate").toString();
    t.kayuE = st.value("kayuE").toDouble();
    t.mem_tel = st.value("mem_tel").toString();
    t.mem_name = st.value("mem_name").toString();
    t.mem_addr = st.value("mem_addr").toString();
    t.offerCard = st.value("offerCard").toBool();
    t.nodismoney = st.value("nodismoney").toDouble();
    t.jf_addup = st.value("jf_addup").toDouble();
    t.total_cost = st.value("total_cost").toDouble();
    s.memberCardId = o.value("memberCardId").toString();
    s.memberOpenId = o.value("memberOpenId").toString();
    s.salesId = o.value("salesId").toInt(-1);
    s.salesName = o.value("salesName").toString();
    s.salesNo = o.value("salesNo").toString();
    s.payState = o.value("payState").toInt();
    s.scanPayNo = o.value("scanPayNo").toString();
    return s;
}

// Must run right after the failing call, before anything else can change errno.
QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Loops because write may take only part of the buffer: 10 bytes with a first write of 6 advance p
// by 6 and retry with 4. EINTR retries; any other error returns false with errno set.
bool writeAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// Fsyncs the folder itself, so a rename or removal inside it reaches the disk; false when the
// folder cannot be opened or synced.
bool syncFolder(const QString& appPath)
{
    const int fd = ::open(QFile::encodeName(QDir(appPath).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

QString keptPaymentPath(const QString& appPath) { return QDir(appPath).filePath(QStringLiteral("scanpay.json")); }

QByteArray keptPaymentJson(const KeptPayment& k)
{
    // fen is kept as decimal text and read back with toLongLong, so the integer survives exactly
    // rather than as a JSON double.
    const QJsonObject o{{"kind", kindText(k.kind)},
                        {"mode", k.mode},
                        {"fen", QString::number(k.fen)},
                        {"orderNo", k.orderNo},
                        {"tradeNo", k.tradeNo},
                        {"state", stateText(k.state)},
                        {"sale", saleJson(k.sale)}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<KeptPayment> keptPaymentFromJson(const QByteArray& json)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    KeptPayment k;
    const QString kind = o.value("kind").toString();
    const QString state = o.value("state").toString();
    bool fenOk = false;
    k.fen = o.value("fen").toString().toLongLong(&fenOk);
    k.mode = o.value("mode").toString();
    k.orderNo = o.value("orderNo").toString();
    k.tradeNo = o.value("tradeNo").toString();
    // A record without a known kind, a whole-number fen, an order number or a mode is rejected as
    // damaged; tradeNo may be empty.
    if ((kind != "pay" && kind != "refund") || !fenOk || k.orderNo.isEmpty() || k.mode.isEmpty())
        return std::nullopt;
    k.kind = kind == "refund" ? KeptPayment::Kind::Refund : KeptPayment::Kind::Pay;
    if (state == "sent")
        k.state = KeptPayment::State::Sent;
    else if (state == "waiting")
        k.state = KeptPayment::State::Waiting;
    else if (state == "paid")
        k.state = KeptPayment::State::Paid;
    else if (state == "refunded")
        k.state = KeptPayment::State::Refunded;
    else
        return std::nullopt;
    // A missing sale reads as a KeptSale of defaults.
    k.sale = saleFromJson(o.value("sale").toObject());
    return k;
}

// Writes in place with O_TRUNC, with no temporary file and no folder sync; true only when the
// write, the fsync and the close all succeed.
bool writeSyncedRaw(const QString& path, const QByteArray& bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

bool writeKeptPayment(const QString& appPath, const KeptPayment& kept, QString* error)
{
    const QString path = keptPaymentPath(appPath);
    const QString temp = path + QStringLiteral(".tmp");
    const QByteArray tempName = QFile::encodeName(temp);
    // The temporary file sits in the same folder, so the rename stays on one file system and
    // replaces the record in one step.
    const int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    if (ok) {
        ok = writeAll(fd, keptPaymentJson(kept)) && ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
    }
    // Each step runs only when the earlier ones succeeded; the rename happens only once the
    // temporary file is fully synced.
    ok = ok && ::rename(tempName.constData(), QFile::encodeName(path).constData()) == 0;
    ok = ok && syncFolder(appPath);
    // error takes errno of the step that failed. When the rename succeeded and only the folder
    // sync failed, the new record is already in place although false is returned.
    if (!ok) {
        if (error)
            *error = systemError();
        ::unlink(tempName.constData());
    }
    return ok;
}

std::optional<KeptPayment> readKeptPayment(const QString& appPath, QString* damaged)
{
    if (damaged)
        damaged->clear();
    const QString path = keptPaymentPath(appPath);
    QFile f(path);
    // A missing or unopenable file returns nothing with damaged empty, as for no record; a set
    // damaged tells a corrupt record apart.
    if (!f.exists() || !f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = f.readAll();
    f.close();
    std::optional<KeptPayment> kept = keptPaymentFromJson(bytes);
    if (!kept) {
        // Never over an earlier damaged record: each may be the only trace of a payment.
        QString movedTo = path;
        // Tries scanpay.bad, then scanpay.2.bad up to scanpay.999.bad, skipping names that exist
        // or are symbolic links (a dangling link does not count as existing). A failed rename
        // stops at that name, and when all are taken damaged keeps the original path.
        for (int n = 1; n <= 999; ++n) {
            const QString bad = QDir(appPath).filePath(n == 1 ? QStringLiteral("scanpay.bad")
                                                              : QStringLiteral("scanpay.%1.bad").arg(n));
            if (QFileInfo::exists(bad) || QFileInfo(bad).isSymLink())
                continue;
            if (QFile::rename(path, bad)) {
                movedTo = bad;
                // The folder sync makes the move survive a crash.
                syncFolder(appPath);
            }
            break;
        }
        if (damaged)
            *damaged = movedTo;
    }
    return kept;
}

bool removeKeptPayment(const QString& appPath)
{
    const QString path = keptPaymentPath(appPath);
    // An absent record counts as removed.
    if (!QFile::exists(path))
        return true;
    if (!QFile::remove(path))
        return false;
    // The sync result is ignored: the file is already gone.
    syncFolder(appPath);
    return true;
}

}  // namespace tl::till

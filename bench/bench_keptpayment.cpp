// Writing the kept scan payment ("scanpay.json": the record of a 20-line sale, written to a
// temporary file, synced, renamed over the old record, folder synced) beside a raw synced write
// of the same bytes (open, write, fsync, close) in the same folder.
//   bench_keptpayment [folder] [--runs N]
// The folder defaults to a temporary folder; give the program folder's file system to measure
// where the till writes.
#include "bench/harness.h"
#include "till/payments/keptpayment.h"

#include <QCoreApplication>
#include <QTemporaryDir>

using namespace tl;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    int runs = 200;
    QString base;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == "--runs" && i + 1 < args.size())
            runs = args[++i].toInt();
        else
            base = args[i];
    }
    QTemporaryDir dir(base.isEmpty() ? QDir::tempPath() + "/keptXXXXXX" : base + "/keptXXXXXX");
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a folder under %s\n", qPrintable(base));
        return 1;
    }
    const QString folder = dir.path() + "/";

    till::KeptPayment kept;
    kept.mode = QStringLiteral("微信支付");
    kept.fen = 125050;
    kept.orderNo = QStringLiteral("61213100509");
    kept.state = till::KeptPayment::State::Sent;
    for (int i = 0; i < 20; ++i) {
        till::SaleLine l;
        l.caption = QStringLiteral("69012345%1").arg(i, 5, 10, QLatin1Char('0'));
        l[till::SaleLine::Name] = QStringLiteral("康师傅红烧牛肉面五连包%1").arg(i);
        l[till::SaleLine::Price] = QStringLiteral("12.50");
        l[till::SaleLine::Rate] = QStringLiteral("100");
        l[till::SaleLine::Quantity] = QStringLiteral("5");
        l[till::SaleLine::Amount] = QStringLiteral("62.50");
        l[till::SaleLine::CostPrice] = QStringLiteral("9");
        l[till::SaleLine::CostAmount] = QStringLiteral("45");
        l[till::SaleLine::IfDis] = QStringLiteral("-1");
        l[till::SaleLine::IfAddup] = QStringLiteral("-1");
        l[till::SaleLine::GoodsId] = QString::number(1000 + i);
        l[till::SaleLine::SpecialFlag] = QStringLiteral("0");
        kept.sale.lines.push_back(l);
    }
    kept.sale.payable = QStringLiteral("1250.50");
    kept.sale.other = QStringLiteral("1250.5");
    kept.sale.payMode = kept.mode;
    kept.sale.cardNo = QStringLiteral("M0001");
    kept.sale.memberName = QStringLiteral("张三");
    const QByteArray bytes = till::keptPaymentJson(kept);
    std::printf("bench_keptpayment: %s, %lld bytes, %d runs\n", qPrintable(folder), qlonglong(bytes.size()), runs);

    const QString rawFile = folder + "raw.json";
    const bench::Timing raw = bench::measure(runs, [&] {
        if (!till::writeSyncedRaw(rawFile, bytes))
            std::exit(2);
    });
    const bench::Timing record = bench::measure(runs, [&] {
        if (!till::writeKeptPayment(folder, kept))
            std::exit(3);
    });
    bench::printHeader("kept payment");
    bench::print("write scanpay.json (atomic, synced)", record, raw);
    bench::print("raw synced write of the same bytes", raw);
    return 0;
}

// Opening "微信群发" on the generated database with every member bound to WeChat (20,000, on a copy
// of the file): the dialog made, shown and its member list painted, beside the raw read of the
// same rows ("select * from member where wxnickname<>''") stepped to its end.
//
// Usage: bench_wechat <program folder> [--runs N]
#include "backoffice/messaging/webchat.h"
#include "bench/harness.h"
#include "bench/rawdb.h"
#include "common/dbkeys.h"
#include "common/footergrid.h"
#include "store/db.h"

#include <QApplication>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>
#include <stdexcept>

using namespace tl;
using namespace tl::bench;

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const BenchArgs parsed = parseBenchArgs("bench_wechat", app.arguments().mid(1));
    const int runs = parsed.runs;
    try {
        // The binding goes to a copy, so the generated database stays as it is.
        QTemporaryDir copyDir;
        const QString copy = copyDir.filePath("dat.db");
        if (!QFile::copy(parsed.dbPath, copy))
            throw std::runtime_error("cannot copy the database");
        db::Connection conn;
        conn.open(copy, currentKey());
        conn.setCacheSize(32768);
        conn.execScript("update member set wxnickname='微'||card_id, openid='o'||aid");
        RawDb raw(copy, currentKey());
        Stmt(raw.handle(), "PRAGMA cache_size=32768").exec();
        std::printf("bench_wechat: %s (%lld bound members), %d runs\n", qPrintable(parsed.dbPath),
                    qlonglong(raw.scalar("select count(*) from member where wxnickname<>''")), runs);

        messaging::WebChatContext c;
        c.conn = &conn;
        c.isOnline = [] { return false; };
        c.shopId = [] { return QString(); };
        c.shopName = [] { return QStringLiteral("店"); };
        printHeader("微信群发 opened to its painted member list, beside the raw read of the bound members");
        const Timing ours = measure(runs, [&] {
            messaging::TFrmWebChat f(c);
            f.show();
            f.ListView1->view()->viewport()->grab();
        });
        const Timing rawRead = measure(runs, [&] {
            Stmt st(raw.handle(), "select * from member where wxnickname<>''");
            st.drain();
        });
        print("opening 微信群发", ours, rawRead);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_wechat: %s\n", e.what());
        return 1;
    }
    return 0;
}

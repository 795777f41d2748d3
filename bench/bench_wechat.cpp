// Opening "微信群发" on the generated database with every member bound to WeChat (20,000, on a copy
// of the file): the dialog made, shown and its member list painted, beside the raw read of the
// same rows ("select * from member where wxnickname<>''") stepped to its end. The same for
// "短信业务" and its members with a mobile number, and its 全选 + 发送短信 copying every member's
// number into the number list, beside the raw read of those numbers.
//
// Usage: bench_wechat <program folder> [--runs N]
#include "backoffice/messaging/smsform.h"
#include "backoffice/messaging/webchat.h"
#include "bench/harness.h"
#include "bench/rawdb.h"
#include "common/dbkeys.h"
#include "common/footergrid.h"
#include "store/db.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QPlainTextEdit>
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

        const char* smsRows = "select * from member where substr(tel,1,1)='1' and length(tel)=11 and status=-1";
        std::printf("%lld members with a mobile number\n",
                    qlonglong(raw.scalar("select count(*) from member where substr(tel,1,1)='1' and length(tel)=11 and status=-1")));
        messaging::SmsContext s;
        s.conn = &conn;
        s.isOnline = [] { return false; };
        s.shopId = [] { return QString(); };
        s.shopName = [] { return QStringLiteral("店"); };
        printHeader("短信业务 opened to its painted member list, beside the raw read of the members with a mobile number");
        const Timing smsOpen = measure(runs, [&] {
            messaging::TFrmSms f(s);
            f.show();
            f.ListView1->view()->viewport()->grab();
        });
        const Timing smsRaw = measure(runs, [&] {
            Stmt st(raw.handle(), smsRows);
            st.drain();
        });
        print("opening 短信业务", smsOpen, smsRaw);

        printHeader("短信业务: 全选 and 发送短信 copying every number, beside the raw read of the numbers");
        messaging::TFrmSms f(s);
        f.show();
        const Timing copyAll = measure(runs, [&] {
            f.PageControl1->setCurrentWidget(f.memberPage);
            f.selectAllChk->setChecked(true);
            f.selectAllChkClick();
            f.chooseBtnClick();
            f.selectAllChk->setChecked(false);
            f.selectAllChkClick();
        });
        const Timing copyRaw = measure(runs, [&] {
            Stmt st(raw.handle(), "select tel from member where substr(tel,1,1)='1' and length(tel)=11 and status=-1 order by aid");
            st.drain();
        });
        std::printf("%lld lines copied\n", qlonglong(f.numberMemo->blockCount()));
        print("全选 + 发送短信", copyAll, copyRaw);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_wechat: %s\n", e.what());
        return 1;
    }
    return 0;
}

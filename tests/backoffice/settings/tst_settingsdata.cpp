// The saves of "系统设置" without a window: points steps, basic and advanced saves, the scale
// layout of "cash.ini" and the autorun switch, each all-or-nothing.
#include "backoffice/settings/settingsdata.h"
#include "common/inifile.h"
#include "common/password.h"
#include "common/textfile.h"
#include "platform/autostart.h"
#include "store/db.h"
#include "tests/support/files.h"
#include "tests/support/programfolder.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tl;

namespace {

// Opens the folder's database with its key; rows flattens each result row into '|'-joined cells,
// with NULL shown as "NULL".
struct Db {
    test::ProgramFolder folder;
    db::Connection conn;
    Db() { conn.open(folder.dbPath(), folder.currentKey()); }
    QStringList rows(const QString& sql)
    {
        QStringList out;
        db::Query q(conn, sql);
        q.open();
        for (q.first(); !q.eof(); q.next()) {
            QStringList cells;
            for (int i = 0; i < q.columns().size(); ++i)
                cells << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
};

}  // namespace

class TestSettingsData : public QObject {
    Q_OBJECT

private slots:
    // Four point boxes and four rate boxes. An empty expected list means refused, with the old
    // step and policy left as they were.
    void steps_data()
    {
        QTest::addColumn<QStringList>("points");
        QTest::addColumn<QStringList>("rates");
        QTest::addColumn<bool>("failInsert");
        QTest::addColumn<QStringList>("stored");   // empty: refused, the old rows stay
        const QStringList presets = {"90", "80", "70", "60"};
        // Blank point boxes are skipped, and each kept row takes the rate from its own position:
        // rows 1 and 3 give 100|90 and 300|70.
        QTest::newRow("rows 1 and 3") << QStringList{"100", "", "300", ""} << presets << false
                                      << QStringList{"100|90", "300|70"};
        // Spaces are trimmed; 0 points, rate 100 and rate 1 are all accepted.
        QTest::newRow("all four, blanks trimmed") << QStringList{" 0", "10", "20 ", "30"} << QStringList{"100", "95", " 9", "1"}
                                                  << false << QStringList{"0|100", "10|95", "20|9", "30|1"};
        QTest::newRow("letters") << QStringList{"abc", "", "", ""} << presets << false << QStringList{};
        QTest::newRow("negative") << QStringList{"-5", "", "", ""} << presets << false << QStringList{};
        // Rates 0 and 101 are refused, while 1 and 100 pass, so a rate must lie from 1 to 100.
        QTest::newRow("rate 0") << QStringList{"100", "", "", ""} << QStringList{"0", "80", "70", "60"} << false << QStringList{};
        QTest::newRow("rate 101") << QStringList{"100", "", "", ""} << QStringList{"101", "80", "70", "60"} << false
                                  << QStringList{};
        QTest::newRow("rate empty") << QStringList{"100", "", "", ""} << QStringList{"", "80", "70", "60"} << false
                                    << QStringList{};
        // At least one point box must be filled.
        QTest::newRow("none filled") << QStringList{"", "", "", ""} << presets << false << QStringList{};
        // The insert for 200 fails after the one for 100; the check requires that no new row is
        // kept.
        QTest::newRow("an insert failing") << QStringList{"100", "200", "", ""} << presets << true << QStringList{};
    }

    void steps()
    {
        QFETCH(QStringList, points);
        QFETCH(QStringList, rates);
        QFETCH(bool, failInsert);
        QFETCH(QStringList, stored);
        Db d;
        // One old step 5|99 and policy 0 give a known state to compare against after a refusal.
        d.conn.execScript("delete from discount; insert into discount values(5,99); update setting set discount_policy=0");
        if (failInsert)
            d.conn.execScript("create trigger no200 before insert on discount when new.jifen=200 begin "
                              "select raise(abort,'refused'); end");
        const bo::SaveResult r = bo::saveDiscountSteps(d.conn, points, rates, true);
        if (stored.isEmpty()) {
            QVERIFY(!r.ok);
            // Every refusal, including the failing insert, gives the same message.
            QCOMPARE(r.message, QStringLiteral("无法设置，请检查是否填写规范"));
            QCOMPARE(d.rows("select jifen,discount_rate from discount"), QStringList{"5|99"});
            QCOMPARE(d.rows("select discount_policy from setting"), QStringList{"0"});
            return;
        }
        QVERIFY(r.ok);
        // Ordering by rowid follows insertion order, so the steps must be stored in box order.
        QCOMPARE(d.rows("select jifen,discount_rate from discount order by rowid"), stored);
        // A successful save sets discount_policy to -1.
        QCOMPARE(d.rows("select discount_policy from setting"), QStringList{"-1"});
    }

    void basicSave_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tel");
        QTest::addColumn<bool>("blockFile");
        QTest::addColumn<QString>("message");   // empty: saved
        QTest::newRow("saved") << "小店" << "13800000000" << false << "";
        // A name of one space counts as not filled.
        QTest::newRow("empty name") << " " << "13800000000" << false << "店铺名称没有填写";
        QTest::newRow("empty phone, name filled") << "小店" << "" << false << "店主手机没有填写，取回密码等功能需要手机验证";
        // A folder at the receipt text file's path makes the file write fail.
        QTest::newRow("file cannot be written") << "小店" << "13800000000" << true << "保存失败";
    }

    // Saves shop name, phone, titles and receipt lines. Any failure, including the file write,
    // must leave shop_info's name and phone as they were.
    void basicSave()
    {
        QFETCH(QString, name);
        QFETCH(QString, tel);
        QFETCH(bool, blockFile);
        QFETCH(QString, message);
        Db d;
        d.conn.execScript("update shop_info set shop_name='旧',tel='1'");
        const QString file = d.folder.file("小票自定义.txt");
        if (blockFile)
            QDir().mkpath(file + "/x");   // a folder where the file belongs
        bo::BasicSettings s;
        s.shopName = name;
        s.tel = tel;
        s.printTitle = "欢迎光临";
        s.welcome = "谢谢惠顾";
        s.receiptLines = QStringList{"第一行", "第二行"};
        const bo::SaveResult r = bo::saveBasicSettings(d.conn, d.folder.path(), s);
        if (!message.isEmpty()) {
            QVERIFY(!r.ok);
            QCOMPARE(r.message, message);
            QCOMPARE(d.rows("select shop_name,tel from shop_info"), QStringList{"旧|1"});
            return;
        }
        QVERIFY(r.ok);
        QCOMPARE(d.rows("select shop_name,tel,print_title,welcome_str from shop_info"),
                 QStringList{"小店|13800000000|欢迎光临|谢谢惠顾"});
        // The receipt lines are written as UTF-8 with CRLF after each line.
        QCOMPARE(test::bytesOf(file), QString("第一行\r\n第二行\r\n").toUtf8());
    }

    void advancedSave_data()
    {
        QTest::addColumn<QString>("addRate");
        QTest::addColumn<QString>("viewPsw");
        QTest::addColumn<bool>("forceFailure");
        QTest::addColumn<bool>("ok");
        QTest::newRow("saved, password typed") << "10" << "6688" << false << true;
        QTest::newRow("saved, password left empty") << "10" << "" << false << true;
        // The add rate must be whole digits, so "1.5" is refused.
        QTest::newRow("not digits") << "1.5" << "6688" << false << false;
        QTest::newRow("forced failure") << "10" << "6688" << true << false;
    }

    // A failed save must leave shop_info (password hash, needpsw) and setting unchanged, so both
    // tables change together or not at all.
    void advancedSave()
    {
        QFETCH(QString, addRate);
        QFETCH(QString, viewPsw);
        QFETCH(bool, forceFailure);
        QFETCH(bool, ok);
        Db d;
        // A stored hash of "1234": an empty new password must keep it unchanged.
        const QString oldHash = password::hash("1234");
        db::Query q(d.conn, "update shop_info set viewpsw=:v,needpsw=0,discount=0");
        q.bind(":v", oldHash);
        q.exec();
        d.conn.execScript("update setting set add_rate=1,scurrency='￥'");
        if (forceFailure)
            d.conn.execScript("create trigger nosave before update on setting begin select raise(abort,'no'); end");
        bo::AdvancedSettings s;
        s.addRate = addRate;
        s.lowWarning = "5";
        s.needPsw = true;
        s.viewPsw = viewPsw;
        s.currency = "$";
        s.minDiscount = 85;
        const bo::SaveResult r = bo::saveAdvancedSettings(d.conn, s);
        QCOMPARE(r.ok, ok);
        db::Query shop(d.conn, "select viewpsw,needpsw,discount from shop_info");
        shop.open();
        if (!ok) {
            QCOMPARE(r.message, QStringLiteral("保存失败"));
            QCOMPARE(shop.text("viewpsw"), oldHash);
            QCOMPARE(shop.integer("needpsw"), 0);
            QCOMPARE(d.rows("select add_rate,scurrency from setting"), QStringList{"1|￥"});
            return;
        }
        // True is stored as -1, and minDiscount goes to shop_info.discount.
        QCOMPARE(shop.integer("needpsw"), -1);
        QCOMPARE(shop.integer("discount"), 85);
        const QString stored = shop.text("viewpsw");
        // An empty password keeps the old hash; a typed one is stored hashed and verifies against
        // what was typed.
        if (viewPsw.isEmpty()) {
            QCOMPARE(stored, oldHash);
        } else {
            QVERIFY(password::isHashed(stored));
            QCOMPARE(password::verify(viewPsw, stored), password::Verdict::Ok);
        }
        QCOMPARE(d.rows("select add_rate,low_warning,scurrency from setting"), QStringList{"10|5|$"});
    }

    // A missing cash.ini gives the defaults: scale off, flag "20" and positions 3, 8, 9, 10, 11,
    // 12.
    void scaleDefaults()
    {
        QTemporaryDir dir;
        const bo::ScaleLayout l = bo::loadScaleLayout(dir.filePath("cash.ini"));
        QCOMPARE(l.dianzicheng, 0);
        QCOMPARE(l.biaozhi, QStringLiteral("20"));
        QCOMPARE(QList<int>({l.shangpin1, l.shangpin2, l.zhengshu1, l.zhengshu2, l.xiaoshu1, l.xiaoshu2}),
                 QList<int>({3, 8, 9, 10, 11, 12}));
    }

    // Positions are goods code, integer part and decimals, each as from/to. Each range must not
    // run backwards and must start after the previous one ends; "2", "2." and "2.1" are refused as
    // flags.
    void scaleSave_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QList<int>>("positions");
        QTest::addColumn<bool>("ok");
        QTest::newRow("defaults") << "20" << QList<int>{3, 8, 9, 10, 11, 12} << true;
        QTest::newRow("other flag and layout") << "28" << QList<int>{3, 7, 8, 10, 11, 13} << true;
        QTest::newRow("flag of one digit") << "2" << QList<int>{3, 8, 9, 10, 11, 12} << false;
        QTest::newRow("flag with a dot") << "2." << QList<int>{3, 8, 9, 10, 11, 12} << false;
        QTest::newRow("flag 2.1") << "2.1" << QList<int>{3, 8, 9, 10, 11, 12} << false;
        QTest::newRow("goods code from after to") << "20" << QList<int>{8, 5, 9, 10, 11, 12} << false;
        QTest::newRow("goods code overlaps integer") << "20" << QList<int>{3, 9, 9, 10, 11, 12} << false;
        QTest::newRow("integer overlaps decimals") << "20" << QList<int>{3, 8, 9, 11, 11, 12} << false;
        QTest::newRow("decimals from after to") << "20" << QList<int>{3, 8, 9, 10, 13, 12} << false;
    }

    void scaleSave()
    {
        QFETCH(QString, flag);
        QFETCH(QList<int>, positions);
        QFETCH(bool, ok);
        QTemporaryDir dir;
        const QString ini = dir.filePath("cash.ini");
        // An existing printer key lets the check confirm that saving keeps keys it does not own.
        QVERIFY(textfile::writeAtomic(ini, "[cash]\nprinter=POS58\n"));
        const QByteArray before = test::bytesOf(ini);
        bo::ScaleLayout l;
        l.dianzicheng = 1;
        l.biaozhi = flag;
        l.shangpin1 = positions[0];
        l.shangpin2 = positions[1];
        l.zhengshu1 = positions[2];
        l.zhengshu2 = positions[3];
        l.xiaoshu1 = positions[4];
        l.xiaoshu2 = positions[5];
        const bo::SaveResult r = bo::saveScaleLayout(ini, l);
        QCOMPARE(r.ok, ok);
        if (!ok) {
            QVERIFY(!r.message.isEmpty());
            // A refusal leaves the file byte for byte as it was.
            QCOMPARE(test::bytesOf(ini), before);
            return;
        }
        const bo::ScaleLayout back = bo::loadScaleLayout(ini);
        QCOMPARE(back.dianzicheng, 1);
        QCOMPARE(back.biaozhi, flag);
        QCOMPARE(QList<int>({back.shangpin1, back.shangpin2, back.zhengshu1, back.zhengshu2, back.xiaoshu1, back.xiaoshu2}),
                 positions);
        QCOMPARE(IniFile(ini).readString("cash", "printer", {}), QStringLiteral("POS58"));
        // Nine keys: printer plus the eight scale fields.
        QCOMPARE(IniFile(ini).sectionKeys("cash").size(), 9);
    }

    void autorun_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("blockFolder");
        QTest::addColumn<bool>("blockDb");
        QTest::addColumn<bool>("ok");
        QTest::newRow("on") << true << false << false << true;
        QTest::newRow("off") << false << false << false << true;
        QTest::newRow("on, folder unwritable") << true << true << false << false;
        QTest::newRow("on, database refuses") << true << false << true << false;
    }

    // Switches autorun from the opposite state. On failure, neither the autostart entry nor
    // setting.autorun may change.
    void autorun()
    {
        QFETCH(bool, on);
        QFETCH(bool, blockFolder);
        QFETCH(bool, blockDb);
        QFETCH(bool, ok);
        QTemporaryDir config;
        // XDG_CONFIG_HOME points at a temporary folder, so the autostart entry lands in
        // config/autostart inside it.
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        Db d;
        // Starting in the opposite state gives the switch something to change.
        const bool wasOn = !on;
        if (wasOn)
            QVERIFY(platform::SetAutoRun("cash register", d.folder.file("cash")));
        d.conn.execScript(QString("update setting set autorun=%1").arg(wasOn ? -1 : 0));
        if (blockFolder) {
            // A regular file named "autostart" keeps the autostart folder from being created.
            QFile f(config.filePath("autostart"));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        if (blockDb)
            d.conn.execScript("create trigger nosave before update on setting begin select raise(abort,'no'); end");
        const bo::SaveResult r = bo::setAutorun(d.conn, d.folder.file("cash"), on);
        QCOMPARE(r.ok, ok);
        // When the call fails, the expected state is the one from before the call.
        const bool nowOn = ok ? on : wasOn;
        QCOMPARE(platform::HasAutoRun("cash register"), nowOn);
        // -1 stands for on and 0 for off in setting.autorun.
        QCOMPARE(d.rows("select autorun from setting"), QStringList{nowOn ? "-1" : "0"});
    }
};

QTEST_GUILESS_MAIN(TestSettingsData)
#include "tst_settingsdata.moc"

// The push frame check: which frames act for the shop "T-1", with what values, and which are
// ignored (other shops, malformed JSON, bad numbers, unknown actions, oversized texts).
#include "common/pushframe.h"

#include <QtTest>

using namespace tl;

// Table-driven checks of push::CheckFrame and of the number parsers ParseDecimal and ParseId, with
// every case given as raw text and compared with what the parser returns.
class TestPushFrame : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the raw frame text, the shop id we answer to, the expected action and the
    // compact form of the carried values that frames() rebuilds from the parsed Frame.
    void frames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shopId");
        QTest::addColumn<push::Action>("action");
        // Compact form: cart rows as "idxamount" and stock rows as "id=amount", both joined by
        // ';'; new goods as seven fields joined by '|'; a member as five fields joined by spaces;
        // empty for an ignored frame.
        QTest::addColumn<QString>("values");   // what the frame carries, compactly

        using A = push::Action;
        // This cart frame is reused by the "our shop id empty" row, so the only difference there
        // is the empty own id.
        const QString cart = R"({"action":"app_goods","shopid":"T-1","rows":[{"goods_id":"7","amount":"2"}]})";
        QTest::newRow("cart") << cart << "T-1" << A::CartGoods << "7x2";
        QTest::newRow("shopid other") << R"({"action":"app_goods","shopid":"T-2","rows":[{"goods_id":"7","amount":"2"}]})"
                                      << "T-1" << A::Ignored << "";
        // "T-10" starts with "T-1" but must not match, so the shop id is compared whole rather
        // than as a prefix.
        QTest::newRow("shopid T-10 for T-1") << R"({"action":"app_goods","shopid":"T-10","rows":[{"goods_id":"7","amount":"2"}]})"
                                             << "T-1" << A::Ignored << "";
        // A numeric shopid 15 still matches our id "15", and goods_id and amount given as JSON
        // numbers give the same "7x2" as quoted ones.
        QTest::newRow("shopid as number") << R"({"action":"app_goods","shopid":15,"rows":[{"goods_id":7,"amount":2}]})"
                                          << "15" << A::CartGoods << "7x2";
        // Without a shopid key the frame still acts when our id stands in another field, here
        // "to"; the next row, with our id nowhere, is ignored.
        QTest::newRow("no shopid, id elsewhere") << R"({"action":"app_goods","to":"T-1","rows":[{"goods_id":"7","amount":"1"}]})"
                                                 << "T-1" << A::CartGoods << "7x1";
        QTest::newRow("no shopid, id absent") << R"({"action":"app_goods","rows":[{"goods_id":"7","amount":"1"}]})"
                                              << "T-1" << A::Ignored << "";
        // An empty own shop id ignores even the frame that acts in the "cart" row.
        QTest::newRow("our shop id empty") << cart << "" << A::Ignored << "";
        QTest::newRow("not JSON") << "T-1 app_goods" << "T-1" << A::Ignored << "";
        // A top-level JSON array is ignored even though its one element names the action and our
        // shop.
        QTest::newRow("array") << R"([{"action":"app_goods","shopid":"T-1"}])" << "T-1" << A::Ignored << "";
        QTest::newRow("unknown action") << R"({"action":"format_disk","shopid":"T-1"})" << "T-1" << A::Ignored << "";
        // About 1 MiB of padding makes an otherwise valid cart frame too large, so it is ignored.
        QTest::newRow("oversized") << QString("{\"action\":\"app_goods\",\"shopid\":\"T-1\",\"pad\":\"%1\"}").arg(QString(1024 * 1024, 'x'))
                                   << "T-1" << A::Ignored << "";

        // Cart rows: bad ids or quantities are left out, the rest act.
        QTest::newRow("cart skips bad rows")
            << R"({"action":"app_goods","shopid":"T-1","rows":[{"goods_id":"5 or 1=1","amount":"1"},{"goods_id":"1e3","amount":"1"},)"
               R"({"goods_id":"abc","amount":"1"},{"goods_id":"0","amount":"1"},{"goods_id":"8","amount":"0"},)"
               R"({"goods_id":"8","amount":"1.5"},{"goods_id":"9","amount":"3"}]})"
            << "T-1" << A::CartGoods << "9x3";

        // Stock corrections: one malformed row refuses the whole frame.
        QTest::newRow("check") << R"({"action":"pc_check_goods","shopid":"T-1","rows":[{"goods_id":"3","amount":"12.5"},{"goods_id":4,"amount":"-2"}]})"
                               << "T-1" << A::CheckGoods << "3=12.5;4=-2";
        // Each bad amount in the second row refuses the whole check frame, although the first row
        // is well formed; cart frames instead drop only the bad row.
        for (const char* bad : {"5 or 1=1", "1e3", "abc", ""})
            QTest::newRow(qPrintable(QString("check amount %1").arg(bad)))
                << QString(R"({"action":"pc_check_goods","shopid":"T-1","rows":[{"goods_id":"3","amount":"1"},{"goods_id":"4","amount":"%1"}]})").arg(bad)
                << "T-1" << A::Ignored << "";
        // An id with trailing text after the digits refuses the check frame in the same way.
        QTest::newRow("check id injection") << R"({"action":"pc_check_goods","shopid":"T-1","rows":[{"goods_id":"3 or 1=1","amount":"1"}]})"
                                            << "T-1" << A::Ignored << "";
        // A check frame with an empty rows array does nothing and is ignored.
        QTest::newRow("check no rows") << R"({"action":"pc_check_goods","shopid":"T-1","rows":[]})" << "T-1" << A::Ignored << "";

        // Goods from the phone: empty or missing numbers are 0, bad ones refuse.
        QTest::newRow("goods add") << R"({"action":"app_goods_add","shopid":"T-1","rows":{"barcode":"690","name":"可乐","price":"3.5","price2":"","goods_no":"A1","guige":"瓶"}})"
                                   << "T-1" << A::GoodsAdd << "690|可乐|A1|瓶|3.5|0|0";
        // Here "rows" is a JSON string holding an object, which is parsed too; the missing
        // barcode, goods_no and guige become empty, the missing prices 0, and the amount 4 comes
        // from the text: "|水|||0|0|4".
        QTest::newRow("goods add rows as text") << "{\"action\":\"app_goods_add\",\"shopid\":\"T-1\",\"rows\":\"{\\\"name\\\":\\\"水\\\",\\\"amount\\\":\\\"4\\\"}\"}"
                                                << "T-1" << A::GoodsAdd << "|水|||0|0|4";
        // A price in exponent form refuses the whole new-goods frame rather than becoming 0.
        QTest::newRow("goods add bad price") << R"({"action":"app_goods_add","shopid":"T-1","rows":{"name":"水","price":"1e3"}})"
                                             << "T-1" << A::Ignored << "";

        // Members: the card is required.
        QTest::newRow("member new") << R"({"action":"pc_wx_member","shopid":"T-1","new":"true","card_id":"W1","openid":"o1","nickname":"阿明","headimgurl":"http://h/p.jpg"})"
                                    << "T-1" << A::WxMember << "new W1 o1 阿明 http://h/p.jpg";
        // An old member with no openid, nickname or headimgurl gives three empty fields, hence
        // "old W1" followed by three spaces.
        QTest::newRow("member old") << R"({"action":"pc_wx_member","shopid":"T-1","new":"false","card_id":"W1"})"
                                    << "T-1" << A::WxMember << "old W1   ";
        // An empty card_id is treated like a missing card and ignores the frame.
        QTest::newRow("member no card") << R"({"action":"pc_wx_member","shopid":"T-1","new":"true","card_id":""})"
                                        << "T-1" << A::Ignored << "";
    }
    void frames()
    {
        QFETCH(QString, text);
        QFETCH(QString, shopId);
        QFETCH(push::Action, action);
        QFETCH(QString, values);
        const push::Frame f = push::CheckFrame(text, shopId);
        QCOMPARE(f.action, action);
        QString got;
        // The switch rebuilds the compact form from the parsed Frame, so one string column can
        // cover every action kind.
        switch (f.action) {
        case push::Action::CartGoods:
            // The separator ';' is added only once got is no longer empty, so a single row such as
            // 9x3 has none.
            for (const push::CartRow& r : f.cart)
                got += QString("%1%2x%3").arg(got.isEmpty() ? "" : ";").arg(r.goodsId).arg(r.amount);
            break;
        case push::Action::CheckGoods:
            for (const push::StockRow& r : f.stock)
                got += QString("%1%2=%3").arg(got.isEmpty() ? "" : ";").arg(r.goodsId).arg(r.amount);
            break;
        case push::Action::GoodsAdd: {
            const push::NewGoods& g = f.goods;
            // QString::number prints 3.5 as "3.5" and a zero as "0", which fixes the spelling
            // expected in the goods rows.
            got = QStringList{g.barcode, g.name, g.goodsNo, g.guige, QString::number(g.price), QString::number(g.price2),
                              QString::number(g.amount)}.join('|');
            break;
        }
        case push::Action::WxMember: {
            const push::WxMember& m = f.member;
            got = QStringList{m.isNew ? "new" : "old", m.cardId, m.openId, m.nickName, m.headImgUrl}.join(' ');
            break;
        }
        case push::Action::Ignored:
            // An ignored frame must carry a non-empty reason; got stays empty here, which matches
            // the empty values column.
            QVERIFY(!f.reason.isEmpty());
            break;
        }
        QCOMPARE(got, values);
    }

    // Columns: whether ParseDecimal accepts the text and whether ParseId does; only "12" is an id,
    // so zero, negative and fractional values are decimals but not ids.
    void numbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("decimal");
        QTest::addColumn<bool>("id");
        QTest::newRow("whole") << "12" << true << true;
        QTest::newRow("decimal") << "12.5" << true << false;
        QTest::newRow("negative") << "-3" << true << false;
        QTest::newRow("zero") << "0" << true << false;
        QTest::newRow("exponent") << "1e3" << false << false;
        QTest::newRow("injection") << "5 or 1=1" << false << false;
        QTest::newRow("word") << "abc" << false << false;
        QTest::newRow("hex") << "0x10" << false << false;
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("inf") << "inf" << false << false;
        // Twenty digits exceed the qint64 maximum of about 9.22e18, so the text is refused as an
        // id yet still accepted as a decimal.
        QTest::newRow("too long for 63 bits") << "99999999999999999999" << true << false;
    }
    void numbers()
    {
        QFETCH(QString, text);
        QFETCH(bool, decimal);
        QFETCH(bool, id);
        // Both outputs start at 0; only the parsers' return values are compared, never the parsed
        // numbers.
        double d = 0;
        qint64 n = 0;
        QCOMPARE(push::ParseDecimal(text, &d), decimal);
        QCOMPARE(push::ParseId(text, &n), id);
    }
};

// No QApplication is created, since frame checks need no GUI or event-driven widgets.
QTEST_GUILESS_MAIN(TestPushFrame)
#include "tst_pushframe.moc"

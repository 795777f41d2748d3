// The sale screen's side of suspended sales: F11 puts the sale in progress aside, F12 opens the
// recall window, and a recalled sale comes back with its lines, member and salesperson.
#include "common/msgbox.h"
#include "store/db.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/checkout/orderno.h"
#include "till/members/members.h"
#include "till/sale/mainform.h"
#include "till/suspend/guadanform.h"
#include "till/suspend/suspend.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace tl::till {

void TmainForm::SuspendKey()
{
    if (refuseWhilePaymentKept() || Sale.isEmpty())
        return;
    hidePickGrid();   // its rows belong to the search of this sale
    if (msg::ask(this, QStringLiteral("是否进行挂单操作？")))
        SuspendOrder();
}

bool TmainForm::SuspendOrder()
{
    if (Sale.isEmpty())
        return false;
    // An index that cannot be read would lose the other suspended sales when written again.
    suspend::HList index(AppPath);
    if (index.load() == suspend::HList::Status::Unreadable) {
        msg::error(this, index.error() + QStringLiteral("\n挂单未完成，请检查或移走该文件。"));
        return false;
    }
    QString no;
    try {
        no = NewOrderNo(m_dm.ZConnection, AppPath);
    } catch (const db::DbError& e) {
        msg::error(this, QStringLiteral("挂单未完成：") + db::describe(e));
        return false;
    }
    OrderNo = no;
    orderNoLabel->setText(QStringLiteral("小票流水号：") + OrderNo);

    QString error;
    if (!suspend::writeLineFile(AppPath, no, Sale, &error)) {
        msg::error(this, error + QStringLiteral("\n挂单未完成。"));
        return false;
    }
    suspend::SuspendedSale item;
    item.no = no;
    item.date = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    item.sum = text(Field::ListTotal);
    item.by = CurrentUser;
    item.card_id = cardNoEdit->text();
    item.jifen = addupEdit->text();
    item.zhekou = disRateEdit->text();
    item.ismember = State.ismember;
    item.sales_id = sales_id;
    item.sales_no = SalesNo;
    index.add(item);
    if (!index.save(&error)) {
        QFile::remove(suspend::lineFilePath(AppPath, no));
        msg::error(this, error + QStringLiteral("\n挂单未完成。"));
        return false;
    }

    ResetSaleScreen();
    InputState = 1;
    sales_id = -1;
    statusPanel3->setText(QStringLiteral("销售:"));
    statusPanel1->clear();
    barcodeinputEdit->setFocus();
    return true;
}

void TmainForm::ShowGuadan()
{
    if (refuseWhilePaymentKept())
        return;
    if (!Sale.isEmpty()) {
        msg::warning(this, QStringLiteral("当前销售尚未完成，请先结账或挂单，再取单。"), QStringLiteral("提示"));
        return;
    }
    hidePickGrid();
    TguadanForm form(*this);
    if (!form.FormShow())
        return;
    form.exec();
    barcodeinputEdit->setFocus();
}

void TmainForm::qudan(const SaleList& lines, bool memberDropped)
{
    Sale = lines;
    Sale.selected = Sale.count() - 1;
    // Lines priced for a member who cannot come back are priced again as for no member, as when
    // the cashier drops a member at the counter.
    if (memberDropped)
        memberRecount();
    else
        recount();
    checkoutBtn->setEnabled(true);
}

bool TmainForm::recallSuspended(const suspend::SuspendedSale& s)
{
    if (!Sale.isEmpty()) {
        msg::warning(this, QStringLiteral("当前销售尚未完成，请先结账或挂单，再取单。"), QStringLiteral("提示"));
        return false;
    }
    // Everything that can fail comes first, so a failure leaves the screen as it was.
    const suspend::LineFile file = suspend::readLineFile(AppPath, s.no);
    if (!file.ok) {
        msg::error(this, file.error);
        return false;
    }
    const QString card = s.card_id.trimmed();
    bool found = false;
    MemberCard member;
    if (!card.isEmpty()) {
        try {
            db::Query& q = m_dm.memQuery;
            const int rows = findMember(q, card);
            for (int i = 0; i < rows && !found; ++i) {
                q.seek(i);
                member = memberFromRow(q);
                found = member.card_id.compare(card, Qt::CaseInsensitive) == 0;
            }
            q.first();
        } catch (const db::DbError& e) {
            msg::error(this, QStringLiteral("读取会员资料失败：") + db::describe(e));
            return false;
        }
    }

    // The member and salesperson of whatever was on screen never mix with the recalled sale.
    ResetSaleScreen();
    bool memberDropped = !card.isEmpty();
    if (found) {
        const CardProblem problem = cardProblem(member, QDate::currentDate());
        if (problem != CardProblem::None) {
            msg::warning(this, cardProblemText(problem) + QStringLiteral("\n本单按非会员取回。"), QStringLiteral("提示"));
        } else {
            memberDropped = false;
            // The lines were priced with the discount shown when the sale was put aside.
            bool ok = false;
            int rate = s.zhekou.trimmed().toInt(&ok);
            if (!ok || rate <= 0)
                rate = memberRate(member, Setting, m_dm.discountTbl);
            attachMember(member, rate);
        }
    } else if (!card.isEmpty()) {
        msg::warning(this, QStringLiteral("会员卡") + card + QStringLiteral("已不存在，本单按非会员取回。"), QStringLiteral("提示"));
    }
    sales_id = s.sales_id;
    SalesNo = s.sales_no;
    SalesName.clear();
    statusPanel3->setText(QStringLiteral("销售:"));

    qudan(file.list, memberDropped);
    barcodeinputEdit->setFocus();
    return true;
}

}  // namespace tl::till

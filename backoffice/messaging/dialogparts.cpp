/*
 * Builds widgets the messaging dialogs share and runs their select-all. The functions keep no
 * state; the register box hands its recharge button back through an out parameter, so the caller
 * can wire it further.
 */
#include "backoffice/messaging/dialogparts.h"

#include "common/cloudsettings.h"
#include "common/footergrid.h"
#include "common/msgbox.h"
#include "store/tablemodel.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace tl::messaging {

QPushButton* dialogButton(const QString& caption)
{
    auto* b = new QPushButton(caption);
    b->setAutoDefault(false);
    return b;
}

QGroupBox* makeRegisterBox(const QString& text, int maxWidth, std::function<void(const QString&)> openPage,
                           QPushButton** rechargeBtn)
{
    auto* reg = new QGroupBox(QStringLiteral("注册"));
    auto* regLay = new QVBoxLayout(reg);
    auto* regText = new QLabel(text);
    regText->setWordWrap(true);
    // The site is read once. Both lambdas capture it by value, so a later change of the cloud
    // settings does not reach a box already built.
    const QString site = cloud::settings().smsSite;
    // The site is escaped before it enters rich text, so one with "&" or quotes still gives a
    // working link. The address passed on linkActivated is the href as written.
    auto* link = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(site.toHtmlEscaped()));
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    auto* recharge = dialogButton(QStringLiteral("账号充值"));
    recharge->setEnabled(!site.isEmpty());
    regLay->addWidget(regText);
    regLay->addWidget(link);
    regLay->addWidget(recharge, 0, Qt::AlignLeft);
    reg->setMaximumWidth(maxWidth);
    // The box is the receiver, so the connection ends with the box. A null openPage makes the
    // button do nothing.
    QObject::connect(recharge, &QPushButton::clicked, reg, [openPage, site] {
        if (openPage && !site.isEmpty())
            openPage(site);
    });
    QObject::connect(link, &QLabel::linkActivated, reg, [openPage](const QString& address) {
        if (openPage)
            openPage(address);
    });
    *rechargeBtn = recharge;
    return reg;
}

bool tickAllMembers(QWidget* parent, bool on, db::KeyedTableModel& members, ui::FooterGrid& grid)
{
    // Only ticking needs every row read; clearing acts on the rows already in the model.
    if (on && members.isLoading()) {
        // Every member means those not read yet too.
        try {
            members.finishLoading();
        } catch (const db::DbError& e) {
            // After a failed read the error is shown, and the rows already read still get selected
            // below.
            msg::error(parent, db::failed(QStringLiteral("读取会员"), e));
        }
    }
    if (members.rowCount() == 0)
        return false;
    if (on)
        grid.view()->selectAll();
    else
        grid.view()->clearSelection();
    return true;
}

}  // namespace tl::messaging

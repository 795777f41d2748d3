/*
 * Builds the member browse page: a toolbar, a FooterGrid over a keyed table model of the member
 * table, and a popup menu, all wired up in the constructor. Refreshing goes through reload. reload
 * first writes a pending row edit, then refreshes the model, reselects a row by key or by position
 * and recomputes the footer sums. The filter is kept in m_where and m_params, so the footer counts
 * the same rows as the grid. Dialog actions go through the openEditor, openTopUp and openHistory
 * callables, after which the sheet drops its filter and rereads. Bulk changes announce the member
 * list to the cloud, and the upload runs as a background task.
 */
#include "backoffice/members/membersheet.h"

#include "backoffice/members/memberbrowse.h"
#include "backoffice/members/memberdialogs.h"
#include "common/cloudops.h"
#include "common/cloudsettings.h"
#include "common/cloudtask.h"
#include "common/discountrule.h"
#include "common/getandpost.h"
#include "common/memberbody.h"
#include "common/msgbox.h"
#include "common/numbers.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QCursor>

#include <algorithm>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tl::members {

namespace {

// The extra column that gridColumns appends sits right after the shared ones, at index ColCount;
// the constructor hides it.
constexpr int kLunarColumn = ColCount;   // hidden: the birthday's colour

QList<db::ModelColumn> gridColumns()
{
    QList<db::ModelColumn> c = memberColumns();
    c << db::ModelColumn{QStringLiteral("lunar"), QStringLiteral("农历"), false};
    return c;
}

// The member table of the grid: title clicks go to the page, lunar birthdays in blue.
class MemberTableModel : public db::KeyedTableModel {
public:
    MemberTableModel(db::Connection& conn, QObject* parent)
        : KeyedTableModel(conn, QStringLiteral("member"), QStringLiteral("aid"), gridColumns(), parent) {}

    std::function<void(int column, Qt::SortOrder order)> titleClicked;

    // A header click does not sort here. It goes to titleClicked, so the sheet can post edits,
    // handle the status column and keep the selected member; sortNow does the real sort.
    void sort(int column, Qt::SortOrder order) override
    {
        if (titleClicked)
            titleClicked(column, order);
    }
    void sortNow(int column, Qt::SortOrder order) { KeyedTableModel::sort(column, order); }

    // A typed discount follows the entry pages' rule (empty: 100); another is refused and told.
    std::function<void()> discountRefused;

    // Only an edited discount cell is checked. A refused text returns false, so the model keeps
    // its old value, and the callback reports the refusal.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (index.column() != ColDiscount || role != Qt::EditRole)
            return KeyedTableModel::setData(index, value, role);
        int discount = 100;
        if (!ParseDiscount(value.toString(), &discount)) {
            if (discountRefused)
                discountRefused();
            return false;
        }
        // The parsed integer is stored, not the typed text.
        return KeyedTableModel::setData(index, discount, role);
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::ForegroundRole) {
            // The hidden lunar column holds -1 for a lunar birthday; every other cell gets no
            // foreground colour from this model.
            if (index.column() == ColBirthday && KeyedTableModel::data(this->index(index.row(), kLunarColumn)).toInt() == -1)
                return QColor(Qt::blue);
            return {};
        }
        return KeyedTableModel::data(index, role);
    }
};

}  // namespace

TmemberSheet::TmemberSheet(const MemberContext& context, QWidget* parent)
    : QWidget(parent), m_ctx(context), m_conn(*context.conn)
{
    setObjectName(QStringLiteral("memberSheet"));
    setWindowTitle(QStringLiteral("会员浏览"));
    // The action handlers call these callables, which open the modal dialogs, and then reread the
    // grid.
    openEditor = [this](const QString& card) { TmemberEditfrm::edit(m_ctx, card, this); };
    openTopUp = [this](const QString& card) { TrechargeForm::run(m_ctx, card, this); };
    openHistory = [this](const QString& card) { TmemviewForm::showFor(m_ctx, card, this); };

    memqryEdit = new QLineEdit(this);
    memqryEdit->setPlaceholderText(QStringLiteral("卡号/电话/姓名"));
    memSearchBtn = new QPushButton(QStringLiteral("搜索"), this);
    bsSkinSpeedButton21 = new QPushButton(QStringLiteral("刷新"), this);
    buyhisBtn = new QPushButton(QStringLiteral("购买记录"), this);
    chongzhiBtn = new QPushButton(QStringLiteral("充值"), this);
    bsSkinSpeedButton25 = new QPushButton(QStringLiteral("操作"), this);
    uploadmemBtn = new QPushButton(QStringLiteral("会员同步到云端"), this);
    bsSkinAnimateGauge2 = new QProgressBar(this);
    // A range of 0 to 0 makes the bar a busy indicator; it is shown only while an upload runs.
    bsSkinAnimateGauge2->setRange(0, 0);
    bsSkinAnimateGauge2->setMaximumWidth(160);
    bsSkinAnimateGauge2->hide();
    auto navButton = [this](const QString& text, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setToolTip(tip);
        return b;
    };
    firstBtn = navButton(QStringLiteral("|◀"), QStringLiteral("第一条"));
    lastBtn = navButton(QStringLiteral("▶|"), QStringLiteral("最后一条"));
    deleteBtn = navButton(QStringLiteral("−"), QStringLiteral("删除"));
    postBtn = navButton(QStringLiteral("✔"), QStringLiteral("保存"));
    cancelBtn = navButton(QStringLiteral("✘"), QStringLiteral("取消"));

    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("会员查询:"), this));
    bar->addWidget(memqryEdit);
    for (QWidget* w : std::initializer_list<QWidget*>{memSearchBtn, bsSkinSpeedButton21, buyhisBtn, chongzhiBtn,
                                                      bsSkinSpeedButton25, uploadmemBtn, bsSkinAnimateGauge2})
        bar->addWidget(w);
    bar->addSpacing(12);
    for (QWidget* w : std::initializer_list<QWidget*>{firstBtn, lastBtn, deleteBtn, postBtn, cancelBtn})
        bar->addWidget(w);
    bar->addStretch();

    memberGrid = new ui::FooterGrid(this);
    auto* model = new MemberTableModel(m_conn, this);
    memberTbl = model;
    // Told once the grid's editor has closed, not inside its commit.
    model->discountRefused = [this] {
        QTimer::singleShot(0, this, [this] { msg::warning(this, QString::fromUtf8(kBadDiscountText)); });
    };
    memberGrid->setModel(memberTbl);
    memberGrid->setColumnHidden(kLunarColumn, true);
    memberGrid->setFooterVisible(true);
    const ui::ColumnFormat points{ui::ColumnKind::Number, 0, {}};
    for (int c : {ColAddup, ColRemain, ColExchange})
        memberGrid->setColumnFormat(c, points);
    memberGrid->setColumnFormat(ColStatus, ui::ColumnFormat{ui::ColumnKind::Check, 0, {}});
    // memberSheetShow sets these formats again, so a currency sign changed in the context shows on
    // the next show.
    setMoneyFormats();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(memberGrid);

    memberPopup = new QMenu(this);
    memeditMenu = memberPopup->addAction(QStringLiteral("编辑模式"));
    memeditMenu->setCheckable(true);
    memeditpop = memberPopup->addAction(QStringLiteral("编辑会员"));
    N11 = memberPopup->addAction(QStringLiteral("购买记录"));
    N3 = memberPopup->addAction(QStringLiteral("充值"));
    N14 = memberPopup->addAction(QStringLiteral("积分清零"));
    N13 = memberPopup->addAction(QStringLiteral("删除会员"));

    // The order passed by the view is ignored; memberGridTitleBtnClick reads the header's
    // indicator instead.
    model->titleClicked = [this](int column, Qt::SortOrder) { memberGridTitleBtnClick(column); };
    connect(memeditMenu, &QAction::triggered, this, &TmemberSheet::memeditMenuClick);
    connect(memeditpop, &QAction::triggered, this, &TmemberSheet::memeditpopClick);
    connect(N11, &QAction::triggered, this, &TmemberSheet::buyhisBtnClick);
    connect(N3, &QAction::triggered, this, &TmemberSheet::N3Click);
    connect(N14, &QAction::triggered, this, &TmemberSheet::N14Click);
    connect(N13, &QAction::triggered, this, &TmemberSheet::N13Click);
    connect(memSearchBtn, &QPushButton::clicked, this, &TmemberSheet::memSearchBtnClick);
    connect(memqryEdit, &QLineEdit::returnPressed, this, &TmemberSheet::memSearchBtnClick);
    connect(bsSkinSpeedButton21, &QPushButton::clicked, this, &TmemberSheet::bsSkinSpeedButton21Click);
    connect(buyhisBtn, &QPushButton::clicked, this, &TmemberSheet::buyhisBtnClick);
    connect(chongzhiBtn, &QPushButton::clicked, this, &TmemberSheet::chongzhiBtnClick);
    connect(uploadmemBtn, &QPushButton::clicked, this, &TmemberSheet::uploadmemBtnClick);
    connect(bsSkinSpeedButton25, &QPushButton::pressed, this, [this] { memberPopup->popup(QCursor::pos()); });
    connect(firstBtn, &QToolButton::clicked, this, [this] { memberGrid->selectRow(0); });
    connect(lastBtn, &QToolButton::clicked, this, [this] { memberGrid->selectRow(memberTbl->rowCount() - 1); });
    connect(deleteBtn, &QToolButton::clicked, this, &TmemberSheet::N13Click);
    connect(postBtn, &QToolButton::clicked, this, &TmemberSheet::postClick);
    connect(cancelBtn, &QToolButton::clicked, this, &TmemberSheet::cancelClick);
    connect(memberGrid, &ui::FooterGrid::rowDoubleClicked, this, [this] { memberGridDblClick(); });

    QTableView* view = memberGrid->view();
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this,
            [this, view](const QPoint& at) { memberPopup->popup(view->viewport()->mapToGlobal(at)); });
    // Leaving an edited row writes it.
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now, const QModelIndex& before) {
                // Only moving away from the one dirty row writes it; changing column within that
                // row does not.
                if (memberTbl->isDirty() && before.isValid() && before.row() == memberTbl->dirtyRow()
                    && now.row() != before.row())
                    postPending();
            });
}

void TmemberSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A non-spontaneous show comes from the application showing the page, not from the window
    // system restoring it, so the reload runs when the page is opened.
    if (!event->spontaneous())
        memberSheetShow();
}

void TmemberSheet::setMoneyFormats()
{
    const ui::ColumnFormat money{ui::ColumnKind::Money, 2, m_ctx.currencySign()};
    memberGrid->setColumnFormat(ColTotalRecharge, money);
    memberGrid->setColumnFormat(ColBalance, money);
}

void TmemberSheet::memberSheetShow()
{
    setMoneyFormats();
    // Without full rights, an active edit mode is switched off on each show, which also writes a
    // pending edit.
    if (!m_ctx.fullRights() && memeditMenu->isChecked())
        memeditMenuClick(false);
    // Keeps the current member by its key, or the same row position if that member is gone.
    reload(memberTbl->keyAt(memberGrid->currentRow()), memberGrid->currentRow());
    // Columns as wide as their texts (dates with their times) when the page is shown; a filter
    // or a refresh keeps widths the user set.
    memberGrid->fitColumnsToContents();
}

void TmemberSheet::applyFilter(const QString& where, const db::Params& params)
{
    // Stored so that updateFooter and later reloads use the same filter as the grid.
    m_where = where;
    m_params = params;
    memberTbl->setFilter(where, params);
    reload();
}

void TmemberSheet::reload(qint64 keepAid, int fallbackRow)
{
    // A pending edit is posted first; if posting fails, its error has already been shown and the
    // grid is not refreshed.
    if (memberTbl->isDirty() && !postPending())
        return;
    try {
        memberTbl->refresh();
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("读取会员"), e));
        return;
    }
    // With keepAid -1 the fallback is used: fallbackRow 5 with 3 rows selects row 2, and with no
    // rows the row is -1 and nothing is selected.
    int row = keepAid >= 0 ? memberTbl->rowOfKey(keepAid) : -1;
    if (row < 0)
        row = std::min(std::max(fallbackRow, 0), memberTbl->rowCount() - 1);
    if (row >= 0)
        memberGrid->selectRow(row);
    updateFooter();
}

void TmemberSheet::updateFooter()
{
    MemberFooter f;
    try {
        // A failed footer query leaves the old sums in place (see below); the grid itself has
        // already refreshed.
        f = memberFooter(m_conn, MemberFilter{m_where, m_params});
    } catch (const db::DbError&) {
        // The footer stays as it was; the grid shows the rows.
        return;
    }
    memberGrid->setFooterText(ColCard, QStringLiteral("合计:"));
    memberGrid->setFooterText(ColName, QStringLiteral("共:") + QString::number(f.count));
    memberGrid->setFooterValue(ColBuyTimes, f.buyTimes, ui::ColumnFormat{ui::ColumnKind::Number, 0, {}});
    // "#####": a sum of 0 shows nothing.
    memberGrid->setFooterText(ColAddup, num::FormatFloat(QStringLiteral("#####"), f.addup));
    memberGrid->setFooterText(ColRemain, num::FormatFloat(QStringLiteral("#####"), f.remain));
    memberGrid->setFooterText(ColExchange, num::FormatFloat(QStringLiteral("#####"), f.exchange));
}

void TmemberSheet::memSearchBtnClick()
{
    MemberFilter f;
    try {
        f = searchMembers(m_conn, memqryEdit->text());
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("查询会员"), e));
        return;
    }
    applyFilter(f.where, f.params);
}

void TmemberSheet::bsSkinSpeedButton21Click()
{
    applyFilter(QString(), {});
}

void TmemberSheet::rereadAll()
{
    // The key is read before the filter is dropped, so the same member stays selected among all
    // rows.
    const qint64 aid = memberTbl->keyAt(memberGrid->currentRow());
    m_where.clear();
    m_params.clear();
    memberTbl->setFilter(QString(), {});
    reload(aid);
}

QString TmemberSheet::currentCard() const
{
    const int row = memberGrid->currentRow();
    if (row < 0 || row >= memberTbl->rowCount())
        return QString();
    // Returns an empty card when no valid row is current.
    return memberTbl->value(row, QStringLiteral("card_id")).toString();
}

void TmemberSheet::buyhisBtnClick()
{
    if (memberTbl->rowCount() == 0 || memberGrid->currentRow() < 0)
        return;
    openHistory(currentCard());
}

void TmemberSheet::chongzhiBtnClick()
{
    // The toolbar top-up opens with an empty card for the user to type in; the menu entry N3
    // passes the current card and needs rights.
    openTopUp(QString());
    // After the dialog closes, the filter is dropped and all members are reread, so changed
    // balances show.
    rereadAll();
}

void TmemberSheet::N3Click()
{
    if (!m_ctx.requireRights(this))
        return;
    if (memberGrid->currentRow() < 0)
        return;
    openTopUp(currentCard());
    rereadAll();
}

void TmemberSheet::memberGridDblClick()
{
    memeditpopClick();
}

void TmemberSheet::memeditpopClick()
{
    // fullRights is checked silently here: double click and the menu entry simply do nothing
    // without it.
    if (!m_ctx.fullRights() || memberGrid->currentRow() < 0 || memberTbl->rowCount() == 0)
        return;
    if (memberTbl->isDirty() && !postPending())
        return;
    openEditor(currentCard());
    rereadAll();
}

void TmemberSheet::memeditMenuClick(bool on)
{
    // Switching edit mode on needs rights; on refusal the menu's check mark is undone.
    if (on && !m_ctx.requireRights(this)) {
        memeditMenu->setChecked(false);
        return;
    }
    if (!on && memberTbl->isDirty())
        postPending();
    memeditMenu->setChecked(on);
    memberTbl->setEditable(on);
    memberGrid->setEditMode(on);
}

bool TmemberSheet::postPending()
{
    try {
        memberTbl->post();
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("保存会员"), e));
        return false;
    }
    // The footer is recomputed because the posted row can change the sums.
    updateFooter();
    return true;
}

void TmemberSheet::postClick()
{
    if (QWidget* editor = QApplication::focusWidget(); editor && memberGrid->view()->isAncestorOf(editor))
        memberGrid->view()->setFocus();   // commits an open cell editor first
    postPending();
}

void TmemberSheet::cancelClick()
{
    memberTbl->cancel();
}

void TmemberSheet::memberGridTitleBtnClick(int column)
{
    // The constructor sets memberTbl to a MemberTableModel, the type sortNow belongs to.
    auto* model = static_cast<MemberTableModel*>(memberTbl);
    QHeaderView* header = memberGrid->view()->horizontalHeader();
    // The header's indicator gives the order to sort by. restoreMark puts the indicator back on
    // the model's current order whenever no sort happens.
    const Qt::SortOrder order = header->sortIndicatorOrder();
    auto restoreMark = [&] { header->setSortIndicator(memberTbl->orderColumn(), memberTbl->order()); };
    // Columns that titleSorts refuses keep the old order.
    if (!titleSorts(column)) {
        restoreMark();
        return;
    }
    if (memberTbl->isDirty() && !postPending()) {
        restoreMark();
        return;
    }
    // A click on the status title can flip every member's status instead; declining the question
    // falls through to an ordinary sort by status.
    if (column == ColStatus) {
        if (msg::ask(this, QStringLiteral("是否全部改变状态？"))) {
            restoreMark();
            if (!m_ctx.requireRights(this))
                return;
            try {
                toggleAllStatuses(m_conn);
            } catch (const db::DbError& e) {
                msg::error(this, db::failed(QStringLiteral("修改会员状态"), e));
                return;
            }
            // The changed list is announced to the cloud, then the grid rereads and keeps the
            // current member.
            announceMemberList(m_conn, m_ctx.isOnline(), m_ctx.shopId());
            reload(memberTbl->keyAt(memberGrid->currentRow()), memberGrid->currentRow());
            return;
        }
    }
    const qint64 aid = memberTbl->keyAt(memberGrid->currentRow());
    try {
        model->sortNow(column, order);
    } catch (const db::DbError& e) {
        restoreMark();
        msg::error(this, db::failed(QStringLiteral("读取会员"), e));
        return;
    }
    // After sorting, the member selected before is found by key; if it is gone, the first row is
    // selected.
    int row = memberTbl->rowOfKey(aid);
    memberGrid->selectRow(row >= 0 ? row : 0);
}

void TmemberSheet::N14Click()
{
    if (!m_ctx.requireRights(this))
        return;
    // The question comes before any pending edit is written, so declining changes nothing.
    if (!msg::ask(this, QStringLiteral("此操作将对所有会员积分进行清零，是否确认要清零？")))
        return;
    if (memberTbl->isDirty() && !postPending())
        return;
    try {
        zeroAllPoints(m_conn);
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("积分清零"), e));
        return;
    }
    announceMemberList(m_conn, m_ctx.isOnline(), m_ctx.shopId());
    reload(memberTbl->keyAt(memberGrid->currentRow()), memberGrid->currentRow());
}

void TmemberSheet::N13Click()
{
    if (!m_ctx.requireRights(this))
        return;
    const int row = memberGrid->currentRow();
    if (row < 0 || memberTbl->rowCount() == 0)
        return;
    if (!msg::ask(this, QStringLiteral("是否确认删除该会员？")))
        return;
    // The row is deleted by key. reload(-1, row) then selects the same position: the next member,
    // or the new last row if the last one was deleted.
    const qint64 aid = memberTbl->keyAt(row);
    try {
        db::Query q(m_conn);
        db::ExecQuerySQL(q, QStringLiteral("delete from member where aid=:aid"), {{QStringLiteral(":aid"), aid}});
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("删除会员"), e));
        return;
    }
    reload(-1, row);
}

void TmemberSheet::uploadmemBtnClick()
{
    // Only one upload runs at a time; a click while a task is running does nothing.
    if (m_sync && m_sync->isRunning())
        return;
    std::optional<QByteArray> body;
    try {
        body = memberListSnapshot(m_conn, m_ctx.shopId());
    } catch (const db::DbError& e) {
        msg::error(this, db::failed(QStringLiteral("读取会员"), e));
        return;
    }
    if (!body)
        return;   // no member: nothing to send
    const QString url = cloud::ApiUrl(QString::fromLatin1(kMemberBatchPath));
    bsSkinAnimateGauge2->show();
    m_sync = cloud::RunTask(
        this, [url, text = QString::fromUtf8(*body)] { return url.isEmpty() ? QString() : HttpPostText(url, text); },
        [this](const QString& reply) {
            bsSkinAnimateGauge2->hide();
            if (reply.contains(QStringLiteral("true")))
                msg::info(this, QStringLiteral("会员信息已上报到云数据库"));
        });
    // The upload button stays disabled while the task runs.
    m_sync->disableWhileRunning({uploadmemBtn});
    // A cancelled task also hides the busy bar, since the reply handler does not run.
    connect(m_sync, &cloud::CloudTask::cancelled, bsSkinAnimateGauge2, &QWidget::hide);
}

void bulkChangeEndDates(QWidget* parent, const MemberContext& context, const QDate& endDate)
{
    // Rights are checked first; then every end date is set, the list is announced and success is
    // shown.
    if (!context.requireRights(parent))
        return;
    try {
        setAllEndDates(*context.conn, endDate);
    } catch (const db::DbError& e) {
        msg::error(parent, db::failed(QStringLiteral("修改会员有效期"), e));
        return;
    }
    announceMemberList(*context.conn, context.isOnline(), context.shopId());
    msg::info(parent, QStringLiteral("已完成批量更改"));
}

void jf2rechargeBtnClick(QWidget* parent, const MemberContext& context, const QString& r)
{
    std::optional<int> changed;
    try {
        changed = pointsIntoBalance(*context.conn, r);
    } catch (const db::DbError& e) {
        msg::error(parent, db::failed(QStringLiteral("积分转储值"), e));
        return;
    }
    // An empty result from pointsIntoBalance ends here, with no announcement and no message.
    if (!changed)
        return;
    announceMemberList(*context.conn, context.isOnline(), context.shopId());
    msg::info(parent, QStringLiteral("积分已兑换成会员卡余额"));
}

}  // namespace tl::members

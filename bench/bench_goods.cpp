// The back office's goods pages on a large catalogue: the browse page opened from a click as the
// main window does it, timed to its painted first screen, with the longest stall while the rest of
// the keys arrive, and Ctrl+End and Page Down on the shown grid; the model alone: opening the
// browse page (keys read, first screen fetched), each filter, a sort, Ctrl+End and Page Down, the query page's fuzzy searches
// and its date search, each beside the raw SQL of the page's own statement stepped to its end;
// then deleting 100 selected sold goods and exporting all goods.
//
// Usage: bench_goods <program folder> [--runs N]
#include "backoffice/goods/goodsactions.h"
#include "backoffice/goods/goodsbrwsheet.h"
#include "backoffice/goods/goodsgrid.h"
#include "bench/harness.h"
#include "bench/rawdb.h"
#include "common/dbkeys.h"
#include "store/tablemodel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>

using namespace tl;
using namespace tl::bench;

namespace {

constexpr int kScreen = 30;   // rows on one screen

// Reads the cells of `count` rows from `first`, as painting a screen does.
void fetchScreen(db::KeyedTableModel& m, int first, int count = kScreen)
{
    // The last row is clamped to rowCount, so a screen near the end reads only the rows that
    // exist. Every column of each row is read.
    const int last = std::min(m.rowCount(), first + count);
    for (int r = first; r < last; ++r)
        for (int c = 0; c < m.columnCount(); ++c)
            (void)m.data(m.index(r, c));
}

QString textOf(const Stmt& st, int col)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.handle(), col)));
}

// values are bound in order to ?1, ?2 and so on. The result is the count returned by drain.
int64_t rawRead(RawDb& db, const char* sql, const std::vector<QString>& values = {})
{
    Stmt st(db.handle(), sql);
    for (size_t i = 0; i < values.size(); ++i)
        st.bind(int(i) + 1, values[i]);
    return st.drain();
}

}  // namespace

int main(int argc, char** argv)
{
    // An empty QT_QPA_PLATFORM counts as unset too, and gets the offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const BenchArgs a = parseBenchArgs("bench_goods", app.arguments().mid(1));
    const QByteArray key = tl::currentKey();
    try {
        RawDb raw(a.dbPath, key);
        Stmt(raw.handle(), "PRAGMA cache_size=32768").exec();
        db::Connection conn;
        conn.open(a.dbPath, key);
        conn.setCacheSize(32768);
        std::printf("bench_goods: %s (%lld goods), %d runs\n", qPrintable(a.dbPath),
                    qlonglong(raw.scalar("select count(*) from goods")), a.runs);

        // The first class by class_id becomes the category filter. It stays empty when there are
        // no classes.
        QString category;
        {
            Stmt st(raw.handle(), "select class_name from class order by class_id limit 1");
            if (st.step())
                category = textOf(st, 0);
        }
        QString barcodePart, namePart;
        {
            // The goods at offset 5000 supplies the search texts: six barcode characters from
            // index 3 for the barcode hit, and the first two name characters for the name search.
            Stmt st(raw.handle(), "select barcode,name from goods where hide=0 order by goods_id limit 1 offset 5000");
            st.step();
            barcodePart = textOf(st, 0).mid(3, 6);
            namePart = textOf(st, 1).left(2);
        }
        // The low-stock threshold as text, bound into the raw statements next to the model's own
        // filter.
        const QString low = QString::number(bo::lowStockThreshold(conn));

        db::KeyedTableModel model(conn, QStringLiteral("goods"), QStringLiteral("goods_id"),
                                  bo::goodsColumns(bo::GoodsGridKind::Browse));
        // browse builds the page's filter from the category and the low-stock flag, drops any
        // sort, re-reads the keys and fetches the first screen. This is the model-only form of
        // opening the page.
        auto browse = [&](const QString& cat, bool lowStock) {
            QString where;
            db::Params params;
            bo::browseFilter(cat, lowStock, bo::lowStockThreshold(conn), &where, &params);
            model.setFilter(where, params);
            model.setOrder(-1, Qt::AscendingOrder);
            model.refresh();
            fetchScreen(model, 0);
        };

        printHeader("browse page in its window (1366x768)");
        {
            // A navigation button and a page stack, as the main window opens a page: the page is
            // made on the click and shown; the time runs from the click to the end of the grid's
            // first paint.
            bo::GoodsState state;
            state.FullRights = true;
            state.CurrencySign = QStringLiteral("￥");
            QWidget window;
            auto* nav = new QPushButton(QStringLiteral("商品浏览"), &window);
            auto* stack = new QStackedWidget(&window);
            auto* layout = new QVBoxLayout(&window);
            layout->addWidget(nav);
            layout->addWidget(stack);
            // The window has the size named in the header. Timing waits until it is exposed, so
            // the first paint of the window itself is not counted.
            window.resize(1366, 768);
            window.show();
            (void)QTest::qWaitForWindowExposed(&window);
            bo::Goodsbrwsheet* page = nullptr;
            // The page is built only when the button is clicked, as the main window builds it.
            QObject::connect(nav, &QPushButton::clicked, &window, [&] {
                page = new bo::Goodsbrwsheet(conn, state);
                stack->addWidget(page);
                stack->setCurrentWidget(page);
            });
            // An event filter that notes the first Paint event it sees. It returns false, so no
            // event is held back.
            struct PaintWatch : QObject {
                bool painted = false;
                bool eventFilter(QObject*, QEvent* e) override
                {
                    if (e->type() == QEvent::Paint)
                        painted = true;
                    return false;
                }
            };
            // The application-wide watch waits for any paint, for the page to exist and for the
            // grid's viewport to be visible. A second watch on that viewport then waits for the
            // grid's own paint.
            auto open = [&] {
                PaintWatch watch;
                qApp->installEventFilter(&watch);
                QTest::mouseClick(nav, Qt::LeftButton);
                while (!watch.painted || !page || !page->goodsDBGrid->view()->viewport()->isVisible())
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                // The grid's own paint: wait until its viewport has painted once.
                PaintWatch grid;
                page->goodsDBGrid->view()->viewport()->installEventFilter(&grid);
                while (!grid.painted)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                qApp->removeEventFilter(&watch);
            };
            auto close = [&] {
                if (page) {
                    // Let the remaining keys arrive before the page goes, timing the longest stall.
                    delete page;
                    page = nullptr;
                }
            };
            std::vector<double> firstScreens, stalls, allKeys;
            // runs + 1 passes: pass 0 runs with a cold page cache and is printed alone, and only
            // the later passes are kept as samples.
            for (int run = 0; run <= a.runs; ++run) {
                const auto start = Clock::now();
                open();
                const double first = msSince(start);
                double longest = 0;
                // Each turn of the event loop is timed while the model is still loading keys. The
                // longest turn is the stall a user would feel.
                while (page->goodsModel->isLoading()) {
                    const auto turn = Clock::now();
                    QCoreApplication::processEvents();
                    longest = std::max(longest, msSince(turn));
                }
                const double all = msSince(start);
                if (run == 0) {
                    std::printf("%-40s %10.3f ms  (first run, cold page cache of the model)\n", "click to painted grid, first",
                                first);
                } else {
                    firstScreens.push_back(first);
                    stalls.push_back(longest);
                    allKeys.push_back(all);
                }
                // On the last pass the page is still open, so the key tests run on it before it is
                // closed.
                if (run == a.runs) {
                    QTableView* view = page->goodsDBGrid->view();
                    view->setFocus();
                    // Each key on a screen not read before (the model's pages dropped), timed
                    // to the key handled and to the screen repainted.
                    std::vector<double> ends, endsPainted, downs, downsPainted;
                    for (int i = 0; i < a.runs; ++i) {
                        // Ctrl+Home and a repaint start the grid from the top. reloadRows then
                        // drops the model's pages, so Ctrl+End has to read a screen afresh. It is
                        // timed once when the key is handled and again after the repaint.
                        QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
                        view->viewport()->repaint();
                        page->goodsModel->reloadRows();
                        auto t = Clock::now();
                        QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
                        ends.push_back(msSince(t));
                        view->viewport()->repaint();
                        endsPainted.push_back(msSince(t));
                        // The Page Down start row moves by 997 rows per pass, so each pass reads
                        // different rows.
                        const int mid = page->goodsModel->rowCount() / 2 + i * 997;
                        page->goodsDBGrid->selectRow(mid);
                        view->viewport()->repaint();
                        page->goodsModel->reloadRows();
                        t = Clock::now();
                        QTest::keyClick(view, Qt::Key_PageDown);
                        downs.push_back(msSince(t));
                        view->viewport()->repaint();
                        downsPainted.push_back(msSince(t));
                    }
                    std::printf("rows in the grid: %d\n", page->goodsModel->rowCount());
                    print("Ctrl+End (key handled)", Timing::of(ends));
                    print("Ctrl+End (screen repainted)", Timing::of(endsPainted));
                    print("Page Down (key handled)", Timing::of(downs));
                    print("Page Down (screen repainted)", Timing::of(downsPainted));
                }
                close();
            }
            // The warm click-to-paint time is set beside a raw read of the keys the browse page
            // needs.
            print("click to painted grid (warm)", Timing::of(firstScreens),
                  measure(a.runs, [&] { rawRead(raw, "select goods_id from goods where hide=0 order by goods_id"); }));
            print("longest stall while the rest loads", Timing::of(stalls));
            print("click to all keys in", Timing::of(allKeys));
        }

        printHeader("browse page");
        print("open (keys + first screen)", measure(a.runs, [&] { browse(bo::kAllClasses, false); }),
              measure(a.runs, [&] { rawRead(raw, "select * from goods where hide=0"); }));
        print("filter: a category", measure(a.runs, [&] { browse(category, false); }),
              measure(a.runs, [&] { rawRead(raw, "select * from goods where hide=0 and class_name=?1", {category}); }));
        print("filter: 未分组", measure(a.runs, [&] { browse(bo::kNoClass, false); }),
              measure(a.runs, [&] { rawRead(raw, "select * from goods where hide=0 and (class_name is null or class_name='')"); }));
        print("filter: 低库存", measure(a.runs, [&] { browse(bo::kAllClasses, true); }),
              measure(a.runs, [&] { rawRead(raw, "select * from goods where hide=0 and amount<=?1", {low}); }));
        print("filter: category + 低库存", measure(a.runs, [&] { browse(category, true); }),
              measure(a.runs, [&] { rawRead(raw, "select * from goods where hide=0 and class_name=?1 and amount<=?2", {category, low}); }));
        browse(bo::kAllClasses, false);
        const int priceColumn = model.columnOf(QStringLiteral("price"));
        print("sort by 零售价", measure(a.runs, [&] { model.sort(priceColumn, Qt::AscendingOrder); fetchScreen(model, 0); }),
              measure(a.runs, [&] { rawRead(raw, "select * from goods where hide=0 order by price"); }));
        browse(bo::kAllClasses, false);
        // A screen not read before: its page of rows is read by key. The raw figure reads the same
        // 30 rows by key range.
        const QString lastKey = QString::number(model.keyAt(model.rowCount() - kScreen));
        print("Ctrl+End (last screen)", measureEach(a.runs, [&] { model.reloadRows(); },
                                                    [&] { fetchScreen(model, model.rowCount() - kScreen); }),
              measure(a.runs, [&] { rawRead(raw, "select * from goods where hide=0 and goods_id>=?1", {lastKey}); }));
        const int mid = model.rowCount() / 2;
        // midKey and midEnd bound the 30 rows of the mid-list screen, so the raw read fetches the
        // same rows by key range.
        const QString midKey = QString::number(model.keyAt(mid)), midEnd = QString::number(model.keyAt(mid + kScreen - 1));
        print("Page Down mid-list", measureEach(a.runs, [&] { model.reloadRows(); }, [&] { fetchScreen(model, mid); }),
              measure(a.runs, [&] { rawRead(raw, "select * from goods where hide=0 and goods_id between ?1 and ?2", {midKey, midEnd}); }));

        printHeader("query page");
        db::KeyedTableModel query(conn, QStringLiteral("goods"), QStringLiteral("goods_id"),
                                  bo::goodsColumns(bo::GoodsGridKind::Query));
        // The search steps run in order until one finds rows. When none does, the last filter
        // stays set and the screen is empty.
        auto search = [&](const QString& text) {
            for (const auto& s : bo::searchSteps(text, true)) {
                query.setFilter(s.where, s.params);
                query.refresh();
                if (query.rowCount() > 0)
                    break;
            }
            fetchScreen(query, 0);
        };
        const QString likeBarcode = QStringLiteral("%") + barcodePart + QStringLiteral("%");
        const QString likeName = QStringLiteral("%") + namePart + QStringLiteral("%");
        print("fuzzy search, barcode hit", measure(a.runs, [&] { search(barcodePart); }),
              measure(a.runs, [&] { rawRead(raw, "select * from goods where hide=0 and barcode like ?1", {likeBarcode}); }));
        // The raw side follows the same order, barcode, then goods_no, then name, and stops at the
        // first that finds rows.
        print("fuzzy search, name-only hit", measure(a.runs, [&] { search(namePart); }), measure(a.runs, [&] {
                  if (!rawRead(raw, "select * from goods where hide=0 and barcode like ?1", {likeName})
                      && !rawRead(raw, "select * from goods where hide=0 and goods_no like ?1", {likeName}))
                      rawRead(raw, "select * from goods where hide=0 and name like ?1", {likeName});
              }));
        const QDate to = QDate::currentDate();
        const QDate from = to.addYears(-1);
        const QString f = from.toString(QStringLiteral("yyyy-MM-dd")), t = to.toString(QStringLiteral("yyyy-MM-dd"));
        // A year back from today, with both ends included, the same as the raw date(in_date)
        // range.
        print("date search (a year)", measure(a.runs, [&] {
                  const auto s = bo::dateSearch(from, to);
                  query.setFilter(s.where, s.params);
                  query.refresh();
                  fetchScreen(query, 0);
              }),
              measure(a.runs, [&] { rawRead(raw, "SELECT * FROM goods where hide=0 and date(in_date)>=?1 and date(in_date)<=?2", {f, t}); }));

        printHeader("bulk work");
        {
            // 100 sold goods deleted (hidden) in one go, inside a transaction rolled back each run.
            std::vector<qint64> sold;
            // The 100 lowest goods ids that appear on any order line, so every deleted good is one
            // that has been sold.
            Stmt st(raw.handle(), "select distinct goods_id from order_detail order by goods_id limit 100");
            while (st.step())
                sold.push_back(st.integer(0));
            QList<qint64> ids(sold.begin(), sold.end());
            print("delete 100 selected sold goods", measure(a.runs, [&] {
                      db::Transaction tr(conn);
                      bo::deleteGoods(conn, ids);
                  }));
        }
        {
            QTemporaryDir dir;
            ui::FooterGrid grid;
            // The model is refreshed over all goods before the grid is set up, so the export
            // covers the whole catalogue.
            browse(bo::kAllClasses, false);
            bo::GoodsState state;
            state.FullRights = true;
            bo::setupGoodsGrid(grid, model, state, 3);
            // At most 3 runs, since exporting the whole catalogue is slow. A failed export throws
            // with the grid's error text.
            print("export all goods (.xlsx)", measure(std::min(a.runs, 3), [&] {
                      QString error;
                      if (!grid.exportXlsx(dir.filePath(QStringLiteral("all.xlsx")), &error))
                          throw std::runtime_error(error.toStdString());
                  }, 0));
        }
    } catch (const std::exception& e) {
        // Any failure prints its message and exits with status 1.
        std::fprintf(stderr, "bench_goods: %s\n", e.what());
        return 1;
    }
    return 0;
}

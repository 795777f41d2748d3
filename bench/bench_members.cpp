// The member look-up of the member edit and the card dialog (findMember) on the generated
// database: a card number typed in another case, a WeChat card, an exact name, an exact
// telephone and part of a telephone, each beside the same statements run through the raw C API.
// Every exact step must search an index: the plan of each is checked and a scan fails the run.
//
// Usage: bench_members <program folder> [--runs N]
#include "bench/harness.h"
#include "bench/rawdb.h"
#include "common/dbkeys.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/members/members.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>
#include <stdexcept>

using namespace tl::bench;
using tl::till::TDM;

namespace {

// The look-up's statements, in its order, as findMember runs them.
const char* const kSteps[] = {
    "select *,(ifnull(addup,0)-ifnull(exchange,0)) as jifen from member where (card_id=?1 COLLATE NOCASE)\r\n"
    "or (wxcardid=?1 COLLATE NOCASE)",
    "select *,(ifnull(addup,0)-ifnull(exchange,0)) as jifen from member where name=?1",
    "select *,(ifnull(addup,0)-ifnull(exchange,0)) as jifen from member where tel=?1",
    "select *,(ifnull(addup,0)-ifnull(exchange,0)) as jifen from member where name like ?1 escape '\\'",
    "select *,(ifnull(addup,0)-ifnull(exchange,0)) as jifen from member where tel like ?1 escape '\\'",
};
const int kExactSteps = 3;

QString textOf(const Stmt& st, int col)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st.handle(), col)));
}

QString firstText(RawDb& db, const char* sql)
{
    Stmt st(db.handle(), sql);
    if (!st.step())
        throw std::runtime_error(std::string("no row for: ") + sql);
    return textOf(st, 0);
}

// The raw look-up: the same statements in the same order until one finds rows.
int64_t rawLookUp(RawDb& db, const QString& x)
{
    for (int i = 0; i < 5; ++i) {
        Stmt st(db.handle(), kSteps[i]);
        st.bind(1, i < kExactSteps ? x : tl::till::containsPattern(x));
        const int64_t n = st.drain();
        if (n > 0)
            return n;
    }
    return 0;
}

// The plan of every exact step must search an index; returns false (and says so) on a scan.
bool plansSearchIndexes(RawDb& db)
{
    bool ok = true;
    for (int i = 0; i < kExactSteps; ++i) {
        Stmt plan(db.handle(), (std::string("explain query plan ") + kSteps[i]).c_str());
        plan.bind(1, "x");
        while (plan.step()) {
            const QString detail = textOf(plan, 3);
            std::printf("  plan of step %d: %s\n", i + 1, qPrintable(detail));
            if (detail.contains(QLatin1String("SCAN TABLE member")) || detail.startsWith(QLatin1String("SCAN "))) {
                std::printf("  step %d scans the member table\n", i + 1);
                ok = false;
            }
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const BenchArgs parsed = parseBenchArgs("bench_members", app.arguments().mid(1));
    const int runs = parsed.runs;

    try {
        RawDb raw(parsed.dbPath, tl::currentKey());
        Stmt(raw.handle(), "PRAGMA cache_size=32768").exec();

        tl::till::resetGlobals();
        auto dm = std::make_unique<TDM>(parsed.folder);
        QString error;
        if (dm->DataModuleCreate(&error) != TDM::OpenResult::Ok)
            throw std::runtime_error("the till cannot open the database: " + error.toStdString());
        // The data module has made its read indexes; the raw connection sees them too.

        std::printf("bench_members: %s (%lld members, %lld with a WeChat card), %d runs\n", qPrintable(parsed.dbPath),
                    qlonglong(raw.scalar("select count(*) from member")),
                    qlonglong(raw.scalar("select count(*) from member where wxcardid<>''")), runs);
        printHeader("plans of the exact steps");
        if (!plansSearchIndexes(raw)) {
            std::printf("FAILED: an exact step of the member look-up scans the table\n");
            return 1;
        }

        struct Case {
            const char* name;
            QString text;
        };
        const QString card = firstText(raw, "select card_id from member where card_id like 'VIP%' limit 1 offset 700");
        const QString wx = firstText(raw, "select wxcardid from member where wxcardid<>'' limit 1 offset 900");
        const QString name = firstText(raw, "select name from member group by name having count(*)=1 limit 1 offset 300");
        const QString tel = firstText(raw, "select tel from member limit 1 offset 4000");
        const Case cases[] = {
            {"card typed in another case", card.toLower()},
            {"WeChat card (another case)", wx.toLower()},
            {"exact name", name},
            {"exact telephone", tel},
            {"part of a telephone", tel.mid(3, 6)},
        };

        printHeader("member look-up (findMember) beside the raw statements");
        bool allFound = true;
        for (const Case& c : cases) {
            int found = 0;
            const Timing t = measure(runs, [&] { found = tl::till::findMember(dm->memQuery, c.text); });
            int64_t rawFound = 0;
            const Timing r = measure(runs, [&] { rawFound = rawLookUp(raw, c.text); });
            print(std::string(c.name) + " (" + c.text.toStdString() + ")", t, r);
            if (found < 1 || found != rawFound) {
                std::printf("  found %d rows, raw %lld\n", found, qlonglong(rawFound));
                allFound = false;
            }
        }
        if (!allFound) {
            std::printf("FAILED: a look-up found other rows than the raw statements\n");
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_members: %s\n", e.what());
        return 1;
    }
    return 0;
}

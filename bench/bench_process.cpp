// Whole-process start of the till to its painted sale screen, beside a process that opens the
// keyed file with the C API and reads one row (`rawopen`, linked with SQLCipher alone, as the
// sqlcipher shell is). Each
// run starts a new process of this program, so the operating system's start, Qt's set-up (fonts,
// platform), the key derivation and the cold page reads are all paid, as at a real start. The
// login window needs a person: the till's child signs in the shop's first cashier directly.
//
// Then the real programs: `cash` and `mercanto` copied into the program folder and started as a
// shop starts them, each timed from its start to the first paint of its login window (the
// programs end there when TILLORA_EXIT_AT_PAINT names that window), beside the empty window
// process and `rawopen`, all in the same rounds so a busy machine weighs on each alike.
//
// Usage: bench_process <program folder> [--runs N]
#include "bench/harness.h"
#include "bench/rawdb.h"
#include "common/dbkeys.h"
#include "platform/instancelock.h"
#include "store/db.h"
#include "till/app/app.h"
#include "till/core/globals.h"
#include "till/core/tdm.h"
#include "till/app/tillapplication.h"
#include "till/sale/mainform.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>

#include <cstdio>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tl::bench;

namespace {

// The offscreen platform warns at every window shown; those lines would bury the figures.
QtMessageHandler defaultHandler = nullptr;
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (!message.contains(QLatin1String("propagateSizeHints")))
        defaultHandler(type, context, message);
}

// Child: the till's start as main() does it, the login replaced by the first cashier.
int tillChild(int argc, char** argv)
{
    const bool phases = qEnvironmentVariableIsSet("BENCH_PHASES");
    const auto t0 = Clock::now();
    auto phase = [&](const char* what) {
        if (phases)
            std::fprintf(stderr, "  %-28s %8.1f ms\n", what, msSince(t0));
    };
    defaultHandler = qInstallMessageHandler(quietHandler);
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    tl::till::TillApplication app(argc, argv);
    phase("QApplication");
    tl::till::setupTillApplication();
    phase("fonts");
    const QString folder = QString::fromLocal8Bit(argv[2]);
    tl::till::TillApp till;
    const auto firstCashier = [](tl::till::TDM& dm) {
        tl::db::OpenQuerySQL(dm.ZQuery, QStringLiteral("select seller from seller where admin<2 order by rowid limit 1"));
        tl::till::CurrentUser = dm.ZQuery.text(QStringLiteral("seller"));
        tl::till::LoginOk = true;
        return true;
    };
    if (tl::till::startTill(folder, till, firstCashier) != tl::till::StartResult::Started) {
        std::fprintf(stderr, "bench_process: the till did not start\n");
        return 1;
    }
    phase("startTill (sale screen shown)");
    QCoreApplication::processEvents();   // the first paint
    phase("painted");
    till.lock.reset();
    std::fflush(nullptr);
    std::_Exit(0);   // the figure ends at the painted screen, not at the tear-down
}

// Child: the same process with the same libraries and Qt set-up that paints an empty main window
// and ends: the floor under any Qt program's start on this machine.
int emptyChild(int argc, char** argv)
{
    defaultHandler = qInstallMessageHandler(quietHandler);
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    tl::till::TillApplication app(argc, argv);
    tl::till::setupTillApplication();
    QMainWindow w;
    w.resize(1024, 700);
    w.show();
    QCoreApplication::processEvents();
    std::fflush(nullptr);
    std::_Exit(0);
}

// Starts a program with the arguments (and `input` on its standard input) and waits for it;
// milliseconds from spawn to exit.
double runChild(const char* self, const std::vector<std::string>& args, const QByteArray& input = {},
                const char* paintExit = nullptr)
{
    std::vector<char*> argv{const_cast<char*>(self)};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const auto start = Clock::now();
    int pipeFds[2] = {-1, -1};
    if (pipe(pipeFds) != 0)
        throw std::runtime_error("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    pid_t pid = 0;
    std::vector<std::string> envText;
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "TILLORA_EXIT_AT_PAINT=", 22) != 0)
            env.push_back(*e);
    if (paintExit) {
        envText.push_back(std::string("TILLORA_EXIT_AT_PAINT=") + paintExit);
        env.push_back(envText.back().data());
    }
    env.push_back(nullptr);
    const int rc = posix_spawn(&pid, self, &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[0]);
    if (rc != 0) {
        ::close(pipeFds[1]);
        throw std::runtime_error("cannot start a child process");
    }
    if (!input.isEmpty() && ::write(pipeFds[1], input.constData(), size_t(input.size())) != input.size())
        std::fprintf(stderr, "bench_process: short write to the child\n");
    ::close(pipeFds[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    const double ms = msSince(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the child process failed");
    return ms;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && std::strcmp(argv[1], "--child-till") == 0)
        return tillChild(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], "--child-empty") == 0)
        return emptyChild(argc, argv);

    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const BenchArgs parsed = parseBenchArgs("bench_process", args);
    const std::string folder = parsed.folder.toStdString();
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return 1;
    try {
        std::printf("bench_process: %s (%.1f MiB), %d runs\n", qPrintable(parsed.dbPath),
                    double(QFileInfo(parsed.dbPath).size()) / (1024.0 * 1024.0), parsed.runs);
        const Timing till = measure(parsed.runs, [&] { runChild(self, {"--child-till", folder}); });
        // rawopen sits next to this program.
        const std::string rawopen = QFileInfo(QString::fromLocal8Bit(self)).absolutePath().toStdString() + "/rawopen";
        const std::string db = parsed.dbPath.toStdString();
        const Timing raw = measure(parsed.runs, [&] { runChild(rawopen.c_str(), {db}, tl::currentKey()); });
        printHeader("whole process: start to the painted sale screen");
        print("till process to painted sale screen", till, raw);
        print("  raw: process opening the file, one row", raw);
        const Timing empty = measure(parsed.runs, [&] { runChild(self, {"--child-empty"}); });
        print("  Qt floor: an empty window painted", empty, raw);

        // The real programs, started from the program folder as a shop starts them.
        const QString buildDir = QFileInfo(QFileInfo(QString::fromLocal8Bit(self)).absolutePath()).absolutePath();
        std::vector<std::pair<std::string, const char*>> programs{{"cash", "tl::till::TloginForm"},
                                                                  {"mercanto", "tl::back::TloginForm"}};
        for (const auto& [name, window] : programs) {
            const QString from = buildDir + QLatin1Char('/') + QString::fromStdString(name);
            const QString to = parsed.folder + QString::fromStdString(name);
            QFile::remove(to);
            if (!QFile::copy(from, to))
                throw std::runtime_error("cannot copy " + from.toStdString() + " into the program folder");
        }
        std::vector<double> cashRuns, backRuns, emptyRuns, rawRuns;
        const auto round = [&](bool keep) {
            const double e = runChild(self, {"--child-empty"});
            const double r = runChild(rawopen.c_str(), {db}, tl::currentKey());
            const double c = runChild((folder + "cash").c_str(), {}, {}, programs[0].second);
            const double b = runChild((folder + "mercanto").c_str(), {}, {}, programs[1].second);
            if (keep) {
                emptyRuns.push_back(e);
                rawRuns.push_back(r);
                cashRuns.push_back(c);
                backRuns.push_back(b);
            }
        };
        round(false);   // warm-up: the copied programs into the page cache
        for (int i = 0; i < parsed.runs; ++i)
            round(true);
        const Timing e = Timing::of(emptyRuns), r = Timing::of(rawRuns), c = Timing::of(cashRuns),
                     b = Timing::of(backRuns);
        Timing floor = Timing::of({e.median + r.median});
        printHeader("real programs: start to the painted login window, same rounds");
        print("empty Qt window process", e);
        print("raw keyed open (rawopen)", r);
        print("cash to painted login", c, floor);
        print("mercanto to painted login", b, floor);
        std::printf("(ratio: median over empty + raw = %.1f ms; target 1.3)\n", floor.median);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_process: %s\n", e.what());
        return 1;
    }
    return 0;
}

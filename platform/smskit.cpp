/*
 * Loads the SMS kit library with QLibrary, resolves its six functions into one shared State, and
 * calls them one at a time under a recursive process-wide lock. Each call first checks that the
 * kit is usable, copies the function pointer and its GBK arguments into shared objects, and hands
 * them to runCall. runCall runs them on a detached thread and waits at most the configured
 * time-out. A call that overruns is abandoned and counted in hanging; while that count is above
 * zero, every new call fails at once and unloading leaves the library mapped.
 */
#include "platform/smskit.h"

#include "platform/gbk.h"

#include <QFileInfo>
#include <QLibrary>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <thread>
#include <vector>

namespace tl::smskit {

namespace {

using SkInitFn = int (*)(const char*, const char*, const char*, int, const char*, int, const char*, const char*);
using SkQueryAccuFn = int (*)(int*);
using SkMultiSendFn = int (*)(int, const char*, const char*, const char*, const char*, char*, char*, int*, int*);
using SkCheckContentFn = int (*)(const char*, char*);
using SkModifyPwdFn = int (*)(const char*);
using SkLogoutFn = int (*)();

// All null until configure resolves the full set; configure keeps none of them unless all six were
// found.
struct Functions {
    SkInitFn init = nullptr;
    SkQueryAccuFn queryAccu = nullptr;
    SkMultiSendFn multiSend = nullptr;
    SkCheckContentFn checkContent = nullptr;
    SkModifyPwdFn modifyPwd = nullptr;
    SkLogoutFn logout = nullptr;
};

constexpr int CheckContentBuffer = 1024;

// Serialises every kit call (recursive: a Hold and the calls it makes share it).
std::recursive_mutex& callLock()
{
    // Recursive so a thread holding a Hold can still make the calls below, each of which locks
    // again.
    static std::recursive_mutex lock;
    return lock;
}

// Loaded state; changed by configure() and unload() under the call lock.
struct State {
    std::unique_ptr<QLibrary> library;
    Functions fn;
    QStringList gateways;
    // The wait limit runCall uses for every call.
    int timeoutMs = 30000;
    QString reason = QStringLiteral("未设置短信组件");
    bool loggedIn = false;
};

State& state()
{
    static State s;
    return s;
}

// Calls still running after their time-out; while any runs, calls fail at once.
std::atomic<int> hanging{0};

// Shared by the caller and its helper thread, so whichever ends last frees it. Both flags change
// under the mutex: either the caller sees finished, or it sets abandoned, and the helper, seeing
// that, takes its own count back off hanging.
struct Pending {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool abandoned = false;
    int result = Failed;
};

// Runs `call` on a helper thread and waits for it at most the kit time-out. Everything `call`
// touches must be owned by it (captured by value), since a call that hangs outlives the caller.
int runCall(std::function<int()> call)
{
    // No thread is started while an earlier call still hangs.
    if (hanging.load() > 0)
        return Failed;
    auto pending = std::make_shared<Pending>();
    try {
        // Starting a thread can throw std::system_error; that is caught below and reported as
        // Failed.
        std::thread([pending, call = std::move(call)] {
            int result = Failed;
            try {
                result = call();
            } catch (...) {
                result = Failed;
            }
            std::lock_guard lock(pending->mutex);
            pending->result = result;
            pending->finished = true;
            if (pending->abandoned)
                hanging.fetch_sub(1);
            pending->done.notify_all();
        }).detach();
    } catch (...) {
        return Failed;
    }
    std::unique_lock lock(pending->mutex);
    // The predicate covers spurious wake-ups; false means the helper had not finished by the
    // deadline.
    if (!pending->done.wait_for(lock, std::chrono::milliseconds(state().timeoutMs), [&] { return pending->finished; })) {
        pending->abandoned = true;
        hanging.fetch_add(1);
        return Failed;
    }
    return pending->result;
}

// A zero-terminated GBK copy that the helper thread owns.
std::shared_ptr<QByteArray> gbk(const QString& text)
{
    return std::make_shared<QByteArray>(platform::toGbk(text));
}

// The first `length` bytes of a buffer (clamped to its size, cut at a zero byte) as text.
QString bufferText(const std::vector<char>& buffer, int length)
{
    // Example: a 10-byte buffer with a reported length of 25 is cut to 10, a negative length
    // becomes 0, and "ab" followed by a zero byte gives "ab".
    const int size = int(buffer.size());
    if (length < 0)
        length = 0;
    if (length > size)
        length = size;
    QByteArray bytes(buffer.data(), length);
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return platform::fromGbk(bytes);
}

bool usable()
{
    const State& s = state();
    // Checking init stands for all six functions, since configure sets them only as a complete
    // set.
    return s.library && s.fn.init && !s.gateways.isEmpty();
}

void unloadLocked()
{
    State& s = state();
    // The pointers are cleared before the library goes, so no later call can reach its code.
    s.fn = Functions();
    s.loggedIn = false;
    if (s.library) {
        // A call that still hangs keeps running inside the library: leave it mapped.
        if (hanging.load() == 0)
            s.library->unload();
        // When a call hangs, the library is not unloaded; dropping the QLibrary object alone
        // leaves it mapped.
        s.library.reset();
    }
}

}  // namespace

bool configure(const Config& config)
{
    std::lock_guard lock(callLock());
    // The previous library goes first, so a failed configure leaves the kit unavailable rather
    // than keeping the old one.
    unloadLocked();
    State& s = state();
    s.gateways = config.gateways;
    // A time-out of zero or less falls back to 30000 ms.
    s.timeoutMs = config.timeoutMs > 0 ? config.timeoutMs : 30000;
    if (config.library.isEmpty()) {
        s.reason = QStringLiteral("未设置短信组件");
        return false;
    }
    if (!QFileInfo::exists(config.library)) {
        s.reason = QStringLiteral("短信组件文件不存在：") + config.library;
        return false;
    }
    auto library = std::make_unique<QLibrary>(config.library);
    if (!library->load()) {
        // The loader's own text is English: it goes to the log, the user reads which file failed.
        qWarning("SMS kit library: %s", qPrintable(library->errorString()));
        s.reason = QStringLiteral("短信组件无法加载（文件不是可用的组件库）：") + config.library;
        return false;
    }
    Functions fn;
    fn.init = reinterpret_cast<SkInitFn>(library->resolve("SkInit"));
    fn.queryAccu = reinterpret_cast<SkQueryAccuFn>(library->resolve("SkQueryAccu"));
    fn.multiSend = reinterpret_cast<SkMultiSendFn>(library->resolve("SkMultiSend"));
    fn.checkContent = reinterpret_cast<SkCheckContentFn>(library->resolve("SkCheckContent"));
    fn.modifyPwd = reinterpret_cast<SkModifyPwdFn>(library->resolve("SkModifyPwd"));
    fn.logout = reinterpret_cast<SkLogoutFn>(library->resolve("SkLogout"));
    if (!fn.init || !fn.queryAccu || !fn.multiSend || !fn.checkContent || !fn.modifyPwd || !fn.logout) {
        s.reason = QStringLiteral("短信组件缺少函数");
        library->unload();
        return false;
    }
    // Gateways are checked after loading, so a missing file or function is reported before missing
    // gateways.
    if (config.gateways.isEmpty()) {
        s.reason = QStringLiteral("未设置短信网关");
        library->unload();
        return false;
    }
    s.library = std::move(library);
    s.fn = fn;
    s.reason.clear();
    return true;
}

void unload()
{
    std::lock_guard lock(callLock());
    unloadLocked();
    state().reason = QStringLiteral("未设置短信组件");
}

bool available()
{
    std::lock_guard lock(callLock());
    return usable();
}

QString unavailableReason()
{
    std::lock_guard lock(callLock());
    return state().reason;
}

QString gatewayList(int count)
{
    std::lock_guard lock(callLock());
    QStringList parts;
    const QStringList& gateways = state().gateways;
    // Example: gateways "a" and "b" with count 3 give "a:9900;b:9900"; a count of 0 gives an empty
    // string.
    for (int i = 0; i < gateways.size() && i < count; ++i)
        parts << gateways.at(i) + QStringLiteral(":9900");
    return parts.join(QLatin1Char(';'));
}

// The lock is taken here and released when the unique_lock member is destroyed.
Hold::Hold() : m_lock(callLock()) {}
Hold::~Hold() = default;

int init(const QString& gateways, const QString& user, const QString& pass)
{
    std::lock_guard lock(callLock());
    if (!usable())
        return Failed;
    auto fn = state().fn.init;
    auto g = gbk(gateways), u = gbk(user), p = gbk(pass);
    // The fixed arguments are string literals, so a helper that outlives this call still points at
    // valid text.
    const int result = runCall([fn, g, u, p] { return fn(g->constData(), u->constData(), p->constData(), 0, "", 0, "", ""); });
    // A timed-out init returns Failed, so loggedIn turns false.
    state().loggedIn = result == 0;
    return result;
}

int queryAccu(int unfilled)
{
    std::lock_guard lock(callLock());
    if (!usable())
        return unfilled;
    auto fn = state().fn.queryAccu;
    // Starts at `unfilled`, so a kit that leaves the integer alone yields `unfilled`.
    auto value = std::make_shared<int>(unfilled);
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The value is read only when the call came back in time.
    const int rc = runCall([fn, value, done] {
        int v = *value;
        fn(&v);
        *value = v;
        done->store(true);
        return 0;
    });
    // The helper always returns 0, so a nonzero rc means runCall failed; done is checked too
    // before the value is read.
    if (rc != 0 || !done->load())
        return unfilled;
    return *value;
}

SendResult multiSend(const QString& numbers, const QString& text, int bufferSize)
{
    std::lock_guard lock(callLock());
    SendResult out;
    if (!usable())
        return out;
    if (bufferSize < 0)
        bufferSize = 0;
    struct Buffers {
        std::vector<char> ok, fail;
        int okLen = 0, failLen = 0;
        std::atomic<bool> done{false};
    };
    auto b = std::make_shared<Buffers>();
    // One spare zero byte behind each buffer: the kit is told the size without it.
    b->ok.assign(size_t(bufferSize) + 1, '\0');
    b->fail.assign(size_t(bufferSize) + 1, '\0');
    // Example: a bufferSize of 64 gives 65-byte buffers, and the kit is told 64.
    b->okLen = bufferSize;
    b->failLen = bufferSize;
    auto fn = state().fn.multiSend;
    auto n = gbk(numbers), t = gbk(text);
    out.code = runCall([fn, b, n, t] {
        int okLen = b->okLen, failLen = b->failLen;
        const int rc = fn(101, "", "", n->constData(), t->constData(), b->ok.data(), b->fail.data(), &okLen, &failLen);
        b->okLen = okLen;
        b->failLen = failLen;
        b->done.store(true);
        return rc;
    });
    // The buffers are read only when the helper came back; after a time-out it still owns them,
    // and sent and failed stay empty.
    if (b->done.load()) {
        // Dropping the spare byte makes bufferText clamp to bufferSize: a reported length of 100
        // reads only 64 bytes.
        b->ok.resize(size_t(bufferSize));
        b->fail.resize(size_t(bufferSize));
        out.sent = bufferText(b->ok, b->okLen);
        out.failed = bufferText(b->fail, b->failLen);
    }
    return out;
}

int checkContent(const QString& text, QString* message)
{
    std::lock_guard lock(callLock());
    // Cleared first, so any failure leaves an empty message.
    if (message)
        message->clear();
    if (!usable())
        return Failed;
    auto fn = state().fn.checkContent;
    auto buffer = std::make_shared<std::vector<char>>(size_t(CheckContentBuffer) + 1, '\0');
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto t = gbk(text);
    const int rc = runCall([fn, buffer, t, done] {
        const int r = fn(t->constData(), buffer->data());
        done->store(true);
        return r;
    });
    if (message && done->load()) {
        // The spare zero byte is dropped; the message ends at the first zero byte within 1024.
        buffer->resize(CheckContentBuffer);
        *message = bufferText(*buffer, CheckContentBuffer);
    }
    return rc;
}

int modifyPwd(const QString& newPassword)
{
    std::lock_guard lock(callLock());
    if (!usable())
        return Failed;
    auto fn = state().fn.modifyPwd;
    auto p = gbk(newPassword);
    return runCall([fn, p] { return fn(p->constData()); });
}

int logout()
{
    std::lock_guard lock(callLock());
    if (!usable())
        return Failed;
    auto fn = state().fn.logout;
    const int rc = runCall([fn] { return fn(); });
    // Cleared even when SkLogout failed or timed out.
    state().loggedIn = false;
    return rc;
}

bool loggedIn()
{
    std::lock_guard lock(callLock());
    return state().loggedIn;
}

}  // namespace tl::smskit

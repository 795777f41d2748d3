/*
 * Runs cloud posts on detached threads and keeps one shared count of them under a mutex, so
 * WaitForPosts can block until all have ended. The count is raised before a thread starts. The
 * thread lowers it after its work, or the caller lowers it when starting the thread throws.
 */
#include "common/cloudpost.h"

#include "common/cloudops.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tl::cloud {

namespace {

std::mutex g_mutex;
std::condition_variable g_idle;
int g_inFlight = 0;

} // namespace

bool PostDetached(bool isOnline, const QString& shopId, const QString& path, const JsonBody& body)
{
    // "utf8" is the stored marker for no shop id, so it stops the post just like an empty id.
    if (!isOnline || shopId.trimmed().isEmpty() || shopId == QLatin1String("utf8"))
        return false;
    return PostDetached(path, body);
}

bool PostDetached(const QString& path, const JsonBody& body)
{
    {
        std::lock_guard lock(g_mutex);
        ++g_inFlight;
    }
    try {
        // The lambda captures path and body by value, so the thread keeps its own copies after the
        // caller returns.
        std::thread([path, body] {
            PostApi(path, body);
            std::lock_guard lock(g_mutex);
            --g_inFlight;
            g_idle.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        std::lock_guard lock(g_mutex);
        --g_inFlight;
        return false;
    }
    return true;
}

bool RunDetached(std::function<void()> work)
{
    {
        std::lock_guard lock(g_mutex);
        ++g_inFlight;
    }
    try {
        std::thread([work = std::move(work)] {
            // Exceptions are caught so the count is always lowered and nothing escapes the thread.
            try {
                work();
            } catch (...) {
                // A failed announcement changes nothing locally.
            }
            std::lock_guard lock(g_mutex);
            --g_inFlight;
            g_idle.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        std::lock_guard lock(g_mutex);
        --g_inFlight;
        return false;
    }
    return true;
}

int PostsInFlight()
{
    std::lock_guard lock(g_mutex);
    return g_inFlight;
}

bool WaitForPosts(int timeoutMs)
{
    std::unique_lock lock(g_mutex);
    // The predicate guards against spurious wake-ups. When no post is running it returns true at
    // once.
    return g_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [] { return g_inFlight == 0; });
}

} // namespace tl::cloud

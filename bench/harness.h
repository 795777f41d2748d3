// A tiny timing harness for the benchmarks: run a callable a number of times after a warm-up,
// keep every duration, report the median and the minimum in milliseconds, and print a figure
// beside the raw SQL doing the same work as "name  median ms  (raw: X ms, ratio Y)".
#pragma once

#include "common/dbkeys.h"

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tl::bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Durations of one measured thing, in milliseconds.
struct Timing {
    std::vector<double> samples;
    double median = 0;
    double min = 0;

    static Timing of(std::vector<double> samples)
    {
        Timing t;
        t.samples = std::move(samples);
        if (t.samples.empty())
            return t;
        std::vector<double> s = t.samples;
        std::sort(s.begin(), s.end());
        const size_t n = s.size();
        t.median = n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
        t.min = s.front();
        return t;
    }
};

// Calls `f` `warmups` times untimed, then `runs` times timed.
template <class F>
Timing measure(int runs, F&& f, int warmups = 1)
{
    for (int i = 0; i < warmups; ++i)
        f();
    std::vector<double> samples;
    samples.reserve(size_t(std::max(runs, 0)));
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        f();
        samples.push_back(msSince(start));
    }
    return Timing::of(std::move(samples));
}

// As measure(), with `setup` called untimed before every call of `f` (a fresh connection per
// run, for example).
template <class Setup, class F>
Timing measureEach(int runs, Setup&& setup, F&& f, int warmups = 1)
{
    for (int i = 0; i < warmups; ++i) {
        setup();
        f();
    }
    std::vector<double> samples;
    samples.reserve(size_t(std::max(runs, 0)));
    for (int i = 0; i < runs; ++i) {
        setup();
        const auto start = Clock::now();
        f();
        samples.push_back(msSince(start));
    }
    return Timing::of(std::move(samples));
}

// Times the steps of one multi-step run, and keeps the samples of every step over all runs:
// call start() at the beginning of a run, lap("step") at the end of each step.
class Steps {
public:
    void start() { m_last = Clock::now(); }
    void lap(const std::string& step)
    {
        const auto now = Clock::now();
        if (m_recording) {
            if (!m_samples.count(step))
                m_order.push_back(step);
            m_samples[step].push_back(std::chrono::duration<double, std::milli>(now - m_last).count());
        }
        m_last = now;
    }
    // Laps made while not recording (warm-up runs) are dropped.
    void setRecording(bool on) { m_recording = on; }

    Timing timing(const std::string& step) const
    {
        const auto it = m_samples.find(step);
        return it == m_samples.end() ? Timing{} : Timing::of(it->second);
    }
    const std::vector<std::string>& steps() const { return m_order; }

private:
    Clock::time_point m_last = Clock::now();
    std::map<std::string, std::vector<double>> m_samples;
    std::vector<std::string> m_order;
    bool m_recording = true;
};

inline void printHeader(const std::string& title)
{
    std::printf("\n== %s\n", title.c_str());
    std::fflush(stdout);
}

// "name  median ms  min X ms  (n runs)"
inline void print(const std::string& name, const Timing& t)
{
    std::printf("%-40s %10.3f ms  min %.3f ms  (%zu runs)\n", name.c_str(), t.median, t.min, t.samples.size());
    std::fflush(stdout);
}

// "name  median ms  (raw: X ms, ratio Y)  min Z ms"; the ratio is median over raw median.
inline void print(const std::string& name, const Timing& t, const Timing& raw)
{
    const double ratio = raw.median > 0 ? t.median / raw.median : 0;
    std::printf("%-40s %10.3f ms  (raw: %.3f ms, ratio %.1f)  min %.3f ms\n", name.c_str(), t.median, raw.median,
                ratio, t.min);
    std::fflush(stdout);
}


// The arguments every benchmark takes, "<program folder> [--runs N]": the folder must hold a
// dat.db and its keys.ini; the key settings are made current. Ends the program with the usage
// text on anything else.
struct BenchArgs {
    QString folder;   // with a trailing '/'
    QString dbPath;
    int runs = 10;
};

[[noreturn]] inline void benchUsage(const char* program, const char* problem = nullptr)
{
    if (problem)
        std::fprintf(stderr, "%s: %s\n", program, problem);
    std::fprintf(stderr, "usage: %s <program folder> [--runs N]\n", program);
    std::exit(2);
}

inline BenchArgs parseBenchArgs(const char* program, const QStringList& args)
{
    BenchArgs a;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs")) {
            bool ok = false;
            a.runs = i + 1 < args.size() ? args[++i].toInt(&ok) : 0;
            if (!ok || a.runs < 1)
                benchUsage(program, "--runs needs a number of 1 or more");
        } else if (a.folder.isEmpty() && !args[i].startsWith(QLatin1String("--"))) {
            a.folder = QDir(args[i]).absolutePath() + QLatin1Char('/');
        } else {
            benchUsage(program);
        }
    }
    if (a.folder.isEmpty())
        benchUsage(program);
    a.dbPath = a.folder + QStringLiteral("dat.db");
    if (!QFileInfo::exists(a.dbPath))
        benchUsage(program, qPrintable(a.dbPath + QStringLiteral(" not found (make it with gen_bigdb)")));
    const tl::KeySettings keys = tl::KeySettings::load(a.folder + QStringLiteral("keys.ini"));
    if (!keys.valid)
        benchUsage(program, "keys.ini missing or incomplete in the program folder");
    tl::setKeySettings(keys);
    return a;
}

}  // namespace tl::bench

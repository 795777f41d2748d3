// A stand-in for the outside SMS kit library, built by the tests. It exports the kit's six C
// functions, records every call with the bytes of its arguments and answers from a script.
//
// Environment: TILLORA_FAKE_SMSKIT_SCRIPT names the script, TILLORA_FAKE_SMSKIT_LOG the call log
// (appended). Both are read at every call, so a test changes the script between calls and a real
// program started by a test uses the same files.
//
// Script: one rule a line, "<function> key=value ...", values percent-encoded bytes. The n-th
// call of a function (counted in the log) uses that function's n-th rule, or its last one; with
// no rule a call succeeds. Keys: result=<int>; wait=<ms> (sleeps first); value=<int> (SkQueryAccu
// fills it; absent: the integer is left alone); sent=, failed= (SkMultiSend's lists, default:
// every number sent); refuse=<number>,<number> (those numbers fail, the call returns 7061);
// sentlen=, failedlen= (lengths reported, even beyond the buffers); message= (SkCheckContent).
//
// Log: one line per call, "<function>" then a tab and each argument: strings as hex bytes, integers
// as "i:<n>". A call that starts while another runs writes the line "OVERLAP" first.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::mutex logMutex;
std::atomic<int> inFlight{0};

std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string hex(const char* s)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    if (!s)
        return "null";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
        out += digits[*p >> 4];
        out += digits[*p & 15];
    }
    return out;
}

std::string decode(const std::string& v)
{
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '%' && i + 2 < v.size()) {
            out += char(std::stoi(v.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += v[i];
        }
    }
    return out;
}

int previousCalls(const std::string& fn)
{
    std::ifstream log(env("TILLORA_FAKE_SMSKIT_LOG"));
    std::string line;
    int n = 0;
    while (std::getline(log, line)) {
        if (line.compare(0, fn.size() + 1, fn + "\t") == 0 || line == fn)
            ++n;
    }
    return n;
}

using Rule = std::map<std::string, std::string>;

// The rule for this call (empty: succeed) and the log line, written under one lock.
Rule begin(const std::string& fn, const std::vector<std::string>& args)
{
    const bool overlap = inFlight.fetch_add(1) > 0;
    std::lock_guard lock(logMutex);
    std::vector<Rule> rules;
    std::ifstream script(env("TILLORA_FAKE_SMSKIT_SCRIPT"));
    std::string line;
    while (std::getline(script, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string name;
        if (!(words >> name) || name != fn)
            continue;
        Rule rule;
        std::string word;
        while (words >> word) {
            const size_t eq = word.find('=');
            if (eq != std::string::npos)
                rule[word.substr(0, eq)] = decode(word.substr(eq + 1));
        }
        rules.push_back(rule);
    }
    const int n = previousCalls(fn);
    std::ofstream log(env("TILLORA_FAKE_SMSKIT_LOG"), std::ios::app);
    if (overlap)
        log << "OVERLAP\n";
    log << fn;
    for (const std::string& a : args)
        log << '\t' << a;
    log << '\n';
    if (rules.empty())
        return Rule();
    return rules[size_t(n) < rules.size() ? size_t(n) : rules.size() - 1];
}

int finish(const Rule& rule, int defaultResult)
{
    auto it = rule.find("wait");
    if (it != rule.end())
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(it->second)));
    inFlight.fetch_sub(1);
    it = rule.find("result");
    return it != rule.end() ? std::stoi(it->second) : defaultResult;
}

std::string i(int v)
{
    return "i:" + std::to_string(v);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int SkInit(const char* gateways, const char* user, const char* pass, int a,
                                                  const char* b, int c, const char* d, const char* e)
{
    const Rule rule = begin("SkInit", {hex(gateways), hex(user), hex(pass), i(a), hex(b), i(c), hex(d), hex(e)});
    return finish(rule, 0);
}

__attribute__((visibility("default"))) int SkQueryAccu(int* value)
{
    const Rule rule = begin("SkQueryAccu", {});
    auto it = rule.find("value");
    const int result = finish(rule, 0);
    if (it != rule.end() && value)
        *value = std::stoi(it->second);
    return result;
}

__attribute__((visibility("default"))) int SkMultiSend(int kind, const char* a, const char* b, const char* numbers,
                                                       const char* text, char* ok, char* fail, int* okLen, int* failLen)
{
    const int okSize = okLen ? *okLen : 0;
    const int failSize = failLen ? *failLen : 0;
    const Rule rule = begin("SkMultiSend", {i(kind), hex(a), hex(b), hex(numbers), hex(text), i(okSize), i(failSize)});
    std::string sent, failed;
    int code = 0;
    auto refuse = rule.find("refuse");
    if (refuse != rule.end()) {
        std::string all = numbers ? numbers : "";
        std::istringstream lines(all);
        std::string n;
        while (std::getline(lines, n)) {
            if (!n.empty() && n.back() == '\r')
                n.pop_back();
            if (n.empty())
                continue;
            std::string& list = ("," + refuse->second + ",").find("," + n + ",") != std::string::npos ? failed : sent;
            if (!list.empty())
                list += "\r\n";
            list += n;
        }
        if (!failed.empty())
            code = 7061;
    } else {
        sent = numbers ? numbers : "";
    }
    if (rule.count("sent"))
        sent = rule.at("sent");
    if (rule.count("failed"))
        failed = rule.at("failed");
    const int result = finish(rule, code);
    if (ok && okSize > 0)
        std::memcpy(ok, sent.data(), std::min<size_t>(sent.size(), size_t(okSize)));
    if (fail && failSize > 0)
        std::memcpy(fail, failed.data(), std::min<size_t>(failed.size(), size_t(failSize)));
    if (okLen)
        *okLen = rule.count("sentlen") ? std::stoi(rule.at("sentlen")) : int(std::min<size_t>(sent.size(), size_t(okSize)));
    if (failLen)
        *failLen = rule.count("failedlen") ? std::stoi(rule.at("failedlen"))
                                           : int(std::min<size_t>(failed.size(), size_t(failSize)));
    return result;
}

__attribute__((visibility("default"))) int SkCheckContent(const char* text, char* message)
{
    const Rule rule = begin("SkCheckContent", {hex(text)});
    auto it = rule.find("message");
    const int result = finish(rule, 0);
    if (it != rule.end() && message) {
        // The kit's buffer is 1 KiB by contract.
        const size_t n = std::min<size_t>(it->second.size(), 1023);
        std::memcpy(message, it->second.data(), n);
        message[n] = '\0';
    }
    return result;
}

__attribute__((visibility("default"))) int SkModifyPwd(const char* password)
{
    return finish(begin("SkModifyPwd", {hex(password)}), 0);
}

// Built once more without SkLogout: a library that lacks one of the six functions.
#ifndef FAKE_SMSKIT_WITHOUT_LOGOUT
__attribute__((visibility("default"))) int SkLogout()
{
    return finish(begin("SkLogout", {}), 0);
}
#endif

}  // extern "C"

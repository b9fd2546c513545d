/*
 * Makes temporary file names that differ across processes, threads and calls, and splits a path
 * into its folder and last component.
 */
#include "platform/temporary_names.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

unsigned long processId()
{
#ifdef _WIN32
    return ::GetCurrentProcessId();
#else
    return static_cast<unsigned long>(::getpid());
#endif
}

}  // namespace

std::string temporaryFileName()
{
    static std::atomic<unsigned long> counter{0};
    // Seeded from the clock and this thread's identity: no entropy source is needed (and none can throw).
    thread_local std::mt19937_64 generator{
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        reinterpret_cast<std::uintptr_t>(&counter) ^
        static_cast<std::uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()))};
    // Joins the process ID, an atomic per-process counter and a random value below 1000000007; the
    // counter alone keeps names from one process distinct until it wraps.
    return ".autoextract-" + std::to_string(processId()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(generator() % 1000000007ULL) + ".part";
}

std::pair<std::string, std::string> splitLastComponent(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    // For example "/a" gives "/" and "a", while "a" gives "." and "a".
    if (slash == 0)
        return {"/", path.substr(1)};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

#include "platform/file_descriptor.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <random>

bool writeAll(int fd, const void* data, std::size_t size)
{
    auto* next = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, next, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) return false;  // no progress: treat like a full disk rather than spin
        next += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

std::string temporaryFileName()
{
    static std::atomic<unsigned long> counter{0};
    // Seeded from the clock and this thread's identity: no entropy source is needed (and none can throw).
    thread_local std::mt19937_64 generator{
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        reinterpret_cast<std::uintptr_t>(&counter) ^ static_cast<std::uint64_t>(::gettid())};
    return ".autoextract-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(generator() % 1000000007ULL) + ".part";
}

std::pair<std::string, std::string> splitLastComponent(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    if (slash == 0) return {"/", path.substr(1)};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

// CPU time of one check tick over a watched folder in which nothing has changed, for folders of
// 1,000, 10,000 and 100,000 plain files. Goal: well under 1 ms per tick, the same at every size.
//
// Figures per folder size:
//   first pass  — the full search that finds nothing (paid once after every change);
//   idle pass   — a pass on the calling thread, mean and worst over many ticks;
//   idle tick   — tick() as the timer calls it, worker thread included (process CPU time).
//
// Run: build/bin/idle_tick [ticks]

#include "extract/auto_extract_session.h"
#include "extract/quiet_folder_memory.h"
#include "resources/archiver_bundle.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

// Counts what a pass would show; an idle one shows nothing.
class CountingWindow final : public SessionEvents {
public:
    void statusChanged(const SessionStatus&) override { ++writes; }
    void watchingChanged(bool, const std::string&) override {}
    void recordAppended(const ExtractionRecord&) override { ++writes; }
    int writes = 0;
};

double threadCpuMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e6 + now.tv_nsec / 1e3;
}

double processCpuMicroseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}

std::string makeFolder(int files)
{
    std::string folder = (std::filesystem::temp_directory_path() / "idle-tick-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    for (int i = 0; i < files; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/download-%06d.txt", i);
        const int fd = open((folder + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) {
            std::perror("open");
            std::exit(1);
        }
        close(fd);
    }
    return folder;
}

// A search is trusted once the folder's own times lie QuietFolderMemory::trustAfter in the past.
void waitUntilQuiet(const std::string& folder)
{
    for (;;) {
        const auto stamp = takeFolderStamp(folder);
        QuietFolderMemory probe;
        if (stamp)
            probe.rememberQuietSearch(*stamp);
        if (stamp && probe.unchangedSinceQuietSearch(*stamp))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const int ticks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    std::printf("%-8s %14s %16s %16s %16s\n", "files", "first pass ms", "idle pass us", "idle pass max us",
                "idle tick us");
    for (int files : {1000, 10000, 100000}) {
        const std::string folder = makeFolder(files);
        auto window = std::make_shared<CountingWindow>();
        AutoExtractSession extractor(window, nullptr, archiverBundle());
        extractor.start(folder);  // installs the archiver, which changes the folder
        waitUntilQuiet(folder);

        double start = threadCpuMicroseconds();
        extractor.runExtractionPass();
        const double firstPass = threadCpuMicroseconds() - start;

        double total = 0, worst = 0;
        for (int i = 0; i < ticks; ++i) {
            start = threadCpuMicroseconds();
            extractor.runExtractionPass();
            const double spent = threadCpuMicroseconds() - start;
            total += spent;
            worst = std::max(worst, spent);
        }

        const int timerTicks = std::min(ticks, 200);
        start = processCpuMicroseconds();
        for (int i = 0; i < timerTicks; ++i) {
            extractor.tick();
            extractor.waitUntilNoPass(std::chrono::seconds(10));
        }
        const double perTick = (processCpuMicroseconds() - start) / timerTicks;

        std::printf("%-8d %14.2f %16.2f %16.2f %16.2f\n", files, firstPass / 1000, total / ticks, worst, perTick);
        if (window->writes != 0)
            std::printf("unexpected: an idle pass wrote to the window\n");
        std::filesystem::remove_all(folder);
    }
    return 0;
}

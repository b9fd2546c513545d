#include "archiver/process_start.h"

#include <sys/resource.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <ctime>

namespace archiver {

void prepareProcess()
{
    // Names are UTF-8 whatever the environment's locale says.
    if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
        std::setlocale(LC_CTYPE, "en_US.UTF-8");
    // Without TZ, glibc looks at /etc/localtime again at every local-time conversion (two per zip
    // entry); named once, the zone is read once. The zone itself stays the system's.
    ::setenv("TZ", ":/etc/localtime", 0);
    ::tzset();
    // The folder caches keep to a quarter of the descriptors the process may hold: a soft limit
    // left at the usual 1,024 holds 256 folders open, fewer than a tree of downloads has, and an
    // archive that goes back and forth between them (solid RAR sorts by extension) opens and closes
    // a folder for nearly every file. The hard limit is this process's to take; nothing here waits
    // on descriptors with select().
    rlimit descriptors{};
    if (::getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur < descriptors.rlim_max) {
        descriptors.rlim_cur = std::min<rlim_t>(descriptors.rlim_max, rlim_t{1} << 16);
        ::setrlimit(RLIMIT_NOFILE, &descriptors);
    }
}

std::vector<std::string> programArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace archiver

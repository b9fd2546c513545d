#include "archiver/process_start.h"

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
}

std::vector<std::string> programArguments(int argc, char** argv)
{
    return std::vector<std::string>(argv + 1, argv + argc);
}

}  // namespace archiver

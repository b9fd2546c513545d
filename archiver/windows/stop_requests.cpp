// Stop requests on Windows: the console's control events (Ctrl+C, Ctrl+Break, its window closed,
// log-off, shut-down). Windows calls the handler on a thread of its own, which then removes the
// staging folder and ends the process.
//
// A process ended from outside (TerminateProcess, or the job object of the program that started
// it being closed) runs nothing more; what it staged stays in its hidden staging folder, whose
// mark no live run holds then, and the next run in that destination removes it.

#include <windows.h>

#include "archiver/interruption.h"

namespace archiver {

namespace {

BOOL WINAPI onControlEvent(DWORD)
{
    stopRequested();
}

}  // namespace

void startWatchingForStopRequests()
{
    ::SetConsoleCtrlHandler(onControlEvent, TRUE);
}

}  // namespace archiver

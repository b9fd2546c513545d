/*
 * Changes the window's WM_TIMER period, killing and restarting the timer only when the value
 * differs.
 */
#include "win32/check_timer.h"

void CheckTimer::setPeriod(int milliseconds)
{
    if (milliseconds == period_)
        return;
    period_ = milliseconds;
    ::KillTimer(window_, id_);
    // At 0 or below, the timer just killed stays off.
    if (milliseconds > 0)
        ::SetTimer(window_, id_, static_cast<UINT>(milliseconds), nullptr);
}

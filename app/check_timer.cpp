#include "app/check_timer.h"

CheckTimer::CheckTimer(QObject* parent) : QObject(parent)
{
    // Whole milliseconds, as the period promises; a coarse timer may drift by several percent.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &CheckTimer::tick);
}

void CheckTimer::setPeriod(int milliseconds)
{
    if (milliseconds == period_)
        return;
    period_ = milliseconds;
    timer_.stop();
    if (milliseconds > 0)
        timer_.start(milliseconds);
}

#pragma once
// The window's check timer (时钟1): a period in milliseconds; while it is above 0 the window gets
// WM_TIMER with the timer's id every period, while it is 0 or less nothing. Used on the UI thread.

#include <windows.h>

class CheckTimer {
public:
    CheckTimer(HWND window, UINT_PTR id) : window_(window), id_(id) {}

    // Setting the period it already has changes nothing: a running interval goes on undisturbed.
    // A new value cancels the running interval; above 0 a new one starts and first fires one full
    // period from now.
    void setPeriod(int milliseconds);
    int period() const { return period_; }
    UINT_PTR id() const { return id_; }

private:
    HWND window_;
    UINT_PTR id_;
    int period_ = 0;
};

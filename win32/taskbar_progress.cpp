/*
 * Shows progress on a window's taskbar button through ITaskbarList3. The interface is created by
 * attach, called after the shell's TaskbarButtonCreated message; before that, or when creation
 * fails, show does nothing.
 */
#include "win32/taskbar_progress.h"

#include <shobjidl.h>

TaskbarProgress::~TaskbarProgress()
{
    if (taskbar_ != nullptr)
        taskbar_->Release();
}

UINT TaskbarProgress::buttonCreatedMessage()
{
    // Registered once per process; every call returns the same id.
    static const UINT message = ::RegisterWindowMessageW(L"TaskbarButtonCreated");
    return message;
}

void TaskbarProgress::attach(HWND window)
{
    window_ = window;
    // A later call only changes the target window and keeps the interface.
    if (taskbar_ != nullptr)
        return;
    ITaskbarList3* taskbar = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&taskbar))))
        return;
    if (FAILED(taskbar->HrInit())) {
        taskbar->Release();
        return;
    }
    taskbar_ = taskbar;
}

void TaskbarProgress::show(std::optional<int> percent)
{
    if (taskbar_ == nullptr)
        return;
    if (percent) {
        taskbar_->SetProgressState(window_, TBPF_NORMAL);
        taskbar_->SetProgressValue(window_, static_cast<ULONGLONG>(*percent), 100);
    } else {
        taskbar_->SetProgressState(window_, TBPF_NOPROGRESS);
    }
}

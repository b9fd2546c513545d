#include "win32/taskbar_progress.h"

#include <shobjidl.h>

std::optional<int> percentShownIn(const std::string& labelText)
{
    // Two blanks, one to three digits, "%": what the pass appends to "开始处理：N".
    if (labelText.size() < 4 || labelText.back() != '%')
        return std::nullopt;
    std::size_t start = labelText.size() - 1;
    while (start > 0 && labelText[start - 1] >= '0' && labelText[start - 1] <= '9')
        --start;
    const std::size_t digits = labelText.size() - 1 - start;
    if (digits == 0 || digits > 3 || start < 2 || labelText.compare(start - 2, 2, "  ") != 0)
        return std::nullopt;
    const int percent = std::stoi(labelText.substr(start, digits));
    if (percent > 100)
        return std::nullopt;
    return percent;
}

TaskbarProgress::~TaskbarProgress()
{
    if (taskbar_ != nullptr)
        taskbar_->Release();
}

UINT TaskbarProgress::buttonCreatedMessage()
{
    static const UINT message = ::RegisterWindowMessageW(L"TaskbarButtonCreated");
    return message;
}

void TaskbarProgress::attach(HWND window)
{
    window_ = window;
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

void TaskbarProgress::show(const std::string& labelText)
{
    if (taskbar_ == nullptr)
        return;
    if (const std::optional<int> percent = percentShownIn(labelText)) {
        taskbar_->SetProgressState(window_, TBPF_NORMAL);
        taskbar_->SetProgressValue(window_, static_cast<ULONGLONG>(*percent), 100);
    } else {
        taskbar_->SetProgressState(window_, TBPF_NOPROGRESS);
    }
}

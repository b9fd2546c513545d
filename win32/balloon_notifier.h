#pragma once
// Notices on Windows: a balloon from the program's icon in the notification area (Shell_NotifyIconW
// with NIF_INFO), which Windows 10 and 11 show as a toast. The icon is there only while a notice is:
// it goes when the balloon times out or is closed. A click on the balloon, or on the icon while it
// is there, comes back through the window's message. Where the shell shows no icon (no notification
// area), the notice goes unseen and nothing else happens.

#include <windows.h>

#include <shellapi.h>

#include <functional>
#include <optional>
#include <string_view>

#include "extract/batch_notices.h"

class BalloonNotifier final : public Notifier {
public:
    // The shell's Shell_NotifyIconW, or what a test puts in its place.
    using ShellNotify = std::function<BOOL(DWORD action, NOTIFYICONDATAW* data)>;

    // window gets callbackMessage for the icon's events and passes it to onIconMessage.
    BalloonNotifier(HWND window, UINT callbackMessage, HICON icon, ShellNotify shellNotify = ::Shell_NotifyIconW);
    // Takes the icon away.
    ~BalloonNotifier() override;
    BalloonNotifier(const BalloonNotifier&) = delete;
    BalloonNotifier& operator=(const BalloonNotifier&) = delete;

    void show(const Notice& notice) override;
    // An event of an icon (callbackMessage's wParam names the icon, its lParam the event): what a
    // click on the balloon or the icon brings forward; nothing for the others, nor for an icon
    // that an earlier notice had. A balloon gone takes the icon with it.
    std::optional<NoticeClick> onIconMessage(WPARAM icon, LPARAM event);
    bool iconShown() const { return iconShown_; }

private:
    NOTIFYICONDATAW iconData(UINT flags) const;
    void removeIcon();

    const HWND window_;
    const UINT callbackMessage_;
    const HICON icon_;
    const ShellNotify shellNotify_;
    // Each notice has an icon of its own, so that the end of an earlier balloon, which may come after
    // the next notice is shown, cannot take the next one's icon away.
    UINT iconId_ = 0;
    bool iconShown_ = false;
    NoticeClick shownClick_ = NoticeClick::window;
};

// text in a fixed-size field of capacity UTF-16 units with its NUL: whole when it fits, else cut with
// "…" at its end, never between the two halves of a surrogate pair.
void copyCutToFit(wchar_t* field, std::size_t capacity, std::wstring_view text);

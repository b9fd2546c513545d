/*
 * Shows each notice as a new notification-area icon with a balloon, and turns that icon's events
 * back into the notice's click target. show first removes any earlier icon, then raises iconId_ so
 * that late events from the old balloon no longer match. removeIcon, used by clicks, balloon ends
 * and the destructor, does nothing while no icon is shown. copyCutToFit fits each text into
 * NOTIFYICONDATAW's fixed fields.
 */
#include "win32/balloon_notifier.h"

#include <string>
#include <utility>

#include "common/windows/wide_text.h"
#include "extract/window_texts.h"

namespace {

bool isHighSurrogate(wchar_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

}  // namespace

void copyCutToFit(wchar_t* field, std::size_t capacity, std::wstring_view text)
{
    // With no room at all nothing is written, not even the NUL.
    if (capacity == 0)
        return;
    if (text.size() < capacity) {
        text.copy(field, text.size());
        field[text.size()] = L'\0';
        return;
    }
    // Room for the "…" and the NUL.
    std::size_t kept = capacity >= 2 ? capacity - 2 : 0;
    // Capacity 4 for 5 units: kept is 2, "…" goes at index 2 and NUL at 3. A high surrogate at the
    // cut is dropped too, so half a pair is never left behind.
    if (kept > 0 && isHighSurrogate(text[kept - 1]))
        --kept;
    text.copy(field, kept);
    // With capacity 1 only the NUL fits.
    if (capacity >= 2)
        field[kept++] = L'\u2026';
    field[kept] = L'\0';
}

BalloonNotifier::BalloonNotifier(HWND window, UINT callbackMessage, HICON icon, ShellNotify shellNotify)
    : window_(window), callbackMessage_(callbackMessage), icon_(icon), shellNotify_(std::move(shellNotify))
{
}

BalloonNotifier::~BalloonNotifier()
{
    removeIcon();
}

NOTIFYICONDATAW BalloonNotifier::iconData(UINT flags) const
{
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = iconId_;
    data.uFlags = flags;
    return data;
}

void BalloonNotifier::show(const Notice& notice)
{
    removeIcon();
    // Raised before the add, so the old icon's id fails the check in onIconMessage.
    ++iconId_;
    NOTIFYICONDATAW data = iconData(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO);
    data.uCallbackMessage = callbackMessage_;
    data.hIcon = icon_;
    copyCutToFit(data.szTip, std::size(data.szTip), common::wideText(window_texts::noticeSender));
    copyCutToFit(data.szInfoTitle, std::size(data.szInfoTitle), common::wideText(notice.title));
    copyCutToFit(data.szInfo, std::size(data.szInfo), common::wideText(notice.text));
    // Archives that were not extracted are a warning; quiet hours and presentations are respected.
    data.dwInfoFlags = (notice.click == NoticeClick::window ? NIIF_INFO : NIIF_WARNING) | NIIF_RESPECT_QUIET_TIME;
    // No notification area (or a shell that refuses): the notice goes unseen.
    iconShown_ = shellNotify_(NIM_ADD, &data) != FALSE;
    shownClick_ = notice.click;
}

std::optional<NoticeClick> BalloonNotifier::onIconMessage(WPARAM icon, LPARAM event)
{
    if (!iconShown_ || icon != iconId_)
        return std::nullopt;
    switch (LOWORD(event)) {
    case NIN_BALLOONUSERCLICK:
        removeIcon();
        return shownClick_;
    case WM_LBUTTONUP:
        removeIcon();
        return shownClick_;
    case NIN_BALLOONTIMEOUT:
    case NIN_BALLOONHIDE:
        removeIcon();
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

void BalloonNotifier::removeIcon()
{
    if (!iconShown_)
        return;
    // Deletion needs only the window and id, so no flags are set.
    NOTIFYICONDATAW icon = iconData(0);
    shellNotify_(NIM_DELETE, &icon);
    iconShown_ = false;
}

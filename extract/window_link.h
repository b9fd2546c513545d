#pragma once
// What every window does between its toolkit and the session, written once: it keeps the session's
// controls and the window's hand-off to its UI thread, forwards the user's acts and the timer's
// ticks unless the window is going, and closes in the one order that never leaves a worker
// waiting: workers turned away, the session closed, the hand-off let go of the window. Used on the
// UI thread only.

#include <functional>
#include <memory>
#include <string>

#include "extract/session_controls.h"
#include "extract/session_events.h"
#include "extract/ui_thread_hand_off.h"

class WindowLink {
public:
    // The toolkit's way to make the UI thread call runPending() on the hand-off soon, from any
    // thread; false when it cannot. It gets the hand-off weakly: a call that arrives after the
    // window is gone finds nothing.
    using Wake = std::function<bool(const std::weak_ptr<UiThreadHandOff>& handOff)>;

    explicit WindowLink(Wake wake);
    // Closes the window's side if that has not happened yet.
    ~WindowLink();
    WindowLink(const WindowLink&) = delete;
    WindowLink& operator=(const WindowLink&) = delete;

    void setControls(SessionControls controls) { controls_ = std::move(controls); }
    const SessionControls& controls() const { return controls_; }
    // window as the session's events reach it from any thread: on the UI thread, through the
    // hand-off. window must live until close().
    std::shared_ptr<SessionEvents> eventsFor(SessionEvents& window) const;
    std::shared_ptr<UiThreadHandOff> handOff() const { return handOff_; }

    // The window renders watchingChanged(on) through this: the link remembers it, so that 按钮2
    // does nothing meanwhile, and answers the period the window's timer ticks at from now on.
    int watchingChanged(bool on)
    {
        watching_ = on;
        return on ? checkPeriodWhileWatching : 0;
    }
    bool isWatching() const { return watching_; }
    bool isClosing() const { return closing_; }

    void start(const std::string& boxText);  // 按钮2
    void stop();                             // 按钮3
    void tick();                             // 时钟1
    // 重试 for an archive still in the folder; false when there is none (or the window is going).
    bool retry(const std::string& archive);
    void passwordsChanged();  // the user saved the password list
    // The user checked or unchecked "解压到同名文件夹" (the window keeps it in its settings).
    void extractIntoOwnFolder(bool on);
    // The window will be destroyed: runs once; afterwards nothing is forwarded.
    void close();

private:
    void run(const std::function<void()>& control) const;

    SessionControls controls_;
    std::shared_ptr<UiThreadHandOff> handOff_;
    bool watching_ = false;
    bool closing_ = false;
};

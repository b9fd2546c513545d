#include "extract/window_link.h"

#include "extract/events_on_ui_thread.h"

WindowLink::WindowLink(Wake wake)
{
    auto self = std::make_shared<std::weak_ptr<UiThreadHandOff>>();
    handOff_ = std::make_shared<UiThreadHandOff>([self, wake = std::move(wake)] { return wake(*self); });
    *self = handOff_;
}

WindowLink::~WindowLink()
{
    close();
}

std::shared_ptr<SessionEvents> WindowLink::eventsFor(SessionEvents& window) const
{
    return std::make_shared<EventsOnUiThread>(window, handOff_);
}

void WindowLink::start(const std::string& boxText)
{
    if (watching_ || closing_ || !controls_.start)
        return;
    // A copy, so that the control may replace the controls while it runs.
    const auto start = controls_.start;
    start(boxText);
}

void WindowLink::stop()
{
    run(controls_.stop);
}

void WindowLink::tick()
{
    run(controls_.tick);
}

bool WindowLink::retry(const std::string& archive)
{
    if (closing_ || !controls_.retry)
        return false;
    const auto retryArchive = controls_.retry;
    return retryArchive(archive);
}

void WindowLink::passwordsChanged()
{
    run(controls_.passwordsChanged);
}

void WindowLink::extractIntoOwnFolder(bool on)
{
    if (controls_.extractIntoOwnFolder)
        run([control = controls_.extractIntoOwnFolder, on] { control(on); });
}

void WindowLink::close()
{
    if (closing_)
        return;
    closing_ = true;
    // From here no tick and no button starts anything new, and workers are turned away, so a pass
    // still running cannot wait on a window that is going.
    handOff_->beginClosing();
    if (controls_.close) {
        const auto closeSession = controls_.close;
        closeSession();
    }
    handOff_->detach();
}

void WindowLink::run(const std::function<void()>& control) const
{
    if (closing_ || !control)
        return;
    // A copy, so that the control may replace the controls while it runs.
    const auto running = control;
    running();
}

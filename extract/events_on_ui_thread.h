#pragma once
// The session's events as a window receives them: each call, from whatever thread, runs on the UI
// thread through the hand-off (ui_thread_hand_off.h) and the caller goes on once it has run there,
// so the label shows an archive's name before its archiver starts. Once the window is closing,
// calls from workers return at once without effect.

#include <memory>

#include "extract/session_events.h"
#include "extract/ui_thread_hand_off.h"

class EventsOnUiThread final : public SessionEvents {
public:
    // window is reached only inside calls that handOff runs, which stop before the window goes.
    EventsOnUiThread(SessionEvents& window, std::shared_ptr<UiThreadHandOff> handOff)
        : window_(window), handOff_(std::move(handOff))
    {
    }

    void statusChanged(const SessionStatus& status) override
    {
        handOff_->run([&] { window_.statusChanged(status); });
    }
    void watchingChanged(bool on, const std::string& folder) override
    {
        handOff_->run([&] { window_.watchingChanged(on, folder); });
    }
    void recordAppended(const ExtractionRecord& record) override
    {
        handOff_->run([&] { window_.recordAppended(record); });
    }
    void passEnded(const PassResult& result) override
    {
        handOff_->run([&] { window_.passEnded(result); });
    }

private:
    SessionEvents& window_;
    const std::shared_ptr<UiThreadHandOff> handOff_;
};

#pragma once
// When the user is told of a batch by a desktop notification, and with what: the window is small
// and usually behind others, so a batch that ends with archives not extracted, or with an archive
// waiting for its password, is said outside it while it is not active; a batch that went well only
// when it took long enough for the user to have turned away. Once per batch at most. The front ends
// only show the notice (Notifier) and bring forward what its click names.

#include <chrono>
#include <functional>
#include <string>

#include "extract/session_events.h"

// What a click on a notice brings to the front with the window.
enum class NoticeClick {
    window,          // the batch went well: the window alone
    record,          // archives were not extracted: the record says which and why
    passwordPrompt,  // an archive waits for its password: the question
};

struct Notice {
    std::string title;
    std::string text;
    NoticeClick click = NoticeClick::window;

    bool operator==(const Notice&) const = default;
};

// The front end's way to show a notice (the desktop's notification service, the notification area).
// It returns at once, on the UI thread; a desktop that shows none is no error and is not reported.
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void show(const Notice& notice) = 0;
};

// A batch that went well and took longer than this is worth a notice too.
inline constexpr std::chrono::seconds longBatch{10};

// Fed the session's events on the UI thread (the window's SessionEvents pass them on).
class BatchNotices {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // windowActive: whether one of the program's windows is the active one now; clock: the time,
    // for how long a batch took.
    BatchNotices(Notifier& notifier, std::function<bool()> windowActive, Clock clock = std::chrono::steady_clock::now);

    void statusChanged(const SessionStatus& status);
    void passEnded(const PassResult& result);

private:
    Notifier& notifier_;
    const std::function<bool()> windowActive_;
    const Clock clock_;
    // Between a pass's first archive and its end; a pass begins with an archive at work.
    bool passRunning_ = false;
    std::chrono::steady_clock::time_point passBegan_{};
    // The batch the last pass belonged to, and when its first pass began.
    int batch_ = 0;
    bool batchKnown_ = false;
    std::chrono::steady_clock::time_point batchBegan_{};
    // The last batch a notice was shown for.
    int noticed_ = 0;
    bool noticedAny_ = false;
};

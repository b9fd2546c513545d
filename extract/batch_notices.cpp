/*
 * Decides, as each pass ends, whether to show a desktop notice for its batch. statusChanged stamps
 * a pass's start at its first working status. passEnded closes the pass and keeps when the batch's
 * first pass began. It then notifies for a batch with problems or one past longBatch, while no
 * program window is active.
 */
#include "extract/batch_notices.h"

#include <utility>

#include "extract/window_texts.h"

BatchNotices::BatchNotices(Notifier& notifier, std::function<bool()> windowActive, Clock clock)
    : notifier_(notifier), windowActive_(std::move(windowActive)), clock_(std::move(clock))
{
}

void BatchNotices::statusChanged(const SessionStatus& status)
{
    if (status.kind != SessionStatus::Kind::working || passRunning_)
        return;
    passRunning_ = true;
    passBegan_ = clock_();
}

void BatchNotices::passEnded(const PassResult& result)
{
    const auto now = clock_();
    // A pass that ends with no working status seen is taken to begin now, so it adds no time.
    if (!passRunning_)
        passBegan_ = now;
    passRunning_ = false;
    // A batch's passes after its first (a password given, a retry) add to how long it took.
    if (!batchKnown_ || result.batch != batch_) {
        batch_ = result.batch;
        batchKnown_ = true;
        batchBegan_ = passBegan_;
    }
    if (noticedAny_ && noticed_ == result.batch)
        return;
    const bool problems = result.counts.failed > 0 || result.counts.waitingForPassword > 0;
    if (!problems && now - batchBegan_ <= longBatch)
        return;
    if (windowActive_())
        return;
    noticed_ = result.batch;
    noticedAny_ = true;
    notifier_.show(window_texts::batchNotice(result));
}

/*
 * Keeps one entry per archive name, in first-counted order. count overwrites an existing entry's
 * outcome and reason in place, or appends a new one. summary folds the entries into an idle, done,
 * failed or batch status naming the first archive not extracted, and counts tallies all three
 * outcomes.
 */
#include "extract/batch_tally.h"

#include <algorithm>

bool BatchTally::contains(const std::string& archive) const
{
    return std::any_of(archives_.begin(), archives_.end(),
                       [&archive](const Counted& counted) { return counted.archive == archive; });
}

void BatchTally::count(const std::string& archive, Outcome outcome, FailureReason reason)
{
    for (Counted& counted : archives_) {
        if (counted.archive == archive) {
            counted.outcome = outcome;
            counted.reason = reason;
            return;
        }
    }
    archives_.push_back({archive, outcome, reason});
}

SessionStatus BatchTally::summary() const
{
    using Kind = SessionStatus::Kind;
    SessionStatus status;
    if (archives_.empty())
        return status;
    const Counted* firstProblem = nullptr;
    for (const Counted& counted : archives_) {
        switch (counted.outcome) {
        case Outcome::extracted:
            ++status.counts.extracted;
            // continue skips the problem check, so firstProblem is only ever a failed or waiting
            // archive.
            continue;
        case Outcome::failed:
            ++status.counts.failed;
            break;
        case Outcome::waitingForPassword:
            ++status.counts.waitingForPassword;
            break;
        }
        if (firstProblem == nullptr)
            firstProblem = &counted;
    }
    // Every archive was extracted, so done carries no counts: three extracted archives give done
    // with all counts zero.
    if (firstProblem == nullptr) {
        status.kind = Kind::done;
        status.counts = {};
        return status;
    }
    status.archive = firstProblem->archive;
    status.reason = firstProblem->reason;
    // A lone problem archive reports failed with its name and reason, even when it is only waiting
    // for its password.
    if (archives_.size() == 1) {
        // One archive says it best by its name and reason, as "解压失败：x.zip（文件损坏）".
        status.kind = Kind::failed;
        status.counts = {};
        return status;
    }
    status.kind = Kind::batch;
    return status;
}

BatchCounts BatchTally::counts() const
{
    BatchCounts counts;
    for (const Counted& counted : archives_) {
        switch (counted.outcome) {
        case Outcome::extracted:
            ++counts.extracted;
            break;
        case Outcome::failed:
            ++counts.failed;
            break;
        case Outcome::waitingForPassword:
            ++counts.waitingForPassword;
            break;
        }
    }
    return counts;
}

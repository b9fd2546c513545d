#pragma once
// The label's last word on a batch: each archive of the batch counted once, by its last outcome,
// so that a later success of one archive (its password given at last, a retry) does not hide
// another's failure. "处理完毕！" only when every archive of the batch was extracted.

#include <string>
#include <vector>

#include "extract/failure_reasons.h"
#include "extract/session_events.h"

class BatchTally {
public:
    enum class Outcome { extracted, failed, waitingForPassword };

    // A new batch: nothing counted.
    void clear() { archives_.clear(); }
    bool empty() const { return archives_.empty(); }
    bool contains(const std::string& archive) const;
    // archive came out so; an archive counted already keeps its place and takes the new outcome.
    void count(const std::string& archive, Outcome outcome, FailureReason reason = {});
    // The status that sums the batch up: done, failed (its only archive, and why), or batch (the
    // counts, and the first archive that was not extracted). idle for an empty batch.
    SessionStatus summary() const;
    // Each archive of the batch by its last outcome, whatever summary() shows of them.
    BatchCounts counts() const;

private:
    struct Counted {
        std::string archive;
        Outcome outcome = Outcome::extracted;
        FailureReason reason;
    };
    std::vector<Counted> archives_;  // in the order they were first counted
};

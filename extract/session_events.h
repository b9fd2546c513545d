#pragma once
// What the automatic-extraction session tells a front end, as typed values: the status the label
// shows, whether the folder is being watched, each result for the record. A front end renders these
// (window_texts.h has every text) and does nothing else with them; it never reads one back.

#include <optional>
#include <string>

#include "extract/archiver_installation.h"
#include "extract/extraction_record.h"
#include "extract/failure_reasons.h"

// How the archives of one batch came out, each counted once, by its last outcome.
struct BatchCounts {
    int extracted = 0;
    int failed = 0;
    int waitingForPassword = 0;  // still in the folder, its password asked for or declined

    bool operator==(const BatchCounts&) const = default;
};

// The label's subject: whether the folder is watched while no batch has a result to show, an
// archive at work (with the share of it read once that takes more than a second), and the batch's
// result: every archive extracted, its only archive not (and why), or the counts of a batch of
// several that did not all go well.
struct SessionStatus {
    // waitingForDownload: the archive is cut short while its download goes on.
    enum class Kind { idle, working, done, failed, waitingForDownload, batch };
    Kind kind = Kind::idle;
    // working, failed, waitingForDownload: the archive's name in the folder; batch: the first
    // archive of the batch that was not extracted
    std::string archive{};
    std::optional<int> percent{};  // working: 0 … 99 once shown
    FailureReason reason{};        // failed, batch: why that archive was not extracted
    bool watching = false;         // idle: the folder is watched
    BatchCounts counts{};          // batch

    bool operator==(const SessionStatus&) const = default;
};

// How a press of 按钮2 came out. Everything but started leaves the check off.
struct StartOutcome {
    enum class Kind {
        started,
        noFolder,       // the box was empty
        refusedFolder,  // the file system's root or the home folder
        folderInUse,    // another window (or watcher) watches the folder already
        installFailed,  // the archiver could not be put into the tool folder
        folderMissing,  // no folder of that name (or a file in its place)
        declined,       // the user did not want the archives already there extracted
    };
    Kind kind = Kind::started;
    std::string folder;      // the folder as given
    InstallProblem problem;  // installFailed: what could not be made, and why
};

// How a batch stands when a pass that handled archives of it has ended: nothing more comes of it
// until a later pass (a password given, a retry) handles one of its archives again.
struct PassResult {
    int batch = 0;               // the same number for every pass of one batch, a new one for each batch
    BatchCounts counts{};        // every archive of the batch, by its last outcome
    std::string firstProblem{};  // the first archive of the batch that was not extracted; "" when none
    FailureReason reason{};      // why firstProblem was not extracted

    bool operator==(const PassResult&) const = default;
};

// A front end's side of the session. The session calls these on the UI thread (EventsOnUiThread
// takes a worker's call there) and never after close() has begun.
class SessionEvents {
public:
    virtual ~SessionEvents() = default;
    virtual void statusChanged(const SessionStatus& status) = 0;
    // on: the folder is watched from now on (the check ticks once a second); off: no longer.
    virtual void watchingChanged(bool on, const std::string& folder) = 0;
    virtual void recordAppended(const ExtractionRecord& record) = 0;
    // A pass that handled archives has ended (batch_notices.h tells the user of it when the window is
    // not in view). A front end that tells nobody leaves it.
    virtual void passEnded(const PassResult& result) { (void)result; }
};

// While the folder is watched, the front end's timer (时钟1) calls the session's tick() this often.
inline constexpr int checkPeriodWhileWatching = 1000;  // milliseconds

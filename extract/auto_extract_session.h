#pragma once
// The automatic-extraction session: everything the program does between a press of 按钮2 and the
// window going away, with no widget. A front end calls start(folder), stop(), tick() and close()
// for the user's acts and its timer, and renders the typed events it gets (session_events.h).
//
// start(folder) takes the folder once: editing the box afterwards changes nothing until the next
// start. The file system's root and the home folder are refused, and so is a folder that is not
// there. A start installs the carried archiver in F/临时文件  误删 and then watches F; stop() ends
// the watching (a pass that is running finishes) and then removes the tool folder. While F is
// watched, each tick() runs one pass on a short-lived worker unless one is running already: a
// single flag keeps passes apart, so no archive is handled twice. The label's last word on a
// batch is its result (batch_tally.h).
//
// A pass looks at the top level of F for *.zip, *.rar, *.7z and *.iso archives and the first parts
// of split sets, in that order; runs the carried archiver on each, which extracts it into F; and
// files the archive away in F/解压包存放处, never replacing an older archive there. It leaves for a
// later pass an archive that is still being written (changed within the settle time, or held open
// for writing by some process), and a split set until all its parts are there; the archiver runs
// on the first part only, and all parts are filed together. An archive the archiver could not
// extract is reported failed and filed away all the same, so it is not retried forever; one the
// archiver could not even be started on stays where it is for a later pass. Only the archiver that
// was installed ever runs: before each run its file is checked against the bundle (and installed
// again when it differs), and it is started from the checked descriptor. An archiver that does
// nothing for a minute is stopped. Archives that came out of archives are followed four levels
// deep, and nothing is extracted while free space is below the reserve. A check over a folder that
// has not changed since a search that found nothing costs one stat().
//
// An encrypted archive is tried with the remembered passwords, in their order; when none opens it,
// it stays in F and the user is asked for its password (PasswordAccess) while the pass goes on with
// the other archives; one question at a time, the others wait in line. The next pass after the
// answer runs the archiver with it; a password that works is remembered, a wrong one gives "密码错误"
// and a new question. A declined question is not asked again while the archive's file stays as it
// is, until the user retries it (retry(), 开启, a change of the password list). The password reaches
// the archiver on its standard input, never on its command line, and appears in no status or
// record. A cancelled question adds a row of its own to the record.
//
// Threads: start, stop, tick and close are called on the UI thread; events come from the UI thread
// or a pass's worker (EventsOnUiThread takes them to the UI thread). close() stops the running
// pass: the archiver is terminated, the archive it had stays in F for the next start, and close()
// waits for the worker only a bounded time. A worker that outlives the session keeps the state it
// needs and sends no more events.

#include "extract/dialog_access.h"
#include "extract/extraction_record.h"
#include "extract/password_access.h"
#include "extract/record_store.h"
#include "extract/session_events.h"
#include "platform/file_operations.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ExtractionTiming {
    // An archive whose file changed within this time is taken for one still being written.
    std::chrono::milliseconds settleTime{2000};
    // How long closing waits for a running pass to stop.
    std::chrono::milliseconds closeWaitLimit{1500};
    // An archiver that has neither read nor written a byte for this long is stopped, and its
    // archive counts as failed (and is filed, so that it does not hold up every later pass).
    std::chrono::milliseconds archiverIdleLimit{60000};
    // The free space no archive is extracted into; nothing: common::freeSpaceReserve decides.
    std::optional<std::uint64_t> freeSpaceReserve;
    // The archiver runs one dropped archive and every archive that came out of it may take, the
    // files (folders and links among them) those runs may extract, and the bytes they may write;
    // once one of them is spent, the rest are filed unextracted. The bytes: nothing for the free
    // space above the reserve when the dropped archive is first run, which is all the family could
    // write without going below the reserve: an archive that fills it has spent its family's share,
    // rather than letting each archive out of it fill the disk again, only to be removed.
    int runsPerDroppedArchive = 1000;
    std::uint64_t filesPerDroppedArchive = 1000000;
    std::optional<std::uint64_t> bytesPerDroppedArchive;
    // The most memory the archiver may use, in bytes (0: no limit); nothing: archiver_memory::limit
    // decides from the machine's memory.
    std::optional<std::uint64_t> archiverMemoryLimit;
};

class AutoExtractSession {
public:
    using Timing = ExtractionTiming;

    // events: where the session's events go; kept for the session's life and by late workers.
    // passwords: the remembered passwords and the prompt; without them (null) an encrypted archive
    // fails ("需要密码") and is filed. bundle: the archiver bundle (a ZIP archive with "WinRAR.exe"
    // at its root); it must stay valid for the program's life. records: where the record is kept
    // (the earlier runs' rows come first); without it (null) the record lives in memory only.
    AutoExtractSession(std::shared_ptr<SessionEvents> events, std::shared_ptr<PasswordAccess> passwords,
                       ByteBlock bundle, Timing timing = {}, std::shared_ptr<RecordStore> records = nullptr);
    ~AutoExtractSession();
    AutoExtractSession(const AutoExtractSession&) = delete;
    AutoExtractSession& operator=(const AutoExtractSession&) = delete;

    // 按钮2: installs the archiver in folder's tool folder and watches folder from now on. When
    // the folder holds more than five archives already, confirmArchives is asked first with their
    // number; false leaves everything as it was. Archives whose password question was declined
    // are tried again. The label says the folder is watched until a batch has a result.
    StartOutcome start(const std::string& folder, const std::function<bool(int archives)>& confirmArchives = {});
    // 按钮3: the folder is no longer watched; a pass that is running goes on to its end. The tool
    // folder is removed as at closing, once no pass runs on it.
    void stop();
    // 时钟1: while a folder is watched, starts a worker running one pass, unless a pass is running.
    void tick();
    // The window goes: stops a running pass, then deletes the tool folder. Nothing runs after it.
    void close();

    bool isWatching() const;
    // "解压到同名文件夹": from the next archive on, one whose entries do not all sit under one
    // top-level name (a lone folder or file is not scattered) is extracted into a folder of its own
    // named after it (own_folder_name.h), numbered when that name is taken; off, as at first, every
    // archive is extracted into the watched folder itself. Safe from any thread.
    void setExtractIntoOwnFolder(bool on);
    bool extractsIntoOwnFolder() const;
    // The user wants archiveName, still in the watched folder, tried again: a declined password
    // question is asked anew by the next pass. False when the folder holds no such archive.
    bool retry(const std::string& archiveName);
    // The remembered passwords changed: archives whose question was declined are tried again.
    void passwordsChanged();
    // One pass on the calling thread, while a folder is watched; returns at once when another
    // pass is running.
    void runExtractionPass();
    // The record: the archives handled, with earlier runs' when the session keeps its record in a
    // file, oldest first, at most RecordStore::rowLimit rows. Safe from any thread.
    std::vector<ExtractionRecord> records() const;
    // Waits until no pass is running, at most limit; true when none is.
    bool waitUntilNoPass(std::chrono::milliseconds limit);

    struct State;

private:
    std::shared_ptr<State> state_;
};

// 按钮2 as every window handles it: starts the session on the box's folder and, when that did not
// switch extraction on, shows the message that says why.
StartOutcome startOrExplain(AutoExtractSession& session, const std::string& boxText, DialogAccess& dialogs);

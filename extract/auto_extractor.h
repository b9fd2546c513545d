#pragma once
// Automatic extraction: the start command of 按钮2, the once-a-second check of 时钟1 with its
// extraction pass, and the removal of the tool folder when the window goes away.
//
// The watched folder F is the text of 编辑框1 when 按钮2 was pressed: editing the box afterwards
// changes nothing until 按钮2 is pressed again. The file system's root and the home folder are
// refused. Each pass looks at the top level of F for *.zip, *.rar, *.7z and *.iso archives, in that
// order; runs the carried archiver on each, which extracts it into F; and files the archive away in
// F/解压包存放处, never replacing an older archive there.
//
// A pass leaves for a later one an archive that is still being written (changed within the settle
// time, or held open for writing by some process), and a multi-volume RAR set until its first volume
// is there and its last present volume says none follows; the archiver runs on the first volume
// only, and all volumes are filed together. An archive the archiver could not extract is reported
// as "解压失败：" + N and filed away all the same, so it is not retried forever; one the archiver
// could not even be started on stays where it is for a later pass. Only the archiver that was
// installed ever runs: before each run its file is checked against the bundle (and installed again
// when it differs), and it is started from the checked descriptor. An archiver that does nothing
// for a minute is stopped. Archives that came out of archives are followed four levels deep, and
// nothing is extracted while free space is below the reserve. A check over a folder that has not
// changed since a search that found nothing costs one stat().
//
// An encrypted archive is tried with the remembered passwords, in their order; when none opens it,
// it stays in F and the user is asked for its password (PasswordAccess) while the pass goes on with
// the other archives. The next pass after the answer runs the archiver with it; a password that
// works is remembered, a wrong one gives "密码错误" and a new question. A declined question is not
// asked again while the archive's file stays as it is. The password reaches the archiver on its
// standard input, never on its command line, and appears in no label or record.
//
// No widget here: the window is reached only through WindowAccess, so a stand-in can drive it.
//
// Threads: every handler runs on the UI thread. onCheckTick starts a short-lived worker for a pass
// unless one is running already; a single flag keeps passes from overlapping, so no archive is
// handled twice. Closing (removeToolFolder) stops the running pass: the archiver is terminated,
// the archive it had stays in F for the next start, and the UI thread waits for the worker only a
// bounded time. A worker that outlives the extractor keeps the state it needs and no longer
// touches the window.

#include "platform/file_operations.h"
#include "extract/extraction_record.h"
#include "extract/password_access.h"
#include "extract/window_access.h"

#include <chrono>
#include <cstdint>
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
};

class AutoExtractor {
public:
    using Timing = ExtractionTiming;

    // bundle: the archiver bundle (a ZIP archive with "WinRAR.exe" at its root); it must stay
    // valid for the program's life. window and dialogs must outlive this object; the window's
    // accesses must return at once once the window is closing.
    AutoExtractor(WindowAccess& window, DialogAccess& dialogs, ByteBlock bundle);
    AutoExtractor(WindowAccess& window, DialogAccess& dialogs, ByteBlock bundle, Timing timing);
    // Shares the window's access object, so a late worker never reaches a destroyed one.
    AutoExtractor(std::shared_ptr<WindowAccess> window, DialogAccess& dialogs, ByteBlock bundle, Timing timing = {});
    // With passwords for encrypted archives; without, such an archive fails ("需要密码") and is filed.
    AutoExtractor(std::shared_ptr<WindowAccess> window, DialogAccess& dialogs,
                  std::shared_ptr<PasswordAccess> passwords, ByteBlock bundle, Timing timing = {});
    ~AutoExtractor();
    AutoExtractor(const AutoExtractor&) = delete;
    AutoExtractor& operator=(const AutoExtractor&) = delete;

    // 按钮2: installs the archiver in F/临时文件  误删 and arms the check (period 1000).
    void startAutoExtract();
    // The window will be destroyed: stops a running pass, then deletes F/临时文件  误删.
    void removeToolFolder();
    // 时钟1 ticked: starts a worker running one pass, unless a pass is running.
    void onCheckTick();
    // One pass on the calling thread; returns at once when another pass is running.
    void runExtractionPass();

    // Every archive handled since the program started, oldest first. Safe from any thread.
    std::vector<ExtractionRecord> records() const;

    // Waits until no pass is running, at most limit; true when none is.
    bool waitUntilNoPass(std::chrono::milliseconds limit);

    struct State;

private:
    std::shared_ptr<State> state_;
};

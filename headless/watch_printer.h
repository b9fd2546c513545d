#pragma once
// The watcher's rendering of the session's events (session_events.h): a line when it starts and
// stops watching, when an archive starts and when it ends (its row in the record, with the reason),
// when an archive waits for its download, and the share read of a long archive at most once every
// progressInterval. The label's batch summaries have no line: every archive has its own end.
// Called on the program's main thread (EventsOnUiThread takes a worker's event there).

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "extract/session_events.h"
#include "headless/event_lines.h"

// The wall clock for the lines' times, the steady one for the progress's spacing.
struct PrinterClocks {
    std::function<std::chrono::system_clock::time_point()> wall = [] { return std::chrono::system_clock::now(); };
    std::function<std::chrono::steady_clock::time_point()> steady = [] { return std::chrono::steady_clock::now(); };
};

class WatchPrinter final : public SessionEvents {
public:
    using Line = std::function<void(std::string_view line)>;
    // A few seconds: a log that follows a long archive without being flooded by it.
    static constexpr std::chrono::seconds progressInterval{5};

    // line gets each line, without its line break.
    WatchPrinter(event_lines::Format format, Line line) : WatchPrinter(format, std::move(line), PrinterClocks{}) {}
    WatchPrinter(event_lines::Format format, Line line, PrinterClocks clocks);

    void statusChanged(const SessionStatus& status) override;
    void watchingChanged(bool on, const std::string& folder) override;
    void recordAppended(const ExtractionRecord& record) override;

private:
    const event_lines::Format format_;
    const Line line_;
    const PrinterClocks clocks_;
    // The archive whose start or share read was printed last, and when.
    std::string shownArchive_;
    std::chrono::steady_clock::time_point shownAt_{};
};

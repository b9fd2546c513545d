/*
 * Renders session events as lines handed to line_, each stamped with the wall clock from clocks_.
 * Start and share-read lines share shownArchive_ and shownAt_, which thin the progress lines out.
 */
#include "headless/watch_printer.h"

WatchPrinter::WatchPrinter(event_lines::Format format, Line line, PrinterClocks clocks)
    : format_(format), line_(std::move(line)), clocks_(std::move(clocks))
{
}

void WatchPrinter::statusChanged(const SessionStatus& status)
{
    using Kind = SessionStatus::Kind;
    switch (status.kind) {
    case Kind::working:
        // Without a percent the archive has just started; recording it as shown means its first
        // share read waits a full progressInterval. Example: start at 0 s, reads at 1–4 s are
        // dropped, the read at 5 s prints, and a different archive's read prints at once.
        if (!status.percent) {
            shownArchive_ = status.archive;
            shownAt_ = clocks_.steady();
            line_(event_lines::startLine(format_, clocks_.wall(), status.archive));
            return;
        }
        // The session says the share every second; a log needs it far less often.
        if (status.archive == shownArchive_ && clocks_.steady() - shownAt_ < progressInterval)
            return;
        shownArchive_ = status.archive;
        shownAt_ = clocks_.steady();
        line_(event_lines::progressLine(format_, clocks_.wall(), status.archive, *status.percent));
        return;
    case Kind::waitingForDownload:
        line_(event_lines::waitingForDownloadLine(format_, clocks_.wall(), status.archive));
        return;
    case Kind::idle:
    case Kind::done:
    case Kind::failed:
    case Kind::batch:
        return;  // each archive's end has its line already
    }
}

void WatchPrinter::watchingChanged(bool on, const std::string& folder)
{
    line_(on ? event_lines::watchingLine(format_, clocks_.wall(), folder)
             : event_lines::stoppedLine(format_, clocks_.wall(), folder));
}

void WatchPrinter::recordAppended(const ExtractionRecord& record)
{
    // The end line takes no time from clocks_; everything it prints comes from the record.
    line_(event_lines::endLine(format_, record));
}

#include "extract/record_store.h"

#include <span>

#include "extract/record_lines.h"
#include "platform/file_operations.h"

namespace {

void keepLast(std::vector<ExtractionRecord>& rows, std::size_t limit)
{
    if (rows.size() > limit)
        rows.erase(rows.begin(), rows.end() - static_cast<std::ptrdiff_t>(limit));
}

}  // namespace

RecordStore::RecordStore(std::string path) : path_(std::move(path))
{
    if (path_.empty())
        return;
    // A missing file is a first run; an unreadable or oversized one, an empty record.
    if (const std::optional<std::string> text = readWholeFile(path_, fileSizeLimit)) {
        rows_ = record_lines::recordsOfText(*text);
        keepLast(rows_, rowLimit);
    }
}

std::vector<ExtractionRecord> RecordStore::rows() const
{
    std::lock_guard lock(rowsMutex_);
    return rows_;
}

bool RecordStore::append(const ExtractionRecord& row)
{
    std::vector<ExtractionRecord> snapshot;
    std::uint64_t state = 0;
    {
        std::lock_guard lock(rowsMutex_);
        rows_.push_back(row);
        keepLast(rows_, rowLimit);
        if (path_.empty())
            return true;
        snapshot = rows_;
        state = ++appended_;
    }
    // The disk is written outside the rows' lock, so readers never wait for it.
    std::lock_guard lock(fileMutex_);
    if (state < written_)
        return true;  // a later state, which holds this row too, is on disk already
    const std::string text = record_lines::fileText(snapshot);
    const bool saved =
        replaceFileContents(path_, ByteBlock(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
    if (saved)
        written_ = state;
    return saved;
}

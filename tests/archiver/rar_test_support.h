#pragma once
// A sink that records what the RAR reader hands out, for the reader's unit tests.

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archiver/entry.h"

namespace archiver::rar_test {

inline std::filesystem::path dataDir()
{
    return ARCHIVER_RAR_DATA_DIR;
}

struct Recorded {
    Entry entry;
    bool dataWanted = false;
    std::string data;            // the first keptBytes bytes
    std::uint64_t dataSize = 0;  // every byte delivered
    std::uint32_t dataCrc = 0;   // CRC-32 of every byte delivered
    std::optional<DataOutcome> outcome;
    int finishCalls = 0;
};

class RecordingSink final : public EntrySink {
public:
    static constexpr std::size_t keptBytes = 64 * 1024;

    std::vector<Recorded> entries;
    std::vector<std::string> warnings;
    // Which entries' data is asked for; by default every file's.
    std::function<bool(const Entry&)> wantData = [](const Entry& e) { return e.kind == EntryKind::File; };
    // write() fails once an entry has received this many bytes (a full disk).
    std::uint64_t failWritesAfter = std::numeric_limits<std::uint64_t>::max();
    bool dataStillOpenAtBegin = false;  // begin() came before the previous entry's finish()

    std::unique_ptr<EntryData> begin(const Entry& entry) override
    {
        if (open_)
            dataStillOpenAtBegin = true;
        entries.push_back(Recorded{});
        entries.back().entry = entry;
        if (!wantData(entry))
            return nullptr;
        entries.back().dataWanted = true;
        return std::make_unique<Data>(*this, entries.size() - 1);
    }

    bool wantsData(const Entry& entry) const override { return wantData(entry); }

    void warn(const std::string& message) override { warnings.push_back(message); }

    const Recorded* find(const std::string& name) const
    {
        for (const auto& r : entries)
            if (r.entry.rawName == name)
                return &r;
        return nullptr;
    }

private:
    class Data final : public EntryData {
    public:
        Data(RecordingSink& sink, std::size_t index) : sink_(sink), index_(index) { sink_.open_ = true; }
        ~Data() override { sink_.open_ = false; }

        bool write(const void* bytes, std::size_t length) override
        {
            Recorded& r = sink_.entries[index_];
            if (r.dataSize + length > sink_.failWritesAfter)
                return false;
            const auto* chars = static_cast<const char*>(bytes);
            if (r.data.size() < keptBytes)
                r.data.append(chars, std::min(length, keptBytes - r.data.size()));
            r.dataCrc = static_cast<std::uint32_t>(
                crc32(r.dataCrc, reinterpret_cast<const Bytef*>(bytes), static_cast<uInt>(length)));
            r.dataSize += length;
            return true;
        }
        bool copyLater(int, off_t, std::uint64_t) override { return false; }
        void finish(DataOutcome outcome) override
        {
            Recorded& r = sink_.entries[index_];
            r.outcome = outcome;
            ++r.finishCalls;
        }

    private:
        RecordingSink& sink_;
        std::size_t index_;
    };

    bool open_ = false;
};

}  // namespace archiver::rar_test

// Decoding speed of the archiver's own Deflate/Deflate64 decoder (archiver/deflate64.h) against
// zlib's inflate on the same Deflate streams, and on a Deflate64 stream that only ours reads.
//
//   deflate64_bench [size-in-MB] [runs] [file]
//
// The data is the file's first size-in-MB megabytes when a file is given; otherwise it is made here from a fixed seed:
// words of a skewed vocabulary (text), records of small numbers (binary), blocks of random bytes repeated at distances
// up to 60 KiB, and some random bytes. It is compressed as raw Deflate with zlib (levels 1 and 6) and, when 7-Zip (7zz
// or 7z) is there, as zip entries with -mm=Deflate and -mm=Deflate64. Both decoders run from memory and hand their
// output over in pieces of 256 KiB to a receiver that only sums a few bytes; every result is checked against the data.
// The least CPU time of the runs counts; MB/s are of decoded output (1 MB = 10^6 bytes).

#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "archiver/deflate64.h"
#include "common/byte_order.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes makeData(std::size_t size)
{
    std::mt19937_64 random(20261213);
    std::vector<std::string> words;
    for (int i = 0; i < 1500; ++i) {
        std::string word;
        const int length = 2 + static_cast<int>(random() % 9);
        for (int k = 0; k < length; ++k)
            word += static_cast<char>('a' + random() % 26);
        words.push_back(word);
    }
    Bytes data;
    data.reserve(size + 70000);
    while (data.size() < size) {
        const unsigned kind = random() % 40;
        if (kind < 26) {  // text: words drawn with a skew towards the first ones
            for (int i = 0; i < 2000; ++i) {
                const double u = std::uniform_real_distribution<double>(0, 1)(random);
                const std::string& word = words[static_cast<std::size_t>(words.size() * u * u * u)];
                data.insert(data.end(), word.begin(), word.end());
                data.push_back(random() % 12 == 0 ? '\n' : ' ');
            }
        } else if (kind < 37) {  // records of small numbers
            for (int i = 0; i < 2000; ++i) {
                const std::uint32_t id = static_cast<std::uint32_t>(data.size() / 16);
                const unsigned char record[8] = {
                    static_cast<unsigned char>(id),           static_cast<unsigned char>(id >> 8),        0,    0,
                    static_cast<unsigned char>(random() % 4), static_cast<unsigned char>(random() % 200), 0x7F, 0};
                data.insert(data.end(), record, record + sizeof record);
            }
        } else if (kind < 38) {  // a random block, then a repeat of it far back
            const std::size_t length = 16 * 1024 + random() % (44 * 1024);
            const std::size_t start = data.size();
            for (std::size_t i = 0; i < length; ++i)
                data.push_back(static_cast<unsigned char>(random()));
            data.insert(data.end(), data.begin() + static_cast<std::ptrdiff_t>(start),
                        data.begin() + static_cast<std::ptrdiff_t>(start + length));
        } else {  // random bytes
            for (int i = 0; i < 8000; ++i)
                data.push_back(static_cast<unsigned char>(random()));
        }
    }
    data.resize(size);
    return data;
}

Bytes zlibDeflate(const Bytes& data, int level)
{
    z_stream stream{};
    deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&stream, data.size()));
    stream.next_in = const_cast<unsigned char*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string sevenZip()
{
    for (const char* name : {"7zz", "7z"}) {
        const std::string probe = std::string("command -v ") + name + " >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0)
            return name;
    }
    return {};
}

// The compressed bytes of the only entry of a zip written by 7-Zip with the given method.
std::optional<Bytes> sevenZipStream(const std::string& tool, const Bytes& data, const char* method)
{
    char folder[] = "/tmp/deflate64-bench-XXXXXX";
    if (!::mkdtemp(folder))
        return std::nullopt;
    const std::string input = std::string(folder) + "/data.bin";
    const std::string zip = std::string(folder) + "/data.zip";
    std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), data.size());
    const std::string command = tool + " a -tzip -mm=" + method + " '" + zip + "' '" + input + "' >/dev/null";
    const int status = std::system(command.c_str());
    std::ifstream file(zip, std::ios::binary);
    Bytes archive((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::system((std::string("rm -rf '") + folder + "'").c_str());
    if (status != 0 || archive.size() < 30 || common::littleEndian32(archive.data()) != 0x04034b50)
        return std::nullopt;
    const std::uint64_t compressed = common::littleEndian32(archive.data() + 18);
    const std::size_t start =
        30 + common::littleEndian16(archive.data() + 26) + common::littleEndian16(archive.data() + 28);
    if (start + compressed > archive.size())
        return std::nullopt;
    return Bytes(archive.begin() + static_cast<std::ptrdiff_t>(start),
                 archive.begin() + static_cast<std::ptrdiff_t>(start + compressed));
}

// Receives decoded bytes and keeps just enough of them to check the result.
class Receiver final : public archiver::InflateOutput {
public:
    explicit Receiver(const Bytes& expected) : expected_(expected) {}
    bool write(const unsigned char* bytes, std::size_t length) override
    {
        if (check_)
            same_ = same_ && offset_ + length <= expected_.size() &&
                    std::memcmp(bytes, expected_.data() + offset_, length) == 0;
        offset_ += length;
        return true;
    }
    void reset(bool check)
    {
        check_ = check;
        same_ = true;
        offset_ = 0;
    }
    bool same() const { return same_ && offset_ == expected_.size(); }

private:
    const Bytes& expected_;
    bool check_ = false;
    bool same_ = true;
    std::size_t offset_ = 0;
};

bool decodeOurs(archiver::Deflate64Decoder& decoder, const Bytes& compressed, Receiver& receiver, std::size_t size)
{
    archiver::MemoryInflateInput input(compressed.data(), compressed.size());
    return decoder.decode(input, receiver, size) == archiver::InflateResult::Done;
}

bool decodeZlib(const Bytes& compressed, Receiver& receiver)
{
    static Bytes out(256 * 1024);
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK)
        return false;
    stream.next_in = const_cast<unsigned char*>(compressed.data());
    stream.avail_in = static_cast<uInt>(compressed.size());
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        result = inflate(&stream, Z_NO_FLUSH);
        receiver.write(out.data(), out.size() - stream.avail_out);
    }
    inflateEnd(&stream);
    return result == Z_STREAM_END;
}

// CPU time of this thread: on a shared machine the wall clock also counts the time other
// processes ran.
double threadSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The best CPU time of runs, in seconds; nothing when a decode fails or gives other bytes.
std::optional<double> best(const std::function<bool(Receiver&)>& decode, const Bytes& data, int runs)
{
    Receiver receiver(data);
    receiver.reset(true);
    if (!decode(receiver) || !receiver.same())
        return std::nullopt;
    double fastest = 1e9;
    for (int run = 0; run < runs; ++run) {
        receiver.reset(false);
        const double start = threadSeconds();
        if (!decode(receiver))
            return std::nullopt;
        fastest = std::min(fastest, threadSeconds() - start);
    }
    return fastest;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
    Bytes data;
    if (argc > 3) {
        std::ifstream file(argv[3], std::ios::binary);
        data.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        data.resize(std::min(data.size(), megabytes * 1000 * 1000));
        if (data.empty()) {
            std::fprintf(stderr, "%s: nothing to read\n", argv[3]);
            return 2;
        }
    } else {
        data = makeData(megabytes * 1000 * 1000);
    }
    const double size = static_cast<double>(data.size()) / 1e6;

    struct Stream {
        std::string name;
        Bytes bytes;
        archiver::DeflateVariant variant;
    };
    std::vector<Stream> streams;
    streams.push_back({"zlib -1 (Deflate)", zlibDeflate(data, 1), archiver::DeflateVariant::Deflate});
    streams.push_back({"zlib -6 (Deflate)", zlibDeflate(data, 6), archiver::DeflateVariant::Deflate});
    const std::string tool = sevenZip();
    if (tool.empty()) {
        std::printf("7-Zip not found: no 7-Zip Deflate or Deflate64 stream\n");
    } else {
        if (auto bytes = sevenZipStream(tool, data, "Deflate"))
            streams.push_back({tool + " Deflate", std::move(*bytes), archiver::DeflateVariant::Deflate});
        if (auto bytes = sevenZipStream(tool, data, "Deflate64"))
            streams.push_back({tool + " Deflate64", std::move(*bytes), archiver::DeflateVariant::Deflate64});
    }

    std::printf("%.1f MB of data, best of %d runs\n\n", size, runs);
    std::printf("| stream | compressed | zlib inflate | ours | ours / zlib time |\n|---|---|---|---|---|\n");
    for (const Stream& stream : streams) {
        archiver::Deflate64Decoder decoder(stream.variant);
        const auto ours =
            best([&](Receiver& r) { return decodeOurs(decoder, stream.bytes, r, data.size()); }, data, runs);
        std::optional<double> zlib;
        if (stream.variant == archiver::DeflateVariant::Deflate)
            zlib = best([&](Receiver& r) { return decodeZlib(stream.bytes, r); }, data, runs);
        const auto rate = [&](const std::optional<double>& seconds) {
            return seconds ? std::to_string(static_cast<int>(size / *seconds + 0.5)) + " MB/s" : std::string("–");
        };
        std::string ratio = "–";
        if (ours && zlib) {
            char text[32];
            std::snprintf(text, sizeof text, "%.2f", *ours / *zlib);
            ratio = text;
        }
        std::printf("| %s | %.1f MB | %s | %s | %s |\n", stream.name.c_str(),
                    static_cast<double>(stream.bytes.size()) / 1e6, rate(zlib).c_str(),
                    ours ? rate(ours).c_str() : "FAILED", ratio.c_str());
        if (!ours)
            return 1;
    }
    return 0;
}

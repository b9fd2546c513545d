// Names in the code pages of Chinese, Japanese and Korean Windows decoded with the C library's
// iconv (every system but Windows). glibc's CP932, CP950 and CP949 are Windows' own tables: its
// SHIFT_JIS and BIG5 would turn 0x5C into "¥" and miss the characters Windows added.

#include <iconv.h>

#include <array>
#include <cerrno>
#include <memory>

#include "common/text_encoding.h"

namespace common {

namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

const char* iconvName(NameEncoding encoding)
{
    switch (encoding) {
    case NameEncoding::Big5:
        return "CP950";
    case NameEncoding::ShiftJis:
        return "CP932";
    case NameEncoding::Cp949:
        return "CP949";
    case NameEncoding::Utf8:
    case NameEncoding::Gb18030:
        break;
    }
    return "GB18030";
}

// One converter per encoding and target, opened once per thread: opening one loads the table,
// and an archive may hold a million names.
class Converter {
public:
    Converter(const char* to, NameEncoding from) : handle_(::iconv_open(to, iconvName(from))) {}
    ~Converter()
    {
        if (valid())
            ::iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }
    // Converts as much of in as it can into result; false at an invalid or truncated sequence,
    // with in at its start.
    bool convert(std::string_view& in, std::string& result)
    {
        char buffer[1024];
        auto* input = const_cast<char*>(in.data());
        std::size_t inLeft = in.size();
        bool whole = true;
        while (inLeft > 0) {
            char* out = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t converted = ::iconv(handle_, &input, &inLeft, &out, &outLeft);
            result.append(buffer, static_cast<std::size_t>(out - buffer));
            if (converted == static_cast<std::size_t>(-1) && errno != E2BIG) {
                whole = false;
                break;
            }
        }
        in = std::string_view(input, inLeft);
        ::iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        return whole;
    }

private:
    iconv_t handle_;
};

constexpr std::size_t encodingCount = 5;
using ConverterSlots = std::array<std::unique_ptr<Converter>, encodingCount>;

struct Converters {
    ConverterSlots toUtf8;
    ConverterSlots toUtf32;
};

thread_local Converters converters;

Converter& converterFor(const char* to, ConverterSlots& slots, NameEncoding from)
{
    std::unique_ptr<Converter>& slot = slots[static_cast<std::size_t>(from)];
    if (!slot)
        slot = std::make_unique<Converter>(to, from);
    return *slot;
}

}  // namespace

std::string decodeName(std::string_view bytes, NameEncoding encoding)
{
    if (encoding == NameEncoding::Utf8 && isValidUtf8(bytes))
        return std::string(bytes);
    Converter& converter = converterFor("UTF-8", converters.toUtf8, encoding);
    if (!converter.valid())
        return std::string(replacementCharacter);
    std::string result;
    while (!bytes.empty()) {
        if (!converter.convert(bytes, result)) {
            // An invalid or truncated sequence: mark it and go on with the next byte.
            result += replacementCharacter;
            bytes.remove_prefix(1);
        }
    }
    return result;
}

std::optional<std::u32string> codePointsOf(std::string_view bytes, NameEncoding encoding)
{
    Converter& converter = converterFor("UTF-32LE", converters.toUtf32, encoding);
    std::string utf32;
    if (!converter.valid() || !converter.convert(bytes, utf32))
        return std::nullopt;
    std::u32string codePoints;
    for (std::size_t i = 0; i + 4 <= utf32.size(); i += 4) {
        const auto byte = [&](std::size_t k) {
            return static_cast<char32_t>(static_cast<unsigned char>(utf32[i + k]));
        };
        codePoints += byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    }
    return codePoints;
}

}  // namespace common

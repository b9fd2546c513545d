#include "common/name_encoding_choice.h"

#include <algorithm>

#include "common/frequent_characters.h"

namespace common {

namespace {

// Points for each byte of a character, by how likely the character is in a file name.
constexpr int frequent = 8;  // among the characters the language uses most
constexpr int usual = 6;     // the language's common block
constexpr int plain = 4;     // punctuation, full-width forms, second-level Hanzi and Kanji
constexpr int uncommon = 2;  // valid and in use, but seldom
constexpr int rare = 0;      // what names seldom hold
constexpr int foreign = -8;  // user-defined areas: no name typed on Windows holds them

struct Character {
    unsigned lead = 0;
    unsigned trail = 0;  // 0 for a one-byte character
    std::size_t length = 0;
    char32_t codePoint = 0;
    unsigned code() const { return lead << 8 | trail; }
};

int gb18030Points(const Character& c)
{
    if (c.length == 4)
        return rare;  // beyond GBK: minority scripts, rare Hanzi
    const auto hanzi = [&](int otherwise) { return isFrequentSimplifiedHanzi(c.codePoint) ? frequent : otherwise; };
    if (c.trail >= 0xA1) {  // GB2312's rows
        if (c.lead <= 0xA3)
            return plain;  // punctuation, numbered forms, full-width ASCII
        if (c.lead <= 0xA9)
            return rare;  // kana, Greek, Cyrillic, pinyin, box drawing
        if (c.lead <= 0xAF)
            return foreign;
        if (c.lead <= 0xD7)
            return hanzi(usual);  // level 1
        if (c.lead <= 0xF7)
            return hanzi(plain);  // level 2
        return foreign;
    }
    if (c.lead >= 0xA1 && c.lead <= 0xA7)
        return foreign;  // A140-A7A0, user-defined
    return rare;         // GBK's additions: traditional and rare Hanzi
}

int big5Points(const Character& c)
{
    const auto hanzi = [&](int otherwise) { return isFrequentTraditionalHanzi(c.codePoint) ? frequent : otherwise; };
    if (c.lead <= 0xA0 || c.lead >= 0xFA)
        return foreign;  // user-defined
    if (c.code() <= 0xA3BF)
        return plain;  // punctuation, full-width forms, bopomofo
    if (c.lead == 0xA3)
        return rare;
    if (c.code() <= 0xC67E)
        return hanzi(usual);  // the frequent Hanzi
    if (c.code() <= 0xC8FE)
        return foreign;  // user-defined
    if (c.code() <= 0xF9D5)
        return hanzi(plain);  // the less frequent Hanzi
    return rare;              // ETEN's box drawing
}

int shiftJisPoints(const Character& c)
{
    if (c.length == 1)
        return rare;  // half-width katakana: old systems' names, or Chinese text read wrongly
    if (c.code() == 0x815B)
        return frequent;  // the long vowel mark of katakana words
    if (c.lead == 0x81)
        return plain;  // punctuation
    if (c.lead == 0x82)
        return c.code() >= 0x829F ? frequent : plain;  // hiragana; full-width digits and letters
    if (c.lead == 0x83)
        return c.code() <= 0x8396 ? frequent : rare;  // katakana; Greek
    if (c.code() >= 0x889F && c.code() <= 0x9872)
        return usual;  // JIS level-1 Kanji
    if (c.code() >= 0x989F && c.code() <= 0xEAA4)
        return plain;  // JIS level-2 Kanji
    if (c.lead == 0x87)
        return uncommon;  // NEC's circled numbers and units
    if (c.lead >= 0xF0 && c.lead <= 0xF9)
        return foreign;
    return rare;  // Cyrillic, box drawing, IBM's Kanji
}

int cp949Points(const Character& c)
{
    if (c.lead >= 0xA1 && c.trail >= 0xA1) {  // KS X 1001's rows
        if (c.lead == 0xA1 || c.lead == 0xA3 || c.lead == 0xA4)
            return plain;  // punctuation, full-width ASCII, jamo
        if (c.lead <= 0xAF)
            return rare;  // symbols, Greek, box drawing, kana, Cyrillic
        if (c.lead <= 0xC8)
            return isFrequentHangul(c.codePoint) ? frequent : usual;  // the 2,350 Hangul syllables
        if (c.lead == 0xC9 || c.lead == 0xFE)
            return foreign;
        return rare;  // Hanja, seldom in today's names
    }
    return uncommon;  // the Hangul syllables Windows added (UHC)
}

int pointsFor(NameEncoding encoding, const Character& c)
{
    if ((c.codePoint >= 0xE000 && c.codePoint <= 0xF8FF) || c.codePoint >= 0xF0000 || c.codePoint == 0xFFFD)
        return foreign;  // private use: a user-defined character whatever its bytes
    if (c.codePoint >= 0xF900 && c.codePoint <= 0xFAFF)
        return rare;  // compatibility ideographs
    switch (encoding) {
    case NameEncoding::Big5:
        return big5Points(c);
    case NameEncoding::ShiftJis:
        return shiftJisPoints(c);
    case NameEncoding::Cp949:
        return cp949Points(c);
    case NameEncoding::Utf8:
    case NameEncoding::Gb18030:
        break;
    }
    return gb18030Points(c);
}

}  // namespace

void NameEncodingChoice::add(std::string_view name)
{
    if (std::all_of(name.begin(), name.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; }))
        return;  // ASCII reads the same in all of them
    allUtf8_ = allUtf8_ && isValidUtf8(name);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const NameEncoding encoding = candidates[i];
        Standing& standing = standings_[i];
        if (!standing.fits)
            continue;
        const std::optional<std::u32string> codePoints = codePointsOf(name, encoding);
        standing.fits = codePoints.has_value();
        std::size_t next = 0;  // the code point of the character at `at`
        for (std::size_t at = 0; standing.fits && at < name.size(); ++next) {
            Character c;
            c.length = characterLength(name, at, encoding);
            // Each character has one code point in these code pages; anything else is taken as a
            // sequence the system's decoder saw differently.
            if (c.length == 0 || next >= codePoints->size()) {
                standing.fits = false;
                break;
            }
            c.lead = static_cast<unsigned char>(name[at]);
            c.trail = c.length > 1 ? static_cast<unsigned char>(name[at + 1]) : 0;
            c.codePoint = (*codePoints)[next];
            at += c.length;
            if (c.lead < 0x80)
                continue;
            standing.points += pointsFor(encoding, c) * static_cast<std::int64_t>(c.length);
            standing.bytes += static_cast<std::int64_t>(c.length);
        }
        if (standing.fits && next != codePoints->size())
            standing.fits = false;
    }
}

NameEncoding NameEncodingChoice::encoding() const
{
    if (allUtf8_)
        return NameEncoding::Utf8;
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Standing& standing = standings_[i];
        if (!standing.fits)
            continue;
        // points / bytes compared without division; only a strictly better one displaces an
        // earlier candidate, so ties go to the earlier one.
        if (!best || standing.points * standings_[*best].bytes > standings_[*best].points * standing.bytes)
            best = i;
    }
    return best ? candidates[*best] : NameEncoding::Gb18030;
}

NameEncoding nameEncodingOf(const std::vector<std::string_view>& names)
{
    if (std::all_of(names.begin(), names.end(), isValidUtf8))
        return NameEncoding::Utf8;
    NameEncodingChoice choice;
    for (const std::string_view name : names)
        choice.add(name);
    return choice.encoding();
}

NameEncodingChoice::Standing NameEncodingChoice::standingOf(NameEncoding candidate) const
{
    if (candidate == NameEncoding::Utf8)
        return Standing{allUtf8_, 0, 0};
    const auto found = std::find(candidates.begin(), candidates.end(), candidate);
    return standings_[static_cast<std::size_t>(found - candidates.begin())];
}

}  // namespace common

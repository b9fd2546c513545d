#pragma once
// Which encoding the 8-bit names of one archive are in, decided from all of them together.
//
// The rule, and why:
// 1. Every name valid UTF-8: UTF-8. Text in a code page is seldom valid UTF-8 by chance, and never
//    over many names; archivers on Linux and macOS write UTF-8 without marking it.
// 2. Otherwise, among GB18030 (GBK), Big5 (CP950), Shift_JIS (CP932) and CP949, the ones in which
//    every name decodes without an invalid sequence. Validity alone decides little: GBK accepts
//    almost any pair of high bytes, and so, nearly, do the others.
// 3. Among those, the most plausible: each character scores by how likely it is in a name written
//    in that code page (the characters a language uses most; then its common block: GB2312's first
//    level, Big5's frequent Hanzi, kana and JIS level-1 Kanji, KS X 1001's Hangul; then punctuation,
//    full-width forms and second-level Hanzi; nothing for what names seldom hold: half-width
//    katakana, vendor extensions, Greek and box drawing, Hanja in Korean names, GBK's additions; a
//    penalty for user-defined areas, which no name typed on Windows holds), weighted by its bytes;
//    plausibility is the mean over the bytes of all names' non-ASCII characters. Text in one code
//    page read in another lands on rare characters, user-defined areas or half-width katakana.
// 4. On a tie the order is GB18030, Big5, Shift_JIS, CP949: this program's users are mostly on
//    Simplified Chinese Windows, and GB18030 was the only reading before, so a name that fits it as
//    well as another keeps its old reading. No candidate fits: GB18030, with U+FFFD for what is bad.

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/text_encoding.h"

namespace common {

// The encoding of names, all of them stored without a Unicode mark. Names that are all valid UTF-8
// (most archives made on Linux and macOS) cost one check each; only otherwise are they scored.
NameEncoding nameEncodingOf(const std::vector<std::string_view>& names);

// The scoring itself, one name at a time.
class NameEncodingChoice {
public:
    // One name stored without a Unicode mark; names marked as Unicode are not added.
    void add(std::string_view name);
    // The encoding of all names added so far (Utf8 when none was added).
    NameEncoding encoding() const;

    // A candidate's standing, for the tests' decision tables: whether every name fits it, and its
    // plausibility as points over bytes (bytes == 0: no name had a character beyond ASCII).
    struct Standing {
        bool fits = true;
        std::int64_t points = 0;
        std::int64_t bytes = 0;
    };
    Standing standingOf(NameEncoding candidate) const;

private:
    static constexpr std::array<NameEncoding, 4> candidates = {NameEncoding::Gb18030, NameEncoding::Big5,
                                                               NameEncoding::ShiftJis, NameEncoding::Cp949};
    bool allUtf8_ = true;
    std::array<Standing, candidates.size()> standings_{};
};

}  // namespace common

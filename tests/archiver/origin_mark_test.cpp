// Which origin mark of an archive its extracted files get: a browser's Zone.Identifier as it is,
// and nothing that is not one (too long, binary, without a zone).

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "archiver/origin_mark.h"

namespace {

// Parameterised gtest cases for archiver::originMarkToPass: each MarkCase pairs an input stream
// (nullopt when the archive has none) with whether it must come back unchanged, and the one test
// checks either an exact copy or no value at all. Titles name the generated tests, so each must be
// unique and a valid test name.
struct MarkCase {
    const char* title;
    std::optional<std::string> stream;
    bool passed;
};

// Lets gtest print a failing case by its title instead of dumping the struct's bytes.
void PrintTo(const MarkCase& c, std::ostream* out)
{
    *out << c.title;
}

class ArchiverOriginMark : public ::testing::TestWithParam<MarkCase> {};

TEST_P(ArchiverOriginMark, IsPassedOnAsItIsOrNotAtAll)
{
    const std::optional<std::string> passed = archiver::originMarkToPass(GetParam().stream);
    if (GetParam().passed) {
        ASSERT_TRUE(passed.has_value());
        EXPECT_EQ(*passed, *GetParam().stream);
    } else {
        // gtest streams this message only when the expectation fails, that is when passed holds a
        // value, so the dereference is only reached with a value present.
        EXPECT_FALSE(passed.has_value()) << *passed;
    }
}

// Reused by TooLong, which appends longestOriginMark characters so the result exceeds the limit by
// at least this text's length.
const std::string browserMark = "[ZoneTransfer]\r\nZoneId=3\r\nReferrerUrl=https://example.org/\r\n"
                                "HostUrl=https://example.org/a.zip\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiverOriginMark,
    ::testing::Values(MarkCase{"Browser", browserMark, true}, MarkCase{"Minimal", "[ZoneTransfer]\nZoneId=4\n", true},
                      MarkCase{"OtherLetterCaseAndBlanks", "  [zonetransfer] \r\n zoneid=3 \r\n", true},
                      MarkCase{"NoStream", std::nullopt, false}, MarkCase{"Empty", std::string(), false},
                      MarkCase{"NoZone", "[ZoneTransfer]\r\nReferrerUrl=x\r\n", false},
                      MarkCase{"ZoneNotANumber", "[ZoneTransfer]\r\nZoneId=internet\r\n", false},
                      MarkCase{"NoSection", "ZoneId=3\r\n", false},
                      MarkCase{"Binary", std::string("[ZoneTransfer]\r\nZoneId=3\r\n\0\x01", 27), false},
                      MarkCase{"TooLong", browserMark + std::string(archiver::longestOriginMark, 'x'), false}),
    [](const ::testing::TestParamInfo<MarkCase>& info) { return std::string(info.param.title); });

}  // namespace

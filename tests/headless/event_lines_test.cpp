// The watcher's lines: JSON that always parses, whatever an archive is called, and text lines that
// a name cannot break.

#include "headless/event_lines.h"
#include "extract/window_texts.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <set>

namespace {

using event_lines::Format;

// Failures are recorded with EXPECT so the test goes on; a line that fails to parse yields an
// empty object, and the field checks that follow then fail as well.
QJsonObject parsed(const std::string& line)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
    EXPECT_TRUE(document.isObject()) << line;
    return document.object();
}

struct NameCase {
    std::string name;
    // readBack differs from name only where the bytes are not valid UTF-8.
    std::string readBack;  // the name as a JSON parser reads it back, in UTF-8
};

// googletest prints a failing parameter through this, and passing the name through plainText keeps
// its control bytes from garbling the test output.
void PrintTo(const NameCase& given, std::ostream* out)
{
    *out << event_lines::plainText(given.name);
}

class JsonNames : public testing::TestWithParam<NameCase> {};

TEST_P(JsonNames, ParseBackToTheName)
{
    const std::string line = event_lines::startLine(Format::json, {}, GetParam().name);
    // A name holding a newline must be escaped inside the JSON, so that each event stays on
    // exactly one line.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    // The value is read back through Qt's parser, so invalid bytes must have been written as
    // replacement characters for the line to parse at all.
    EXPECT_EQ(parsed(line).value("archive").toString().toStdString(), GetParam().readBack);
}

// The cases cover quotes, backslashes, C0 controls with terminal escape sequences, DEL and invalid
// UTF-8; the last one, a valid four-byte sequence, must pass through unchanged.
INSTANTIATE_TEST_SUITE_P(Headless, JsonNames,
                         testing::Values(NameCase{"plain.zip", "plain.zip"}, NameCase{"中文 名.7z", "中文 名.7z"},
                                         NameCase{"say \"hi\".zip", "say \"hi\".zip"},
                                         NameCase{"back\\slash.zip", "back\\slash.zip"},
                                         NameCase{"two\nlines.zip", "two\nlines.zip"},
                                         NameCase{"tab\tbell\a\x1b[31m.zip", "tab\tbell\a\x1b[31m.zip"},
                                         NameCase{"del\x7f.zip", "del\x7f.zip"},
                                         // GBK bytes that are not UTF-8, a lone continuation byte, an
                                         // overlong "/", a surrogate, a cut sequence: U+FFFD each.
                                         NameCase{"\xd6\xd0.zip", "\xef\xbf\xbd\xef\xbf\xbd.zip"},
                                         NameCase{"\x80", "\xef\xbf\xbd"},
                                         NameCase{"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},
                                         NameCase{"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
                                         NameCase{"a\xe4\xb8", "a\xef\xbf\xbd\xef\xbf\xbd"},
                                         NameCase{"\xf0\x9f\x93\xa6.zip", "\xf0\x9f\x93\xa6.zip"}));

struct PlainCase {
    std::string text;
    std::string shown;
};

void PrintTo(const PlainCase& given, std::ostream* out)
{
    *out << event_lines::plainText(given.text);
}

class PlainTexts : public testing::TestWithParam<PlainCase> {};

TEST_P(PlainTexts, ControlsAreEscaped)
{
    // plainText leaves readable text alone and writes each control as \x followed by two hex
    // digits.
    EXPECT_EQ(event_lines::plainText(GetParam().text), GetParam().shown);
}

// A two-byte C1 control is shown as the \x escape of its code point, a no-break space is kept, and
// invalid bytes are escaped one raw byte at a time.
INSTANTIATE_TEST_SUITE_P(Headless, PlainTexts,
                         testing::Values(PlainCase{"压缩包.zip", "压缩包.zip"}, PlainCase{"a\nb", "a\\x0ab"},
                                         PlainCase{"\x1b[2J", "\\x1b[2J"}, PlainCase{"\r", "\\x0d"},
                                         PlainCase{"\x7f", "\\x7f"}, PlainCase{"c1\xc2\x9b", "c1\\x9b"},
                                         PlainCase{"nbsp\xc2\xa0", "nbsp\xc2\xa0"},
                                         PlainCase{"\xd6\xd0", "\\xd6\\xd0"}));

TEST(HeadlessLines, EveryReasonHasAWordOfItsOwn)
{
    std::set<std::string_view> codes;
    // The loop assumes the kinds run without gaps from 0 up to passwordCancelled as the last one.
    const int last = static_cast<int>(FailureKind::passwordCancelled);
    for (int kind = 0; kind <= last; ++kind) {
        const std::string_view code = event_lines::reasonCode(static_cast<FailureKind>(kind));
        EXPECT_NE(code, "unknown") << kind;
        // std::set::insert returns false for a code it already holds, so any two kinds sharing a
        // word fail here.
        EXPECT_TRUE(codes.insert(code).second) << code;
    }
}

TEST(HeadlessLines, UtcTimeForScripts)
{
    // The seconds since the epoch come out in UTC, to the second, with a Z suffix.
    EXPECT_EQ(event_lines::utcTimeText(std::chrono::system_clock::time_point(std::chrono::seconds(1797208756))),
              "2026-12-14T00:39:16Z");
}

TEST(HeadlessLines, EndLinesSayResultReasonAndWhereTheArchiveIs)
{
    ExtractionRecord extracted{std::chrono::system_clock::time_point(std::chrono::seconds(1797208756)),
                               "x.zip",
                               true,
                               {},
                               "x(1).zip",
                               "/srv/下载"};
    QJsonObject line = parsed(event_lines::endLine(Format::json, extracted));
    EXPECT_EQ(line.value("time").toString(), "2026-12-14T00:39:16Z");
    EXPECT_EQ(line.value("event").toString(), "end");
    EXPECT_EQ(line.value("archive").toString(), "x.zip");
    EXPECT_EQ(line.value("result").toString(), "extracted");
    // An extracted record still carries the reason key, as a JSON null rather than left out.
    EXPECT_TRUE(line.value("reason").isNull());
    // filed_as joins the storage folder's name to filedAs and leaves out the watched folder's
    // path.
    EXPECT_EQ(line.value("filed_as").toString(), QString::fromUtf8("解压包存放处/x(1).zip"));

    ExtractionRecord waiting = extracted;
    waiting.extracted = false;
    waiting.reason = {FailureKind::passwordNeeded};
    waiting.filedAs.clear();
    line = parsed(event_lines::endLine(Format::json, waiting));
    EXPECT_EQ(line.value("result").toString(), "failed");
    EXPECT_EQ(line.value("reason").toString(), "password_needed");
    EXPECT_EQ(line.value("reason_text").toString(), QString::fromUtf8("需要密码"));
    // With filedAs cleared, filed_as is null: the archive stayed in the watched folder.
    EXPECT_TRUE(line.value("filed_as").isNull());
    // exit_status is written only for a reason that carries an exit code.
    EXPECT_FALSE(line.contains("exit_status"));

    ExtractionRecord odd = waiting;
    odd.reason = {FailureKind::otherExitCode, 42};
    line = parsed(event_lines::endLine(Format::json, odd));
    EXPECT_EQ(line.value("reason").toString(), "exit_code");
    EXPECT_EQ(line.value("exit_status").toInt(), 42);

    // The text line is the record's row: time, archive, result, reason, place.
    const std::string text = event_lines::endLine(Format::text, waiting);
    // Unlike the JSON time, the text row uses local time; its fields are separated by two spaces,
    // and an unfiled archive shows the note that it is still in the folder.
    EXPECT_EQ(text, window_texts::localTimeText(waiting.when) + "  x.zip  解压失败  需要密码  （仍在文件夹中）");
}

TEST(HeadlessLines, ProgressAndWatchingLines)
{
    const QJsonObject progress = parsed(event_lines::progressLine(Format::json, {}, "大.7z", 37));
    EXPECT_EQ(progress.value("event").toString(), "progress");
    EXPECT_EQ(progress.value("archive").toString(), QString::fromUtf8("大.7z"));
    EXPECT_EQ(progress.value("percent").toInt(), 37);
    // Quotes in a folder path must survive the round trip through JSON.
    EXPECT_EQ(parsed(event_lines::watchingLine(Format::json, {}, "/srv/\"x\"")).value("folder").toString(),
              "/srv/\"x\"");
    const std::string text = event_lines::progressLine(Format::text, {}, "大.7z", 37);
    // The text progress line puts the percent after the start text, separated by two spaces.
    EXPECT_NE(text.find("开始处理：大.7z  37%"), std::string::npos) << text;
}

}  // namespace

// Archives split into parts other than RAR volumes are one unit for the pass: the archiver runs once
// on the part that names the set, every part is filed away together, and a set with a part still to
// come waits.

#include "extract/auto_extract_session.h"
#include "extract_test_support.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Reports whether this process may execute the program, so the fixture can skip when a tool is
// missing instead of failing on it.
bool installed(const char* program)
{
    return ::access(program, X_OK) == 0;
}

class ExtractSplitSet : public ExtractInFolderTest {
protected:
    // Returns at once if the base setup already skipped. The session is started before any archive
    // is written, so each pass sees only the set the test then builds from the source folder.
    void SetUp() override
    {
        ExtractInFolderTest::SetUp();
        if (IsSkipped())
            return;
        if (!installed("/usr/bin/7zz") || !installed("/usr/bin/zip"))
            GTEST_SKIP() << "7zz or zip is not installed";
        start(extractor);
        fs::create_directories(source.path() + "/docs");
        // The 250000 bytes of random.bin, cut at 100k per volume, give parts up to x.7z.003 and
        // x.z02, which the tests rely on.
        writeFile(source.path() + "/random.bin", randomBytes(250000, 21));
        writeFile(source.path() + "/docs/note.txt", "a note");
    }
    std::string inFolder(const std::string& name) const { return folder.path() + "/" + name; }
    std::string inStorage(const std::string& name) const
    {
        return folder.path() + "/" + storageFolderName + "/" + name;
    }
    // Makes the set in the watched folder from the source files.
    void makeSevenZipParts()
    {
        // 7zz runs inside the source folder, so entries are stored as random.bin and docs/..., the
        // paths extracted() looks for; -v100k writes x.7z.001, x.7z.002 and so on straight into
        // the watched folder.
        ASSERT_EQ(
            runTool({"/usr/bin/7zz", "a", "-bd", "-v100k", inFolder("x.7z"), "random.bin", "docs"}, source.path()), 0);
    }
    void makeSpannedZip()
    {
        // zip -s 100k writes pieces x.z01, x.z02 and closes the set with x.zip, the part the pass
        // hands to the archiver.
        ASSERT_EQ(
            runTool({"/usr/bin/zip", "-q", "-r", "-s", "100k", inFolder("x.zip"), "random.bin", "docs"}, source.path()),
            0);
    }
    // True only when both files landed at the watched folder's top level with the source's exact
    // bytes.
    bool extracted() const
    {
        return readFile(inFolder("random.bin")) == readFile(source.path() + "/random.bin") &&
               readFile(inFolder("docs/note.txt")) == "a note";
    }

    TemporaryFolder source;
    AutoExtractSession extractor{window.sink(), nullptr, asBlock(testBundle()), quickTiming()};
};

TEST_F(ExtractSplitSet, SevenZipPartsAreExtractedOnceAndFiledTogether)
{
    makeSevenZipParts();
    ASSERT_TRUE(pathExists(inFolder("x.7z.003")));

    // A single started label, named after the first part, shows the three parts were handled as
    // one unit.
    extractor.runExtractionPass();

    EXPECT_EQ(window.events(), (std::vector<std::string>{startedLabel("x.7z.001"), doneLabel}));
    EXPECT_TRUE(extracted());
    for (const char* part : {"x.7z.001", "x.7z.002", "x.7z.003"}) {
        EXPECT_TRUE(pathExists(inStorage(part))) << part;
        EXPECT_FALSE(pathExists(inFolder(part))) << part;
    }
}

TEST_F(ExtractSplitSet, ASpannedZipIsExtractedFromItsLastPartAndFiledTogether)
{
    makeSpannedZip();
    ASSERT_TRUE(pathExists(inFolder("x.z01")));

    // The started label names x.zip, the last piece, not x.z01.
    extractor.runExtractionPass();

    EXPECT_EQ(window.events(), (std::vector<std::string>{startedLabel("x.zip"), doneLabel}));
    EXPECT_TRUE(extracted());
    for (const char* part : {"x.z01", "x.z02", "x.zip"}) {
        EXPECT_TRUE(pathExists(inStorage(part))) << part;
        EXPECT_FALSE(pathExists(inFolder(part))) << part;
    }
}

TEST_F(ExtractSplitSet, ASetWithAPartStillToComeWaits)
{
    makeSevenZipParts();
    // The last part's bytes are kept so it can be put back unchanged, as if its download had
    // finished.
    const std::string last = readFile(inFolder("x.7z.003"));
    fs::remove(inFolder("x.7z.003"));

    extractor.runExtractionPass();
    EXPECT_TRUE(window.events().empty());
    EXPECT_TRUE(pathExists(inFolder("x.7z.001")));

    writeFile(inFolder("x.7z.003"), last);
    extractor.runExtractionPass();
    EXPECT_EQ(window.events(), (std::vector<std::string>{startedLabel("x.7z.001"), doneLabel}));
    EXPECT_TRUE(extracted());
}

TEST_F(ExtractSplitSet, OtherNumberedFilesAndAZipBesideAnUnrelatedZ01AreNotSets)
{
    writeFile(inFolder("notes.txt.001"), "not an archive of ours");
    writeFile(inFolder("a.z01"), "some other file");
    writeArchive(inFolder("a.zip"), ArchiveKind::zip, {{"a.txt", "a"}});

    extractor.runExtractionPass();

    EXPECT_EQ(window.events(), (std::vector<std::string>{startedLabel("a.zip"), doneLabel}));
    EXPECT_EQ(readFile(inFolder("a.txt")), "a");
    EXPECT_TRUE(pathExists(inFolder("notes.txt.001")));
    EXPECT_TRUE(pathExists(inFolder("a.z01")));
    EXPECT_FALSE(pathExists(inStorage("a.z01")));
}

}  // namespace

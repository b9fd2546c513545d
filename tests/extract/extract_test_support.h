#pragma once
// What the automatic-extraction tests share: the stand-in window (recording_window.h), archive
// makers, and the real archiver installed where the pass runs it. The fresh folder per test and the
// file helpers come from tests/support/.

#include "tests/support/files.h"
#include "tests/support/temporary_folder.h"
#include "extract/auto_extract_session.h"
#include "extract/dialog_access.h"
#include "extract/window_texts.h"
#include "recording_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// A fresh folder and a stand-in window whose folder box names that folder. The test is skipped
// when the archiver is not built. start() switches the extraction on there, as 按钮2 does, and
// forgets the events of the start.
class ExtractInFolderTest : public testing::Test {
protected:
    void SetUp() override;
    void start(AutoExtractSession& extractor);

    TemporaryFolder folder;
    RecordingWindow window{folder.path()};
    RecordingDialogs dialogs;
};

// Archive contents: path inside the archive → file bytes. A path ending in "/" is a folder.
using ArchiveContents = std::map<std::string, std::string>;

enum class ArchiveKind { zip, sevenZip, iso };
// Written with libarchive; a zip is deflated unless stored is set.
void writeArchive(const std::string& path, ArchiveKind kind, const ArchiveContents& contents);
// The bytes a writeArchive call would write, in memory.
std::string archiveBytes(ArchiveKind kind, const ArchiveContents& contents);

// RAR archives need RARLAB's rar; empty when it is not installed.
std::string rarProgram();
// Runs program with arguments in workingFolder; its exit code, or -1.
int runTool(const std::vector<std::string>& commandLine, const std::string& workingFolder);

// The real archiver as built for this tree; empty when it is not built.
std::string builtArchiver();
// A bundle like the carried one: a ZIP with the built archiver (or archiverBytes) as "WinRAR.exe"
// at its root, and a folder "Formats" beside it.
std::string makeArchiverBundle();
std::string makeArchiverBundle(const std::string& archiverBytes);
// The bundle of the built archiver, made once per test program.
const std::string& testBundle();
inline ByteBlock asBlock(const std::string& bytes)
{
    return ByteBlock(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

bool isFolder(const std::string& path);
// Names at the top level of folder (dot names included), sorted.
std::set<std::string> topLevelNames(const std::string& folder);
// Every file below folder, as relative path → bytes; folders end in "/"; hidden entries included.
std::map<std::string, std::string> treeBelow(const std::string& folder);

using window_texts::reasonText;

inline const std::string storageFolderName = "解压包存放处";
inline const std::string toolFolderName = "临时文件  误删";
inline std::string startedLabel(const std::string& name)
{
    return "标签1=开始处理：" + name;
}
inline const std::string doneLabel = "标签1=处理完毕！";
inline std::string failedLabel(const std::string& name, const std::string& reason)
{
    return "标签1=解压失败：" + name + "（" + reason + "）";
}
// No settle time (the test's archives are complete when written); closing waits 1.5 s.
inline ExtractionTiming quickTiming()
{
    ExtractionTiming timing;
    timing.settleTime = std::chrono::milliseconds(0);
    timing.closeWaitLimit = std::chrono::milliseconds(1500);
    return timing;
}
// What the stand-in window records when the session starts watching: the check ticks, and the label
// says so until a batch has a result.
inline const std::string armed = "时钟1=1000";
inline const std::string watchingLabel = "标签1=正在监视此文件夹";
inline const std::string offLabel = "标签1=自动解压已关闭";

// The portable scratch folder on the Windows helpers; the file functions of scratch_files.h are
// those of test_files.h, which declares them alike.
#include "tests/support/scratch_files.h"

#include <windows.h>

#include "common/windows/wide_text.h"
#include "tests/support/windows/test_files.h"

struct ScratchFolder::Folder {
    TestFolder folder;
};

ScratchFolder::ScratchFolder() : folder_(std::make_unique<Folder>())
{
    path_ = folder_->folder.path();
}

ScratchFolder::~ScratchFolder() = default;

std::string programSuffix()
{
    return ".exe";
}

bool copyProgram(const std::string& from, const std::string& to)
{
    return ::CopyFileW(common::widePath(from).c_str(), common::widePath(to).c_str(), TRUE) != 0;
}

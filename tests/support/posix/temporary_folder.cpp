#include "tests/support/temporary_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace fs = std::filesystem;

TemporaryFolder::TemporaryFolder(const std::string& parent)
{
    std::error_code error;
    const fs::path under = parent.empty() ? fs::temp_directory_path(error) : fs::path(parent);
    std::string pattern = (under / "autoextract-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr)
        path_ = pattern;
    else
        ADD_FAILURE() << "cannot make a temporary folder under " << under;
}

TemporaryFolder::~TemporaryFolder()
{
    if (path_.empty())
        return;
    std::error_code ignored;
    // Tests make folders read-only; giving them back their write permission lets the removal empty
    // them. Links are neither followed here nor by remove_all, so nothing outside is touched.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
}

/*
 * Builds a staging folder's name from a pid, and tells whether a name is that prefix followed only
 * by decimal digits.
 */
#include "archiver/staging.h"

namespace archiver {

namespace {

const std::string stagingPrefix = ".autoextract-staging-";

}  // namespace

std::string stagingFolderName(pid_t owner)
{
    return stagingPrefix + std::to_string(owner);
}

bool hasStagingFolderName(const std::string& name)
{
    if (name.compare(0, stagingPrefix.size(), stagingPrefix) != 0)
        return false;
    const std::string number = name.substr(stagingPrefix.size());
    // A bare prefix, or a sign as in "-1", does not match.
    return !number.empty() && number.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace archiver

// writeBytesToFile on a full disk, which /dev/full stands for on Linux; the cases every system
// shares are in ../file_writing_test.cpp.

#include <gtest/gtest.h>

#include <string>

#include "platform/file_operations.h"

namespace {

TEST(PlatformWriteBytesToFile, AFullDiskIsReported)
{
    const std::string data = "data";
    EXPECT_FALSE(writeBytesToFile("/dev/full", {reinterpret_cast<const unsigned char*>(data.data()), data.size()}));
}

}  // namespace

#pragma once
// Where the process tests find their child (child_program.cpp), built beside the test program.

#include <string>

#include "tests/support/scratch_files.h"

inline std::string testChildProgram()
{
    return programFolder() + "/platform_test_child" + programSuffix();
}

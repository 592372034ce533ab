// The one folder where tests leave the pictures they take for a person to look at:
// build/test-output (ZY_TEST_OUTPUT_DIR), made when first asked for.
#pragma once
#include <filesystem>
#include <string>

namespace zytest {

inline std::string TestOutputDir()
{
    const std::string d = ZY_TEST_OUTPUT_DIR;
    std::filesystem::create_directories(d);
    return d;
}

}  // namespace zytest

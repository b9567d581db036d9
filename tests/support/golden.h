// Golden results files: one line per input, kept in the tests and reviewed as
// a diff. With ORVIK_UPDATE_GOLDEN set, the check rewrites the file instead
// of comparing (and skips).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orvik_test {

inline std::vector<std::string> ReadLines(const std::filesystem::path& p) {
    std::ifstream f(p);
    std::vector<std::string> lines;
    for (std::string line; std::getline(f, line);) lines.push_back(line);
    return lines;
}

inline void ExpectGolden(const std::vector<std::string>& lines, const std::filesystem::path& golden) {
    if (std::getenv("ORVIK_UPDATE_GOLDEN")) {
        std::ofstream f(golden);
        for (const std::string& line : lines) f << line << "\n";
        GTEST_SKIP() << "rewrote " << golden;
    }
    EXPECT_EQ(lines, ReadLines(golden));
}

}  // namespace orvik_test

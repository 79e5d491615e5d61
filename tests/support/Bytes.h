#pragma once
// Whole-file reads and writes, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace orb::test {

// The file's bytes; "" when it cannot be read.
inline std::string ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// A scratch file of this test process's own: ctest runs each test in its own process, in parallel,
// and a fixed name under the shared temporary folder lets one process read another's half-written file.
inline std::string ProcessTempFile(const std::string& name) {
    return (std::filesystem::path(::testing::TempDir()) / (std::to_string(::getpid()) + "-" + name)).string();
}

}  // namespace orb::test

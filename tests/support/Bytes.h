#pragma once
// Whole-file reads and writes, byte for byte.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace orb::test {

// The file's bytes; "" when it cannot be read.
inline std::string ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void WriteBytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace orb::test

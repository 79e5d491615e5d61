#pragma once
// Where shipped content is read from.
#include <cstdint>
#include <string>
#include <vector>

namespace orb {

// Folder of shipped content: $ORB_ASSETS when set; else the folder the program chose with
// SetAssetsDir; else assets/ beside the running executable (a build tree links it there).
std::string AssetsDir();
std::string AssetPath(const std::string& relative);
// The program's own choice of content folder, used when $ORB_ASSETS is not set; "" forgets it.
void SetAssetsDir(const std::string& dir);
// Folder of the running executable; "" when the system cannot say.
std::string ExecutableDir();

// The whole of a shipped file in one read: fonts and the music are megabytes read at start-up, which
// a character at a time cost milliseconds. False when it cannot be opened or read, with why in `err`.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string* err = nullptr);

}  // namespace orb

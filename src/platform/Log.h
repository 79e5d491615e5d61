#pragma once
// What the game says about itself that is no error: the GL driver it got, where a share went, which
// advert network served, that there is no sound card. Said on stdout only when the player asked
// (--verbose); errors go to stderr whatever this says.
#include <string>

namespace orb::Log {

void SetVerbose(bool on);
bool verbose();
// One line on stdout when verbose.
void Info(const std::string& line);

}  // namespace orb::Log

#pragma once
// OpenAL's wave writer as the output device: real voices with real states and a capture file to
// inspect, no sound card. OpenAL reads the file named by ALSOFT_CONF when it opens its device.
#include <filesystem>
#include <fstream>

namespace orb::test {

// Writes `dir`/alsoft.conf sending all output to `dir`/out.wav and returns the conf's path.
inline std::filesystem::path WriteWaveDeviceConf(const std::filesystem::path& dir) {
    const std::filesystem::path conf = dir / "alsoft.conf";
    std::ofstream(conf) << "[general]\ndrivers=wave\n[wave]\nfile=" << (dir / "out.wav").string() << "\n";
    return conf;
}

}  // namespace orb::test

// The stored-settings reader on an untrusted settings.db. Beyond the sanitizers it checks the
// store's promises: a file moved aside keeps its bytes, and a store that says it is persistent
// really saves and reopens cleanly.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/Settings.h"

namespace fs = std::filesystem;
using orb::Settings;

namespace {

fs::path g_dir;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "settings_fuzz: %s\n", what);
    std::abort();
}

std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

int CountAsides(std::string* bytes) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(g_dir)) {
        std::string name = e.path().filename().string();
        if (name.rfind("settings.db.corrupt-", 0) != 0 || name.ends_with("-wal") || name.ends_with("-shm")) continue;
        ++n;
        *bytes = ReadBytes(e.path());
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Every write is fsynced; on tmpfs that costs nothing, so the run spends its time on parsing.
    std::string tmpl = fs::is_directory("/dev/shm") ? "/dev/shm/orb_settings_fuzz_XXXXXX" : "/tmp/orb_settings_fuzz_XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    g_dir = tmpl;
    std::atexit([] {
        Settings::Close();
        std::error_code ec;
        fs::remove_all(g_dir, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const auto& e : fs::directory_iterator(g_dir)) fs::remove_all(e.path());
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::ofstream(g_dir / "settings.db", std::ios::binary | std::ios::trunc) << input;

    bool persistent = Settings::Open(g_dir.string());
    for (const auto& e : Settings::All()) {
        // Every listed key reads back with its own type.
        if (e.type == "int" && Settings::GetInt(e.key, e.i + 1) != e.i) Fail("int entry does not read back");
        if (e.type == "string" && Settings::GetString(e.key, e.s + "x") != e.s) Fail("string entry does not read back");
        if (!Settings::HasKey(e.key)) Fail("listed key is missing");
    }
    Settings::SetInt("fuzz.written", 42);
    if (Settings::GetInt("fuzz.written") != 42) Fail("a write is not visible in memory");
    Settings::Close();

    std::string aside;
    int asides = CountAsides(&aside);
    if (asides > 1) Fail("one bad file was moved aside more than once");
    if (asides == 1 && aside != input) Fail("the file moved aside is not the original");

    if (persistent) {
        // What a persistent store saved must be there next time, with no new complaint about the file.
        if (!Settings::Open(g_dir.string())) Fail("a store that was persistent does not reopen writable");
        if (Settings::GetInt("fuzz.written") != 42) Fail("an acknowledged write is lost");
        Settings::Close();
        std::string again;
        if (CountAsides(&again) != asides) Fail("the store's own file was moved aside on reopen");
    }
    return 0;
}

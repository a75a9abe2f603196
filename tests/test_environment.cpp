// Linked into every test: windows render offscreen, artefacts go to the build folder,
// unless the environment already says otherwise. And every test, with every
// program it starts, gets a home, a settings folder, a runtime folder and a
// temporary folder of its own, removed when it ends: nothing reads or
// changes the user's settings, and the toolkit finds the runtime folder it
// asks for.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

struct TestEnvironment {
  TestEnvironment() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SIM_ARTIFACTS", SIM_ARTIFACTS_DIR, 0);
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/sim-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      pattern = "/tmp/sim-test-XXXXXX";
      if (mkdtemp(pattern.data()) == nullptr) return;
    }
    folder = pattern;
    const struct {
      const char* variable;
      const char* name;
    } places[] = {{"HOME", "home"},
                  {"XDG_CONFIG_HOME", "home/.config"},
                  {"XDG_CACHE_HOME", "home/.cache"},
                  {"XDG_DATA_HOME", "home/.local/share"},
                  {"XDG_RUNTIME_DIR", "runtime"},
                  {"TMPDIR", "tmp"}};
    for (const auto& place : places) {
      const fs::path path = folder / place.name;
      std::error_code ignored;
      fs::create_directories(path, ignored);
      fs::permissions(path, fs::perms::owner_all, ignored);
      setenv(place.variable, path.c_str(), 1);
    }
    owner = getpid();
    // The offscreen platform's screen is 800 x 600, smaller than the
    // windows' first size, which a window then gives way to; tests of the
    // windows' own sizes get a desktop's screen.
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && std::string(platform) == "offscreen") {
      const fs::path config = folder / "offscreen_screen.json";
      if (std::FILE* f = std::fopen(config.c_str(), "w")) {
        const bool written =
            std::fputs(
                "{\"screens\": [{\"name\": \"screen\", \"x\": 0, \"y\": 0, \"width\": 1920, "
                "\"height\": 1200, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n",
                f) >= 0;
        if (std::fclose(f) == 0 && written)
          setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config.string()).c_str(), 1);
      }
    }
  }
  ~TestEnvironment() {
    // A forked child that returns through exit() leaves it to the test.
    if (folder.empty() || getpid() != owner) return;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  fs::path folder;
  pid_t owner = 0;
} g_testEnvironment;

}  // namespace

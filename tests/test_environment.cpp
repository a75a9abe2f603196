// Linked into every test: windows render offscreen, artefacts go to the build folder,
// unless the environment already says otherwise.
#include <cstdlib>

namespace {
struct TestEnvironment {
  TestEnvironment() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("SIM_ARTIFACTS", SIM_ARTIFACTS_DIR, 0);
  }
} g_testEnvironment;
}  // namespace

// The set-up's package lists: scripts/run installs only what the program and its build need, and
// scripts/test the rest, so a clerk's first command fetches nothing that only the tests use.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The words of the bash array `name=( ... )` in `script`.
std::set<std::string> arrayOf(const std::string& script, const std::string& name) {
  std::set<std::string> out;
  const std::regex array("\n" + name + R"(=\(([^)]*)\))");
  std::smatch m;
  if (!std::regex_search(script, m, array)) return out;
  std::stringstream words(std::regex_replace(m[1].str(), std::regex("#[^\n]*"), ""));
  for (std::string w; words >> w;) out.insert(w);
  return out;
}

// The Debian package that holds pkg-config's module `module`; "" when none is installed.
std::string packageOfModule(const std::string& module) {
  const std::string command = "f=$(pkg-config --variable=pcfiledir '" + module + "' 2>/dev/null)/'" + module +
                              ".pc' && dpkg -S \"$(readlink -f \"$f\")\" 2>/dev/null | head -n 1 | cut -d: -f1";
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    std::array<char, 256> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), p)) out += buffer.data();
    ::pclose(p);
  }
  out.erase(std::remove(out.begin(), out.end(), '\n'), out.end());
  return out;
}

}  // namespace

TEST(SetupLists, TheProgramsListNamesNoPackageOfTheTests) {
  const std::string setup = readText(VRN_SOURCE_DIR "/scripts/setup");
  const std::set<std::string> program = arrayOf(setup, "PROGRAM_PACKAGES"), tests = arrayOf(setup, "TEST_PACKAGES");
  ASSERT_FALSE(program.empty()) << "no PROGRAM_PACKAGES list in scripts/setup";
  ASSERT_FALSE(tests.empty()) << "no TEST_PACKAGES list in scripts/setup";
  for (const std::string& p : program) EXPECT_EQ(tests.count(p), 0u) << p << " is in both lists";
  // What only tests, fuzzers and benches use, by name: googletest, the benchmark library, clang and
  // LLVM, the picture decoders compared with, the PDF tools, the SQLite ODBC driver, the X server.
  const std::regex testOnly(R"(.*(gtest|gmock|benchmark|clang|llvm|poppler|png|spng|stb|gif|sqliteodbc|xvfb|xauth|image-formats).*)");
  for (const std::string& p : program) EXPECT_FALSE(std::regex_match(p, testOnly)) << p << " is a package of the tests";
  for (const char* p : {"libgtest-dev", "libgmock-dev", "clang-14", "poppler-utils", "libsqliteodbc", "libspng-dev"})
    EXPECT_EQ(tests.count(p), 1u) << p << " is installed by scripts/test";
}

TEST(SetupLists, EveryLibraryTheProgramsBuildAsksForIsInTheProgramsList) {
  const std::string setup = readText(VRN_SOURCE_DIR "/scripts/setup");
  const std::set<std::string> program = arrayOf(setup, "PROGRAM_PACKAGES");
  // pkg-config modules of the build outside tests/ (the program, the control library, the tools).
  const std::regex checked(R"(pkg_check_modules\(\w+ REQUIRED IMPORTED_TARGET ([\w.+-]+)\))");
  int modules = 0;
  for (const char* file : {"/CMakeLists.txt", "/control/CMakeLists.txt", "/tools/CMakeLists.txt", "/db/CMakeLists.txt"}) {
    const std::string text = readText(std::string(VRN_SOURCE_DIR) + file);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), checked); it != std::sregex_iterator(); ++it) {
      const std::string module = (*it)[1].str();
      ++modules;
      const std::string package = packageOfModule(module);
      ASSERT_FALSE(package.empty()) << "no installed package holds " << module << ".pc";
      EXPECT_EQ(program.count(package), 1u) << module << " comes from " << package << ", which scripts/run does not install";
    }
  }
  EXPECT_GE(modules, 5) << "the build's modules were not found in its CMake files";
}

TEST(SetupLists, RunSetsUpBuildsOnlyTheProgramInstallsItAndTestTheWhole) {
  const std::string run = readText(VRN_SOURCE_DIR "/scripts/run"), test = readText(VRN_SOURCE_DIR "/scripts/test");
  EXPECT_TRUE(std::regex_search(run, std::regex(R"("\$here/setup"\n)"))) << "scripts/run sets up the program's packages only";
  EXPECT_TRUE(std::regex_search(test, std::regex(R"("\$here/setup" --tests\n)"))) << "scripts/test sets up everything";
  std::smatch built;
  ASSERT_TRUE(std::regex_search(run, built, std::regex(R"("\$here/build" ([^\n]*))")));
  std::stringstream words(built[1].str());
  std::set<std::string> targets;
  for (std::string w; words >> w;) targets.insert(w);
  // The build's own database in build/bin/ is not the user's: the install makes or upgrades the one
  // of the program folder, and the program starts from there.
  EXPECT_EQ(targets, (std::set<std::string>{"vrnJD", "Pressel", "vrnjd_db"}));
  EXPECT_TRUE(std::regex_search(run, std::regex(R"(\n"\$here/install"\n(.*\n)*cd "\$prog"\n(.*\n)*exec \./vrnJD )")))
      << "scripts/run installs the program folder and starts vrnJD there";
}

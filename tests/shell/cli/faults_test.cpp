// Both programs on faults of the system around them: a full disk, a file
// size limit, a full or closed standard output, a missing folder, a display
// platform that cannot start, too little memory for a chart. Each ends with
// one clear line and exit code 1, prints no result it could not complete,
// and leaves an earlier chart as it was. Then the command line's own
// refusals: values that are not strictly numbers, and ranges named as the
// command line accepts them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/program_run.h"

namespace {

namespace fs = std::filesystem;

const char* const kDunmere = DUNMERE_EXE;
const char* const kQuillet = QUILLET_EXE;

std::string NameOf(const char* program) { return fs::path(program).filename().string(); }

// A folder of its own for each case, removed afterwards.
class Scratch {
 public:
  Scratch() {
    char name[] = "/tmp/shell_faults_XXXXXX";
    if (mkdtemp(name) != nullptr) path_ = name;
  }
  ~Scratch() {
    if (mounted_) umount(path_.c_str());
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  const fs::path& path() const { return path_; }
  // A file system of `bytes`; false when it cannot be mounted (not root).
  bool MountSmall(const std::string& bytes) {
    mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", 0, ("size=" + bytes).c_str()) == 0;
    return mounted_;
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(path_)) names.push_back(e.path().filename().string());
    return names;
  }

 private:
  fs::path path_;
  bool mounted_ = false;
};

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

bool IsPng(const std::string& bytes) { return bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0; }

#if defined(__SANITIZE_ADDRESS__)
[[maybe_unused]] constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
[[maybe_unused]] constexpr bool kSanitized = true;
#else
[[maybe_unused]] constexpr bool kSanitized = false;
#endif
#else
[[maybe_unused]] constexpr bool kSanitized = false;
#endif

struct Fault {
  const char* name;
  const char* program;
  std::vector<std::string> args;  // "@" stands for the case's folder
  // Prepares the folder and the run; returns a reason to skip, or "".
  std::function<std::string(Scratch&, ProgramOptions&)> setup;
  int code;
  std::string err;  // standard error, exactly; "@" stands for the case's folder
  bool printsResult;
  // Checks the folder afterwards.
  std::function<void(const Scratch&)> after;
};

std::string Replace(std::string text, const std::string& folder) {
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + folder.size()))
    text.replace(at, 1, folder);
  return text;
}

const std::string kEarlier = "the earlier chart";

// An earlier chart in the folder, to be kept.
[[maybe_unused]] std::string Earlier(Scratch& s, ProgramOptions&) {
  WriteFile(s.path() / "c.png", kEarlier);
  return "";
}

[[maybe_unused]] void EarlierKept(const Scratch& s) {
  EXPECT_EQ(ReadWholeFile(s.path() / "c.png"), kEarlier);
  EXPECT_EQ(s.Entries(), std::vector<std::string>{"c.png"});  // no temporary file left behind
}

// A small file system, nearly full, with an earlier chart in it.
[[maybe_unused]] std::function<std::string(Scratch&, ProgramOptions&)> NearlyFull(std::string size) {
  return [size](Scratch& s, ProgramOptions& p) {
    if (!s.MountSmall(size)) return std::string("a small tmpfs needs root");
    Earlier(s, p);
    WriteFile(s.path() / "filler", std::string(56 * 1024, 'x'));
    return std::string();
  };
}

[[maybe_unused]] void EarlierBesideFiller(const Scratch& s) {
  EXPECT_EQ(ReadWholeFile(s.path() / "c.png"), kEarlier);
  EXPECT_EQ(s.Entries().size(), 2u);
}

void NoFiles(const Scratch& s) { EXPECT_TRUE(s.Entries().empty()); }

[[maybe_unused]] void AChart(const Scratch& s) { EXPECT_TRUE(IsPng(ReadWholeFile(s.path() / "c.png"))); }

std::string Nothing(Scratch&, ProgramOptions&) { return ""; }

// A window offscreen, quiet about what the offscreen platform cannot do.
void OffscreenWindow(Scratch& s, ProgramOptions& p) {
  p.env = {{"QT_QPA_PLATFORM", "offscreen"},
           {"QT_LOGGING_RULES", "default.warning=false"},
           {"XDG_RUNTIME_DIR", s.path().string()}};
  p.seconds = 30;
}

// The address space of `ulimit -v 600000`.
std::string TightAddressSpace(Scratch&, ProgramOptions& p) {
  if (kSanitized) return "a sanitized build needs more address space";
  p.addressSpaceLimit = 600000u << 10;
  return "";
}

// The raw value of an extended attribute, "" when it has none.
std::string Attribute(const fs::path& file, const char* name) {
  std::string value(4096, '\0');
  const ssize_t n = getxattr(file.c_str(), name, value.data(), value.size());
  value.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return value;
}

// A file with a named ACL entry, a group entry narrower than the mask, and a
// user attribute; "" when the file system has none of these.
std::string WithRights(const fs::path& file) {
  WriteFile(file, kEarlier);
  chmod(file.c_str(), 0644);
  if (std::system(("setfacl -m u:nobody:rw,g::r " + file.string() + " 2>/dev/null").c_str()) != 0)
    return "no ACLs here";
  if (setxattr(file.c_str(), "user.note", "keep", 4, 0) != 0) return "no user attributes here";
  return "";
}

void RightsKept(const fs::path& file) {
  EXPECT_NE(ReadWholeFile(file), kEarlier);
  // user::rw- user:nobody:rw- group::r-- mask::rw- other::r--, as setfacl made it.
  const std::string acl = Attribute(file, "system.posix_acl_access");
  EXPECT_EQ(acl.size(), 44u);
  EXPECT_NE(acl.find(std::string("\x02\x00\x06\x00\xfe\xff\x00\x00", 8)), std::string::npos);  // nobody rw
  EXPECT_NE(acl.find(std::string("\x04\x00\x04\x00", 4)), std::string::npos);                  // group r
  EXPECT_EQ(Attribute(file, "user.note"), "keep");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
}

// The entries at the file system's root that a program without HOME or
// TMPDIR might make; those there before are not counted.
const std::vector<std::string> kRootPlaces = {"/.config", "/.cache", "/.local", "/runtime-root"};
std::vector<std::string> RootPlaces() {
  std::vector<std::string> there;
  for (const std::string& p : kRootPlaces)
    if (fs::exists(p)) there.push_back(p);
  return there;
}

// A plain user's run: only root can become one.
std::string AsNobody(Scratch& s, ProgramOptions&) {
  if (geteuid() != 0 || !fs::exists("/usr/bin/setpriv")) return "needs root and setpriv";
  chmod(s.path().c_str(), 0755);
  return "";
}

std::vector<Fault> Faults() {
  const auto output = [](Output o) {
    return [o](Scratch&, ProgramOptions& p) {
      p.output = o;
      return std::string();
    };
  };
  return {
      {"full standard output, JSON",
       kDunmere,
       {"sample", "--json"},
       output(Output::DevFull),
       1,
       "Dunmere: write error: No space left on device\n",
       false,
       NoFiles},
      {"full standard output, plain",
       kQuillet,
       {"sample-test", "--seed", "7"},
       output(Output::DevFull),
       1,
       "Quillet0.2b: write error: No space left on device\n",
       false,
       NoFiles},
      {"full standard output, help",
       kDunmere,
       {"--help"},
       output(Output::DevFull),
       1,
       "Dunmere: write error: No space left on device\n",
       false,
       NoFiles},
      {"closed standard output",
       kQuillet,
       {"sample-test", "--seed", "7"},
       output(Output::Closed),
       1,
       "Quillet0.2b: write error: Bad file descriptor\n",
       false,
       NoFiles},
      {"unknown option after help, Dunmere",
       kDunmere,
       {"--help", "--bogus"},
       Nothing,
       2,
       "Dunmere: unknown option --bogus\nTry 'Dunmere --help'.\n",
       false,
       NoFiles},
      {"unknown option after help, Quillet",
       kQuillet,
       {"--help", "--bogus"},
       Nothing,
       2,
       "Quillet0.2b: unknown option --bogus\nTry 'Quillet0.2b --help'.\n",
       false,
       NoFiles},
#ifdef SIM_HAVE_QT
      {"full disk keeps the earlier chart",
       kDunmere,
       {"sample", "--chart", "@/c.png", "--chart-size", "2000x1000"},
       NearlyFull("64k"),
       1,
       "Dunmere: --chart: @/c.png: No space left on device\n",
       false,
       EarlierBesideFiller},
      {"file size limit keeps the earlier chart",
       kQuillet,
       {"sample-test", "--seed", "3", "--json", "--chart", "@/c.png", "--chart-size", "3000x3000"},
       [](Scratch& s, ProgramOptions& p) {
         p.fileSizeLimit = 8 * 1024;
         return Earlier(s, p);
       },
       1,
       "Quillet0.2b: --chart: @/c.png: File too large\n",
       false,
       EarlierKept},
      {"missing folder",
       kDunmere,
       {"sample", "--chart", "@/none/c.png"},
       Nothing,
       1,
       "Dunmere: --chart: @/none/c.png: No such file or directory\n",
       false,
       NoFiles},
      // A refused experiment writes no file, so a missing folder is never tried.
      {"missing folder, merge refused",
       kQuillet,
       {"sample-test", "--seed", "7", "--sample-size", "10", "--intervals", "5", "--chart", "@/none/c.png"},
       Nothing,
       1,
       "d.f. == 0!\n",
       false,
       NoFiles},
      {"a refused merge leaves earlier files as they were",
       kQuillet,
       {"sample-test", "--seed", "1", "--sample-size", "10", "--chart", "@/c.png", "--save", "@/r.json"},
       [](Scratch& s, ProgramOptions& p) {
         WriteFile(s.path() / "r.json", "earlier");
         return Earlier(s, p);
       },
       1,
       "d.f. == 0!\n",
       false,
       [](const Scratch& s) {
         EXPECT_EQ(ReadWholeFile(s.path() / "c.png"), kEarlier);
         EXPECT_EQ(ReadWholeFile(s.path() / "r.json"), "earlier");
         EXPECT_EQ(s.Entries().size(), 2u);
       }},
      {"an empty --save",
       kDunmere,
       {"sample", "--save", ""},
       Nothing,
       2,
       "Dunmere: --save: give the name of the file to write\nTry 'Dunmere --help'.\n",
       false,
       NoFiles},
      // The chart file must not take the closed stream's number.
      {"closed standard output with a chart",
       kDunmere,
       {"sample", "--json", "--chart", "@/c.png"},
       output(Output::Closed),
       1,
       "Dunmere: write error: Bad file descriptor\n",
       false,
       AChart},
      {"a display platform that cannot start",
       kDunmere,
       {"sample", "--chart", "@/c.png"},
       [](Scratch& s, ProgramOptions& p) {
         // No runtime folder of the desktop either: none may appear in TMPDIR.
         p.env = {{"QT_QPA_PLATFORM", "xcb"},
                  {"DISPLAY", std::nullopt},
                  {"WAYLAND_DISPLAY", std::nullopt},
                  {"XDG_RUNTIME_DIR", std::nullopt},
                  {"TMPDIR", s.path().string()}};
         return std::string();
       },
       0,
       "",
       true,
       [](const Scratch& s) {
         AChart(s);
         EXPECT_EQ(s.Entries(), std::vector<std::string>{"c.png"});
       }},
      {"a display platform that cannot start, Quillet",
       kQuillet,
       {"p-levels", "--seed", "3", "--pv-cycles", "100", "--chart", "@/c.png"},
       [](Scratch& s, ProgramOptions& p) {
         p.env = {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", std::nullopt}, {"TMPDIR", s.path().string()}};
         return std::string();
       },
       0,
       "",
       true,
       AChart},
      // The window given a pipe or a refused file as its argument: the
      // refusal's message box is answered like any other, the window drawn.
      {"a pipe as the window's file",
       kDunmere,
       {"@/f.json", "--screenshot", "@/shot.png"},
       [](Scratch& s, ProgramOptions& p) {
         OffscreenWindow(s, p);
         return ::mkfifo((s.path() / "f.json").c_str(), 0600) == 0 ? std::string() : std::string("no pipe");
       },
       0,
       "",
       false,
       [](const Scratch& s) { EXPECT_TRUE(IsPng(ReadWholeFile(s.path() / "shot.png"))); }},
      {"a refused file as the window's file",
       kQuillet,
       {"@/f.json", "--screenshot", "@/shot.png"},
       [](Scratch& s, ProgramOptions& p) {
         OffscreenWindow(s, p);
         WriteFile(s.path() / "f.json", "{\"program\":\"Dunmere\",\"version\":\"1.1\"}");
         return std::string();
       },
       0,
       "",
       false,
       [](const Scratch& s) { EXPECT_TRUE(IsPng(ReadWholeFile(s.path() / "shot.png"))); }},
      // Vector charts stream into their file: the largest chart fits in
      // 600 MB of address space, with room to spare.
      {"the largest SVG chart in a tight address space",
       kDunmere,
       {"sample", "--p", "0.0001", "--size", "1000000", "--method", "inverse", "--chart", "@/c.svg"},
       TightAddressSpace,
       0,
       "",
       true,
       [](const Scratch& s) {
         EXPECT_EQ(s.Entries(), std::vector<std::string>{"c.svg"});
         const std::string svg = ReadWholeFile(s.path() / "c.svg");
         EXPECT_GT(svg.size(), 100u << 10);
         EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
       }},
      {"the largest PDF chart in a tight address space",
       kDunmere,
       {"sample", "--p", "0.0001", "--size", "1000000", "--method", "inverse", "--chart", "@/c.pdf"},
       TightAddressSpace,
       0,
       "",
       true,
       [](const Scratch& s) {
         EXPECT_EQ(s.Entries(), std::vector<std::string>{"c.pdf"});
         EXPECT_EQ(ReadWholeFile(s.path() / "c.pdf").rfind("%PDF-", 0), 0u);
       }},
      {"too few descriptors for the chart",
       kDunmere,
       {"sample", "--chart", "@/c.png"},
       [](Scratch& s, ProgramOptions& p) {
         // The sanitizers' own checks need descriptors of their own.
         if (kSanitized) return std::string("a sanitized build needs more descriptors");
         p.descriptorLimit = 5;
         p.env = {{"TMPDIR", s.path().string()}, {"XDG_RUNTIME_DIR", std::nullopt}};
         return Earlier(s, p);
       },
       1,
       "Dunmere: --chart: the offscreen display platform could not start (Too many open files)\n",
       false,
       EarlierKept},
      {"too little memory for the chart",
       kDunmere,
       {"sample", "--threads", "1", "--chart", "@/c.png", "--chart-size", "10000x10000"},
       [](Scratch& s, ProgramOptions& p) {
         if (kSanitized) return std::string("a sanitized build needs more address space");
         p.addressSpaceLimit = 350u << 20;
         return Earlier(s, p);
       },
       1,
       "Dunmere: --chart: not enough memory for a 10000x10000 chart\n",
       false,
       EarlierKept},
      {"too little memory for the chart, Quillet",
       kQuillet,
       {"speed-test", "--threads", "1", "--speed-count", "1000", "--json", "--chart", "@/c.png",
        "--chart-size", "10000x10000"},
       [](Scratch&, ProgramOptions& p) {
         if (kSanitized) return std::string("a sanitized build needs more address space");
         p.addressSpaceLimit = 350u << 20;
         return std::string();
       },
       1,
       "Quillet0.2b: --chart: not enough memory for a 10000x10000 chart\n",
       false,
       NoFiles},
      {"full disk under a large PNG: one line, no libpng message",
       kDunmere,
       {"sample", "--chart", "@/c.png", "--chart-size", "6000x6000"},
       NearlyFull("128k"),
       1,
       "Dunmere: --chart: @/c.png: No space left on device\n",
       false,
       EarlierBesideFiller},
      {"a replaced chart keeps its ACL and attributes",
       kDunmere,
       {"sample", "--chart", "@/c.png"},
       [](Scratch& s, ProgramOptions&) { return WithRights(s.path() / "c.png"); },
       0,
       "",
       true,
       [](const Scratch& s) {
         RightsKept(s.path() / "c.png");
         EXPECT_EQ(s.Entries(), std::vector<std::string>{"c.png"});
       }},
      {"the TMPDIR named is missing and there is no runtime folder",
       kDunmere,
       {"sample", "--chart", "@/c.png"},
       [](Scratch& s, ProgramOptions& p) {
         p.env = {{"TMPDIR", (s.path() / "missing").string()}, {"XDG_RUNTIME_DIR", std::nullopt}};
         return std::string();
       },
       0,
       "",
       true,
       [](const Scratch& s) {
         EXPECT_EQ(s.Entries(), std::vector<std::string>{"c.png"});
         EXPECT_FALSE(fs::exists("/runtime-root"));
       }},
      {"TMPDIR names a file",
       kQuillet,
       {"p-levels", "--seed", "3", "--pv-cycles", "100", "--chart", "@/c.png"},
       [](Scratch& s, ProgramOptions& p) {
         WriteFile(s.path() / "file", "");
         p.env = {{"TMPDIR", (s.path() / "file").string()}, {"XDG_RUNTIME_DIR", std::nullopt}};
         return std::string();
       },
       0,
       "",
       true,
       [](const Scratch& s) { EXPECT_EQ(s.Entries().size(), 2u); }},
      {"HOME unset: a chart and a saved experiment, nothing at the root",
       kDunmere,
       {"sample", "--chart", "@/c.svg", "--save", "@/r.json"},
       [](Scratch& s, ProgramOptions& p) {
         if (!RootPlaces().empty()) return std::string("the root already has a home's folders");
         p.env = {{"HOME", std::nullopt},
                  {"XDG_CONFIG_HOME", std::nullopt},
                  {"XDG_CACHE_HOME", std::nullopt},
                  {"XDG_RUNTIME_DIR", std::nullopt},
                  {"TMPDIR", s.path().string()}};
         return std::string();
       },
       0,
       "",
       true,
       [](const Scratch& s) {
         EXPECT_EQ(s.Entries(), (std::vector<std::string>{"c.svg", "r.json"}));
         EXPECT_EQ(RootPlaces(), std::vector<std::string>{});
       }},
#endif
      {"a replaced experiment keeps its ACL and attributes",
       kQuillet,
       {"sample-test", "--seed", "7", "--save", "@/r.json"},
       [](Scratch& s, ProgramOptions&) { return WithRights(s.path() / "r.json"); },
       0,
       "",
       true,
       [](const Scratch& s) { RightsKept(s.path() / "r.json"); }},
      {"a file with a second hard link is refused, both names kept",
       kDunmere,
       {"sample", "--save", "@/r.json"},
       [](Scratch& s, ProgramOptions&) {
         WriteFile(s.path() / "r.json", kEarlier);
         fs::create_hard_link(s.path() / "r.json", s.path() / "other.json");
         return std::string();
       },
       1,
       "Dunmere: --save: @/r.json: the file has other hard links, which replacing it would split off; save "
       "under "
       "another name, or remove the other links first\n",
       false,
       [](const Scratch& s) {
         EXPECT_EQ(ReadWholeFile(s.path() / "r.json"), kEarlier);
         EXPECT_EQ(fs::hard_link_count(s.path() / "r.json"), 2u);
         EXPECT_EQ(s.Entries().size(), 2u);
       }},
      // The file may be written to, as `>>` shows; the temporary beside it
      // cannot be made, and the message says so.
      {"a writable file in a folder the user may not write to",
       "/usr/bin/setpriv",
       {"--reuid=65534", "--regid=65534", "--clear-groups", kDunmere, "sample", "--save", "@/r.json"},
       [](Scratch& s, ProgramOptions& p) {
         const std::string skip = AsNobody(s, p);
         WriteFile(s.path() / "r.json", kEarlier);
         chown((s.path() / "r.json").c_str(), 65534, 65534);
         return skip;
       },
       1,
       "Dunmere: --save: @/r.json: cannot make the temporary file in the folder @: Permission denied\n",
       false,
       [](const Scratch& s) {
         EXPECT_EQ(ReadWholeFile(s.path() / "r.json"), kEarlier);
         EXPECT_EQ(s.Entries().size(), 1u);
       }},
  };
}

}  // namespace

TEST(ShellFaults, EachEndsWithOneLineAndKeepsEarlierFiles) {
  for (const Fault& f : Faults()) {
    SCOPED_TRACE(f.name);
    Scratch scratch;
    ASSERT_FALSE(scratch.path().empty());
    ProgramOptions options;
    const std::string skip = f.setup(scratch, options);
    if (!skip.empty()) {
      std::printf("[ SKIPPED  ] %s: %s\n", f.name, skip.c_str());
      continue;
    }
    std::vector<std::string> args;
    for (const std::string& a : f.args) args.push_back(Replace(a, scratch.path().string()));
    const ProgramResult r = RunBuiltProgram(f.program, args, options);
    EXPECT_EQ(r.code, f.code) << JoinedArgs(args) << "\n" << r.err;
    EXPECT_EQ(r.err, Replace(f.err, scratch.path().string()));
    if (options.output == Output::Captured) {
      EXPECT_EQ(!r.out.empty(), f.printsResult) << r.out;
    }
    f.after(scratch);
  }
}

// Values that are not strictly an integer or a number: refused with the
// dialog's text naming the option, exit code 2, nothing written.
TEST(ShellFaults, ValuesMustParseWhole) {
  struct Row {
    const char* program;
    std::vector<std::string> args;
    const char* message;
  };
  const std::vector<Row> rows = {
      {kQuillet, {"p-levels", "--alpha", "0,5"}, "--alpha: Please enter a number."},
      {kQuillet, {"p-levels", "--alpha", "0x10"}, "--alpha: Please enter a number."},
      {kQuillet, {"p-levels", "--alpha", "inf"}, "--alpha: Please enter a number."},
      {kQuillet, {"p-levels", "--alpha", "nan"}, "--alpha: Please enter a number."},
      {kQuillet, {"p-levels", "--alpha", "0.5x"}, "--alpha: Please enter a number."},
      {kQuillet, {"p-levels", "--alpha", " 0.5"}, "--alpha: Please enter a number."},
      {kQuillet, {"p-levels", "--alpha", "1e"}, "--alpha: Please enter a number."},
      {kQuillet, {"p-levels", "--alpha", "."}, "--alpha: Please enter a number."},
      {kQuillet, {"sample-test", "--n-emp", "1e3"}, "--n-emp: Please enter an integer."},
      {kQuillet, {"sample-test", "--sample-size", "100.5"}, "--sample-size: Please enter an integer."},
      {kQuillet, {"sample-test", "--sample-size", "0x64"}, "--sample-size: Please enter an integer."},
      {kDunmere, {"sample", "--size", "10abc"}, "--size: Please enter an integer."},
      {kDunmere, {"sample", "--size", "100,5"}, "--size: Please enter an integer."},
      {kDunmere, {"sample", "--size", "1e3"}, "--size: Please enter an integer."},
      {kDunmere, {"sample", "--size", ""}, "--size: Please enter an integer."},
      {kDunmere, {"sample", "--p", "0,5"}, "--p: Please enter a number."},
      {kDunmere, {"sample", "--p", "-inf"}, "--p: Please enter a number."},
      {kDunmere, {"sample", "--seed", "0x10"}, "--seed: Please enter an integer."},
      {kDunmere, {"sample", "--threads", "2.0"}, "--threads: Please enter an integer."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(JoinedArgs(row.args));
    Scratch scratch;
    std::vector<std::string> args = row.args;
    args.insert(args.end(), {"--chart", (scratch.path() / "c.png").string()});
    const ProgramResult r = RunBuiltProgram(row.program, args);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), NameOf(row.program) + ": " + row.message);
    NoFiles(scratch);
  }
}

// A refusal names the range the command line accepts, the one its help
// shows; a value inside that range runs.
TEST(ShellFaults, RefusalsNameTheRangeTheCommandLineAccepts) {
  struct Row {
    const char* program;
    std::vector<std::string> args;
    const char* message;  // "" when the run goes ahead
    const char* help;     // the range as the help shows it
  };
  const std::vector<Row> rows = {
      {kDunmere,
       {"sample", "--p", "2"},
       "--p: Please enter a number between 0.0001 and 1.",
       "sample 0.0001 to 1"},
      {kDunmere,
       {"sample", "--p", "0"},
       "--p: Please enter a number between 0.0001 and 1.",
       "sample 0.0001 to 1"},
      {kDunmere, {"sample", "--p", "0.0001", "--size", "3"}, "", "sample 0.0001 to 1"},
      {kDunmere,
       {"power", "--alpha", "0"},
       "--alpha: Please enter a number above 0 up to 1.",
       "above 0 up to 1"},
      {kDunmere,
       {"power", "--alpha", "1.5"},
       "--alpha: Please enter a number above 0 up to 1.",
       "above 0 up to 1"},
      {kDunmere, {"power", "--alpha", "0.001", "--size", "10", "--repeats", "2"}, "", "above 0 up to 1"},
      // The largest double below 1, although its 15 shown digits round to 1.
      {kDunmere, {"time", "--from", "0.99999999999999989", "--size", "10"}, "", "0.01 to below 1"},
      {kDunmere,
       {"time", "--from", "1"},
       "--from: Please enter a number from 0.01 to below 1.",
       "0.01 to below 1"},
      {kDunmere, {"time", "--from", "0.995", "--size", "10"}, "", "0.01 to below 1"},
      {kDunmere,
       {"time", "--size", "100001"},
       "--size: Please enter an integer between 1 and 100000.",
       "time 1 to 100000"},
      {kDunmere,
       {"p-levels", "--repeats", "0"},
       "--repeats: Please enter an integer between 1 and 100000.",
       "1 to 100000"},
      {kQuillet, {"p-levels", "--alpha", "1.5"}, "--alpha: Please enter a number between 0 and 1.", "0 to 1"},
      {kQuillet, {"p-levels", "--alpha", "0", "--pv-cycles", "100", "--seed", "1"}, "", "0 to 1"},
      {kQuillet,
       {"sample-test", "--intervals", "51"},
       "--intervals: Please enter an integer between 5 and 50.",
       "5 to 50"},
  };
  const std::string dunmereHelp = RunBuiltProgram(kDunmere, {"--help"}).out;
  const std::string quilletHelp = RunBuiltProgram(kQuillet, {"--help"}).out;
  for (const Row& row : rows) {
    SCOPED_TRACE(JoinedArgs(row.args));
    const ProgramResult r = RunBuiltProgram(row.program, row.args);
    if (*row.message == '\0') {
      EXPECT_EQ(r.code, 0) << r.err;
    } else {
      EXPECT_EQ(r.code, 2);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err.substr(0, r.err.find('\n')), NameOf(row.program) + ": " + row.message);
    }
    const std::string& help = row.program == kDunmere ? dunmereHelp : quilletHelp;
    const std::string option = row.args[1] + " VALUE";
    const std::size_t line = help.find("  " + option);
    ASSERT_NE(line, std::string::npos) << option;
    EXPECT_NE(help.substr(line, help.find('\n', line) - line).find(row.help), std::string::npos) << option;
  }
}

// Interrupted on a terminal, a run ends its progress line before it goes,
// and the exit status still shows the signal.
TEST(ShellFaults, AnInterruptEndsTheProgressLine) {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execl(kDunmere, kDunmere, "p-levels", "--repeats", "100000", "--size", "100000", "--threads", "1",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string seen;
  bool interrupted = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char buffer[256];
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;  // the terminal closed with the program
      seen.append(buffer, static_cast<std::size_t>(n));
    }
    if (!interrupted && seen.find(" left") != std::string::npos) {
      kill(pid, SIGINT);
      interrupted = true;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      break;
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(master);
  ASSERT_TRUE(interrupted) << seen;
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), '\n') << seen;
  EXPECT_LT(seen.rfind(" left"), seen.rfind('\n'));
}

// Whether the process has a file of the folder open for writing: the
// temporary, unnamed ("#<inode> (deleted)") or named.
bool WritingInto(pid_t pid, const fs::path& folder) {
  std::error_code error;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const fs::path target = fs::read_symlink(fd.path(), error);
    if (!error && target.parent_path() == folder && target.filename().string()[0] != 'c') return true;
  }
  return false;
}

// SIGTERM while a large chart is being written: the temporary goes with the
// process, the earlier chart stays, and the exit status shows the signal.
TEST(ShellFaults, ASignalDuringAChartWriteLeavesTheEarlierChart) {
  Scratch scratch;
  ASSERT_FALSE(scratch.path().empty());
  const fs::path chart = scratch.path() / "c.svg";
  WriteFile(chart, kEarlier);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 1);
    dup2(null, 2);
    execl(kDunmere, kDunmere, "sample", "--p", "0.0001", "--size", "1000000", "--method", "inverse",
          "--chart", chart.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // The temporary is open once the run is done and the chart is being drawn.
  bool seen = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!seen && std::chrono::steady_clock::now() < deadline && waitpid(pid, nullptr, WNOHANG) == 0) {
    seen = WritingInto(pid, scratch.path());
    if (!seen) std::this_thread::yield();
  }
  if (seen) kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(seen) << "the chart was written before a temporary was seen";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(ReadWholeFile(chart), kEarlier);
  EXPECT_EQ(scratch.Entries(), std::vector<std::string>{"c.svg"});
}

namespace {

// The program started with its output discarded and `env` set (unset where
// empty); its pid.
pid_t Start(const char* program, const std::vector<std::string>& args, const EnvironmentChanges& env) {
  std::vector<std::string> all = {program};
  all.insert(all.end(), args.begin(), args.end());
  const std::vector<char*> argv = ArgumentVector(all);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    SetEnvironment(env);
    execv(program, argv.data());
    _exit(127);
  }
  return pid;
}

// Whether the file is whole in its format: what a reader may ever see.
bool Whole(const std::string& bytes, const std::string& format) {
  const auto endsWith = [&](const std::string& end) {
    return bytes.size() >= end.size() && bytes.compare(bytes.size() - end.size(), end.size(), end) == 0;
  };
  if (format == "PNG") return IsPng(bytes) && endsWith(std::string("IEND\xae\x42\x60\x82", 8));
  if (format == "SVG") return endsWith("</svg>\n");
  if (format == "PDF") return bytes.rfind("%PDF-", 0) == 0 && bytes.find("%%EOF") != std::string::npos;
  return bytes.rfind("{", 0) == 0 && endsWith("}\n");
}

}  // namespace

// SIGKILL cannot be handled: what a killed writer leaves must be nothing, or
// what the next write into the folder removes. Each format is killed at
// moments spread over a whole run, from the start-up (the display
// platform's runtime folder, in TMPDIR here) to the rename; the target is
// always the earlier file or a whole new one.
TEST(ShellFaults, KillsAtRandomMomentsLeaveOnlyWhatTheNextWriteRemoves) {
  struct Format {
    const char* name;
    const char* target;
    std::vector<std::string> args;  // "@" stands for the target
  };
  const std::vector<std::string> sample = {"sample",  "--p",      "0.0001", "--size",
                                           "1000000", "--method", "inverse"};
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = sample;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  std::vector<Format> formats = {{"--save", "r.json", with({"--save", "@"})}};
#ifdef SIM_HAVE_QT
  formats.push_back({"PNG", "c.png", with({"--chart", "@", "--chart-size", "3000x3000"})});
  formats.push_back({"SVG", "c.svg", with({"--chart", "@"})});
  formats.push_back({"PDF", "c.pdf", with({"--chart", "@"})});
#endif
  constexpr int kKills = 40;
  std::mt19937 random(20270103);
  for (const Format& f : formats) {
    SCOPED_TRACE(f.name);
    Scratch scratch;
    ASSERT_FALSE(scratch.path().empty());
    const fs::path target = scratch.path() / f.target;
    WriteFile(target, kEarlier);
    std::vector<std::string> args;
    for (const std::string& a : f.args) args.push_back(a == "@" ? target.string() : a);
    const std::vector<std::pair<std::string, std::optional<std::string>>> env = {
        {"TMPDIR", scratch.path().string()}, {"XDG_RUNTIME_DIR", std::nullopt}};

    // One whole run, to know how long a run takes and to write the new file.
    const auto begin = std::chrono::steady_clock::now();
    const pid_t first = Start(kDunmere, args, env);
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, 0), first);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const auto run =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin);
    ASSERT_TRUE(Whole(ReadWholeFile(target), f.name));
    WriteFile(target, kEarlier);

    std::uniform_int_distribution<long> moment(0, run.count() * 6 / 5);
    int left = 0, most = 0, killed = 0;
    for (int i = 0; i < kKills; ++i) {
      const pid_t pid = Start(kDunmere, args, env);
      ASSERT_GT(pid, 0);
      std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
      killed += kill(pid, SIGKILL) == 0 && waitpid(pid, &status, 0) == pid && WIFSIGNALED(status);
      const std::string bytes = ReadWholeFile(target);
      EXPECT_TRUE(bytes == kEarlier || Whole(bytes, f.name))
          << "kill " << i << ": " << bytes.size() << " bytes";
      const int here = static_cast<int>(scratch.Entries().size()) - 1;
      left += here;
      most = std::max(most, here);
    }
    std::printf(
        "[ KILLS    ] %s: %d of %d killed before the end; %d things left in all, at most %d at once\n",
        f.name, killed, kKills, left, most);
    // What is left the next whole write removes, its own temporaries too.
    const pid_t last = Start(kDunmere, args, env);
    ASSERT_EQ(waitpid(last, &status, 0), last);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(scratch.Entries(), std::vector<std::string>{f.target});
    EXPECT_TRUE(Whole(ReadWholeFile(target), f.name));
  }
}

// A reported save survives a power loss: the new file is synced before it
// is renamed in, and the folder holding the rename is synced before the
// program ends, for a new file and a replaced one, chart and experiment.
TEST(ShellFaults, AWriteIsReportedOnlyOnceItsFolderIsSynced) {
  if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "needs strace";
  struct Case {
    const char* name;
    const char* target;
    bool earlier;
    std::vector<std::string> args;  // the target follows
  };
  std::vector<Case> cases = {{"a new experiment", "r.json", false, {"sample", "--save"}},
                             {"a replaced experiment", "r.json", true, {"sample", "--save"}}};
#ifdef SIM_HAVE_QT
  cases.push_back({"a new chart", "c.png", false, {"sample", "--chart"}});
  cases.push_back({"a replaced chart", "c.pdf", true, {"sample", "--chart"}});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch scratch, traces;
    const fs::path target = scratch.path() / c.target, log = traces.path() / "trace";
    if (c.earlier) WriteFile(target, kEarlier);
    std::vector<std::string> args = {
        "-f",    "-y", "-o", log.string(), "-e", "trace=fsync,fdatasync,linkat,renameat,renameat2,rename",
        kDunmere};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(target.string());
    // LeakSanitizer cannot work under ptrace.
    ProgramOptions options;
    const char* asan = std::getenv("ASAN_OPTIONS");
    options.env = {{"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":detect_leaks=0"}};
    const ProgramResult r = RunBuiltProgram("/usr/bin/strace", args, options);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> calls = Lines(ReadWholeFile(log));
    const std::string folder = scratch.path().string();
    const auto find = [&](std::size_t from, const std::string& call, const std::string& what) {
      for (std::size_t i = from; i < calls.size(); ++i)
        if (calls[i].find(call) != std::string::npos && calls[i].find(what) != std::string::npos) return i;
      return calls.size();
    };
    std::string renamed = "\"";
    renamed.append(c.target).append("\") = 0");
    const std::size_t rename = find(0, "rename", renamed);
    ASSERT_LT(rename, calls.size()) << ReadWholeFile(log);
    EXPECT_LT(find(0, "fsync(", "(deleted)) = 0"), rename) << "the file is synced before the rename";
    EXPECT_LT(find(rename, "fsync(", "<" + folder + ">) = 0"), calls.size())
        << "the folder is synced after it\n"
        << ReadWholeFile(log);
  }
}

#ifdef SIM_HAVE_QT
// SIGTERM at any moment of the start-up, while the display platform's
// runtime folder exists: the handlers are in place before it is made, so
// the folder goes with the process.
TEST(ShellFaults, ATerminationDuringTheStartUpLeavesNoRuntimeFolder) {
  Scratch scratch;
  ASSERT_FALSE(scratch.path().empty());
  const std::vector<std::pair<std::string, std::optional<std::string>>> env = {
      {"TMPDIR", scratch.path().string()}, {"XDG_RUNTIME_DIR", std::nullopt}};
  const std::vector<std::string> args = {"sample", "--size", "10", "--chart",
                                         (scratch.path() / "c.png").string()};
  std::mt19937 random(4);
  std::uniform_int_distribution<int> moment(0, 40000);
  int terminated = 0;
  for (int i = 0; i < 60; ++i) {
    const pid_t pid = Start(kDunmere, args, env);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    terminated += WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
    for (const std::string& name : scratch.Entries()) EXPECT_EQ(name, "c.png") << "after kill " << i;
  }
  std::printf("[ SIGTERM  ] %d of 60 ended by the signal\n", terminated);
  EXPECT_GT(terminated, 0);
}
#endif

#ifdef SIM_HAVE_QT
// With nowhere to make the display platform's runtime folder (TMPDIR unset,
// /tmp and /var/tmp read-only, as in a locked-down sandbox), the chart is
// refused with one line, and nothing is written anywhere else.
TEST(ShellFaults, NoPlaceForTheRuntimeFolderRefusesTheChart) {
  Scratch scratch;
  ASSERT_FALSE(scratch.path().empty());
  const fs::path chart = scratch.path() / "c.png";
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(pipe[0]);
    dup2(pipe[1], 2);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    // Opened before the mounts: a build under /tmp would be hidden by them.
    const int program = open(kDunmere, O_RDONLY | O_CLOEXEC);
    if (program < 0) _exit(126);
    // A mount namespace of its own: the read-only folders are this child's alone.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      _exit(77);
    for (const char* place : {"/tmp", "/var/tmp"})
      if (mount("tmpfs", place, "tmpfs", MS_RDONLY, "size=4k") != 0) _exit(77);
    unsetenv("TMPDIR");
    unsetenv("XDG_RUNTIME_DIR");
    const std::string path = chart.string();
    char* const args[] = {const_cast<char*>(kDunmere), const_cast<char*>("sample"),
                          const_cast<char*>("--chart"), const_cast<char*>(path.c_str()), nullptr};
    fexecve(program, args, environ);
    _exit(127);
  }
  close(pipe[1]);
  std::string err;
  char buffer[512];
  for (ssize_t n; (n = read(pipe[0], buffer, sizeof buffer)) > 0;)
    err.append(buffer, static_cast<std::size_t>(n));
  close(pipe[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "a mount namespace needs root";
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(
      err,
      "Dunmere: --chart: no folder for the display platform's runtime files could be made in TMPDIR, /tmp or "
      "/var/tmp\n");
  EXPECT_TRUE(scratch.Entries().empty());
  EXPECT_FALSE(fs::exists("/runtime-root"));
}
#endif

// What `cmake --install` lays down, checked as a desktop and a shell use it:
// the files under any prefix, each passing its own validator, manual pages
// that hold every option of --help, completion that completes, and the
// experiment files recognised by their content.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/program_run.h"

namespace {

// Installs the build tree once into a temporary prefix and checks the result against lists built
// from kPrograms. The fixture's static members carry the folder, the environment and the install's
// result to the tests, so the suite's setup has to run before any of them is read. Validators,
// man, bash and the installed programs run as child processes in that environment. The MIME test
// starts this same executable again with --types, and main then prints the mismatches instead of
// running tests, because Qt must meet the prepared database in a fresh process.
const std::string kBuild = SIM_BUILD_DIR;
const std::string kSource = SIM_SOURCE_DIR;
const std::string kPrefix = SIM_APP_ID_PREFIX;

// Searches three fixed folders in order instead of PATH and returns the first executable match. An
// empty string means the tool was found in none of them.
std::string Tool(const char* name) {
  for (const char* folder : {"/usr/bin/", "/bin/", "/usr/sbin/"}) {
    const std::string path = std::string(folder) + name;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

// An unreadable file gives an empty string, so a later check for some text in it fails as an
// ordinary mismatch.
QString ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The programs and the tools run with a home of their own.
class Installed : public testing::Test {
 protected:
  // GoogleTest calls this once before the first test of the suite, so the tests share one install
  // and must leave the prefix unchanged.
  static void SetUpTestSuite() {
    folder_ = new QTemporaryDir();
    const std::string root = folder_->path().toStdString();
    std::filesystem::create_directories(root + "/home");
    std::filesystem::create_directories(root + "/runtime");
    // A runtime directory has to belong to its user alone. Qt warns about looser permissions, and
    // such a warning would land in the output the tests compare.
    std::filesystem::permissions(root + "/runtime", std::filesystem::perms::owner_all);
    options_.env = {{"HOME", root + "/home"},
                    {"XDG_CONFIG_HOME", root + "/home/.config"},
                    {"XDG_RUNTIME_DIR", root + "/runtime"},
                    {"QT_QPA_PLATFORM", "offscreen"}};
    // The result is only stored here. EverythingUnderThePrefix asserts the exit code and shows the
    // error text.
    install_ = RunBuiltProgram(Tool("cmake"), {"--install", kBuild, "--prefix", root + "/prefix"}, options_);
  }
  static void TearDownTestSuite() {
    // Deleting the QTemporaryDir also removes the prefix and the home below it.
    delete folder_;
    folder_ = nullptr;
  }
  static std::string Prefix() { return folder_->path().toStdString() + "/prefix"; }
  static QTemporaryDir* folder_;
  static ProgramOptions options_;
  static ProgramResult install_;
};

QTemporaryDir* Installed::folder_ = nullptr;
ProgramOptions Installed::options_;
ProgramResult Installed::install_;

// The name is that of the executable, its manual page and its completion file. The id names the
// desktop entry, the metainfo and the icons.
struct Program {
  std::string name, id, mimeType;
};
// The ids are built from kPrefix, which is ready by then because globals of one source file are
// initialised in the order they are written.
const std::vector<Program> kPrograms = {
    {"Quillet0.2b", kPrefix + ".Quillet02b", "application/x-quillet02b-experiment+json"},
    {"Dunmere", kPrefix + ".Dunmere", "application/x-dunmere-experiment+json"},
};

TEST_F(Installed, EverythingUnderThePrefix) {
  ASSERT_EQ(install_.code, 0) << install_.err;
  // The list is exact in both directions: a missing file and an unexpected extra one both fail.
  // Four shared files and fourteen for each of the two programs make 32.
  QStringList expected = {"share/mime/packages/" + QString::fromStdString(kPrefix) + ".experiments.xml",
                          "share/doc/statsim/copyright", "share/doc/statsim/changelog.gz",
                          "share/doc/statsim/command-line.md"};
  for (const Program& p : kPrograms) {
    const QString name = QString::fromStdString(p.name), id = QString::fromStdString(p.id);
    expected << "bin/" + name << "share/applications/" + id + ".desktop"
             << "share/metainfo/" + id + ".metainfo.xml"
             << "share/icons/hicolor/scalable/apps/" + id + ".svg"
             << "share/man/man1/" + name + ".1.gz"
             << "share/bash-completion/completions/" + name;
    // Eight bitmap sizes join the six files above. For size 16, %1 is filled in twice and gives
    // 16x16.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
      expected << QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(id);
  }
  QStringList found;
  const QString prefix = QString::fromStdString(Prefix());
  QDirIterator it(prefix, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) found << QDir(prefix).relativeFilePath(it.next());
  // The directory iterator promises no order, so both lists are sorted before they are compared
  // element by element.
  expected.sort();
  found.sort();
  EXPECT_EQ(found, expected);
  for (const Program& p : kPrograms) {
    const ProgramResult version = RunBuiltProgram(Prefix() + "/bin/" + p.name, {"--version"}, options_);
    EXPECT_EQ(version.out, p.name + " " + SIM_VERSION "\n") << "the installed program runs";
  }
}

// Each validator, as the package's CI runs it: it passes, and says nothing
// worse than a hint.
TEST_F(Installed, EachFilePassesItsValidator) {
  struct Check {
    const char* tool;
    std::vector<std::string> args;
    std::string file;
  };
  // One row for each file and tool. The file's path is kept relative to the prefix and is appended
  // as the last argument when the row runs.
  std::vector<Check> checks;
  for (const Program& p : kPrograms) {
    checks.push_back({"desktop-file-validate", {}, "/share/applications/" + p.id + ".desktop"});
    // Without --no-net the validator would try to reach the addresses in the metainfo, and the
    // result would depend on the network.
    checks.push_back({"appstreamcli", {"validate", "--no-net"}, "/share/metainfo/" + p.id + ".metainfo.xml"});
    checks.push_back({"man", {"--warnings", "-l"}, "/share/man/man1/" + p.name + ".1.gz"});
    // With -n bash parses the script without running it, so this finds syntax errors only.
    // BashCompletesFromTheOptionTables runs the functions.
    checks.push_back({"bash", {"-n"}, "/share/bash-completion/completions/" + p.name});
  }
  checks.push_back({"xmllint", {"--noout"}, "/share/mime/packages/" + kPrefix + ".experiments.xml"});
  for (const Check& c : checks) {
    SCOPED_TRACE(c.tool + (" " + c.file));
    const std::string tool = Tool(c.tool);
    // A missing tool counts as a failure and not as a skip, but the loop goes on so that the other
    // files still get checked.
    if (tool.empty()) {
      ADD_FAILURE() << c.tool << " is not installed (scripts/deps.sh installs it)";
      continue;
    }
    std::vector<std::string> args = c.args;
    args.push_back(Prefix() + c.file);
    const ProgramResult r = RunBuiltProgram(tool, args, options_);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    // The exit code is not enough for man, which reports formatting warnings on its error stream
    // and can still succeed.
    if (std::string(c.tool) == "man") {
      EXPECT_EQ(r.err, "") << "man --warnings";
    } else if (std::string(c.tool) == "desktop-file-validate") {
      // Each line of output has to be a hint, so a warning fails here even when the exit code is
      // 0.
      for (const QString& line : QString::fromStdString(r.out + r.err).split('\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(line.contains(": hint: ")) << line.toStdString();
    } else if (std::string(c.tool) == "appstreamcli") {
      // The multiline option lets ^ match at the start of each line. Any line that begins with E:,
      // W: or I: is therefore found, not just the first.
      EXPECT_FALSE(QString::fromStdString(r.out).contains(
          QRegularExpression("^[EWI]:", QRegularExpression::MultilineOption)))
          << r.out;
    }
  }
}

// Each entry opens the experiment files of its own program, with its own icon.
TEST_F(Installed, EachDesktopEntryOpensItsOwnType) {
  const QString mime =
      ReadAll(QString::fromStdString(Prefix() + "/share/mime/packages/" + kPrefix + ".experiments.xml"));
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    const QString entry =
        ReadAll(QString::fromStdString(Prefix() + "/share/applications/" + p.id + ".desktop"));
    // Returns the text after "key=" on the first line that starts with the key. Exec=Dunmere %f
    // gives "Dunmere %f", and an absent key gives an empty string, which fails the comparison.
    const auto value = [&](const char* key) {
      const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(key),
                                    QRegularExpression::MultilineOption);
      return line.match(entry).captured(1).toStdString();
    };
    // In a desktop entry %f stands for a single file, which the program receives as its file
    // argument.
    EXPECT_EQ(value("Exec"), p.name + " %f");
    EXPECT_EQ(value("Icon"), p.id);
    // X11 desktops match the window to its entry by the window's class, the program's name.
    EXPECT_EQ(value("StartupWMClass"), p.name);
    // MimeType holds a list, and each item of such a list ends with a semicolon.
    EXPECT_EQ(value("MimeType"), p.mimeType + ";");
    EXPECT_EQ(value("Categories"), "Education;Science;Math;");
    EXPECT_TRUE(QFile::exists(
        QString::fromStdString(Prefix() + "/share/icons/hicolor/scalable/apps/" + value("Icon") + ".svg")));
    EXPECT_TRUE(mime.contains(QString::fromStdString("<mime-type type=\"" + p.mimeType + "\">")));
    const QString metainfo =
        ReadAll(QString::fromStdString(Prefix() + "/share/metainfo/" + p.id + ".metainfo.xml"));
    // The closing quote belongs to the search text, so a version such as 1.1 is not mistaken for
    // 1.10.
    EXPECT_TRUE(metainfo.contains(QStringLiteral("<release version=\"%1\"").arg(SIM_VERSION)))
        << "one version";
    EXPECT_TRUE(metainfo.contains(QString::fromStdString("<mediatype>" + p.mimeType + "</mediatype>")));
  }
}

// Every option --help names is in the manual page.
TEST_F(Installed, TheManualPageHoldsEveryOptionOfHelp) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    const ProgramResult help = RunBuiltProgram(Prefix() + "/bin/" + p.name, {"--help"}, options_);
    ASSERT_EQ(help.code, 0);
    // The page is rendered by man and not read from its source, so the search sees the text a
    // reader would.
    const ProgramResult page =
        RunBuiltProgram(Tool("man"), {"-l", Prefix() + "/share/man/man1/" + p.name + ".1.gz"}, [&] {
          ProgramOptions o = options_;
          // A wide page keeps man from breaking an option or a subcommand's line where the search
          // would miss it.
          o.env.push_back({"MANWIDTH", "200"});
          // If man kept its formatting in piped output, control sequences could split an option's
          // name and the plain search would fail.
          o.env.push_back({"MAN_KEEP_FORMATTING", std::nullopt});
          return o;
        }());
    ASSERT_EQ(page.code, 0) << page.err;
    const QString text = QString::fromStdString(page.out);
    int options = 0;
    // The lookbehind rejects two hyphens that follow a word character or another hyphen. From
    // --speed-count=N the match takes --speed-count and stops at the equals sign.
    QRegularExpressionMatchIterator it =
        QRegularExpression("(?<![\\w-])--[a-z][a-z-]*").globalMatch(QString::fromStdString(help.out));
    while (it.hasNext()) {
      const QString option = it.next().captured();
      ++options;
      EXPECT_TRUE(text.contains(option)) << option.toStdString();
    }
    // Guards against a pass on empty help, where the loop would have checked nothing. Repeated
    // mentions of one option count each time.
    EXPECT_GT(options, 15);
    // The search text is a new line, seven spaces and the subcommand. The name therefore has to
    // begin a line of the page's body, and a mention inside a sentence does not count.
    for (const char* subcommand : p.name == "Dunmere"
                                      ? std::vector<const char*>{"sample", "p-levels", "power", "time"}
                                      : std::vector<const char*>{"sample-test", "p-levels", "speed-test"})
      EXPECT_TRUE(text.contains(QStringLiteral("\n       %1").arg(subcommand))) << subcommand;
  }
}

struct CompletionCase {
  const char* name;
  std::string program;
  std::vector<std::string> words;  // after the program's name; the last one is being completed
  std::vector<std::string> offered;
};

// Sets COMP_WORDS and COMP_CWORD as bash does when Tab is pressed, calls the completion function
// directly and reads what it left in COMPREPLY.
TEST_F(Installed, BashCompletesFromTheOptionTables) {
  // Bash treats = as a word of its own, so --method=in arrives as three words. The row for time
  // --me offers nothing, because --method is not among that subcommand's options.
  const std::vector<CompletionCase> cases = {
      {"an option", "Dunmere", {"p-levels", "--me"}, {"--method"}},
      {"the words of --method",
       "Dunmere",
       {"p-levels", "--method", ""},
       {"bernoulli", "exponential", "inverse"}},
      {"after an =", "Dunmere", {"sample", "--method", "=", "in"}, {"inverse"}},
      {"right after the =", "Dunmere", {"power", "--method", "="}, {"bernoulli", "exponential", "inverse"}},
      {"only the subcommand's options", "Dunmere", {"time", "--me"}, {}},
      {"time's own", "Dunmere", {"time", "--f"}, {"--from"}},
      {"no value to offer", "Dunmere", {"sample", "--seed", ""}, {}},
      {"a file for --chart", "Dunmere", {"sample", "--chart", "c"}, {"chart.png"}},
      {"the subcommands and experiment files",
       "Dunmere",
       {""},
       {"p-levels", "power", "sample", "saved.json", "time"}},
      {"the window's options", "Dunmere", {"--s"}, {"--screenshot", "--seed"}},
      {"Quillet's choppings", "Quillet0.2b", {"p-levels", "--chopping", "q"}, {"quantile"}},
      {"Quillet's methods", "Quillet0.2b", {"sample-test", "--method", ""}, {"inverse", "max"}},
      {"Quillet's subcommands", "Quillet0.2b", {"s"}, {"sample-test", "saved.json", "speed-test"}},
      {"Quillet's options", "Quillet0.2b", {"speed-test", "--speed-"}, {"--speed-count", "--speed-step"}},
  };
  // Completion of file names looks in the working directory. notes.txt is there to show that only
  // fitting files are offered: a picture for --chart, a .json file for the experiment.
  QTemporaryDir cwd;
  for (const char* name : {"chart.png", "saved.json", "notes.txt"})
    QFile(cwd.filePath(name)).open(QIODevice::WriteOnly);
  for (const CompletionCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string words = "'" + c.program + "'";
    // The quotes keep an empty last word as a word. Without them, completion after a space could
    // not be expressed.
    for (const std::string& w : c.words) words += " '" + w + "'";
    const std::string function = c.program == "Dunmere" ? "_Dunmere_complete" : "_Quillet02b_complete";
    // Index 0 of COMP_WORDS is the program, so the number of further words is also the index of
    // the last one: for p-levels --me it is 2.
    const std::string script = "source '" + Prefix() + "/share/bash-completion/completions/" + c.program +
                               "'\nCOMP_WORDS=(" + words + ")\nCOMP_CWORD=" + std::to_string(c.words.size()) +
                               "\n" + function + "\nprintf '%s\\n' \"${COMPREPLY[@]}\" | sort\n";
    ProgramOptions o = options_;
    o.directory = cwd.path().toStdString();
    const ProgramResult r = RunBuiltProgram(Tool("bash"), {"-c", script}, o);
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> offered;
    // With an empty COMPREPLY printf still prints one blank line. Dropping empty parts turns that
    // into an empty list.
    for (const QString& line : QString::fromStdString(r.out).split('\n', Qt::SkipEmptyParts))
      offered.push_back(line.toStdString());
    EXPECT_EQ(offered, c.offered) << r.err;
  }
}

struct MimeCase {
  const char* name;
  const char* file;
  QByteArray content;
  const char* type;
};

// The types as a Qt file manager or dialog sees them, in a process of its
// own that reads the database the environment names (Qt reads it once):
// this test program started with --types. Returns the mismatches.
std::string TypesAsQtSeesThem() {
  // The rows differ in name and content. A .txt name stays plain text whatever the content says,
  // and "Quillet" alone does not pass for "Quillet0.2b".
  const std::vector<MimeCase> cases = {
      {"Dunmere's file", "d.json", R"({"program":"Dunmere","version":"1.1","experiment":"sample"})",
       "application/x-dunmere-experiment+json"},
      {"Quillet's file", "q.json", R"({"program":"Quillet0.2b","version":"1.1"})",
       "application/x-quillet02b-experiment+json"},
      {"indented by hand", "i.json", "{\n  \"program\": \"Dunmere\",\n  \"version\": \"1.1\"\n}\n",
       "application/x-dunmere-experiment+json"},
      {"under another name", "experiment.txt", R"({"program":"Dunmere","version":"1.1"})", "text/plain"},
      {"other JSON", "o.json", R"({"name":"something else","values":[1,2,3]})", "application/json"},
      {"another program's", "a.json", R"({"program":"Quillet","version":"1.0"})", "application/json"},
  };
  std::string wrong;
  QTemporaryDir files;
  QMimeDatabase db;
  for (const MimeCase& c : cases) {
    QFile file(files.filePath(c.file));
    if (!file.open(QIODevice::WriteOnly) || file.write(c.content) != c.content.size())
      return "cannot write a file";
    // Closing writes out what QFile still buffers, so the lookup that follows finds the content on
    // disk.
    file.close();
    const std::string type = db.mimeTypeForFile(file.fileName()).name().toStdString();
    if (type != c.type) wrong += std::string(c.name) + ": " + type + ", not " + c.type + "\n";
  }
  // Programs that accept JSON can open the files only if the type is declared a subclass of it.
  if (!db.mimeTypeForName("application/x-dunmere-experiment+json").inherits("application/json"))
    wrong += "not a kind of JSON\n";
  return wrong;
}

// The package puts its types into the system's database; an install under
// another prefix into a database of its own, ahead of the system's.
TEST_F(Installed, ExperimentFilesAreKnownByTheirContent) {
  const std::string system = "/usr/share/mime/packages/freedesktop.org.xml";
  if (access(system.c_str(), R_OK) != 0) GTEST_SKIP() << "no shared-mime-info (scripts/deps.sh installs it)";
  const std::string root = folder_->path().toStdString();
  const std::string ours = Prefix() + "/share/mime/packages/" + kPrefix + ".experiments.xml";
  struct Layout {
    const char* name;
    std::vector<std::string> packages;  // of the first database
    std::string dataDirs;               // XDG_DATA_DIRS, the first database first
  };
  // The first layout builds one database from both packages. The second holds only the experiment
  // types and leaves the common ones to /usr/share behind it in the search path.
  const std::vector<Layout> layouts = {
      {"with the system's types", {ours, system}, root + "/merged"},
      {"in a prefix of its own", {ours}, root + "/alone:/usr/share"},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    // Takes the part before the first colon: /alone:/usr/share below the root gives /alone.
    // Without a colon find returns npos and substr keeps the whole string.
    const std::string data = layout.dataDirs.substr(0, layout.dataDirs.find(':'));
    std::filesystem::create_directories(data + "/mime/packages");
    for (const std::string& package : layout.packages)
      std::filesystem::copy_file(
          package, data + "/mime/packages/" + std::filesystem::path(package).filename().string());
    // The database is compiled from the packages folder, so this has to come after the copying and
    // before the child process starts.
    const ProgramResult update = RunBuiltProgram(Tool("update-mime-database"), {data + "/mime"}, options_);
    ASSERT_EQ(update.code, 0) << update.err;
    ProgramOptions o = options_;
    o.env.push_back({"XDG_DATA_DIRS", layout.dataDirs});
    // This folder is never created, so types from a user's own data folder cannot take part.
    o.env.push_back({"XDG_DATA_HOME", root + "/nothing"});
    // /proc/self/exe names the running test program itself, wherever it was built.
    const ProgramResult types = RunBuiltProgram("/proc/self/exe", {"--types"}, o);
    EXPECT_EQ(types.code, 0) << types.err;
    EXPECT_EQ(types.out, "");
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Handled before GoogleTest reads the arguments, so the child process prints its mismatches and
  // runs no tests.
  if (argc == 2 && std::string(argv[1]) == "--types") {
    const std::string wrong = TypesAsQtSeesThem();
    std::fputs(wrong.c_str(), stdout);
    return wrong.empty() ? 0 : 1;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

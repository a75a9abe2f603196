// The window's settings: where they go for each environment a user may
// start the program in, what happens to those of the old place, and the
// session-only store when there is no usable home folder.
#include "shell/gui/app_settings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "power/app/quillet_program.h"
#include "shell/gui/main_window.h"
#include "shell/gui/program.h"

namespace {

// The space in this name passes unchanged into the file name, so the tests look for "Settings
// test.conf".
const QString kProgram = QStringLiteral("Settings test");

// HOME and XDG_CONFIG_HOME for one case, the earlier ones back afterwards,
// and no settings object left that was made for another environment.
class Environment {
 public:
  // The initialisers read the old values before the body replaces them. An empty optional unsets
  // the variable. ForgetAppSettings comes after both changes, so the next AppSettings call works
  // out its place from the new environment.
  Environment(std::optional<QString> home, std::optional<QString> xdg)
      : home_(Get("HOME")), xdg_(Get("XDG_CONFIG_HOME")) {
    Put("HOME", home);
    Put("XDG_CONFIG_HOME", xdg);
    ForgetAppSettings();
  }
  // Settings go first, while the case's own variables still hold. Tests that read the file once
  // the scope has closed, without calling sync, need its values written by then.
  ~Environment() {
    ForgetAppSettings();
    Put("HOME", home_);
    Put("XDG_CONFIG_HOME", xdg_);
  }

 private:
  // Unset and empty are kept apart: qEnvironmentVariable gives an empty string for both, and
  // putting that back would leave a variable set that was not set before.
  static std::optional<QString> Get(const char* name) {
    if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
    return qEnvironmentVariable(name);
  }
  static void Put(const char* name, const std::optional<QString>& value) {
    if (value) {
      qputenv(name, value->toLocal8Bit());
    } else {
      qunsetenv(name);
    }
  }
  std::optional<QString> home_, xdg_;
};

// Every file below `folder`, relative to it.
QStringList FilesIn(const QString& folder) {
  QStringList files;
  // Without QDir::Hidden the walk would neither enter .config nor list dot files, and a stray file
  // there would go unnoticed.
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) files.append(QDir(folder).relativeFilePath(it.next()));
  // The iterator promises no order, and callers compare the result with whole lists.
  files.sort();
  return files;
}

QString Organisation() { return QString::fromLatin1(kSettingsOrganization); }

// An ASSERT macro returns from the function it stands in, so this helper has to return void.
void WriteFile(const QString& path, const QByteArray& content) {
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(content), content.size());
}

TEST(AppSettings, OrganisationIsReverseDnsAndNamesThePrograms) {
  EXPECT_TRUE(Organisation().contains('.')) << Organisation().toStdString();
  // The dot inside the program's name is dropped. Kept, it would split the last part of the
  // reverse DNS name in two.
  EXPECT_EQ(ProgramId("Quillet0.2b"), Organisation() + ".Quillet02b");
  EXPECT_EQ(ProgramId("Dunmere"), Organisation() + ".Dunmere");
}

// Where the file goes, relative to the case's temporary folder.
struct PlaceCase {
  const char* name;
  // A function rather than plain values, because the temporary folder has no path until the case
  // runs. An optional left empty means the variable is unset, while "" means it is set to nothing.
  std::function<void(const QString& root, std::optional<QString>& home, std::optional<QString>& xdg)> set;
  QString file;
};

TEST(AppSettings, AFileWhereTheXdgBaseDirectoriesPutIt) {
  // The leading slash lets each case put its own folder in front: "xdg" + conf gives
  // xdg/<organisation>/Settings test.conf.
  const QString conf = QStringLiteral("/%1/%2.conf").arg(Organisation(), kProgram);
  // An unset, an empty and a relative XDG_CONFIG_HOME all end in home/.config. In the first and
  // last cases the named folder does not exist, so the settings code has to make it, with its
  // parents.
  const std::vector<PlaceCase> cases = {
      {"XDG_CONFIG_HOME", [](const QString& r, auto& h, auto& x) { h = r + "/home", x = r + "/xdg"; },
       "xdg" + conf},
      {"HOME alone", [](const QString& r, auto& h, auto& x) { h = r + "/home", x.reset(); },
       "home/.config" + conf},
      {"empty XDG_CONFIG_HOME", [](const QString& r, auto& h, auto& x) { h = r + "/home", x = ""; },
       "home/.config" + conf},
      {"relative XDG_CONFIG_HOME is ignored",
       [](const QString& r, auto& h, auto& x) { h = r + "/home", x = "relative/config"; },
       "home/.config" + conf},
      {"XDG_CONFIG_HOME not made yet",
       [](const QString& r, auto& h, auto& x) { h = r + "/home", x = r + "/new/deeper/config"; },
       "new/deeper/config" + conf},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared outside the block that holds the Environment, so the folder is still there when the
    // settings are written at the block's end.
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath("home"));
    std::optional<QString> home, xdg;
    c.set(root.path(), home, xdg);
    {
      Environment env(home, xdg);
      EXPECT_FALSE(AppSettingsInMemory(kProgram));
      EXPECT_TRUE(AppSettingsProblem(kProgram).isEmpty());
      AppSettings(kProgram).setValue("view/showBand", true);
    }
    // The whole list is compared, so a second file anywhere below the folder fails the case too.
    EXPECT_EQ(FilesIn(root.path()), QStringList{c.file});
    // Each folder made for the settings is the user's alone.
    for (QString folder = QFileInfo(root.filePath(c.file)).absolutePath();
         folder.startsWith(root.path() + "/"); folder = QFileInfo(folder).absolutePath()) {
      // The loop climbs from the file's folder and stops at the temporary folder itself. For "HOME
      // alone" it checks home/.config/<organisation>, then home/.config, and skips home, whose
      // permissions come from the mkpath above.
      if (folder == root.filePath("home")) continue;  // made by the case itself
      EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                   QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                QFile::Permissions())
          << folder.toStdString();
    }
    QSettings written(root.filePath(c.file), QSettings::IniFormat);
    EXPECT_TRUE(written.value("view/showBand").toBool());
  }
}

// Settings for the session only, and no file anywhere: not in the case's
// folder, not in the working folder, not at the root.
struct MemoryCase {
  const char* name;
  std::function<void(const QString& root, std::optional<QString>& home, std::optional<QString>& xdg)> set;
  // Only a part of the expected message, since some messages may name the temporary folder, whose
  // path differs on each run.
  const char* problem;
};

TEST(AppSettings, InMemoryWithoutAUsableHome) {
  // XDG_CONFIG_HOME set to the root or to a file gives a session-only store even though HOME is
  // usable. Only an unset, empty or relative value falls back to HOME.
  const std::vector<MemoryCase> cases = {
      {"HOME unset", [](const QString&, auto& h, auto& x) { h.reset(), x.reset(); }, "HOME is not set"},
      {"HOME empty", [](const QString&, auto& h, auto& x) { h = "", x.reset(); }, "HOME is not set"},
      {"HOME relative", [](const QString&, auto& h, auto& x) { h = "home", x.reset(); },
       "HOME (home) is not an absolute path"},
      {"HOME the root", [](const QString&, auto& h, auto& x) { h = "/", x.reset(); },
       "HOME is the root folder"},
      {"XDG_CONFIG_HOME the root", [](const QString& r, auto& h, auto& x) { h = r, x = "/"; },
       "XDG_CONFIG_HOME is the root folder"},
      {"HOME missing", [](const QString& r, auto& h, auto& x) { h = r + "/gone", x.reset(); },
       "is not a folder"},
      {"HOME a file",
       [](const QString& r, auto& h, auto& x) {
         // Written while the case is set up, so the file is already in the list taken before the
         // settings are used.
         WriteFile(r + "/file", "x");
         h = r + "/file", x.reset();
       },
       "is not a folder"},
      {".config a file",
       [](const QString& r, auto& h, auto& x) {
         WriteFile(r + "/.config", "x");
         h = r, x.reset();
       },
       "cannot make the folder"},
      {"XDG_CONFIG_HOME a file",
       [](const QString& r, auto& h, auto& x) {
         WriteFile(r + "/xdg", "x");
         h = r, x = r + "/xdg";
       },
       "is not a folder"},
  };
  // Where the file would land if "/.config" were simply appended to an empty HOME.
  const QString atRoot = QStringLiteral("/.config/%1/%2.conf").arg(Organisation(), kProgram);
  for (const MemoryCase& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir root, work;
    std::optional<QString> home, xdg;
    c.set(root.path(), home, xdg);
    // Taken after c.set, which may itself have put a file there.
    const QStringList before = FilesIn(root.path());
    const QString cwd = QDir::currentPath();
    // A relative HOME such as "home" would resolve against the working folder. An empty one of the
    // case's own makes any file written that way show up.
    ASSERT_TRUE(QDir::setCurrent(work.path()));
    {
      Environment env(home, xdg);
      EXPECT_TRUE(AppSettingsInMemory(kProgram));
      EXPECT_TRUE(AppSettingsProblem(kProgram).contains(c.problem))
          << AppSettingsProblem(kProgram).toStdString();
      AppSettings(kProgram).setValue("recentFiles/file1", "/a/b.json");
      // A store backed by a file would have to write it here, and the value must still be readable
      // afterwards.
      AppSettings(kProgram).sync();
      EXPECT_EQ(AppSettings(kProgram).value("recentFiles/file1").toString(), "/a/b.json")
          << "kept for the session";
    }
    // Back before `work` is removed at the end of the pass, so the next case does not start in a
    // deleted folder.
    QDir::setCurrent(cwd);
    EXPECT_EQ(FilesIn(root.path()), before);
    EXPECT_EQ(FilesIn(work.path()), QStringList());
    EXPECT_FALSE(QFileInfo::exists(atRoot));
  }
}

// What the window wrote before, under its command ids and Windows-style
// groups, as QSettings itself wrote it.
void WriteOldSettings(const QString& file) {
  // The view keys are the command numbers themselves, as in View/<number>, while the new names are
  // words such as view/showBand.
  QSettings old(file, QSettings::IniFormat);
  old.setValue(QStringLiteral("View/%1").arg(command::kViewBand), true);
  old.setValue(QStringLiteral("View/%1").arg(command::kViewPreviousCurve), true);
  old.setValue("Recent File List/File1", "/data/one.json");
  old.setValue("Recent File List/File2", "/data/two.json");
  old.setValue("File Dialogs/Last Folder", "/data");
  // The write has to happen before status() can report whether it worked.
  old.sync();
  ASSERT_EQ(old.status(), QSettings::NoError);
}

TEST(AppSettings, TheOldPlaceIsReadOnceAndMoved) {
  QTemporaryDir root;
  const QString oldFolder = root.filePath(QStringLiteral("Local AppWizard-Generated Applications"));
  const QString oldFile = oldFolder + "/" + kProgram + ".conf";
  const QString newFile = root.filePath(Organisation() + "/" + kProgram + ".conf");
  WriteOldSettings(oldFile);
  {
    // With XDG_CONFIG_HOME at the temporary folder, the old folder and the organisation's folder
    // lie side by side in it.
    Environment env(root.path(), root.path());
    // This first call after the environment changed does the move; the lines below look at its
    // result.
    const QSettings& settings = AppSettings(kProgram);
    EXPECT_TRUE(settings.value("view/showBand").toBool());
    EXPECT_TRUE(settings.value("view/keepPreviousCurve").toBool());
    EXPECT_EQ(settings.value("recentFiles/file1").toString(), "/data/one.json");
    EXPECT_EQ(settings.value("recentFiles/file2").toString(), "/data/two.json");
    EXPECT_FALSE(settings.contains("recentFiles/file3"));
    EXPECT_EQ(settings.value("fileDialogs/lastFolder").toString(), "/data");
    EXPECT_FALSE(QFileInfo::exists(oldFile)) << "moved, not copied";
    EXPECT_FALSE(QFileInfo::exists(oldFolder)) << "its folder held nothing else";
    // Now differs from the old file's true, which lets the second half tell which of the two
    // values wins.
    AppSettings(kProgram).setValue("view/showBand", false);
  }
  EXPECT_EQ(FilesIn(root.path()), QStringList{QDir(root.path()).relativeFilePath(newFile)});
  const QByteArray text = [&] {
    QFile file(newFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  // The old numeric key must not travel along. The whole text is searched, so the number anywhere
  // in the file fails this.
  EXPECT_FALSE(text.contains(QByteArray::number(command::kViewBand))) << text.toStdString();

  // An old file that turns up again (an old build run since) fills only
  // what the new one lacks.
  WriteOldSettings(oldFile);
  // The temporary object writes the removal when it is destroyed at the end of this statement,
  // before the next Environment starts.
  QSettings(newFile, QSettings::IniFormat).remove("recentFiles/file2");
  {
    // Stands for a later start of the program. Both files hold showBand, so the new false stays;
    // only the old one holds file2, so that is filled in.
    Environment env(root.path(), root.path());
    EXPECT_FALSE(AppSettings(kProgram).value("view/showBand").toBool()) << "the user's later choice stays";
    EXPECT_EQ(AppSettings(kProgram).value("recentFiles/file2").toString(), "/data/two.json");
  }
}

// Another program's old file stays in the old folder; the folder with it.
TEST(AppSettings, OnlyTheProgramsOwnOldFileMoves) {
  QTemporaryDir root;
  const QString oldFolder = root.filePath(QStringLiteral("Local AppWizard-Generated Applications"));
  WriteOldSettings(oldFolder + "/" + kProgram + ".conf");
  WriteOldSettings(oldFolder + "/Other.conf");
  Environment env(root.path(), root.path());
  // This call sets off the move, so it has to come before the look into the old folder.
  EXPECT_TRUE(AppSettings(kProgram).value("view/showBand").toBool());
  EXPECT_EQ(FilesIn(oldFolder), QStringList{"Other.conf"});
}

// Where the new place cannot be written, the old settings are used for the
// session and left where they are.
TEST(AppSettings, TheOldPlaceStaysWhenTheNewOneCannotBeWritten) {
  QTemporaryDir root;
  const QString oldFile =
      root.filePath(QStringLiteral("Local AppWizard-Generated Applications/") + kProgram + ".conf");
  WriteOldSettings(oldFile);
  // A plain file under the organisation's name keeps the folder of that name from being made.
  WriteFile(root.filePath(Organisation()), "a file where the folder would be");
  Environment env(root.path(), root.path());
  EXPECT_TRUE(AppSettingsInMemory(kProgram));
  EXPECT_TRUE(AppSettings(kProgram).value("view/showBand").toBool());
  EXPECT_TRUE(QFileInfo::exists(oldFile));
}

// The window says once that its settings will not outlive the session: the
// first window of the session, not the next one.
TEST(AppSettingsWindow, TheStatusBarSaysSoOnce) {
  Environment env(std::nullopt, std::nullopt);
  ProgramDefinition def = QuilletProgram();
  MainWindow first(def);
  EXPECT_EQ(first.messagePane()->text().toStdString(),
            "Settings are kept for this session only: HOME is not set.");
  // Built while the first window is still open and in the same environment, so only the notice
  // already given explains the idle text.
  MainWindow second(def);
  EXPECT_EQ(second.messagePane()->text().toStdString(), def.String(strings::kIdleMessage));
}

// The window's options go to their named keys.
TEST(AppSettingsWindow, TheViewOptionsUnderTheirNames) {
  QTemporaryDir root;
  Environment env(root.path(), root.path());
  ProgramDefinition def = QuilletProgram();
  // Set before the window is built, so that the window and AppSettings(kProgram) share one file.
  def.applicationName = kProgram.toStdString();
  MainWindow window(def);
  EXPECT_EQ(window.messagePane()->text().toStdString(), def.String(strings::kIdleMessage));
  ASSERT_TRUE(window.Dispatch(command::kViewBand));
  // Dispatched twice, the option goes on and off again. Its key must still be in the file, with
  // false, while the band, switched once, ends as true.
  ASSERT_TRUE(window.Dispatch(command::kViewPreviousCurve));
  ASSERT_TRUE(window.Dispatch(command::kViewPreviousCurve));
  // The Environment lives to the end of the test, so the values have to be written out before the
  // file is read.
  AppSettings(kProgram).sync();
  QSettings written(root.filePath(Organisation() + "/" + kProgram + ".conf"), QSettings::IniFormat);
  EXPECT_EQ(written.allKeys(), (QStringList{"view/keepPreviousCurve", "view/showBand"}));
  EXPECT_TRUE(written.value("view/showBand").toBool());
  EXPECT_FALSE(written.value("view/keepPreviousCurve").toBool());
}

}  // namespace

int main(int argc, char** argv) {
  // Has to precede QApplication, which picks its platform when constructed. Offscreen needs no
  // display; a platform the user has chosen is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

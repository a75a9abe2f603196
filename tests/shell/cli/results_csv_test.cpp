// Export Data as CSV as a data tool reads it: every display of both programs
// written out and read back by Python's csv module with only the comment
// character given, as pandas.read_csv(f, comment='#') and R's
// read.csv(f, comment.char='#') take it (pandas too where it is installed).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "common/uniform.h"
#include "geometric/document/dunmere_doc.h"
#include "power/document/quillet_doc.h"
#include "tests/file_support.h"
#include "tests/title_host.h"

namespace {

// Reads the file through the script: "" when it reads as one table of
// `rows` rows under the table's own header, otherwise what the script said.
std::string ReadBack(const ResultsTable& table, const std::string& program, const std::string& name) {
  const std::string path = ScratchPath("results_csv", name + ".csv");
  WriteWholeFile(path, ResultsCsv(table, program));
  std::string command =
      std::string("python3 ") + RESULTS_CSV_SCRIPT + " '" + path + "' " + std::to_string(table.Rows());
  for (const ResultsColumn& c : table.columns) command += " '" + c.name + "'";
  command += " 2>&1";
  std::string said;
  if (FILE* out = popen(command.c_str(), "r")) {
    char buffer[512];
    while (fgets(buffer, sizeof buffer, out) != nullptr) said += buffer;
    const int status = pclose(out);
    if (status != 0 && said.empty()) said = "exit status " + std::to_string(status);
  } else {
    said = "python3 could not start";
  }
  std::filesystem::remove(path);
  return said;
}

TEST(ResultsCsv, EveryDisplayReadsAsOneTable) {
  if (std::system("python3 -c '' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is missing";
  {
    TitleHost host;
    CQuillet02bDoc doc(host);
    doc.m_pvCycles = 50;
    doc.m_speedCount = 1000;
    g_randomState = 12345;
    for (int id :
         {quillet_command::kMenuSampleTest, quillet_command::kMenuPLevels, quillet_command::kMenuSpeedtest}) {
      SCOPED_TRACE(id);
      doc.OnCommand(id);
      const ResultsTable t = doc.Results();
      ASSERT_GT(t.Rows(), 0);
      EXPECT_EQ(ReadBack(t, "Quillet0.2b", "quillet" + std::to_string(id)), "");
    }
  }
  {
    TitleHost host;
    CDunmereDoc doc(host);
    g_randomState = 1;
    const std::function<void()> runs[] = {[&] { doc.RunSample(); }, [&] { doc.RunPLevels(); },
                                          [&] { doc.RunPower(); }, [&] { doc.RunTime(); }};
    PLevelsSettings pl = doc.m_settings.pLevels;
    pl.m_repeats = 30;
    doc.Confirm(pl);
    PowerSettings pw = doc.m_settings.power;
    pw.m_repeats = 10;
    doc.Confirm(pw);
    TimeSettings tm = doc.m_settings.time;
    tm.m_size = 200;
    doc.Confirm(tm);
    int i = 0;
    for (const auto& run : runs) {
      SCOPED_TRACE(i);
      run();
      const ResultsTable t = doc.Results();
      ASSERT_GT(t.Rows(), 0);
      EXPECT_EQ(ReadBack(t, "Dunmere", "dunmere" + std::to_string(i++)), "");
    }
  }
}

// A merged group's blank fields, the refusal's text and a quote in a
// comment do not break the table.
TEST(ResultsCsv, BlanksAndARefusalStillReadAsOneTable) {
  if (std::system("python3 -c '' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is missing";
  TitleHost host;
  CQuillet02bDoc doc(host);
  doc.m_sampleSize = 10;
  doc.m_intervals = 5;
  doc.RebuildModel();
  doc.OnCommand(quillet_command::kMenuSampleTest);
  ASSERT_FALSE(doc.LastRefusal().empty());
  ResultsTable t = doc.Results();
  t.notes.push_back("a \"quoted\" note, with # and a comma");
  EXPECT_EQ(ReadBack(t, "Quillet0.2b", "refused"), "");
}

}  // namespace

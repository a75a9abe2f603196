// Files as the tests read and write them: whole, in binary, without checks of
// their own (a test compares what it reads); exported CSV text read back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteWholeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A file of this process in $SIM_ARTIFACTS (or /tmp): prefix_pid_name.
inline std::string ScratchPath(const std::string& prefix, const std::string& name) {
  const char* dir = std::getenv("SIM_ARTIFACTS");
  const std::string folder = dir != nullptr ? dir : "/tmp";
  std::filesystem::create_directories(folder);
  return folder + "/" + prefix + "_" + std::to_string(getpid()) + "_" + name;
}

// Replaces the one occurrence of `from`; the test fails when there is none.
inline std::string ReplaceOnce(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::istringstream in(line);
  for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
  return cells;
}

// The text reads back, as a spreadsheet reads it, to exactly this double.
inline void ExpectReadsBack(const std::string& text, double value) {
  char* end = nullptr;
  const double read = std::strtod(text.c_str(), &end);
  EXPECT_EQ(*end, '\0') << text;
  EXPECT_EQ(read, value) << text;
}

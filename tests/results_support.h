// Reading back what ResultsCsv writes, as a data tool would: '#' comment
// lines ("key: value"), then one header row and the rows.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/results.h"
#include "tests/file_support.h"

struct ParsedCsv {
  std::map<std::string, std::string> comments;  // "key: value" lines by key
  std::vector<std::string> commentLines;
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
};

// The index of a table's column by its name.
inline int Column(const ResultsTable& t, const std::string& name) {
  for (std::size_t c = 0; c < t.columns.size(); ++c)
    if (t.columns[c].name == name) return static_cast<int>(c);
  ADD_FAILURE() << "no column " << name;
  return 0;
}

// Every field, also the empty ones at the end of a line.
inline std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == ',')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

inline ParsedCsv ParseCsv(const std::string& text) {
  ParsedCsv csv;
  bool headerRead = false;
  for (const std::string& line : Lines(text)) {
    if (line.rfind("# ", 0) == 0) {
      const std::string body = line.substr(2);
      csv.commentLines.push_back(body);
      const std::size_t colon = body.find(": ");
      if (colon != std::string::npos) csv.comments[body.substr(0, colon)] = body.substr(colon + 2);
      continue;
    }
    if (line.empty()) continue;
    if (!headerRead) {
      csv.header = Fields(line);
      headerRead = true;
    } else {
      csv.rows.push_back(Fields(line));
    }
  }
  return csv;
}

/*
 * Turns a program's option tables into two texts, a roff manual page and a bash completion script,
 * built up as strings and returned to the caller. The page is written section by section, with
 * plain text escaped on its way in. The script is one shell function put together from fragments
 * that share the shell locals cur, option and sub: the first fragment sets them, and the later
 * ones read them. Both texts draw on the same merged option list and on the window options parsed
 * back out of the help text.
 */
#include "shell/cli/cli_docs.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace {

// Text as roff shows it: backslashes and hyphens kept, no line read as a request.
std::string Roff(const std::string& text) {
  std::string out;
  // One pass over the input, so the backslashes it adds are not escaped again: "a-b" becomes
  // "a\-b". Text must come through here once only; a second pass would turn "\-" into "\e\-" and
  // print the backslash.
  for (char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  return out;
}

// One paragraph of running text; a line the text starts with '.' or '\'' is
// guarded, and so is every line break inside it.
std::string RoffParagraph(const std::string& text) {
  std::string out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // Blank lines are dropped and indentation is stripped, because roff breaks the running text at
    // both. The test for a leading '.' or quote has to follow the stripping, which may bring one
    // to the front.
    const std::size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    line = line.substr(first);
    // "\&" prints nothing but keeps the control character out of the first column. It is added
    // outside Roff, which would escape its backslash.
    if (line[0] == '.' || line[0] == '\'') out += "\\&";
    out += Roff(line) + "\n";
  }
  return out;
}

std::string Upper(std::string text) {
  // toupper is defined only for unsigned char values and EOF, so a negative char has to be
  // converted first.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Escapes the text itself, so callers pass it raw; the font codes around it stay unescaped.
std::string Bold(const std::string& text) { return "\\fB" + Roff(text) + "\\fR"; }

// "--name VALUE" in the man page's own style.
std::string OptionTerm(const std::string& name, bool takesValue, const std::string& value = "VALUE") {
  return Bold("--" + name) + (takesValue ? " \\fI" + Roff(value) + "\\fR" : "");
}

std::vector<OptionInfo> AllOptions(const CliProgram& program) {
  std::vector<OptionInfo> options = OptionsOf(program);
  for (const OptionInfo& o : CommonOptionsWith(program.bandHelp)) options.push_back(o);
  return options;
}

// The options that the window takes besides its own: those of the random
// state and the threads, and help and version.
bool WindowTakes(const std::string& option) {
  return option == "seed" || option == "threads" || option == "help" || option == "version";
}

std::string Join(const std::vector<std::string>& words, const std::string& between) {
  std::string out;
  // The separator depends on out being empty, not on a position: "a" and "b" with ", " give "a,
  // b", while empty words at the front add no separator.
  for (const std::string& w : words) out += (out.empty() ? "" : between) + w;
  return out;
}

// A shell function's name from the program's: letters, digits and '_'.
std::string FunctionName(const std::string& program) {
  // The leading '_' also keeps a program name that starts with a digit from starting the
  // function's name with one. Other characters are dropped, not replaced: "my-tool2" gives
  // "_mytool2_complete".
  std::string name = "_";
  for (char c : program)
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  return name + "_complete";
}

}  // namespace

// Expects the name without its dashes. The manual shows FILE instead of VALUE for these, and the
// completion offers file names.
bool TakesFile(const std::string& option) { return option == "chart" || option == "save"; }

std::vector<WindowOption> WindowOptions(const CliProgram& program) {
  std::vector<WindowOption> options;
  std::istringstream lines(program.windowOptionsHelp);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    // A line starting with "--" opens an option at any indentation. Other lines continue the
    // latest option only if indented by more than two columns; headings and text before the first
    // option are ignored.
    if (line.compare(start, 2, "--") == 0) {
      // "  --screenshot OUT.png   meaning"
      std::istringstream words(line.substr(start + 2));
      WindowOption option;
      // The second word is taken as the value whatever it is, so each window option in the help
      // text must show one. The example above gives "screenshot", "OUT.png" and "meaning".
      words >> option.name >> option.value;
      std::getline(words, option.help);
      // With no meaning on this line the search yields npos; the minimum turns that into the
      // string's length, so substr returns "" instead of throwing.
      option.help = option.help.substr(std::min(option.help.size(), option.help.find_first_not_of(' ')));
      options.push_back(option);
    } else if (!options.empty() && start > 2) {
      options.back().help += " " + line.substr(start);  // its meaning goes on
    }
  }
  return options;
}

// Requests such as .SH count only at the start of a line, so each piece appended here must end in
// a newline before the next begins. RoffParagraph ends every line it writes with one.
std::string ManPage(const CliProgram& program, const ProgramDocs& docs) {
  const std::vector<SubcommandInfo> subcommands = SubcommandsOf(program);
  const std::string& name = program.name;
  std::string page = ".\\\" Made at build time from the option tables of " + name + "; not to be edited.\n";
  page += ".TH " + Roff(Upper(name)) + " 1 " + docs.date + " \"" + Roff(program.Version()) +
          "\" \"User Commands\"\n";
  page += ".SH NAME\n" + Roff(name) + " \\- " + Roff(docs.summary) + "\n";

  page += ".SH SYNOPSIS\n.B " + Roff(name) + "\n.RI [ file ]\n.br\n.B " + Roff(name) + "\n";
  page += ".I subcommand\n.RI [ options ]\n";

  page += ".SH DESCRIPTION\n";
  // .SH already starts a paragraph, so .PP goes only between paragraphs.
  for (std::size_t i = 0; i < docs.description.size(); ++i)
    page += (i == 0 ? "" : ".PP\n") + RoffParagraph(docs.description[i]);
  page += ".PP\nWith no subcommand the window opens, showing the experiment " + std::string("\\fIfile\\fR") +
          " when one is given; " + OptionTerm("seed", false) + " and " + OptionTerm("threads", false) +
          " apply there too. With a subcommand one experiment runs without a window and its result is "
          "printed.\n";
  if (!program.helpNote.empty()) page += ".PP\n" + RoffParagraph(program.helpNote);

  page += ".SH SUBCOMMANDS\n";
  for (const SubcommandInfo& s : subcommands) {
    page += ".TP\n" + Bold(s.name) + "\n" + RoffParagraph(s.help);
    std::vector<std::string> options;
    for (const std::string& o : s.options) options.push_back(Bold("--" + o));
    page += ".br\nOptions: " + Join(options, ", ") + ".\n";
  }

  page += ".SH OPTIONS\n";
  for (const OptionInfo& o : AllOptions(program))
    page += ".TP\n" + OptionTerm(o.name, o.takesValue, TakesFile(o.name) ? "FILE" : "VALUE") + "\n" +
            RoffParagraph(o.help);

  const std::vector<WindowOption> window = WindowOptions(program);
  if (!window.empty()) {
    page += ".SH WINDOW OPTIONS\nWithout a subcommand, for the window:\n";
    for (const WindowOption& o : window)
      page += ".TP\n" + OptionTerm(o.name, true, o.value) + "\n" + RoffParagraph(o.help);
  }

  page += ".SH EXIT STATUS\n" + RoffParagraph(std::string(ExitCodesHelp()));
  // Without a settings file the whole FILES section is left out, the entry for experiment files
  // included.
  if (!docs.settingsFile.empty()) {
    page += ".SH FILES\n.TP\n.I " + Roff(docs.settingsFile) + "\n";
    page +=
        "The window's settings: the View options, the recent files and the folder of the last file "
        "dialog. Without a usable home folder they are kept for the session only.\n";
    page += ".TP\n.I *.json\nExperiment files, written by Save and " + OptionTerm("save", true, "FILE") +
            " and opened by Open or a " + Roff("file") + " argument.\n";
  }
  page +=
      ".SH ENVIRONMENT\n.TP\n.B XDG_CONFIG_HOME\nThe folder of the settings; "
      "\\fI~/.config\\fR when unset.\n";
  page += ".TP\n.B QT_QPA_PLATFORM\nThe window's platform; " + Bold("offscreen") +
          " runs it without a display. Charts of " + OptionTerm("chart", true, "FILE") +
          " are drawn offscreen whatever it says.\n";
  if (!docs.seeAlso.empty()) {
    std::vector<std::string> refs;
    for (const std::string& ref : docs.seeAlso) {
      // Splits "name(1)" into "name" and "(1)", which .BR sets in bold and roman with no space
      // between. Every reference needs a '(': without one, substr(npos) throws std::out_of_range.
      const std::size_t paren = ref.find('(');
      refs.push_back(".BR " + Roff(ref.substr(0, paren)) + " " + ref.substr(paren));
    }
    page += ".SH SEE ALSO\n" + Join(refs, " ,\n") + "\n";
  }
  return page;
}

namespace {

// The start of the completion function: the option whose value is being
// typed, and the subcommand given so far.
std::string CompletionPrologue(const std::string& function, const std::vector<std::string>& names) {
  std::string s = function + "() {\n";
  s += "  local cur=${COMP_WORDS[COMP_CWORD]} prev= option= sub= i\n";
  s += "  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}\n";
  s += "  # bash splits \"--method=in\" at the \"=\".\n";
  // For "--method=" the current word is the "=" itself, so cur is emptied to let every value
  // match. For "--method=in" the previous word is "=" and the option stands two words back.
  s += "  if [[ $cur == = ]]; then\n    option=$prev cur=\n";
  s += "  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then\n    option=${COMP_WORDS[COMP_CWORD - 2]}\n";
  // A flag that takes no value lands in option too; it does no harm, since no arm of the later
  // case matches it.
  s += "  elif [[ $prev == --* ]]; then\n    option=$prev\n  fi\n";
  // Stops short of the word being typed, so a half-typed subcommand does not yet count as given.
  s += "  for ((i = 1; i < COMP_CWORD; i++)); do\n    case ${COMP_WORDS[i]} in\n";
  s += "      " + Join(names, " | ") + ")\n        sub=${COMP_WORDS[i]}\n        break\n        ;;\n";
  s += "    esac\n  done\n";
  return s;
}

// The values of an option: file names, the words of a choice, or nothing to offer.
std::string CompletionOfValues(const CliProgram& program, const std::vector<std::string>& fileOptions,
                               std::vector<std::string> valueOptions) {
  std::string s = "  case $option in\n";
  // An empty list would leave a case arm without a pattern, a syntax error in bash; the plain
  // value options below are guarded likewise.
  if (!fileOptions.empty()) {
    s += "    " + Join(fileOptions, " | ") + ")\n";
    s += "      compopt -o filenames 2>/dev/null\n";
    s += "      mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n      return\n      ;;\n";
  }
  // A choice option's words by subcommand; without one, every word it has anywhere.
  std::vector<std::string> choiceOptions;
  // Collects each choice option once, in order of first appearance, since several subcommands may
  // share it.
  for (const CliSubcommand& sub : program.subcommands)
    for (const FieldRow* row : sub.fields)
      if (!row->IsEdit() &&
          std::find(choiceOptions.begin(), choiceOptions.end(), row->option) == choiceOptions.end())
        choiceOptions.push_back(row->option);
  for (const std::string& option : choiceOptions) {
    s += "    --" + option + ")\n      case $sub in\n";
    std::vector<std::string> all;
    for (const CliSubcommand& sub : program.subcommands) {
      for (const FieldRow* row : sub.fields) {
        if (row->option != option) continue;
        std::vector<std::string> words(row->choiceWords.begin(), row->choiceWords.end());
        for (const std::string& w : words)
          if (std::find(all.begin(), all.end(), w) == all.end()) all.push_back(w);
        s += "        " + sub.name + ") mapfile -t COMPREPLY < <(compgen -W \"" + Join(words, " ") +
             "\" -- \"$cur\") ;;\n";
      }
    }
    // Reached with no subcommand yet, or with one that lacks this option.
    s += "        *) mapfile -t COMPREPLY < <(compgen -W \"" + Join(all, " ") + "\" -- \"$cur\") ;;\n";
    s += "      esac\n      return\n      ;;\n";
    // What remains are the options with nothing to suggest. The list was passed by value, so the
    // caller's copy keeps its entries.
    valueOptions.erase(std::remove(valueOptions.begin(), valueOptions.end(), "--" + option),
                       valueOptions.end());
  }
  if (!valueOptions.empty())
    s += "    " + Join(valueOptions, " | ") + ")\n      COMPREPLY=()\n      return\n      ;;\n";
  s += "  esac\n";
  return s;
}

// Options: those of the subcommand and the common ones; without a subcommand, the window's.
std::string CompletionOfOptions(const std::vector<SubcommandInfo>& subcommands,
                                const std::vector<std::string>& windowWords) {
  std::string s = "  if [[ $cur == -* ]]; then\n    local options\n    case $sub in\n";
  for (const SubcommandInfo& sub : subcommands) {
    std::vector<std::string> words;
    for (const std::string& o : sub.options) words.push_back("--" + o);
    for (const OptionInfo& o : CommonOptions()) words.push_back("--" + o.name);
    s += "      " + sub.name + ") options=\"" + Join(words, " ") + "\" ;;\n";
  }
  s += "      *) options=\"" + Join(windowWords, " ") + "\" ;;\n    esac\n";
  s += "    mapfile -t COMPREPLY < <(compgen -W \"$options\" -- \"$cur\")\n    return\n  fi\n";
  return s;
}

}  // namespace

std::string BashCompletion(const CliProgram& program) {
  const std::vector<SubcommandInfo> subcommands = SubcommandsOf(program);
  std::vector<std::string> names, valueOptions, fileOptions, windowWords;
  for (const SubcommandInfo& s : subcommands) names.push_back(s.name);
  for (const OptionInfo& o : AllOptions(program)) {
    // A flag is followed by an ordinary word, so it must not get an arm that completes a value.
    if (!o.takesValue) continue;
    (TakesFile(o.name) ? fileOptions : valueOptions).push_back("--" + o.name);
  }
  for (const OptionInfo& o : CommonOptions())
    if (WindowTakes(o.name)) windowWords.push_back("--" + o.name);
  for (const WindowOption& o : WindowOptions(program)) {
    windowWords.push_back("--" + o.name);
    valueOptions.push_back("--" + o.name);
  }

  const std::string function = FunctionName(program.name);
  std::string s = "# bash completion for " + program.name +
                  ", made at build time from its option tables; not to be edited.\n";
  // The order matters: the prologue sets the locals, and the value arms return before the option
  // test, so a value starting with '-' is not completed as an option name.
  s += CompletionPrologue(function, names);
  s += CompletionOfValues(program, fileOptions, valueOptions);
  s += CompletionOfOptions(subcommands, windowWords);
  // Before a subcommand: the subcommands, or an experiment file for the window.
  s += "  if [[ -z $sub ]]; then\n";
  s += "    compopt -o filenames 2>/dev/null\n";
  // Directories are offered as well, so that a path can be followed down to a file; the '!' in the
  // filter keeps only names ending in .json. mapfile takes one candidate per line, which leaves
  // names with spaces whole.
  s += "    mapfile -t COMPREPLY < <(compgen -W \"" + Join(names, " ") +
       "\" -- \"$cur\"; compgen -d -- \"$cur\"; "
       "compgen -f -X '!*.json' -- \"$cur\")\n";
  s += "  fi\n}\n";
  s += "complete -F " + function + " " + program.name + "\n";
  return s;
}

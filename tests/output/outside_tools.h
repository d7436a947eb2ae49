// What the tests of output files need besides the command: Debian's Python
// (/usr/bin/python3), when it is there, to read the files as a user's
// script does, and a small check of XML that needs nothing.
#pragma once

#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/velquar_run.h"

namespace velquar::testing {

constexpr const char* DEBIAN_PYTHON = "/usr/bin/python3";

struct PythonResult {
  int exit_code = -1;
  std::string output;  // standard output and standard error
};

// Runs the script with /usr/bin/python3 in the scratch folder.
inline PythonResult run_python(const Scratch& scratch, const std::string& script) {
  scratch.write("check.py", script);
  const std::string command = "cd '" + scratch.dir().string() + "' && " + DEBIAN_PYTHON + " check.py 2>&1";
  PythonResult r;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.output.append(buffer, n);
  const int status = pclose(pipe);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// True when /usr/bin/python3 imports the module.
inline bool python_imports(const std::string& module) {
  const std::string command = std::string(DEBIAN_PYTHON) + " -c 'import " + module + "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether `text` is well-formed XML as far as the charts need: one
// declaration, then elements whose tags all close in order, attributes all
// quoted, and only the five predefined entities in text and attributes.
// Empty when it is, else what is wrong and where.
inline std::string xml_fault(const std::string& text) {
  std::vector<std::string> open;
  size_t i = 0;
  auto fault = [&](const std::string& what) { return what + " at byte " + std::to_string(i); };
  auto entity_ok = [&](size_t at) {
    for (const char* e : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"})
      if (text.compare(at, std::char_traits<char>::length(e), e) == 0) return true;
    return false;
  };
  auto name_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':' || c == '.'; };
  if (text.rfind("<?xml ", 0) != 0) return "no XML declaration";
  i = text.find("?>");
  if (i == std::string::npos) return "declaration not closed";
  i += 2;
  bool root_seen = false;
  while (i < text.size()) {
    if (text[i] == '&') {
      if (!entity_ok(i)) return fault("bad entity");
      ++i;
      continue;
    }
    if (text[i] != '<') {
      if (open.empty() && !std::isspace(static_cast<unsigned char>(text[i]))) return fault("text outside the root");
      ++i;
      continue;
    }
    ++i;
    const bool closing = i < text.size() && text[i] == '/';
    if (closing) ++i;
    const size_t start = i;
    while (i < text.size() && name_char(text[i])) ++i;
    const std::string name = text.substr(start, i - start);
    if (name.empty()) return fault("tag without a name");
    if (closing) {
      if (open.empty() || open.back() != name) return fault("</" + name + "> closes nothing open");
      open.pop_back();
      if (i >= text.size() || text[i] != '>') return fault("bad closing tag");
      ++i;
      continue;
    }
    if (open.empty() && root_seen) return fault("a second root element");
    root_seen = true;
    for (;;) {
      while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
      if (i >= text.size()) return fault("tag not closed");
      if (text[i] == '>') {
        open.push_back(name);
        ++i;
        break;
      }
      if (text.compare(i, 2, "/>") == 0) {
        i += 2;
        break;
      }
      const size_t a = i;
      while (i < text.size() && name_char(text[i])) ++i;
      if (i == a) return fault("bad attribute in <" + name + ">");
      if (i >= text.size() || text[i] != '=') return fault("attribute without a value");
      ++i;
      if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) return fault("attribute value not quoted");
      const char quote = text[i++];
      for (; i < text.size() && text[i] != quote; ++i) {
        if (text[i] == '<') return fault("'<' in an attribute");
        if (text[i] == '&' && !entity_ok(i)) return fault("bad entity in an attribute");
      }
      if (i >= text.size()) return fault("attribute value not closed");
      ++i;
    }
  }
  if (!open.empty()) return "<" + open.back() + "> is never closed";
  if (!root_seen) return "no root element";
  return "";
}

}  // namespace velquar::testing

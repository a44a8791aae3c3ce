// Error reports name a context only where the error report's own table gives one; every other
// handler passes an empty context, so the user reads "程序出现异常！" (or the system's sentence)
// first, never a procedure name. The sources are read as they stand: a handler that gains a
// procedure name, or a named context that goes missing or moves, fails here with file and line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Call {
  std::string file;
  int line;
  std::string context;  // the literal text; "" for QString()
  std::string form;     // "this", "nullptr", another name, or "" where the call takes no window
  bool literal;         // false when the context is a variable (a helper passing its caller's on)
};

// Every header and source under the given top folders, with its path from `root`.
void forEachSource(const fs::path& root, std::initializer_list<const char*> tops,
                   const std::function<void(const std::string& file, const std::string& text)>& read) {
  for (const char* top : tops) {
    if (!fs::exists(root / top)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".h" && ext != ".cpp") continue;
      std::ifstream in(entry.path());
      std::stringstream buffer;
      buffer << in.rdbuf();
      read(fs::relative(entry.path(), root).generic_string(), buffer.str());
    }
  }
}

template <class F>
void eachMatch(const std::string& text, const std::regex& re, F&& f) {
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) f(*it);
}

std::vector<Call> reportCalls(const fs::path& root) {
  static const std::regex kCall(
      R"(\b(Guarded|ReportRuntimeError|reportFailures)\(\s*(QString\(\)|QStringLiteral\(\"([^\"]*)\"\)|([A-Za-z_]\w*)))"
      R"((\s*,\s*([A-Za-z_]\w*))?)");
  std::vector<Call> out;
  forEachSource(root, {"shell", "tools", "app", "platform", "parties", "loans", "financing", "output"}, [&](const std::string& rel, const std::string& text) {
    eachMatch(text, kCall, [&](const std::smatch& m) {
      const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + m.position(0), '\n'));
      if (!m[4].matched || m[4].str() != "const") out.push_back({rel, line, m[3].str(), m[6].str(), !m[4].matched});  // else a declaration
    });
  });
  return out;
}

}  // namespace

TEST(ErrorContexts, EveryReportPassesTheContextAndWindowOfTheTable) {
  // file, context, window: "this" for the window itself, "none" for no window.
  const std::set<std::tuple<std::string, std::string, std::string>> table = {
      {"shell/frmLogin.cpp", "eButOK_Click", "this"},
      {"parties/frmYg.cpp", "关闭基础输出", "none"},
      {"parties/frmAEDyg.cpp", "Form_Load ", "this"},
      {"parties/frmAEDyg.cpp", "增加初始项 ", "this"},
      {"app/services/GridHelpers.cpp", "匹配下拉框 ", "none"},
      {"app/services/Pinyin.cpp", "获取拼音简写", "none"},
      {"shell/Startup.cpp", "初置数据库", "none"},
      {"app/data/DataAccess.cpp", "关闭数据合集", "none"},
      {"app/data/DataAccess.cpp", "关闭数据对象", "none"},
      {"app/data/DataAccess.cpp", "函数sqlDate", "none"},
      {"app/data/DataAccess.cpp", "sqlCont", "none"},
      {"app/services/GridHelpers.cpp", "cxSjkj", "none"},
      {"parties/admin/frmDrExcel.cpp", "连接Excel", "none"},
      {"parties/admin/frmbackup.cpp", "备份恢复数据库", "none"},
      {"financing/frmRzdjB.cpp", "请查看您电脑时间短日期是否带有星期参数！", "none"},
      {"output/frmPrintFr3.cpp", "报表打印", "this"},
  };
  // The two helpers that hand their caller's context on.
  const std::set<std::string> passOn = {"app/data/RuntimeError.h", "app/services/GridHelpers.cpp"};

  const std::vector<Call> calls = reportCalls(fs::path(VRN_SOURCE_DIR));
  ASSERT_GT(calls.size(), 100u) << "the sources were not found under " << VRN_SOURCE_DIR;
  std::set<std::tuple<std::string, std::string, std::string>> seen;
  for (const Call& c : calls) {
    const std::string where = c.file + ":" + std::to_string(c.line);
    if (!c.literal) {
      EXPECT_TRUE(passOn.count(c.file)) << where << " passes a context that is not written out";
      continue;
    }
    if (c.context.empty()) continue;
    const std::string form = c.form == "nullptr" || c.form.empty() ? "none" : c.form;
    const auto key = std::make_tuple(c.file, c.context, form);
    EXPECT_TRUE(table.count(key)) << where << " passes the context \"" << c.context << "\" with window " << form
                                  << ", which the table does not give there";
    seen.insert(key);
  }
  for (const auto& row : table)
    EXPECT_TRUE(seen.count(row)) << std::get<0>(row) << " no longer passes \"" << std::get<1>(row) << "\" with window "
                                 << std::get<2>(row);
}

// A failed open of a recordset stops the step it runs in; only a guard ends that stop quietly. The
// sources are read as a call graph by name: a call of the recordset helpers is reached through a
// guard when it lies inside a Guarded(...) or every place that names the function around it does,
// up to the handlers. What Qt calls (overrides, connect and timer lambdas) is reached unguarded. A
// lambda assigned to a variable or member is named by it, and a table's initializer by the table.
namespace {

constexpr size_t npos = std::string::npos;
bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || static_cast<unsigned char>(c) >= 0x80; }
bool space(char c) { return std::isspace(static_cast<unsigned char>(c)); }
size_t skipSpace(const std::string& t, size_t k) {
  while (k < t.size() && space(t[k])) ++k;
  return k;
}
size_t spaceBefore(const std::string& t, size_t e) {
  while (e > 0 && space(t[e - 1])) --e;
  return e;
}

// The text with comments and literals blanked, lines kept.
std::string blanked(const std::string& s) {
  std::string out = s;
  const auto upto = [&](size_t e, size_t add) { return e == npos ? s.size() : e + add; };
  for (size_t i = 0; i < s.size();) {
    const char c = s[i], p = i > 0 ? s[i - 1] : '\0';
    size_t from = i, end;
    if (s.compare(i, 2, "//") == 0) {
      end = upto(s.find('\n', i), 0);
    } else if (s.compare(i, 2, "/*") == 0) {
      end = upto(s.find("*/", i + 2), 2);
    } else if (c == 'R' && i + 1 < s.size() && s[i + 1] == '"' && (i == 0 || !identChar(p) || std::string("8LuU").find(p) != npos)) {
      const size_t open = s.find('(', i);
      const std::string close = ")" + s.substr(i + 2, open - i - 2) + "\"";
      from = i + 1, end = upto(s.find(close, open), close.size());
    } else if (c == '"' || (c == '\'' && (i == 0 || !std::isxdigit(static_cast<unsigned char>(p))))) {
      for (end = i + 1; end < s.size() && s[end] != c && s[end] != '\n';) end += s[end] == '\\' ? 2 : 1;
      from = i + 1;
    } else if (c == '#' && (i == 0 || s.find_first_not_of(" \t", s.rfind('\n', i - 1) + 1) == i)) {
      size_t e = i;  // a preprocessor line, with its continuations
      while ((e = s.find('\n', e)) != npos && e > 0 && s[e - 1] == '\\') ++e;
      end = upto(e, 0);
    } else {
      ++i;
      continue;
    }
    for (size_t k = from; k < end && k < out.size(); ++k)
      if (out[k] != '\n') out[k] = ' ';
    i = end + (c == '"' || c == '\'' ? 1 : 0);  // past a literal's closing quote
  }
  return out;
}

// For every bracket its partner; npos where none.
std::vector<size_t> partners(const std::string& t) {
  std::vector<size_t> match(t.size(), npos), stack;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '(' || t[i] == '{' || t[i] == '[') stack.push_back(i);
    if ((t[i] == ')' || t[i] == '}' || t[i] == ']') && !stack.empty()) match[stack.back()] = i, match[i] = stack.back(), stack.pop_back();
  }
  return match;
}

struct Body {
  std::string name;    // the function, variable or member that the code is reached by
  size_t from, to;     // the braces (for a lambda: its capture list to its closing brace)
  std::string params;  // what it takes
};
using Range = Body;  // a call of Guarded, connect, singleShot or invokeMethod, by that name
struct Source {
  std::string file, text;
  std::vector<Body> bodies;
  std::vector<Range> ranges;
  std::vector<std::string> includes;  // the project's headers it includes itself
  int line(size_t at) const { return 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n')); }
};

std::string identBefore(const std::string& t, size_t end) {
  size_t b = end = spaceBefore(t, end);
  while (b > 0 && identChar(t[b - 1])) --b;
  return t.substr(b, end - b);
}

// The functions and initializers at namespace and class level, and the lambdas assigned inside them.
void readBodies(Source& src) {
  const std::string& t = src.text;
  const std::vector<size_t> match = partners(t);
  static const std::regex kTransparent(R"(^\s*(template\s*<[^{]*>\s*)?(namespace|class|struct|union|enum|extern)\b)"),
      kInitList(R"(\)\s*(const\s*)?(noexcept\s*)?:[^:])"), kAssigned(R"(([A-Za-z_\x80-\xff][\w\x80-\xff]*)\s*=\s*\[)"),
      kCall(R"(\b(Guarded|connect|singleShot|invokeMethod)\s*\()");
  static const std::set<std::string> kAfterParams = {"", "const", "override", "noexcept", "final", "mutable"};
  for (size_t i = 0, head = 0; i < t.size(); ++i) {
    if (t[i] == ';' || t[i] == '}') head = i + 1;
    if (t[i] == '(' && match[i] != npos) i = match[i];  // a parameter list (default values in braces included)
    if (t[i] != '{') continue;
    const std::string h = t.substr(head, i - head);
    const size_t end = match[i] == npos ? t.size() - 1 : match[i];
    if (std::regex_search(h, kTransparent)) {
      head = i + 1;  // namespaces and classes: their contents are read at this level
      continue;
    }
    // A member initialized with braces in a constructor's list is part of the head; else a variable's
    // initializer ("x = {" or "x{") or a function, named by what stands before the first "=" or "("
    // outside template arguments.
    if (!kAfterParams.count(identBefore(t, i)) && std::regex_search(h, kInitList)) {
      i = end;
      continue;
    }
    size_t cut = 0;
    for (int angle = 0; cut < h.size(); ++cut) {
      angle += h[cut] == '<' ? 1 : h[cut] == '>' && cut > 0 && h[cut - 1] != '-' ? -1 : 0;
      if (angle <= 0 && (h[cut] == '(' || (h[cut] == '=' && h.find("operator") == npos))) break;
    }
    src.bodies.push_back({identBefore(h, cut), i, end, h.substr(cut)});
    head = (i = end) + 1;
  }
  // Lambdas kept in a variable or member and called later, by that name.
  for (size_t b = 0, outer = src.bodies.size(); b < outer; ++b) {
    const size_t from = src.bodies[b].from;
    eachMatch(t.substr(from, src.bodies[b].to - from), kAssigned, [&](const std::smatch& m) {
      const size_t at = from + m.position(0), capture = at + m.length(0) - 1;
      size_t k = match[capture];
      if ((at > 0 && std::string("=!<>+-*/&|^").find(t[at - 1]) != npos) || k == npos) return;
      while (k < t.size() && t[k] != '{' && t[k] != ';') k = t[k] == '(' && match[k] != npos ? match[k] + 1 : k + 1;
      if (k < t.size() && t[k] == '{' && match[k] != npos)
        src.bodies.push_back({m.str(1), capture, match[k], t.substr(match[capture], k - match[capture])});
    });
  }
  eachMatch(t, kCall, [&](const std::smatch& m) {
    const size_t open = m.position(0) + m.length(0) - 1;
    if (match[open] != npos) src.ranges.push_back({m.str(1), open, match[open]});
  });
}

// A function is known by its name and the file that defines it: a call without an object in a file
// that defines the name means that file's function, any other call every function of the name.
using Node = std::pair<std::string, std::string>;  // name, file

struct Mention {
  const Source* src;
  size_t at;
  Node owner;           // the innermost body around it
  std::string barrier;  // the innermost guard or event-loop entry around it inside that body
};

class CallGraph {
 public:
  // The program's sources; the command-line tools end every failure in their main.
  explicit CallGraph(const fs::path& root) {
    forEachSource(root, {"shell", "app", "platform", "parties", "loans", "financing", "output"}, [this](const std::string& file, const std::string& raw) {
      static const std::regex kInclude(R"(#\s*include\s*\"([^\"]+)\")");
      Source s{file, blanked(raw), {}, {}, {}};
      eachMatch(raw, kInclude, [&](const std::smatch& m) { s.includes.push_back(m.str(1)); });
      readBodies(s);
      sources_.push_back(std::move(s));
    });
    // A function or lambda that runs a callable it is given inside a guard guards what it is given.
    // What Qt calls are the overrides of its virtual functions.
    static const std::regex kCallable(R"(&&|function\s*<|::\s*\*|\(\s*\*)"),
        kOverride(R"(([A-Za-z_][\w]*)\s*\([^;{}()]*(\([^;{}()]*\)[^;{}()]*)*\)[^;{}()]*\boverride\b)");
    std::set<std::string> wrappers;
    for (const Source& s : sources_) {
      eachMatch(s.text, kOverride, [&](const std::smatch& m) { overrides_.insert(m.str(1)); });
      for (const Body& b : s.bodies) {
        nodes_[b.name].insert(s.file);
        if (std::regex_search(b.params, kCallable) &&
            std::any_of(s.ranges.begin(), s.ranges.end(), [&](const Range& r) { return r.name == "Guarded" && b.from < r.from && r.to < b.to; }))
          wrappers.insert(b.name);
      }
    }
    for (Source& s : sources_) {
      const std::string& t = s.text;
      const std::vector<size_t> match = partners(t);
      for (const std::string& w : wrappers)
        for (size_t at = t.find(w), k; at != npos; at = t.find(w, at + 1))
          if ((at == 0 || !identChar(t[at - 1])) && (k = skipSpace(t, at + w.size())) < t.size() && t[k] == '(' && match[k] != npos)
            s.ranges.push_back({"Guarded", k, match[k]});
      for (size_t i = 0; i < t.size(); ++i) {
        if (!identChar(t[i]) || (i > 0 && identChar(t[i - 1]))) continue;  // not a word's start
        size_t e = i, after, b = spaceBefore(t, i);
        while (e < t.size() && identChar(t[e])) ++e;
        const auto named = nodes_.find(t.substr(i, e - i));
        std::optional<Mention> m;  // none for an assignment or a declaration
        if (named == nodes_.end() || ((after = skipSpace(t, e)) + 1 < t.size() && t[after] == '=' && t[after + 1] != '=') ||
            !(m = mentionAt(s, i)))
          continue;
        const bool onObject = b > 0 && (t[b - 1] == '.' || t[b - 1] == ':' || (t[b - 1] == '>' && b > 1 && t[b - 2] == '-'));
        // Else only what the layers let this file reach; a call on an object only what its headers declare.
        const bool own = !onObject && named->second.count(s.file);
        for (const std::string& file : named->second)
          if (own ? file == s.file : rank(file) <= rank(s.file) && (!onObject || sees(s.file, file)))
            mentions_[{named->first, file}].push_back(*m);
      }
    }
  }

  // Every call of `name`; each with "" when a guard reaches it, else the way in that has none.
  std::vector<std::pair<Mention, std::string>> calls(const std::string& name) {
    std::vector<std::pair<Mention, std::string>> out;
    std::set<std::pair<const Source*, size_t>> seen;
    for (const auto& [node, list] : mentions_)
      for (const Mention& m : list) {
        const size_t k = skipSpace(m.src->text, m.at + name.size());
        if (node.first == name && k < m.src->text.size() && m.src->text[k] == '(' && seen.insert({m.src, m.at}).second)
          out.push_back({m, unguarded(m)});
      }
    return out;
  }

 private:
  std::optional<Mention> mentionAt(const Source& s, size_t at) const {
    const Body* owner = nullptr;
    const Range* barrier = nullptr;
    for (const Body& b : s.bodies)
      if (b.from < at && at < b.to && (!owner || b.from > owner->from)) owner = &b;
    if (!owner) return std::nullopt;  // a declaration
    for (const Range& r : s.ranges)
      if (r.from < at && at < r.to && r.from > owner->from && (!barrier || r.from > barrier->from)) barrier = &r;
    return Mention{&s, at, {owner->name, s.file}, barrier ? barrier->name : std::string()};
  }

  // Whether `file` (or its own header) includes, at any depth, the header of `defining`.
  bool sees(const std::string& file, const std::string& defining) {
    const auto header = [](std::string f) { return f.size() > 4 && f.compare(f.size() - 4, 4, ".cpp") == 0 ? f.replace(f.size() - 4, 4, ".h") : f; };
    std::set<std::string> seen;
    for (std::vector<std::string> todo = {file, header(file)}; !todo.empty();) {
      const std::string f = todo.back();
      todo.pop_back();
      if (f == header(defining)) return true;
      if (seen.insert(f).second)
        for (const Source& s : sources_)
          if (s.file == f) todo.insert(todo.end(), s.includes.begin(), s.includes.end());
    }
    return false;
  }

  static int rank(const std::string& file) {
    static const std::pair<const char*, int> kRanks[] = {{"platform/", 1}, {"app/data/", 2}, {"app/services/", 3}, {"shell/", 5}};
    for (const auto& [prefix, r] : kRanks)
      if (file.rfind(prefix, 0) == 0) return r;
    return 4;
  }

  std::string unguarded(const Mention& m) {
    const std::string where = m.src->file + ":" + std::to_string(m.src->line(m.at));
    if (m.barrier == "Guarded") return {};
    return m.barrier.empty() ? unguardedNode(m.owner, where) : where + " (" + m.barrier + " runs it from the event loop)";
  }

  std::string unguardedNode(const Node& node, const std::string& from) {
    const auto said = [&](const std::string& why) { return why.empty() ? why : from + " in " + node.first + " <- " + why; };
    if (const auto done = memo_.find(node); done != memo_.end()) return said(done->second);
    memo_[node] = std::string();  // a cycle adds no way in of its own
    std::string why;
    int callers = 0;
    for (const Mention& m : mentions_[node]) {
      if (m.owner.first == node.first) continue;  // itself, or the base class's version of it
      ++callers;
      if (!(why = unguarded(m)).empty()) break;
    }
    // Uncalled by the program (a helper only the tests use) it is not reached at all; an override
    // and the program's main are where Qt and the system come in.
    if (callers == 0 && (overrides_.count(node.first) || node.first == "main")) why = node.second + ": Qt or the system calls it";
    return said(memo_[node] = why);
  }

  std::vector<Source> sources_;
  std::set<std::string> overrides_;
  std::map<std::string, std::set<std::string>> nodes_;  // name -> files that define it
  std::map<Node, std::vector<Mention>> mentions_;
  std::map<Node, std::string> memo_;
};

}  // namespace

TEST(ErrorContexts, EveryRecordsetOpenIsReachedThroughAGuard) {
  CallGraph graph{fs::path(VRN_SOURCE_DIR)};
  int count = 0;
  for (const char* helper : {"OpenMainQuery", "OpenRecordset"}) {
    for (const auto& [m, why] : graph.calls(helper)) {
      if (m.owner.first == "OpenMainQuery" || m.owner.first == "OpenRecordset") continue;  // the helpers themselves
      ++count;
      EXPECT_TRUE(why.empty()) << helper << " is reached without a guard: " << why;
    }
  }
  EXPECT_GT(count, 40) << "the calls were not found under " << VRN_SOURCE_DIR;
}

TEST(ErrorContexts, TheGuardWalkFindsWhatQtRunsUnguarded) {
  const fs::path root = fs::temp_directory_path() / ("vrn_guard_probe_" + std::to_string(::getpid()));
  fs::remove_all(root);
  for (const char* folder : {"loans", "shell", "app/data"}) fs::create_directories(root / folder);
  std::ofstream(root / "app/data/DataAccess.cpp") << "void OpenMainQuery(const QString& sql) { OpenMainQuery(); }\n"
                                                     "void OpenRecordset(Recordset& rs, const QString& sql) {}\n";
  std::ofstream(root / "loans/W.h") << "class W : public QDialog {\n void showEvent(QShowEvent* e) override;\n};\n";
  std::ofstream(root / "loans/W.cpp")
      << "#include \"loans/W.h\"\n"
         "namespace {\ntemplate <class F> void run(QWidget* w, F&& f) { Guarded(QString(), w, [&] { f(); }); }\n}\n"
         "W::W(QWidget* p) : QDialog(p), n_{1} {\n"
         "  connect(a, &pbCommand::Click, this, [this] { Guarded(QString(), this, [this] { listed(); }); });\n"
         "  connect(t, &QTimer::timeout, this, [this] { ticked(); });\n"
         "  gOpen = [](const QString& s) { linked(s); };\n"
         "}\n"
         "void W::listed() { OpenMainQuery(QStringLiteral(\"select 1\")); }\n"     // line 10: a click's guard
         "void W::ticked() { OpenMainQuery(); }\n"                                  // line 11: a timer, unguarded
         "void W::showEvent(QShowEvent* e) { QDialog::showEvent(e); shown(); }\n"
         "void W::shown() { Recordset rs; OpenRecordset(rs, x); }\n"               // line 13: Qt's show, unguarded
         "void W::wrapped() { run(this, [this] { OpenMainQuery(); }); }\n"         // line 14: a guarding wrapper
         "void linked(const QString& s) { OpenMainQuery(s); }\n"                   // line 15: through gOpen below
         "void W::click() { Guarded(QString(), this, [] { gOpen(QString()); }); wrapped(); }\n"
         "void onlyTestsCallIt() { OpenMainQuery(); }\n";                          // line 17: the program never runs it
  std::ofstream(root / "shell/main.cpp") << "int main() { W w(nullptr); w.exec(); }\n";
  CallGraph graph{root};
  std::map<int, bool> guarded;
  for (const char* helper : {"OpenMainQuery", "OpenRecordset"})
    for (const auto& [m, why] : graph.calls(helper))
      if (m.src->file == "loans/W.cpp") guarded[m.src->line(m.at)] = why.empty();
  fs::remove_all(root);
  const std::map<int, bool> expected = {{10, true}, {11, false}, {13, false}, {14, true}, {15, true}, {17, true}};
  EXPECT_EQ(guarded, expected);
}

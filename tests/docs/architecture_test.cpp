// The map of the project as built, docs/architecture.md, against the tree: every file
// and folder it names in backquotes is there, and every function it places in a file
// (written "`name`, `file`" or "`name` (`file`)") is defined or declared in that file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string text_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const fs::path kSource = PDS_SOURCE_DIR;

// A backquoted word that names a file or folder of the tree: a path from one of its top
// folders, to a file with its ending or a folder ending in a slash. (Paths of an
// installed tree, share/games/... say, are not the tree's.)
bool names_a_path(const std::string& word) {
  static const std::regex path(
      R"(^(game|zeq|vpc|io|tools|tests|docs|cmake|scripts|examples|bench|assets)(/[A-Za-z0-9_.-]+)*(\.(cpp|h|md|mjs|js|cmake|in|txt|html|css|py|sh)|/)$)");
  return std::regex_match(word, path);
}

TEST(ArchitectureMap, EveryFileItNamesIsInTheTree) {
  const std::string map = text_of(kSource / "docs/architecture.md");
  ASSERT_FALSE(map.empty());
  static const std::regex quoted("`([^`\n]+)`");
  std::set<std::string> checked;
  for (auto it = std::sregex_iterator(map.begin(), map.end(), quoted); it != std::sregex_iterator(); ++it) {
    const std::string word = (*it)[1];
    if (!names_a_path(word) || !checked.insert(word).second) continue;
    EXPECT_TRUE(fs::exists(kSource / word)) << "docs/architecture.md names " << word << ", which is not in the tree";
  }
  EXPECT_GT(checked.size(), 30u);
}

TEST(ArchitectureMap, EveryFunctionItPlacesInAFileIsThere) {
  const std::string map = text_of(kSource / "docs/architecture.md");
  static const std::regex placed(R"(`([A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_~][A-Za-z0-9_]*)?)(\(\))?`(, | \()`([^`\n]+\.(cpp|h))`)");
  int pairs = 0;
  for (auto it = std::sregex_iterator(map.begin(), map.end(), placed); it != std::sregex_iterator(); ++it) {
    const std::string name = (*it)[1], file = (*it)[5];
    const std::string last = name.substr(name.rfind(':') == std::string::npos ? 0 : name.rfind(':') + 1);
    const std::string code = text_of(kSource / file);
    EXPECT_NE(code.find(last), std::string::npos) << "docs/architecture.md places " << name << " in " << file;
    ++pairs;
  }
  EXPECT_GT(pairs, 10);
}

}  // namespace

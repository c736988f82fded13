// Table cells as a terminal shows them: columns counted as the terminal counts them, and no
// byte that is not UTF-8 or that a terminal acts on.
#include <gtest/gtest.h>

#include <sstream>

#include "host/json/TableText.h"

namespace {

using host::TableText;

TEST(TableText, widthsAreDisplayColumnsNotBytes) {
  struct Case {
    char const* text;
    std::size_t columns;
  };
  Case const cases[] = {
      {"Ethernet1", 9},
      {"p\xc3\xa9rim\xc3\xa8tre", 9},         // é, è: two bytes, one column each
      {"\xe7\xab\xaf\xe5\x8f\xa3" "1", 5},    // 端口: wide, two columns each
      {"e\xcc\x81", 1},                       // e and a combining acute
      {"rz\xef\xbf\xbd", 3},                  // U+FFFD
  };
  for (Case const& c : cases) EXPECT_EQ(TableText::columnsOf(c.text), c.columns) << c.text;

  std::string const table = TableText::table(
      {{"interface", "frames", "state"}, {"\xe7\xab\xaf\xe5\x8f\xa3" "1", "3", "sending"}, {"p\xc3\xa9rim\xc3\xa8tre", "12", "link down"}},
      {false, true});
  std::istringstream lines(table);
  std::vector<std::size_t> stateAt;
  for (std::string line; std::getline(lines, line);) {
    std::string const before = line.substr(0, line.rfind("  ") + 2);
    stateAt.push_back(TableText::columnsOf(before));
  }
  EXPECT_EQ(stateAt, (std::vector<std::size_t>{19, 19, 19})) << table;
  // Four columns short of "interface", two between, "3" right in the six of "frames".
  EXPECT_NE(table.find("\xe7\xab\xaf\xe5\x8f\xa3" "1" + std::string(4 + 2 + 5, ' ') + "3  sending"), std::string::npos)
      << table;
}

TEST(TableText, cellsAreReadableWhateverTheirBytes) {
  EXPECT_EQ(TableText::readable("rz\xff" "x"), "rz\xef\xbf\xbdx");
  EXPECT_EQ(TableText::readable("a\x1b[2J\x7f" "b\xc2\x9b" "c\n"), "a?[2J?b?c?");
  EXPECT_EQ(TableText::readable("\xc3\xa9\xe7\xab\xaf"), "\xc3\xa9\xe7\xab\xaf") << "UTF-8 stays as it is";
  EXPECT_EQ(TableText::readable("\xe7\xab"), "\xef\xbf\xbd\xef\xbf\xbd") << "a character cut short";
  EXPECT_EQ(TableText::readable("\xc0\xaf"), "\xef\xbf\xbd\xef\xbf\xbd") << "an overlong form";
  EXPECT_EQ(TableText::readable(std::string("a\0b", 3)), "a?b");
}

}  // namespace

/*
 * Checks how selection texts become a 16-bit mask for a facility, where bit N stands for level N
 * and levels 0 to 9 fill the low ten bits. Good and bad texts sit in tables, each run by one loop.
 * Good ones go through parsed() and are compared as whole masks; bad ones go through doAdd() on a
 * fresh selection and are compared by their full error text.
 */
#include "host/TraceSelection.h"

#include <gtest/gtest.h>

#include "InputErrorOf.h"

using host::TraceSelection;
using Masks = std::map<std::string, std::uint16_t, std::less<>>;

namespace {

TEST(TraceSelection, goodSelections) {
  struct Case {
    std::vector<std::string> texts;
    Masks expected;
  };
  // Levels are joined by OR: "0, 2-4 ,9" gives 0x1 + 0x1C + 0x200 = 0x21D. Parts and texts that
  // name one facility merge, so levels 1 and 7 give 0x82, and "cdp" lands under the key "Cdp".
  Case const cases[] = {
      {{"Cdp/0-8"}, {{"Cdp", 0x1FF}}},
      {{"Cdp/0,1,5"}, {{"Cdp", 0x23}}},
      {{"Cdp/9"}, {{"Cdp", 0x200}}},
      {{"Cdp/0-9"}, {{"Cdp", 0x3FF}}},
      {{"Cdp/3-3"}, {{"Cdp", 0x8}}},
      {{"Cdp/0, 2-4 ,9"}, {{"Cdp", 0x21D}}},
      {{"Cdp/0-8;Pam/5"}, {{"Cdp", 0x1FF}, {"Pam", 0x20}}},
      {{" Cdp/1 ; Pam/2 ;"}, {{"Cdp", 0x2}, {"Pam", 0x4}}},
      {{"Cdp/1", "Cdp/7"}, {{"Cdp", 0x82}}},
      {{"Cdp/1;cdp/7", "HOST/0"}, {{"Cdp", 0x82}, {"Host", 0x1}}},
  };
  for (Case const& c : cases) {
    EXPECT_EQ(TraceSelection::parsed(c.texts).masks(), c.expected) << testing::PrintToString(c.texts);
  }
}

TEST(TraceSelection, aFacilityNoSelectionNamesGetsErrorsAndWarnings) {
  TraceSelection const none;
  EXPECT_EQ(none.mask("Cdp"), 0x3);
  TraceSelection const some = TraceSelection::parsed({"Cdp/5"});
  EXPECT_EQ(some.mask("Cdp"), 0x20) << "a selection replaces the default";
  EXPECT_EQ(some.mask("Pam"), 0x3);
}

TEST(TraceSelection, badSelectionsSayWhatIsWrong) {
  struct Case {
    std::string text;
    std::string expected;
  };
  // The message quotes just the failing part between semicolons: "Cdp/1;Pam" complains about
  // "Pam". A trailing comma is an error, though a trailing semicolon passes above.
  Case const cases[] = {
      {"Cdp", "bad trace selection \"Cdp\": expected FACILITY/LEVELS"},
      {"Cdp/", "bad trace selection \"Cdp/\": a level is missing"},
      {"Cdp/1,", "bad trace selection \"Cdp/1,\": a level is missing"},
      {"Cdp/1-", "bad trace selection \"Cdp/1-\": \"1-\" is not a level 0 to 9 or a range N-M"},
      {"Cdp/10", "bad trace selection \"Cdp/10\": \"10\" is not a level 0 to 9 or a range N-M"},
      {"Cdp/-1", "bad trace selection \"Cdp/-1\": \"-1\" is not a level 0 to 9 or a range N-M"},
      {"Cdp/x", "bad trace selection \"Cdp/x\": \"x\" is not a level 0 to 9 or a range N-M"},
      {"Cdp/1x", "bad trace selection \"Cdp/1x\": \"1x\" is not a level 0 to 9 or a range N-M"},
      {"Cdp/1-2-3", "bad trace selection \"Cdp/1-2-3\": \"1-2-3\" is not a level 0 to 9 or a range N-M"},
      {"Cdp/5-3", "bad trace selection \"Cdp/5-3\": range 5-3 runs backwards"},
      {"/1", "bad trace selection \"/1\": a facility is missing; known: Cdp, Host, Pam"},
      {"C dp/1", "bad trace selection \"C dp/1\": unknown facility \"C dp\"; known: Cdp, Host, Pam"},
      {"Foo/8", "bad trace selection \"Foo/8\": unknown facility \"Foo\"; known: Cdp, Host, Pam"},
      {"Cdpx/8", "bad trace selection \"Cdpx/8\": unknown facility \"Cdpx\"; known: Cdp, Host, Pam"},
      {"Cdp/1;Pam", "bad trace selection \"Pam\": expected FACILITY/LEVELS"},
      {"", "empty trace selection; expected FACILITY/LEVELS, e.g. Cdp/0-8"},
      {" ; ", "empty trace selection; expected FACILITY/LEVELS, e.g. Cdp/0-8"},
  };
  for (Case const& c : cases) {
    TraceSelection selection;
    EXPECT_EQ(inputErrorOf([&] { selection.doAdd(c.text); }), c.expected) << c.text;
  }
}

TEST(TraceSelection, aBadTextLeavesEarlierSelectionsAsTheyWere) {
  TraceSelection selection = TraceSelection::parsed({"Cdp/1"});
  // Two good parts stand before the unknown facility. Were parts applied as they are read, Cdp
  // would end at 0x6 and Pam would have an entry.
  EXPECT_THROW(selection.doAdd("Cdp/2;Pam/1;Agent/1"), host::InputError);
  EXPECT_EQ(selection.masks(), (Masks{{"Cdp", 0x2}}));
}

}  // namespace

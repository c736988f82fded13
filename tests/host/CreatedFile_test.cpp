// Only a file this process made, still the same file, goes when start-up fails.
#include "host/CreatedFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "TempFile.h"

namespace {

namespace fs = std::filesystem;

// Reads the file unchanged, white space included. A file that cannot be opened gives "", so
// absence has to be tested with fs::exists().
std::string contentsOf(std::string const& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(CreatedFile, GoesOnlyWhenThisProcessMadeItAndStartUpFailed) {
  // What happens to the name after this process is done with it, while the guard still lives.
  enum class Later { nothing, replaced, madeByOthers };
  struct Case {
    char const* name;
    bool there;  // someone's file is there before
    bool made;   // this process opens it for writing
    Later later;
    bool kept;
    char const* left;  // the contents left, or null for no file
  };
  Case const cases[] = {
      {"made, start-up failed", false, true, Later::nothing, false, nullptr},
      {"made, start-up went through", false, true, Later::nothing, true, "ours"},
      {"there before, then truncated", true, true, Later::nothing, false, "ours"},
      {"made, then another moved onto its name", false, true, Later::replaced, false, "theirs"},
      {"never made, another's file there since", false, false, Later::madeByOthers, false, "theirs"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile const file("created.pcap");
    std::string const path = file.path();
    if (c.there) std::ofstream(path) << "theirs";
    {
      // The guard is made before the file is opened, so it can tell a new file from one already
      // there. It acts when this block ends, hence the checks below it.
      host::CreatedFile guard(path);
      if (c.made) {
        std::ofstream(path) << "ours";
        guard.doNoteMade();
      }
      if (c.later == Later::replaced) {
        // The new file is made while the first still exists, so the two are surely different files
        // under one name.
        std::ofstream(path + ".new") << "theirs";
        fs::rename(path + ".new", path);
      } else if (c.later == Later::madeByOthers) {
        // doNoteMade() was not called, so the guard must leave this file alone.
        std::ofstream(path) << "theirs";
      }
      if (c.kept) guard.doKeep();
    }
    if (c.left) EXPECT_EQ(contentsOf(path), c.left);
    else EXPECT_FALSE(fs::exists(path));
  }
}

}  // namespace

// The trace facility: levels, records, coverage, consistency checks.
#include <gtest/gtest.h>

#include "trace/CdpTrace.h"
#include "harness/AgentHarness.h"

// Named, not anonymous: the compilers spell an anonymous namespace differently.
namespace traceTest {
// Gives the entry trace a real member function to name; its signature has both a `const` pointer
// and a `*&`, which the printed form has to render in one way.
struct Probe {
  void entered(int n, char const*& out) {
    CDP_TRACE_FUNCTION(8, " n: " << n);
    out = __func__;
  }
};
}  // namespace traceTest

namespace {

// Passed by value into the trace, so it carries a pointer: the count survives the copy, and a
// non-zero count proves the message expression was evaluated.
struct Counted {
  int* formatted;
};
std::ostream& operator<<(std::ostream& os, Counted c) {
  ++*c.formatted;
  return os << "counted";
}

// Routes the process-wide sink into its own log for one test. The facility outlives the fixture,
// so the destructor restores levels 0 to 1, coverage off and no sink; a test may therefore change
// any of these freely.
class TraceTest : public ::testing::Test {
 protected:
  TraceTest() { Orba::traceSinkIs(&log); }
  ~TraceTest() override {
    fac.levelsEnabledIs(0, 1);
    fac.coverageIs(false);
    Orba::traceSinkIs(nullptr);
  }
  Harness::TraceLog log;
  Orba::TraceFacility& fac = Cdp::Agent::cdpTrace();
};

TEST_F(TraceTest, ADisabledLevelFormatsNothingAndCoverageFormatsWithoutDelivering) {
  int formatted = 0;
  EXPECT_FALSE(fac.isEnabled(8)) << "default: errors and warnings only";
  CDP_TRACE(8, "f", Counted{&formatted});
  EXPECT_EQ(formatted, 0);
  fac.coverageIs(true);
  // Level 8 is still off here. Coverage alone makes the macro format its message, and no record
  // reaches the sink.
  CDP_TRACE(8, "f", Counted{&formatted});
  EXPECT_EQ(formatted, 1);
  EXPECT_TRUE(log.records().empty());
}

TEST_F(TraceTest, RecordsCarryFacilityLevelFileLineFunctionAndMessage) {
  fac.levelsEnabledIs(0, 9);
  // Must stay directly above the trace: a line inserted between the two makes the expected number
  // wrong.
  int const line = __LINE__ + 1;
  CDP_TRACE(5, "doInit", "value " << 1.0 / 3);
  ASSERT_EQ(log.records().size(), 1u);
  auto const& r = log.records()[0];
  EXPECT_EQ(r.facility, "Cdp");
  EXPECT_EQ(r.level, 5);
  EXPECT_EQ(r.file, "CdpAgent");
  EXPECT_EQ(r.line, line);
  EXPECT_EQ(r.function, "doInit");
  // Twelve digits show that the facility sets its own precision; a stream's default of six would
  // give 0.333333.
  EXPECT_EQ(r.message, "value 0.333333333333") << "precision 12";
}

TEST_F(TraceTest, AFailedCheckReportsItsConditionTextAtLevelZero) {
  int intfId = 0;
  auto cdpPamSm = [](int) { return false; };
  U64 const before = fac.checkFailures();
  // The odd spaces inside the parentheses are deliberate, since the expected message is the
  // condition's source text, spaces included.
  EXPECT_FALSE(CDP_CHECK("handlePam", cdpPamSm( intfId )));
  EXPECT_TRUE(CDP_CHECK("handlePam", intfId == 0));
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_TRUE(log.records()[0].check);
  EXPECT_EQ(log.records()[0].level, 0);
  EXPECT_EQ(log.records()[0].message, "cdpPamSm( intfId )");
  // The counter is cumulative for the process, so the test compares against its earlier value, and
  // the passing check must add nothing.
  EXPECT_EQ(fac.checkFailures(), before + 1);
}

// Both compilers' spellings of a signature print alike: clang's space before `*` and `&` goes.
TEST_F(TraceTest, ASignaturePrintsInOneSpellingUnderEitherCompiler) {
  auto printed = [](char const* text) {
    std::ostringstream os;
    os << Cdp::Agent::TraceSignature{text};
    return os.str();
  };
  EXPECT_EQ(printed("void Cdp::Agent::encodeIP(Strand::IpAddr, char *&)"),
            "void Cdp::Agent::encodeIP(Strand::IpAddr, char*&)");
  EXPECT_EQ(printed("int f(const char *, int &&)"), "int f(const char*, int&&)");
  EXPECT_EQ(printed("void Cdp::Agent::CdpSm::handlePam(Strand::IntfId)"),
            "void Cdp::Agent::CdpSm::handlePam(Strand::IntfId)");
}

TEST_F(TraceTest, AnEntryTraceNamesTheEnclosingFunctionAndAppendsWhatItIsGiven) {
  fac.levelsEnabledIs(0, 9);
  char const* name = nullptr;
  traceTest::Probe().entered(3, name);
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_EQ(log.records()[0].function, "entered");
  EXPECT_EQ(log.records()[0].message, "void traceTest::Probe::entered(int, const char*&) n: 3");
}

}  // namespace

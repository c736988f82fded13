// The trace facility: levels, records, coverage, consistency checks.
#include <gtest/gtest.h>

#include "agent/CdpTrace.h"
#include "harness/AgentHarness.h"

namespace {

// Counts how often it is written to a stream, which shows whether a trace statement evaluated its
// message at all.
struct Counted {
  int* formatted;
};
std::ostream& operator<<(std::ostream& os, Counted c) {
  ++*c.formatted;
  return os << "counted";
}

class TraceTest : public ::testing::Test {
 protected:
  TraceTest() { Orba::traceSinkIs(&log); }
  // The facility and the sink outlast each test, so levels and coverage are put back, and the sink
  // is cleared before the log it points to is destroyed.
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
  CDP_TRACE(8, "f", Counted{&formatted});
  EXPECT_EQ(formatted, 1);
  EXPECT_TRUE(log.records().empty());
}

TEST_F(TraceTest, RecordsCarryFacilityLevelFileLineFunctionAndMessage) {
  fac.levelsEnabledIs(0, 9);
  // The trace statement must stay on the very next line, or the expected line number is wrong.
  int const line = __LINE__ + 1;
  CDP_TRACE(5, "doInit", "value " << 1.0 / 3);
  ASSERT_EQ(log.records().size(), 1u);
  auto const& r = log.records()[0];
  EXPECT_EQ(r.facility, "Cdp");
  EXPECT_EQ(r.level, 5);
  EXPECT_EQ(r.file, "CdpAgent");
  EXPECT_EQ(r.line, line);
  EXPECT_EQ(r.function, "doInit");
  EXPECT_EQ(r.message, "value 0.333333333333") << "precision 12";
}

TEST_F(TraceTest, AFailedCheckReportsItsConditionTextAtLevelZero) {
  int intfId = 0;
  auto cdpPamSm = [](int) { return false; };
  // The count runs on across tests, so only its growth by one is compared.
  U64 const before = fac.checkFailures();
  // The spaces inside the parentheses matter: the message is the condition's source text, and
  // reformatting this line would break the comparison below.
  EXPECT_FALSE(CDP_CHECK("handlePam", cdpPamSm( intfId )));
  EXPECT_TRUE(CDP_CHECK("handlePam", intfId == 0));
  ASSERT_EQ(log.records().size(), 1u);
  EXPECT_TRUE(log.records()[0].check);
  EXPECT_EQ(log.records()[0].level, 0);
  EXPECT_EQ(log.records()[0].message, "cdpPamSm( intfId )");
  EXPECT_EQ(fac.checkFailures(), before + 1);
}

}  // namespace

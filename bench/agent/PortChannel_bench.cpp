// The agent's packet-access requests as port-channels grow in number: an interface that stands
// on its own stops asking and asks again, among N/8 CDP-enabled port-channels of eight members.
// Making sure that no port-channel still asks for it should not cost a look at each of them.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "harness/AgentHarness.h"

namespace {

void BM_SelfStandingInterfaceAmongPortChannels(benchmark::State& state) {
  auto const n = static_cast<std::size_t>(state.range(0));
  Harness::AgentHarness h;
  h.identity();
  std::vector<std::string> members;
  for (std::size_t i = 1; i <= n; ++i) {
    std::string const name = "Ethernet" + std::to_string(i);
    h.addPhy(name);
    members.push_back(name);
    if (members.size() == 8) {
      std::string const lag = "Port-Channel" + std::to_string(i / 8);
      h.addLag(lag, 4, members);
      h.enableLag(lag);
      members.clear();
    }
  }
  h.addPhy("Management2");
  h.enable("Management2");
  h.start();
  if (!h.desired("Management2") || !h.desired("Ethernet" + std::to_string(n / 2))) {
    state.SkipWithError("the interfaces were not entered");
    return;
  }
  bool asks = true;
  for (auto _ : state) h.forwardingModel("Management2", (asks = !asks) ? 4 : 2);
  if (h.desired("Management2") != asks) state.SkipWithError("the last change did not reach the request");
}
BENCHMARK(BM_SelfStandingInterfaceAmongPortChannels)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

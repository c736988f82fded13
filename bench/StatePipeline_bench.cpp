// The host's state pipeline as the switch grows: start-up (read, check, apply), one scripted
// change, a reload that changes one interface, and one that changes them all. A change should
// cost the same at any size; loads should grow linearly.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "host/state/StateDatabase.h"
#include "host/state/StateFile.h"

namespace {

using host::Json;

/// N CDP-enabled Ethernet interfaces, link up and bridged; `down` gives links that are down.
std::string stateText(int n, int downFrom, int downTo) {
  std::string phys, cdp;
  for (int i = 1; i <= n; ++i) {
    char mac[18];
    std::snprintf(mac, sizeof mac, "02:00:%02x:%02x:%02x:%02x", (i >> 24) & 255, (i >> 16) & 255, (i >> 8) & 255,
                  i & 255);
    std::string const name = "\"Ethernet" + std::to_string(i) + "\"";
    bool const down = i >= downFrom && i <= downTo;
    phys += (i > 1 ? ",\n " : "") + name + ": {\"addr\": \"" + mac + "\", \"linkStatus\": \"" + (down ? "down" : "up") +
            "\", \"forwardingModel\": \"bridged\"}";
    cdp += (i > 1 ? ",\n " : "") + name + ": true";
  }
  return R"({"bridging/config": {"bridgeMacAddr": "00:1c:73:00:00:01"},
 "sys/net/status": {"hostname": "scale", "domainName": "lab.example"},
 "interface/status/eth/phy/all": {"intfStatus": {)" +
         phys + R"(}},
 "l2discovery/cdp/config": {"intfNames": {)" +
         cdp + "}}}\n";
}

/// The three states of one size in files: all up, the middle one down, all down.
class States {
 public:
  explicit States(int n)
      : dir_(std::filesystem::temp_directory_path() / ("cdp-state-bench-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(dir_);
    std::ofstream(base()) << stateText(n, 0, -1);
    std::ofstream(oneChanged()) << stateText(n, n / 2 + 1, n / 2 + 1);
    std::ofstream(allChanged()) << stateText(n, 1, n);
  }
  ~States() { std::filesystem::remove_all(dir_); }
  std::string base() const { return dir_ / "base.json"; }
  std::string oneChanged() const { return dir_ / "one.json"; }
  std::string allChanged() const { return dir_ / "all.json"; }

 private:
  std::filesystem::path dir_;
};

constexpr host::CanonicalOptions pcapMode{.deviceForEveryPhy = true};

host::InputError never(host::JsonPointer const& at, std::string_view what) {
  return host::InputError(at.to_string() + ": " + std::string(what));
}

void BM_StartUp(benchmark::State& state) {
  States const files(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    host::StateDatabase db(pcapMode);
    db.doReplace(host::StateFile(files.base()).doLoad());
    benchmark::DoNotOptimize(db.state());
  }
}

void BM_ScriptStep(benchmark::State& state) {
  auto const n = static_cast<int>(state.range(0));
  States const files(n);
  host::StateDatabase db(pcapMode);
  db.doReplace(host::StateFile(files.base()).doLoad());
  Json const down = Json::parse(R"({"interface/status/eth/phy/all": {"intfStatus": {"Ethernet)" +
                                std::to_string(n / 2) + R"(": {"linkStatus": "down"}}}})");
  Json const up = Json::parse(R"({"interface/status/eth/phy/all": {"intfStatus": {"Ethernet)" +
                              std::to_string(n / 2) + R"(": {"linkStatus": "up"}}}})");
  bool flip = false;
  for (auto _ : state) benchmark::DoNotOptimize(db.doPatch((flip = !flip) ? down : up, never));
}

void BM_ReloadOneInterface(benchmark::State& state) {
  States const files(static_cast<int>(state.range(0)));
  host::StateDatabase db(pcapMode);
  host::StateFile const base(files.base()), one(files.oneChanged());
  db.doReplace(base.doLoad());
  bool flip = false;
  for (auto _ : state) benchmark::DoNotOptimize(db.doReplace(((flip = !flip) ? one : base).doLoad()));
}

// The same reload less reading and checking the file: the difference and its application.
void BM_ReloadOneInterfaceApply(benchmark::State& state) {
  States const files(static_cast<int>(state.range(0)));
  host::StateDatabase db(pcapMode);
  Json const base = host::StateFile(files.base()).doLoad();
  Json const one = host::StateFile(files.oneChanged()).doLoad();
  db.doReplace(base);
  bool flip = false;
  for (auto _ : state) {
    state.PauseTiming();
    Json next = (flip = !flip) ? one : base;
    state.ResumeTiming();
    benchmark::DoNotOptimize(db.doReplace(std::move(next)));
  }
}

// Reading, parsing and checking a file, which every reload pays before it compares.
void BM_LoadFile(benchmark::State& state) {
  States const files(static_cast<int>(state.range(0)));
  host::StateFile const base(files.base());
  for (auto _ : state) benchmark::DoNotOptimize(base.doLoad());
}

void BM_ReloadEveryInterface(benchmark::State& state) {
  States const files(static_cast<int>(state.range(0)));
  host::StateDatabase db(pcapMode);
  host::StateFile const base(files.base()), all(files.allChanged());
  db.doReplace(base.doLoad());
  bool flip = false;
  for (auto _ : state) benchmark::DoNotOptimize(db.doReplace(((flip = !flip) ? all : base).doLoad()));
}

// An Ethernet status that goes and comes back, as a member of one of N/8 port-channels of
// eight: it should reach its own port-channel without a walk over all of them.
void BM_MemberComesAndGoes(benchmark::State& state) {
  auto const n = static_cast<int>(state.range(0));
  std::string phys, lags;
  for (int i = 1; i <= n; ++i) {
    std::string const name = "\"Ethernet" + std::to_string(i) + "\"";
    phys += (i > 1 ? ", " : "") + name + ": {\"linkStatus\": \"up\", \"forwardingModel\": \"dataLink\"}";
    if (i % 8 == 1) lags += std::string(i > 1 ? "]}, " : "") + "\"Port-Channel" + std::to_string(i / 8 + 1) + "\": {\"member\": [";
    else lags += ", ";
    lags += name;
  }
  Json const text = Json::parse(R"({"interface/status/eth/phy/all": {"intfStatus": {)" + phys +
                                R"(}}, "interface/status/eth/lag": {"intfStatus": {)" + lags + "]}}}}");
  host::StateDatabase db(pcapMode);
  db.doPatch(text, never);
  std::string const one = "Ethernet" + std::to_string(n / 2);
  Json const gone = Json::parse(R"({"interface/status/eth/phy/all": {"intfStatus": {")" + one + R"(": null}}})");
  Json const back = Json::parse(R"({"interface/status/eth/phy/all": {"intfStatus": {")" + one +
                                R"(": {"linkStatus": "up", "forwardingModel": "dataLink"}}}})");
  bool flip = false;
  for (auto _ : state) benchmark::DoNotOptimize(db.doPatch((flip = !flip) ? gone : back, never));
}

void sizes(benchmark::internal::Benchmark* b) { b->Arg(1000)->Arg(10000)->Arg(100000); }

BENCHMARK(BM_LoadFile)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartUp)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptStep)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReloadOneInterface)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadOneInterfaceApply)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadEveryInterface)->Apply(sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemberComesAndGoes)->Apply(sizes)->Unit(benchmark::kMicrosecond);

}  // namespace

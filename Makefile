# Entry points: `make demo` runs the bundled example, `make test` runs every test.
# CI runs `make test` with WERROR=ON BUILD_TYPE=Release (see .ci/run).
BUILD ?= build
ASAN_BUILD ?= build-asan
DEB_BUILD ?= build-deb
CLANG_BUILD ?= build-clang
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 600
FUZZ_CI_SECONDS ?= 45
JOBS ?= $(shell nproc)
BUILD_TYPE ?= RelWithDebInfo
# ON: any compiler warning fails the build.
WERROR ?= OFF
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
CDP_FLAGS = -DCDP_WERROR=$(WERROR)

.PHONY: all deps test-deps build build-asan build-clang build-fuzz test test-unit test-asan test-interop \
        test-clang test-deb test-fuzz fuzz fuzz-ci soak demo bench bench-scale deb clean

all: build

deps:
	@scripts/install-deps.sh build

test-deps:
	@scripts/install-deps.sh test

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) $(CDP_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# -O1 with line tables only: enough for the sanitizers' reports, at 60% of -O2 -g's compile time.
build-asan: test-deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" $(CDP_FLAGS) -DCDP_SANITIZE=ON -DCDP_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# A second compiler's warnings and code generation; the benchmarks are left to the main build.
build-clang: test-deps
	cmake -S . -B $(CLANG_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=clang++ $(CDP_FLAGS) -DCDP_BENCH=OFF
	cmake --build $(CLANG_BUILD) -j $(JOBS)

test-unit: test-deps build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: build-asan
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -LE interop

test-interop: test-deps build
	tests/interop/run.sh $(BUILD)/bin
	tests/interop/kernel.sh $(BUILD)/bin
	tests/interop/decoders.sh $(BUILD)/bin
	tests/interop/bridge.sh $(BUILD)/bin
	tests/interop/pcapdisk.sh $(BUILD)/bin
	tests/interop/neighbors.sh $(BUILD)/bin
	tests/interop/measure.sh $(BUILD)/bin

test-clang: build-clang
	ctest --test-dir $(CLANG_BUILD) --output-on-failure -j $(JOBS) -LE interop

test: test-unit test-asan test-interop test-clang test-fuzz test-deb

# The package checks install and remove cdpd, on this machine and under a real systemd in a
# container (root only; skipped otherwise).
test-deb: test-deps deb
	tests/packaging/deb.sh $(DEB_BUILD)/cdpd_*.deb || [ $$? -eq 77 ]
	tests/packaging/systemd.sh $(DEB_BUILD)/cdpd_*.deb || [ $$? -eq 77 ]

deb: deps
	scripts/build-deb.sh $(DEB_BUILD) $(JOBS)

# libFuzzer needs clang; FUZZ_SECONDS per target for `make fuzz`, FUZZ_CI_SECONDS in CI.
build-fuzz: test-deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DCDP_FUZZ=ON -DCDP_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz-targets

fuzz: build-fuzz
	tests/fuzz/run.sh $(abspath $(FUZZ_BUILD)) $(FUZZ_SECONDS)

fuzz-ci test-fuzz: build-fuzz
	tests/fuzz/run.sh $(abspath $(FUZZ_BUILD)) $(FUZZ_CI_SECONDS)

# The long soak in virtual time; ctest runs a short one.
soak: build
	CDP_SOAK_FLAPS=1000000 $(BUILD)/bin/cdp_tests --gtest_filter='Soak*'


demo: build
	scripts/demo.sh $(BUILD)/bin

bench: test-deps build
	$(BUILD)/bin/cdp_bench
	$(BUILD)/bin/cdp_status_bench
	$(BUILD)/bin/cdp_agent_bench

# cdpd end to end at 10^3..10^5 interfaces: one table and a log-log plot in bench/scale/.
# gnuplot is needed here only, so only this target installs it.
bench-scale: test-deps build
	@command -v gnuplot >/dev/null || sudo -n apt-get install -y --no-install-recommends gnuplot-nox || \
	  apt-get install -y --no-install-recommends gnuplot-nox
	scripts/bench-scale.py --bin $(BUILD)/bin --out bench/scale

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(CLANG_BUILD) $(DEB_BUILD) $(FUZZ_BUILD)

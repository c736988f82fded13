# Entry points: `make demo` runs the bundled example, `make test` runs every test.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps build build-asan test test-unit test-asan test-interop demo bench clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

build-asan: deps
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_FLAGS) -DCDP_SANITIZE=ON -DCDP_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)

test-unit: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: build-asan
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -LE interop

test-interop: build
	tests/interop/run.sh $(BUILD)/bin
	tests/interop/kernel.sh $(BUILD)/bin

test: test-unit test-asan test-interop

demo: build
	scripts/demo.sh $(BUILD)/bin

bench: build
	$(BUILD)/bin/cdp_bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)

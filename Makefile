# Entry points: `make demo` runs the bundled example, `make test` runs every test.
BUILD ?= build
ASAN_BUILD ?= build-asan
DEB_BUILD ?= build-deb
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps test-deps build build-asan test test-unit test-asan test-interop test-deb demo bench deb clean

all: build

deps:
	@scripts/install-deps.sh build

test-deps:
	@scripts/install-deps.sh test

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

build-asan: test-deps
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_FLAGS) -DCDP_SANITIZE=ON -DCDP_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)

test-unit: test-deps build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan: build-asan
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -LE interop

test-interop: test-deps build
	tests/interop/run.sh $(BUILD)/bin

# The package checks install and remove cdpd (root only; skipped otherwise).
test-deb: test-deps deb
	tests/packaging/deb.sh $(DEB_BUILD)/cdpd_*.deb || [ $$? -eq 77 ]

test: test-unit test-asan test-interop test-deb

deb: deps
	scripts/build-deb.sh $(DEB_BUILD) $(JOBS)

demo: build
	scripts/demo.sh $(BUILD)/bin

bench: test-deps build
	$(BUILD)/bin/cdp_bench

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(DEB_BUILD)

# `make run` and `make test` each work on a fresh machine by themselves.
# Every ctest call fails when it finds no test (--no-tests=error) and writes
# its results whole into BUILD/Testing/ctest.xml; scripts/test_report then
# fails unless each GoogleTest program ran every case it registers, and names
# the skipped cases (with CI=true a skip fails unless tests/allowed_skips
# allows it).
BUILD ?= build
JOBS ?= $(shell nproc)
CTEST = ctest --no-tests=error --output-on-failure --output-junit Testing/ctest.xml \
	--test-output-size-passed 100000000 --test-output-size-failed 100000000

.PHONY: setup configure build run test bench bench-smoke bench-peer sanitize-configure fuzz fuzz-check test-sanitize clean format format-check layers-check paths-check

setup:
	bash scripts/setup

configure: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/tally_hawk

test: build
	cd $(BUILD) && $(CTEST) -j $(JOBS)
	python3 scripts/test_report $(BUILD)

bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target bench

# Every benchmark built (bench_peer too) and run at a small size, each
# checked for its result lines (scripts/bench_smoke).
BENCH_SMOKE_ROWS ?= 3000
bench-smoke: bench
	bash scripts/bench_smoke $(BUILD) $(BENCH_SMOKE_ROWS)

# The program against the Polars peer on one generated export (not run by CI).
# The peer is installed outside the tree, in PEER_SCRATCH.
PEERS ?= bench/peer
PEER_SCRATCH ?= $(or $(TMPDIR),/tmp)/tally-bench-peer
PEER_ROWS ?= 10000000
bench-peer: configure
	cmake --build $(BUILD) -j $(JOBS) --target bench_peer
	bash bench/setup_peer.sh $(PEERS) $(PEER_SCRATCH)
	./$(BUILD)/bench_peer $(PEER_SCRATCH)/peers $(PEER_ROWS)

# The libFuzzer targets and the whole suite under AddressSanitizer and
# UndefinedBehaviorSanitizer share one clang build folder, so that CI builds
# the instrumented library once for both: every fuzz/fuzz_NAME.cpp is a
# target. -O1 with line tables: building is most of the suite's time, and its
# run is mostly the engine, which is not instrumented; the fuzz targets run
# fast enough for their floors (scripts/fuzz_check). No benchmarks there.
SANITIZE_BUILD = $(BUILD)-asan
FUZZ_TARGETS := $(basename $(notdir $(wildcard fuzz/fuzz_*.cpp)))
sanitize-configure: setup
	CC=clang CXX=clang++ cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
		-DTALLY_SANITIZE=ON -DTALLY_FUZZ=ON

fuzz: sanitize-configure
	cmake --build $(SANITIZE_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS)

# A bounded run of every fuzz target on its seeds (FUZZ_SECONDS each).
FUZZ_SECONDS ?= 30
fuzz-check: fuzz
	bash scripts/fuzz_check $(SANITIZE_BUILD) $(FUZZ_SECONDS) $(JOBS)

# The whole suite with the same instrumentation; a memory error or undefined
# behaviour fails its test.
test-sanitize: sanitize-configure
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && $(CTEST) -j $(JOBS)
	python3 scripts/test_report $(SANITIZE_BUILD)

# Fails on an include from a folder to one of a higher layer (README, Layout),
# after the self-test has shown that a planted one, in every include form, fails it.
layers-check:
	bash scripts/include_layers_selftest.sh
	bash scripts/include_layers.sh

# Fails on a file of the tree that names a path outside it (the folder beside
# it, a parent step past the top, an absolute path of this machine, a link
# out of the tree), after the self-test has shown that one planted in each
# form fails it.
paths-check:
	bash scripts/outside_paths_selftest.sh
	python3 scripts/outside_paths

format: setup
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

# Fails on the first file that differs from .clang-format.
format-check: setup
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

# The library under ThreadSanitizer in its own build folder, with the test
# programs that run every thread the program starts (tests/threads/tests.cmake),
# after a check that every object file is instrumented. -O1 with line tables
# builds faster than -O2 and reports the same.
.PHONY: test-tsan
test-tsan: setup
	cmake -S . -B $(BUILD)-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DTALLY_TSAN=ON
	cmake --build $(BUILD)-tsan -j $(JOBS) --target tsan_tests
	bash scripts/tsan_instrumented $(BUILD)-tsan
	cd $(BUILD)-tsan && $(CTEST) -L tsan -j $(JOBS)
	python3 scripts/test_report $(BUILD)-tsan

clean:
	rm -rf $(BUILD)

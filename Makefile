# `make run` and `make test` each work on a fresh machine by themselves.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: setup configure build run test bench bench-peer fuzz clean format format-check

setup:
	bash scripts/setup

configure: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/tally_hawk

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: configure
	cmake --build $(BUILD) -j $(JOBS) --target bench

# The program against the Polars peer on one generated export (not run by CI).
# The peer is installed outside the tree, in PEER_SCRATCH.
PEERS ?= ../shared/peers
PEER_SCRATCH ?= $(or $(TMPDIR),/tmp)/tally-bench-peer
PEER_ROWS ?= 10000000
bench-peer: configure
	cmake --build $(BUILD) -j $(JOBS) --target bench_peer
	bash bench/setup_peer.sh $(PEERS) $(PEER_SCRATCH)
	./$(BUILD)/bench_peer $(PEER_SCRATCH)/peers $(PEER_ROWS)

# The libFuzzer targets (clang, AddressSanitizer) in their own build folder.
fuzz: setup
	command -v clang++ >/dev/null || DEBIAN_FRONTEND=noninteractive $$( [ "$$(id -u)" -eq 0 ] || echo sudo ) apt-get -o DPkg::Lock::Timeout=300 install -y -q clang
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLY_FUZZ=ON
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzz_limit_text fuzz_xlsx_reader fuzz_access_reader

format: setup
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

# Fails on the first file that differs from .clang-format.
format-check: setup
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

# The thread tests under ThreadSanitizer, in their own build folder.
.PHONY: test-tsan
test-tsan: setup
	cmake -S . -B $(BUILD)-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLY_TSAN=ON
	cmake --build $(BUILD)-tsan -j $(JOBS) --target tsan_test_ordered_pipeline
	cd $(BUILD)-tsan && ctest -L tsan --output-on-failure

clean:
	rm -rf $(BUILD)

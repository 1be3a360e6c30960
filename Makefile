# `make run` and `make test` each work on a fresh machine by themselves.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: setup configure build run test bench fuzz clean format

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

# The libFuzzer targets (clang, AddressSanitizer) in their own build folder.
fuzz: setup
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLY_FUZZ=ON
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzz_limit_text fuzz_xlsx_reader

format:
	find app feedback prepare checks tools engine xlsx tests bench fuzz -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD)

# The two commands of the README: `make run` and `make test`. Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test bench fuzz clean

all: build

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@bash scripts/run-demo $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@bash scripts/run-bench $(BUILD)

# libFuzzer targets with clang (clang-16 when installed: its undefined-behaviour checks cover the engine and
# module code too), each run for FUZZ_SECONDS (FUZZ_JOBS at a time).
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_CC := $(shell command -v clang-16 >/dev/null 2>&1 && echo clang-16 || echo clang)
FUZZ_CXX := $(shell command -v clang++-16 >/dev/null 2>&1 && echo clang++-16 || echo clang++)

fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCOMPANION_FUZZ=ON -DCOMPANION_TESTS=OFF -DCOMPANION_BENCH=OFF \
	  -DCMAKE_C_COMPILER=$(FUZZ_CC) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	@FUZZ_SECONDS=$(FUZZ_SECONDS) bash scripts/run-fuzz $(FUZZ_BUILD)

clean:
	rm -rf $(BUILD)

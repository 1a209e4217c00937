# Thin wrapper: tools/setup.sh installs what is missing, CMake + Ninja build.
BUILD ?= build
ifeq ($(SANITIZE),1)
BUILD := build-sanitize
CMAKE_FLAGS := -DSANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
else
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=Release
endif
JOBS ?= $(shell nproc)

.PHONY: setup configure build run test bench clean

setup:
	@BUILD_DIR=$(CURDIR)/$(BUILD) bash tools/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

# Each target builds only what it runs: playing needs neither the tests nor the benchmark.
build: configure
	@cmake --build $(BUILD) -j $(JOBS) --target demo

run: build
	@./$(BUILD)/demo

test: configure
	@cmake --build $(BUILD) -j $(JOBS) --target demo_tests
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: configure
	@cmake --build $(BUILD) -j $(JOBS) --target demo_bench
	@./$(BUILD)/demo_bench $(BENCH_ARGS)

clean:
	rm -rf build build-sanitize

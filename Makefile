# Thin wrapper: tools/setup.sh installs what is missing, CMake + Ninja build.
BUILD ?= build
ifeq ($(SANITIZE),1)
BUILD := build-sanitize
CMAKE_FLAGS := -DSANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
else
CMAKE_FLAGS := -DCMAKE_BUILD_TYPE=Release
endif
JOBS ?= $(shell nproc)

.PHONY: setup build run test bench clean

setup:
	@BUILD_DIR=$(CURDIR)/$(BUILD) bash tools/setup.sh

build: setup
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@./$(BUILD)/demo

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@./$(BUILD)/demo_bench $(BENCH_ARGS)

clean:
	rm -rf build build-sanitize

# Top-level entry points. Everything goes through CMake in build/.
BUILD      ?= build
JOBS       ?= $(shell nproc)
# Tests that run side by side (many wait on the simulator more than they compute).
TEST_JOBS  ?= $(JOBS)
CMAKE_GEN  ?= -G Ninja
# More for the first configure of $(BUILD) (CI builds it in unity batches), and for ctest.
CMAKE_ARGS ?=
CTEST_ARGS ?=

# What `make run` needs: the program, the drive simulator and the seed database.
RUN_TARGETS = corvanerv corvane-drive-sim rvdb_seed

.PHONY: all deps build run test soak bench fuzz clean

all: build

deps:
	@bash scripts/install-deps.sh

$(BUILD)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: deps $(BUILD)/build.ninja
	@bash scripts/run-with-sim.sh --check-display
	cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS)
	@bash scripts/run-with-sim.sh $(BUILD)

# The soak (label soak) runs apart: `make soak` injects the full count of faults.
test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(TEST_JOBS) -LE soak $(CTEST_ARGS)

soak: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen CORVANE_SOAK_FAULTS=$${CORVANE_SOAK_FAULTS:-1000} ctest -L soak --output-on-failure -V

bench: build
	@bash scripts/run-bench.sh $(BUILD)

# The libFuzzer targets in build-fuzz (clang), each run for FUZZ_SECONDS (default 60).
fuzz: deps
	JOBS=$(JOBS) bash scripts/run-fuzz.sh

clean:
	rm -rf $(BUILD)

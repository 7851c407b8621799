# Two entry points: `make run` starts Ondrel, `make test` runs every test.
# Both install what is missing first, so they work from a fresh clone.
JOBS        ?= $(shell nproc)
BUILD_DIR   ?= build
RELEASE_DIR ?= build-release
BENCH_DIR   ?= build-bench

.PHONY: run test deps build build-release bench clean

deps:
	@bash scripts/install-deps.sh

# The tests' build: light optimisation, no debug information (see CMakeLists.txt).
build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Check -DONDREL_TEST_CHANNELS=ON
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The application and its helper programs only, optimised.
build-release: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DONDREL_BUILD_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)

run: build-release
	$(RELEASE_DIR)/Ondrel.app/Contents/MacOS/Ondrel

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

# Benchmarks drive the optimised program, some on a private desktop.
bench: deps
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DONDREL_BUILD_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	@for b in $(BENCH_DIR)/bench/*Bench; do echo "== $$b"; $$b || exit 1; done

clean:
	rm -rf $(BUILD_DIR) $(RELEASE_DIR) $(BENCH_DIR)

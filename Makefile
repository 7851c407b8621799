# Two entry points: `make run` starts Ondrel, `make test` runs every test.
# Both install what is missing first, so they work from a fresh clone.
JOBS        ?= $(shell nproc)
BUILD_DIR   ?= build
RELEASE_DIR ?= build-release
BENCH_DIR   ?= build-bench
SANITIZE_DIR ?= build-sanitize

.PHONY: run test deps build build-release bench clean test-sanitize fuzz

deps:
	@bash scripts/install-deps.sh

# The tests' build: light optimisation, no debug information (see CMakeLists.txt).
# It compiles every benchmark program too (not run here): a change that breaks
# one fails the build, and so CI.
build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Check -DONDREL_TEST_CHANNELS=ON -DONDREL_BUILD_BENCH=ON
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The application and its helper programs only, optimised.
build-release: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DONDREL_BUILD_TESTS=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS)

run: build-release
	$(RELEASE_DIR)/Ondrel.app/Contents/MacOS/Ondrel

# A case that fails is run once more before the run counts it failed: a few
# desktop and parallel unit cases still fail now and then on a loaded machine
# (named in the project's notes); each failure stays in the output, and the run
# ends by listing every case that needed its second run (scripts/run-tests.sh).
test: build
	bash scripts/run-tests.sh $(BUILD_DIR) $(JOBS) 600

# The unit programs (not the desktop cases) built with AddressSanitizer and
# UndefinedBehaviorSanitizer, and run. Any report fails its program, which then
# runs once more as in `make test` (the report stays in the output); the
# suppressions (tests/sanitizers/) cover proven faults of other libraries only.
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$(CURDIR)/tests/sanitizers/ubsan.supp
test-sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Check -DONDREL_TEST_CHANNELS=ON -DONDREL_SANITIZE=ON
	cmake --build $(SANITIZE_DIR) -j $(JOBS) --target OndrelUnitTests
	$(SANITIZER_ENV) bash scripts/run-tests.sh $(SANITIZE_DIR) $(JOBS) 900 -L unit

# The libFuzzer targets (fuzz/), built with clang in build-fuzz/, each run for
# FUZZ_SECONDS (default 60; 0 runs each over its seeds only).
fuzz: deps
	JOBS=$(JOBS) bash scripts/fuzz.sh

# Benchmarks drive the optimised program, some on a private desktop.
bench: deps
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DONDREL_BUILD_BENCH=ON
	cmake --build $(BENCH_DIR) -j $(JOBS)
	@for b in $(BENCH_DIR)/bench/*Bench; do echo "== $$b"; $$b || exit 1; done

clean:
	rm -rf $(BUILD_DIR) $(RELEASE_DIR) $(BENCH_DIR) $(SANITIZE_DIR) build-fuzz

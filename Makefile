# Two entry points: `make run` starts Ondrel, `make test` runs every test.
# Both install what is missing first, so they work from a fresh clone.
JOBS        ?= $(shell nproc)
BUILD_DIR   ?= build
RELEASE_DIR ?= build-release

.PHONY: run test deps build build-release bench clean

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DONDREL_TEST_CHANNELS=ON
	cmake --build $(BUILD_DIR) -j $(JOBS)

build-release: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE_DIR) -j $(JOBS)

run: build-release
	$(RELEASE_DIR)/Ondrel.app/Contents/MacOS/Ondrel

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

bench: build-release
	@for b in $(RELEASE_DIR)/bench/*Bench; do echo "== $$b"; $$b || exit 1; done

clean:
	rm -rf $(BUILD_DIR) $(RELEASE_DIR)

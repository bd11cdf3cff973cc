# The two commands a player or developer needs, each doing its own set-up on a fresh Debian 12.
#   make play   build optimised and start the game (a headless race when there is no display)
#   make test   build with ASan + UBSan and run every test
#   make bench  build optimised and run the benchmarks
JOBS ?= $(shell nproc)
# No "Entering/Leaving directory" lines from the builds below (the flag reaches CMake's make too).
MAKEFLAGS += --no-print-directory
RELEASE_DIR := build/release
TEST_DIR := build/test

.PHONY: deps play test bench release clean

deps:
	@bash scripts/install-deps.sh

release: deps
	@cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release -DSLIP_TESTS=OFF >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS) --target slipstream

play: release
	@./$(RELEASE_DIR)/slipstream $(ARGS)

test: deps
	@cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DSLIP_SANITIZE=ON -DSLIP_TESTS=ON >/dev/null
	@cmake --build $(TEST_DIR) -j $(JOBS)
	@cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600

bench: release
	@./$(RELEASE_DIR)/slipstream bench all $(ARGS)

clean:
	rm -rf build

# Quick start: `make run` flies the bundled default, `make test` builds and runs every test.
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc)
PRESET ?= default
BUILD := $(if $(filter default,$(PRESET)),build,build-$(PRESET))

.PHONY: deps configure build run test bench clean

deps:
	@tools/setup-deps.sh

configure: deps
	@cmake --preset $(PRESET) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/bin/vantor-sim run $(ARGS)

test: build
	@ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure

bench: build
	@$(BUILD)/bin/vantor-bench

clean:
	rm -rf build build-asan build-fuzz out

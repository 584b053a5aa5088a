# Quick start: `make run` flies the bundled default, `make test` builds and runs every test.
# JOBS is the number of parallel build and test jobs (default: every processor).
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc)
# What `make run` needs: the command, the modules and the staged tree (no tests, fuzzers or benchmarks).
RUN_TARGETS := vantor-sim vantor_craft vantor_early vantor_stage vantor_data vantor_meshes
PRESET ?= default
# ON makes compiler warnings errors; CI sets it in the environment (.ci/run).
VANTOR_WERROR ?= OFF
BUILD := $(if $(filter default,$(PRESET)),build,build-$(PRESET))

.PHONY: deps configure build build-run run test bench clean serve web readme-keys platform platform-test addon

deps:
	@tools/setup-deps.sh

configure: deps
	@cmake --preset $(PRESET) -DVANTOR_WERROR=$(VANTOR_WERROR) >/dev/null

# Build chatter goes to stderr, so that stdout holds what the command prints.
build: configure
	@cmake --build $(BUILD) -j $(JOBS) >&2

build-run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS) >&2

run: build-run
	@$(BUILD)/bin/vantor-sim run $(ARGS)

# The page: npm packages from the lock file, bundled into the staged tree (make run needs no Node).
# npm's chatter goes to stderr with the build's.
web: deps
	@cd web && { [ node_modules/.package-lock.json -nt package-lock.json ] || npm ci --no-audit --no-fund --loglevel=error >&2; }
	@node web/build.mjs $(BUILD)/root/web >&2

# Only what it serves. Ctrl-C (SIGTERM, a hang-up) stops the server, which says so; the shell
# waits for it and ends well, so make adds no error line of its own.
serve: build-run web
	@trap : INT TERM HUP; status=0; $(BUILD)/bin/vantor-sim serve $(ARGS) || status=$$?; \
	  case $$status in 0|129|130|143) ;; *) exit $$status ;; esac

# The modules in the real simulator: the platform built once per kit in the cache
# (platform/kit.sh), ours cross-built against its SDK and staged with the data and the host
# build's meshes into its tree (build-platform/root).
platform: deps
	@$(MAKE) build-run PRESET=default
	@dest=$$(platform/kit.sh) && VANTOR_PLATFORM_DEST=$$dest cmake --preset platform \
	    -DVANTOR_PLATFORM_DEST=$$dest -DVANTOR_WERROR=$(VANTOR_WERROR) >/dev/null
	@cmake --build build-platform -j $(JOBS) >&2

# Every bundled scenario and the keyed cases flown there and here, compared field by field.
platform-test: platform
	@$(MAKE) build PRESET=default
	@ctest --test-dir build -L platform -j $(JOBS) --output-on-failure

# The add-on as the platform lays it out, in a zip.
addon: platform
	@platform/addon.sh build-platform/root build/vantor-addon.zip

# The platform's flights join the default build's tests where the kit and Wine are here.
test: build web
	@if [ "$(PRESET)" = default ]; then \
	  if platform/kit.sh --check; then $(MAKE) platform; \
	  else echo "make test: the platform tests skip (the reason is above)" >&2; fi; fi
	@ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure

bench: build
	@$(BUILD)/bin/vantor-bench

# The README's Keys tables, written from the server's key table (serve/module_keys.cpp).
readme-keys: configure
	@cmake --build $(BUILD) -j $(JOBS) --target vantor_readme_keys >&2
	@$(BUILD)/bin/vantor_readme_keys --write README.md

clean:
	rm -rf build build-asan build-fuzz build-platform out

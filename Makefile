# A thin front over the CMake presets. Each target first installs what is missing.
PRESET ?= $(if $(CI),ci,dev)
# make run builds the program alone, quietly: only warnings and errors show.
RUN_PRESET ?= app
JOBS ?= $(shell nproc)

.PHONY: all setup build run test test-asan bench fuzz screenshots package windows windows-test clean

all: build

setup:
	@bash scripts/setup.sh

build: setup
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) -j $(JOBS)

run: setup
	@cmake --preset $(RUN_PRESET) >/dev/null
	@cmake --build --preset $(RUN_PRESET) -j $(JOBS) --target kestrova >/dev/null
	@bash scripts/run.sh build/$(RUN_PRESET)/src/kestrova $(ARGS)

test: build
	@ctest --preset $(PRESET) -j $(JOBS)

test-asan:
	@bash scripts/setup.sh
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=0 ctest --preset asan -j $(JOBS)

bench:
	@bash scripts/setup.sh bench
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench -j $(JOBS)
	@bash scripts/bench.sh build/bench

fuzz:
	@bash scripts/setup.sh fuzz
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)

# The Debian package of the README, checked with lintian and the validators,
# left in build/release.
package: setup
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS) >/dev/null
	@bash scripts/check-package.sh --keep build/release

# Windows: the program and its zip, cross-built with the Qt that the toolchain
# script builds once (cached outside the clone); the tests under Wine.
windows: setup
	@prefix=$$(bash scripts/windows-toolchain.sh) && \
	  KESTROVA_WIN_PREFIX=$$prefix cmake --preset windows >/dev/null
	@cmake --build --preset windows -j $(JOBS)

windows-test: setup
	@bash scripts/windows-test.sh $(JOBS)

screenshots: build
	@bash scripts/screenshots.sh build/$(PRESET)

clean:
	@rm -rf build

# A thin front over the CMake presets. Each target first installs what is missing.
PRESET ?= $(if $(CI),ci,dev)
# make run builds the program alone, quietly: only warnings and errors show.
RUN_PRESET ?= app
JOBS ?= $(shell nproc)

.PHONY: all setup setup-test build run test test-asan bench fuzz screenshots package windows windows-test clean

all: build

# What building and running need; the test tools come with the test targets.
setup:
	@bash scripts/setup.sh

setup-test:
	@bash scripts/setup.sh test

build: setup-test
	@cmake --preset $(PRESET) >/dev/null
	@cmake --build --preset $(PRESET) -j $(JOBS)

run: setup
	@test -x build/$(RUN_PRESET)/src/kestrova || \
	  echo "make run: building Kestrova into build/$(RUN_PRESET)/src/kestrova, about 30 s the first time"
	@cmake --preset $(RUN_PRESET) >/dev/null
	@cmake --build --preset $(RUN_PRESET) -j $(JOBS) --target kestrova >/dev/null
	@bash scripts/run.sh build/$(RUN_PRESET)/src/kestrova $(ARGS)

test: build
	@ctest --preset $(PRESET) -j $(JOBS)

test-asan:
	@bash scripts/setup.sh test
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

# The Debian packages of the README, built from the source package with
# dpkg-buildpackage and checked with lintian and the validators, left in build/.
package:
	@bash scripts/setup.sh package
	@bash scripts/check-package.sh --keep build $(JOBS)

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

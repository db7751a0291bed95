# Velomire: the two commands that do everything on a fresh Debian machine.
#   make run    builds the native saver and runs it (on $DISPLAY, or on a
#               private virtual display, leaving velomire.png and velomire.gif)
#   make test   builds everything (native and Windows) and runs every test
#   make test-fresh  runs `make test` in a brand-new Debian root (as CI does;
#               VELOMIRE_SUITE=trixie (the default) or bookworm)
#   make package  builds the Debian source and binary packages (build/deb/)
#   make dist   builds the Windows release in build/dist/: the installer,
#               the zip and SHA256SUMS
#   make reproducible  builds the release twice from clean clones and
#               compares Velomire.scr, the installer, the zip and the .deb
# Both install what is missing first (apt-get, as root): `make run` only what
# the program needs (WINDOWS=1 adds the Windows run's), `make test` everything.

# Every time stamp of the release (the PE headers', the zip's) is the last
# commit's: the same commit gives the same files (make reproducible). The
# Debian package takes its own from debian/changelog.
# NOTE: expanded when a recipe runs, not now: on a fresh machine git comes
# with the install step (deps), after this file is read.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null || date +%s)
export SOURCE_DATE_EPOCH

.PHONY: run test test-fresh deps deps-run build build-linux build-windows \
        build-program build-windows-program bench bench-daemon fuzz package dist \
        reproducible clean

deps:
	@bash scripts/install-deps.sh everything

deps-run:
	@bash scripts/install-deps.sh run $(if $(WINDOWS),windows,)

# The program alone, configured without the tests (no GoogleTest needed).
build-program: deps-run
	@echo "== building the native program"
	@cmake --preset linux -DVELOMIRE_TESTS=OFF >/dev/null
	@cmake --build --preset linux --target velomire

build-windows-program: deps-run
	@echo "== building Velomire.scr (32-bit Windows) and its 64-bit build for Wine"
	@cmake --preset win32 >/dev/null
	@cmake --build --preset win32 --target Velomire
	@cmake --preset win64 >/dev/null
	@cmake --build --preset win64 --target Velomire

build-linux: deps
	@echo "== building the native program"
	@cmake --preset linux -DVELOMIRE_TESTS=ON >/dev/null
	@cmake --build --preset linux

build-windows: deps
	@echo "== building Velomire.scr (32-bit Windows) and the 64-bit test build"
	@cmake --preset win32 >/dev/null
	@cmake --build --preset win32
	@cmake --preset win64 >/dev/null
	@cmake --build --preset win64

build: build-linux build-windows

run: build-program $(if $(WINDOWS),build-windows-program,)
	@bash scripts/run-saver.sh $(if $(WINDOWS),--windows,)

test: build dist package
	@bash scripts/run-tests.sh

test-fresh:
	@bash scripts/fresh-debian.sh

package: deps
	@echo "== building the Debian package (build/deb)"
	@bash scripts/make-package.sh

dist: build-windows
	@echo "== building the Windows release (build/dist)"
	@bash scripts/make-dist.sh

# The release built twice from clean clones of HEAD, the second time
# elsewhere, with another umask, locale, time zone and date: identical files.
reproducible: deps
	@bash scripts/reproducible.sh

bench: build
	@bash scripts/run-bench.sh $(if $(LONG),--long,)

# The daemons' frame-rate setting (-delay) measured on the native module.
bench-daemon: build-linux
	@bash scripts/bench-daemon-delay.sh

fuzz: deps
	@bash scripts/run-fuzz.sh 300

clean:
	rm -rf build

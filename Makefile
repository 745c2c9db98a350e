# make            build the four programs (build/)
# make test       build and run every test, then again under AddressSanitizer and UBSan, then the
#                 fuzz targets for a bounded time, build everything as a release, and lint (where
#                 clang-tidy is installed)
# make release-check  build everything the tests build as a release (-O3) with g++ and clang++,
#                 every warning an error
# make bench      build the benchmarks and print their figures; fails when one misses a goal
# make test-machines  one BBS on two machines (the second over sshfs, in namespaces of its own):
#                 a soak of doors sending to each other with kills, races and owners across them;
#                 prints lost, torn, duplicated, failed sends and delivery times (root; not part
#                 of make test). MACHINES_ARGS passes options, e.g. --mount default
# make demo       start the door locally on the sample BBS under demo/ (needs a terminal)
# make install    install the programs, man pages and examples under PREFIX (/usr/local), into
#                 DESTDIR when set; make uninstall removes what it installed
# make lint       clang-tidy with the checks of .clang-tidy over every source, tests included
# make format     clang-format -i over every source, in the style of .clang-format
# make deb        build a Debian package (build-deb/kivot_<version>-1_<arch>.deb) and check it
#                 with lintian when it is there

BUILD      ?= build
BUILD_SAN  ?= build-san
BUILD_FUZZ ?= build-fuzz
BUILD_DEB  ?= build-deb
BUILD_RELEASE ?= build-release
BUILD_RELEASE_CLANG ?= build-release-clang
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 20
PREFIX     ?= /usr/local
DESTDIR    ?=

.PHONY: all test unit-test san-test fuzz-test release-check lint-if-installed demo bench test-machines deps install \
	uninstall deb lint format clean

all:
	@tools/ensure-build-deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVOT_TESTS=OFF >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

deps:
	@tools/ensure-test-deps

test: deps unit-test san-test fuzz-test release-check lint-if-installed

unit-test:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVOT_TESTS=ON -DKIVOT_WERROR=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600

san-test: deps
	cmake -S . -B $(BUILD_SAN) -DCMAKE_BUILD_TYPE=Debug -DKIVOT_TESTS=ON -DKIVOT_SANITIZE=ON -DKIVOT_WERROR=ON >/dev/null
	cmake --build $(BUILD_SAN) -j $(JOBS)
	cd $(BUILD_SAN) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 900

fuzz-test: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKIVOT_FUZZ=ON -DKIVOT_TESTS=ON >/dev/null
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target fuzz_targets
	tools/run-fuzzers $(BUILD_FUZZ) $(FUZZ_SECONDS)

# The optimiser of a release build finds warnings the other builds do not, and each compiler
# finds its own: everything the tests build (programs, tests, benchmarks, the fuzz targets' seed
# replays), with g++ and with clang++. A build only: the tests ran already.
release-check: deps
	cmake -S . -B $(BUILD_RELEASE) -DCMAKE_BUILD_TYPE=Release -DKIVOT_TESTS=ON -DKIVOT_WERROR=ON >/dev/null
	cmake --build $(BUILD_RELEASE) -j $(JOBS)
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_RELEASE_CLANG) -DCMAKE_BUILD_TYPE=Release -DKIVOT_TESTS=ON \
	  -DKIVOT_WERROR=ON >/dev/null
	cmake --build $(BUILD_RELEASE_CLANG) -j $(JOBS)

# make test lints too where clang-tidy is there; a machine without it only says so.
lint-if-installed:
	@if command -v clang-tidy >/dev/null; then $(MAKE) --no-print-directory lint; \
	  else echo "clang-tidy is not installed: make lint left out"; fi

bench: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVOT_TESTS=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	tools/run-benchmarks $(BUILD)

MACHINES_ARGS ?=
test-machines:
	@tools/ensure-build-deps
	@tools/ensure-machines-deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target kivot kivotnode kivotcfg
	tests/machines/two_machines.py $(BUILD) $(MACHINES_ARGS)

# The door draws its local screen on this terminal; without one it would run a call nobody sees.
demo:
	@tools/run-demo --check-terminal
	@tools/ensure-build-deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target kivot make_demo
	tools/run-demo $(BUILD)

install:
	@tools/ensure-build-deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD)

uninstall:
	DESTDIR="$(DESTDIR)" cmake -DMANIFEST=$(BUILD)/install_manifest.txt -DDOCDIR=share/doc/kivot -P cmake/uninstall.cmake

# Every source, the tests' among them, with the compile commands of the tests' build. The compile
# options include GCC's own (-Wno-restrict), which clang's front end does not know.
lint: deps
	@command -v clang-tidy >/dev/null || { echo "make lint needs clang-tidy (apt-get install clang-tidy)" >&2; exit 1; }
	cmake -S . -B $(BUILD) -DKIVOT_TESTS=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
	git ls-files '*.cpp' | xargs -P $(JOBS) -n 4 clang-tidy -p $(BUILD) --quiet --extra-arg=-Wno-unknown-warning-option

format:
	@command -v clang-format >/dev/null || { echo "make format needs clang-format (apt-get install clang-format)" >&2; exit 1; }
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

# The package's maintainer: DEBFULLNAME and DEBEMAIL as for Debian's tools, else git's user.
DEB_NAME  ?= $(or $(DEBFULLNAME),$(shell git config user.name 2>/dev/null),Kivot maintainers)
DEB_EMAIL ?= $(or $(DEBEMAIL),$(shell git config user.email 2>/dev/null),kivot@localhost)

deb:
	@command -v dpkg-shlibdeps >/dev/null || { echo "make deb needs dpkg-dev (apt-get install dpkg-dev)" >&2; exit 1; }
	@tools/ensure-build-deps
	cmake -S . -B $(BUILD_DEB) -DCMAKE_BUILD_TYPE=Release -DKIVOT_TESTS=OFF -DKIVOT_DEB=ON \
	  -DCMAKE_INSTALL_PREFIX=/usr "-DKIVOT_DEB_MAINTAINER=$(DEB_NAME) <$(DEB_EMAIL)>" \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" >/dev/null
	cmake --build $(BUILD_DEB) -j $(JOBS)
	rm -f $(BUILD_DEB)/kivot_*.deb
	cd $(BUILD_DEB) && cpack -G DEB
	@if command -v lintian >/dev/null; then lintian --info $(BUILD_DEB)/kivot_*.deb || true; \
	  else echo "lintian not installed: the package was not checked"; fi

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_FUZZ) $(BUILD_DEB) $(BUILD_RELEASE) $(BUILD_RELEASE_CLANG)

# make run: build the program and start a local-mode conversation with the shipped language file.
# make test: install what is missing, build with the sanitizers and run every test.
# make package: the Debian package, build/zarn_<version>_<arch>.deb.
# make load: 110 copies of the optimised program at once, each with a caller over loopback
#   (NODES=1000 for more).
# make fuzz-long: every fuzz target for 10 minutes.
# Build jobs: what the machine has, at most 8, so a shared machine is not starved; JOBS=n overrides.
JOBS ?= $(shell n=$$(nproc); [ $$n -gt 8 ] && n=8; echo $$n)

.PHONY: all run test build build-test fuzz fuzz-long bench load package clean

all: build

build:
	@tools/deps.sh
	cmake -S . -B build -G Ninja -DZARN_TESTS=OFF >/dev/null
	cmake --build build -j $(JOBS)

run: build
	./build/zarn /p0

package: build
	@tools/deps.sh package
	cd build && cpack -G DEB

build-test:
	@tools/deps.sh test
	cmake -S . -B build-test -G Ninja -DZARN_SANITIZE=ON -DZARN_WERROR=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
	cmake --build build-test -j $(JOBS)

test: build build-test fuzz
	cd build-test && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)
	tools/run-fuzz.sh build-fuzz 20

fuzz:
	@tools/deps.sh test
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DZARN_FUZZ=ON -DZARN_TESTS=OFF >/dev/null
	cmake --build build-fuzz -j $(JOBS)

NODES ?= 110

load: build
	tools/load-test.sh $(NODES) build/zarn

fuzz-long: fuzz
	tools/run-fuzz.sh build-fuzz 600

bench:
	@tools/deps.sh bench
	cmake -S . -B build-bench -G Ninja -DZARN_BENCH=ON -DZARN_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build-bench -j $(JOBS)
	tools/run-bench.sh build-bench

clean:
	rm -rf build build-test build-fuzz build-bench

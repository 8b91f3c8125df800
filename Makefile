# Two commands do everything on a fresh machine:
#   make demo   builds the host and runs it on demo/test.io
#   make test   builds and runs every test, optimised and under sanitizers,
#               then each fuzzer for FUZZ_TIME seconds
#   make fuzz   runs the fuzzers at length (FUZZ_LONG seconds each)
JOBS ?= $(shell nproc)
CMAKE_GEN := -G Ninja

FUZZ_TIME ?= 30
FUZZ_LONG ?= 1800
FUZZERS := parse eval reentrancy
FUZZ_ENV := ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

.PHONY: all setup build demo test test-release test-sanitize test-fuzz fuzz fuzz-build fuzz-run bench clean

all: build

setup:
	./scripts/setup.sh

build: setup
	cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release
	cmake --build build -j $(JOBS)

demo: build
	cd demo && ../build/bin/iohost

test: test-release test-sanitize test-fuzz

test-release: build
	ctest --test-dir build --output-on-failure --timeout 1200 -j $(JOBS)

test-sanitize: setup
	cmake -S . -B build-asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DIO_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir build-asan --output-on-failure --timeout 1200 -j $(JOBS)

# libFuzzer needs clang. Seeds: the script fixtures; the corpus a run grows
# stays in build-fuzz/corpus. Past findings run first, as scripts. An input
# runs under the collector at every allocation, which legitimately takes up to
# about 20 s with the sanitizers; past a minute it counts as a hang.
fuzz-build: setup
	CC=clang CXX=clang++ cmake -S . -B build-fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DIO_FUZZ=ON -DIO_SUBDIRS=vm
	cmake --build build-fuzz -j $(JOBS)
	rm -rf build-fuzz/seeds && mkdir -p build-fuzz/seeds $(FUZZERS:%=build-fuzz/corpus/%)
	cp tests/vm/scripts/*.io build-fuzz/seeds/

test-fuzz: fuzz-build
	$(FUZZ_ENV) IO_GC_STRESS=1 ./build-fuzz/bin/eval_fuzzer -timeout=60 tests/fuzz/findings/*.io
	$(MAKE) --no-print-directory fuzz-run FUZZ_SECONDS=$(FUZZ_TIME)

fuzz: fuzz-build
	$(MAKE) --no-print-directory fuzz-run FUZZ_SECONDS=$(FUZZ_LONG)

fuzz-run:
	cd build-fuzz && for f in $(FUZZERS); do \
	  $(FUZZ_ENV) ./bin/$${f}_fuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=60 -rss_limit_mb=4096 \
	    $$( [ $$f = reentrancy ] && echo -max_len=48 || echo -max_len=8192 ) \
	    -artifact_prefix=$$f- corpus/$$f seeds || exit 1; \
	done

bench: setup
	cmake -S . -B build-bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DIO_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	./build-bench/bin/iobench
	python3 bench/compare/run.py build-bench/bin/io

clean:
	rm -rf build build-asan build-bench build-fuzz

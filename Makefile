# Two commands do everything on a fresh machine:
#   make demo   builds the host and runs it on demo/test.io
#   make test   builds and runs every test, optimised and under sanitizers
JOBS ?= $(shell nproc)
CMAKE_GEN := -G Ninja

.PHONY: all setup build demo test test-release test-sanitize bench clean

all: build

setup:
	./scripts/setup.sh

build: setup
	cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release
	cmake --build build -j $(JOBS)

demo: build
	cd demo && ../build/bin/iohost

test: test-release test-sanitize

test-release: build
	ctest --test-dir build --output-on-failure -j $(JOBS)

test-sanitize: setup
	cmake -S . -B build-asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DIO_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir build-asan --output-on-failure -j $(JOBS)

bench: setup
	cmake -S . -B build-bench $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DIO_BENCH=ON
	cmake --build build-bench -j $(JOBS)
	./build-bench/bin/iobench
	python3 bench/compare/run.py build-bench/bin/io

clean:
	rm -rf build build-asan build-bench

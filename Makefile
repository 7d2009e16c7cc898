# make run   - install dependencies, build the program, start it
# make test  - install dependencies, build with sanitizers, run every test;
#              check the formatting and that every source compiles on its own
# make tsan  - the platform tests, and the program started, signalled and
#              stopped, under ThreadSanitizer (after build-test: its tests drive the program)
# make fuzz  - build the fuzz targets with clang and run each FUZZ_SECONDS
#              (FUZZ_JOBS at a time); fails on any crash, leak or time-out
JOBS ?= $(shell nproc)
ARGS ?=
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
# Sources compiled in batches: a clean build takes a fifth of the time.
UNITY = -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16

.PHONY: run test tsan deps build-release build-test check-includes bench fuzz clean

deps:
	@scripts/install-deps

# A build folder is configured when it has none yet or this file changed;
# after that its build configures again by itself when a CMakeLists.txt changes.
build/release/build.ninja: Makefile | deps
	@cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLOVIX_TESTS=OFF $(UNITY) >/dev/null

build/test/build.ninja: Makefile | deps
	@cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPLOVIX_SANITIZE=ON -DPLOVIX_BENCH=OFF $(UNITY) >/dev/null

build-release: deps build/release/build.ninja
	@cmake --build build/release -j $(JOBS)

build-test: deps build/test/build.ninja
	@cmake --build build/test -j $(JOBS)

run: build-release
	./build/release/plovix $(ARGS)

test: build-test check-includes
	@scripts/check-format
	@cd build/test && ctest -j $(JOBS) --output-on-failure --timeout 300

# Every source compiled on its own, outside the unity batches and without the
# precompiled header (parsed only; again only where a file or its headers changed).
check-includes: deps
	@scripts/check-includes $(JOBS)

# A program with a race report exits with 66, which fails its test.
TSAN_RUN = TSAN_OPTIONS="exitcode=66 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/Support/tsan.supp"
tsan: build-test
	@cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPLOVIX_TSAN=ON -DPLOVIX_BENCH=OFF $(UNITY) >/dev/null
	@cmake --build build/tsan -j $(JOBS) --target PlatformTests
	@cd build/tsan && $(TSAN_RUN) ctest -j $(JOBS) --output-on-failure --timeout 600 -R '^Platform\.'
	@$(TSAN_RUN) PLOVIX_PROGRAM=$(CURDIR)/build/tsan/plovix build/test/PlovixTests \
	  --gtest_filter='ProgramTest.*:EndToEndTest.*' --gtest_brief=1

# clang and the fuzzer runtime are installed here only: make test does not need them.
fuzz:
	@scripts/install-deps clang libclang-rt-14-dev
	@CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPLOVIX_FUZZ=ON -DPLOVIX_TESTS=OFF -DPLOVIX_BENCH=OFF $(UNITY) >/dev/null
	@cmake --build build/fuzz -j $(JOBS) --target fuzz_targets
	@fuzz/run build/fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS)

bench: build-release
	@for b in build/release/bench/*; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf build

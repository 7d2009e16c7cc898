# make run   - install dependencies, build the program, start it
# make test  - install dependencies, build with sanitizers, run every test
JOBS ?= $(shell nproc)
ARGS ?=
# Sources compiled in batches: a clean build takes a fifth of the time.
UNITY = -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16

.PHONY: run test deps build-release build-test bench clean

deps:
	@scripts/install-deps

build-release: deps
	@cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLOVIX_TESTS=OFF $(UNITY) >/dev/null
	@cmake --build build/release -j $(JOBS)

build-test: deps
	@cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPLOVIX_SANITIZE=ON -DPLOVIX_BENCH=OFF $(UNITY) >/dev/null
	@cmake --build build/test -j $(JOBS)

run: build-release
	./build/release/plovix $(ARGS)

test: build-test
	@scripts/check-format
	@cd build/test && ctest -j $(JOBS) --output-on-failure --timeout 300

bench: build-release
	@for b in build/release/bench/*; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf build

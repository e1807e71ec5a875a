# The two set-up commands: `make run` and `make test`. Everything else is a helper.
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=
ifeq ($(CI),true)
CMAKE_FLAGS += -DVARKO_WERROR=ON
endif

# The fuzz targets (fuzz/) and how long `make fuzz` runs each.
FUZZ_TARGETS = money dates quantity filter editmask jpeg reportfile settings stored
SECONDS ?= 60
# The sanitizers' reports end the program (leaks are not checked: Qt and the font libraries
# keep allocations for the process's lifetime).
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 \
                UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

.PHONY: run test test-sanitizers build deps configure bench fuzz format clean package

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/src/app/varko $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-sanitizers

# The whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer in its own
# folder; the fuzz corpus is replayed in both runs.
test-sanitizers: deps
	@cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARKO_ASAN=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

# Each fuzz target for $(SECONDS) seconds with clang's libFuzzer. What it learns stays in
# $(BUILD)-fuzz; a case that breaks a target is written into fuzz/corpus/<target>/ as
# found-*, to be mended and committed, and the run stops there.
fuzz: deps
	@cmake -S . -B $(BUILD)-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
		-DCMAKE_CXX_COMPILER=clang++ -DVARKO_FUZZ=ON -DVARKO_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)-fuzz -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	@for t in $(FUZZ_TARGETS); do \
		mkdir -p $(BUILD)-fuzz/corpus/$$t && \
		$(SANITIZER_ENV) $(BUILD)-fuzz/fuzz/fuzz_$$t -max_total_time=$(SECONDS) -max_len=65536 \
			-artifact_prefix=fuzz/corpus/$$t/found- $(BUILD)-fuzz/corpus/$$t fuzz/corpus/$$t \
			|| exit 1; \
	done

# The Debian package of the program, in $(BUILD)-package: only the program is built there,
# and only what that needs is installed (no test servers, no clang).
package:
	@scripts/install-deps --package
	@cmake -S . -B $(BUILD)-package -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARKO_BUILD_TESTS=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD)-package -j $(JOBS)
	cd $(BUILD)-package && cpack -G DEB

bench: deps
	@cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DVARKO_BUILD_BENCH=ON -DVARKO_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(BUILD)-bench -j $(JOBS)
	$(BUILD)-bench/bench/varko_bench

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-asan $(BUILD)-fuzz $(BUILD)-package

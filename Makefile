# Orvik: the two commands a user needs, and a few for developers.
#   make run    install what is missing, build, start the viewer on a sample picture
#   make test   install what is missing, build, run every test
#   make install PREFIX=~/.local   build and install (default PREFIX /usr/local)
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local

.PHONY: all build run test test-sanitize install screenshots bootstrap fuzz fuzz-run fuzz-regress clean

all: build

bootstrap:
	@scripts/bootstrap

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: bootstrap $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cmake --build $(BUILD) --target sample
	$(BUILD)/orvik $(BUILD)/sample.bmp

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The programs, the manual, the man pages, the menu entry, the software-centre
# file and the icon; DESTDIR=... stages it for a package.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The manual's pictures, taken from the real program under Xvfb and openbox.
screenshots: build
	@scripts/bootstrap --screenshots
	cmake --build $(BUILD) --target sample
	scripts/screenshots $(BUILD)

# Then the suites whose code runs on threads of its own (the read ahead, the
# page faulter, codecs on two threads at once) under the thread sanitizer,
# which needs a build of its own; a report fails the run.
TSAN_BUILD ?= build-tsan
TSAN_SUITES = test_files:ReadAheadTest.* test_core:PageFaulterTest.* test_layers:CodecsOnTwoThreads.*
test-sanitize: bootstrap
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DORVIK_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DORVIK_TSAN=ON -DORVIK_QT=OFF $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(foreach s,$(TSAN_SUITES),$(firstword $(subst :, ,$(s))))
	set -ef; for s in $(TSAN_SUITES); do \
	  TSAN_OPTIONS=halt_on_error=1 $(TSAN_BUILD)/tests/$${s%%:*} --gtest_filter="$${s#*:}"; done

# Fuzzing: clang with libFuzzer, the sanitizers and a 256 MB pixel-block
# limit, so that libFuzzer's 2 GB memory limit holds for every input (a JPEG
# load's library arrays share the limit with the block) and so that a tiny
# file declaring the largest allowed picture still decodes in seconds under
# the instrumentation (a TARGA file reads white past its end, through the
# colour cube when Read8Bit is on).
FUZZ_BUILD ?= build-fuzz
SECONDS ?= 60
fuzz:
	@scripts/bootstrap --fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVIK_FUZZ=ON \
	  -DORVIK_QT=OFF -DORVIK_TESTS=OFF -DORVIK_MAX_BLOCK_BYTES=268435456
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz-run: fuzz
	fuzz/campaign $(FUZZ_BUILD) $(SECONDS)

fuzz-regress: fuzz
	fuzz/regress $(FUZZ_BUILD)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(TSAN_BUILD)

# make run: install what is missing, build, rip the bundled example recording and list the tape.
# make test: install what is missing, build (plain and sanitized), run every test.
# make bench: build and run the benchmarks.
# make survey: install what is missing, build, rip the survey of noisy and degraded recordings.
# make fuzz: build the libFuzzer targets (clang) in build-fuzz and run each for FUZZ_SECONDS.

PACKAGES      := cmake g++ make libgtest-dev libbenchmark-dev zlib1g-dev nlohmann-json3-dev libsndfile1-dev
TEST_PACKAGES := fuse-emulator-utils zmakebas sox mame-tools openmsx parallel lame vorbis-tools flac ffmpeg chromium clang-format
JOBS          ?= $(shell nproc 2>/dev/null || echo 2)
SUDO          := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
FUZZ_PACKAGES := clang-14 libclang-rt-14-dev
FUZZ_SECONDS  ?= 60
FUZZ_JOBS     ?= 4
EXAMPLE_WAV   := examples/example.wav
EXAMPLE_TSX   := build/example.tsx

.PHONY: all run test bench survey fuzz deps test-deps build build-asan build-fuzz clean

all: build

# Installs from Debian only the packages that dpkg does not report as installed.
define install_missing
	@missing=""; for p in $(1); do \
	  dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi
endef

deps:
	$(call install_missing,$(PACKAGES))

test-deps: deps
	$(call install_missing,$(TEST_PACKAGES))

# WERROR=ON (make test) treats every compiler warning as an error.
WERROR ?= OFF

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCASRIP_WERROR=$(WERROR)
	cmake --build build -j $(JOBS)

build-asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCASRIP_SANITIZE=ON -DCASRIP_BENCHMARKS=OFF -DCASRIP_WERROR=$(WERROR)
	cmake --build build-asan -j $(JOBS)

# The fuzz tree: clang, every library instrumented for coverage, ASan and UBSan, assertions kept.
build-fuzz: deps
	$(call install_missing,$(FUZZ_PACKAGES))
	cmake -S . -B build-fuzz -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DCASRIP_SANITIZE=ON -DCASRIP_FUZZ=ON -DCASRIP_BENCHMARKS=OFF
	cmake --build build-fuzz -j $(JOBS) --target fuzz_all

# Runs every target for FUZZ_SECONDS, at most FUZZ_JOBS at once; findings land in build-fuzz/fuzz/findings.
fuzz: build-fuzz
	tests/fuzz/run_fuzz.sh build-fuzz $(FUZZ_SECONDS) $(FUZZ_JOBS)

run: build
	@if [ -f $(EXAMPLE_WAV) ]; then \
	  ./build/casRIP -di -wav $(EXAMPLE_WAV) -tsx $(EXAMPLE_TSX) && \
	  ./build/casRIP -i -tsx $(EXAMPLE_TSX); \
	else \
	  ./build/casRIP; \
	fi

test: WERROR = ON
test: test-deps build build-asan
	cd build && ctest --output-on-failure -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS)

bench: test-deps build
	@for b in build/bench_*; do [ -x "$$b" ] && "$$b"; done; true
	benchmarks/time_rip.sh build
	benchmarks/time_robust.sh build

# The survey of noisy and degraded recordings (tests/survey/survey.sh; SURVEY_JOBS, SURVEY_SEEDS, ...).
survey: test-deps build
	tests/survey/survey.sh build

clean:
	rm -rf build build-asan build-fuzz

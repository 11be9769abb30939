# make demo  - install what is missing, build (Release), list every plug-in,
#              render every scene of scenes/ into out/, the gallery out/index.html
# make test  - install what is missing, build with ASan+UBSan, run every test
# make bench - Release benchmarks beside their yardsticks (installs Blender,
#              bench_render's peer, when missing)
# make fuzz  - every libFuzzer target for FUZZ_SECONDS (600) each, JOBS at once
# make docs  - the plug-in reference docs/plugins.md, from paramdump (make demo runs it)
# make build-all - every target of the Release build, the tests included
# make build-times - the slowest translation units and links of the last builds
JOBS ?= $(shell nproc)
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
# ccache takes the test build's precompiled header (built without a time stamp).
export CCACHE_SLOPPINESS := pch_defines,time_macros
# Hashes a unit's sources from the compiler's own dependency list instead of
# running the preprocessor a second time on each miss (a cold build misses
# every unit, each of them a third of a second of preprocessing).
export CCACHE_DEPEND := 1
CMAKE_GEN := -G Ninja

FUZZ_SECONDS ?= 600
# The demo scenes that take longest, rendered first (the rest follow by name):
# by processor time, but mayatextures early, whose last region alone takes
# about 13 s on one thread.
DEMO_FIRST := sss materials sss2 mayatextures room meshlight dome ies hosties brdfplugins fog brdfs hostsoftbox darktree arealights
# The bakes, whose files other scenes read, rendered one by one before the
# rest (shbake bakes out/shbake.trsh, which shrelight relights).
DEMO_BAKES := $(basename $(notdir $(shell grep -l '"SphericalHarmonicsExporter"' scenes/*.json)))

.PHONY: demo docs test bench deps configure-release build-release build-benches build-all build-test fuzz tsan build-times clean

deps:
	@bash scripts/install-deps

# Unity sources, as the test build: the shared headers parsed and the shared
# templates instantiated once per eight files (a cold demo-programs build in
# 499 steps instead of 1,234 and a third less processor time; the pictures
# byte for byte the same).
configure-release: deps
	cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DTESK_BENCH=ON -DTESK_UNITY_BUILD=ON >/dev/null

# The Release build holds no test: the demo's plug-ins and programs, the benches.
build-release: configure-release
	cmake --build build -j $(JOBS) --target demo-programs

build-benches: configure-release
	cmake --build build -j $(JOBS) --target benches

# Every target of the Release build, the tests too (g++ -O3): what a packager
# builds. g++'s optimiser reaches code the test build's clang leaves alone (a
# test that inlines a plug-in's template needs that plug-in's objects); CI
# leaves it out for its time (see docs/building.md).
build-all: configure-release
	cmake --build build -j $(JOBS)

# The plug-in reference: every class of build/plugins/ with its parameters, and
# the one line per class of docs/plugin-classes.txt (a class without one is named).
docs: build-release
	python3 scripts/plugin-docs build

demo: docs
	@mkdir -p build/plugins out/log
	./build/bin/paramdump -plugindir build/plugins -list
	@# Four scenes at a time: each renders on every core, and the four
	@# overlap one another's one-thread parts (loading, set-up, writing).
	@# The slowest scenes go first, so that none of them starts last and
	@# renders alone at the end. Each render's messages are kept in out/log/
	@# for the gallery page.
	@for s in $(DEMO_BAKES); do echo "tesk-render scenes/$$s.json"; \
	  ./build/bin/tesk-render -plugindir "build/plugins;build/testplugins" "scenes/$$s.json" 2>"out/log/$$s.log"; st=$$?; \
	  cat "out/log/$$s.log" >&2; [ $$st -eq 0 ] || exit $$st; done
	@# The list keeps DEMO_FIRST's order (ls would sort it) and leaves the
	@# bakes out by name, whatever their place in it.
	@for f in $(DEMO_FIRST:%=scenes/%.json) scenes/*.json; do [ ! -f "$$f" ] || echo "$$f"; done | \
	  awk -v bakes="$(DEMO_BAKES:%=scenes/%.json)" \
	    'BEGIN { n = split(bakes, b, " "); for (i = 1; i <= n; i++) seen[b[i]] = 1 } !seen[$$0]++' | \
	  xargs -P 4 -n 1 sh -c \
	  'echo "tesk-render $$1"; log="out/log/$$(basename "$$1" .json).log"; \
	   ./build/bin/tesk-render -plugindir "build/plugins;build/testplugins" "$$1" 2>"$$log"; s=$$?; cat "$$log" >&2; exit $$s' sh
	python3 scripts/gallery out

# The test build: clang (it compiles the tests three to four times as fast as
# g++) with ASan and UBSan, the tests on one precompiled header, and the file
# readers' libFuzzer targets beside the tests. make test's targets link the
# build's own objects and run briefly from their seeds; make fuzz's link
# copies of the code they run with the coverage hooks (an eighth more to
# compile), which steer a long run. The benches are make bench's (Release).
TEST_CONFIGURE := cmake -S . -B build-asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESK_SANITIZE=ON -DTESK_BENCH=OFF \
  -DTESK_FUZZ=ON -DTESK_TEST_PCH=ON -DTESK_UNITY_BUILD=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
TEST_FUZZ_SECONDS := 5

build-test: deps
	$(TEST_CONFIGURE) -DTESK_FUZZ_COVERAGE=OFF >/dev/null
	cmake --build build-asan -j $(JOBS)

test: build-test
	cd build-asan && ctest -j $(JOBS) --output-on-failure --timeout 600
	FUZZ_JOBS=$(JOBS) bash scripts/run-fuzzers build-asan $(TEST_FUZZ_SECONDS) fresh

fuzz: deps
	$(TEST_CONFIGURE) -DTESK_FUZZ_COVERAGE=ON >/dev/null
	cmake --build build-asan -j $(JOBS)
	FUZZ_JOBS=$(JOBS) bash scripts/run-fuzzers build-asan $(FUZZ_SECONDS)

# ThreadSanitizer run of the tests that exercise threads.
tsan: deps
	cmake -S . -B build-tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESK_TSAN=ON >/dev/null
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && TSAN_OPTIONS=suppressions=$(CURDIR)/cmake/tsan-suppressions.txt ctest -j $(JOBS) --output-on-failure -L threads

# bench_render's yardstick: tesk-render of the commit before the render-speed work.
BENCH_BASELINE ?= c3babdca842794d96e5234bca1b91bbcf049d8ea

bench: build-benches
	@JOBS=$(JOBS) bash scripts/bench-baseline $(BENCH_BASELINE) build/baseline
	@bash scripts/bench-peer-deps
	@for b in build/bin/bench_*; do [ -x "$$b" ] && "$$b" || true; done

build-times:
	@bash scripts/build-times

clean:
	rm -rf build build-asan build-tsan build-fuzz

# Entry points for people; CI calls the same targets.
JOBS ?= $(shell nproc)

.PHONY: deps build test engine-flags readers browser demo view sanitize tsan release figures tidy clean format check-format

deps:
	@scripts/install-deps.sh

build: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

# The browser tests (label browser) are make browser's: they need chromium
# and npm packages that a plain build does not install.
test: build
	ctest --preset default -j $(JOBS) -LE browser
	@echo "note: the viewer's browser tests (label browser) were not run; make browser runs them"

# The module alone as the engine's Linux toolchain compiles it: clang and
# libc++, C++17, no exceptions or RTTI, the engine's warnings as errors, each
# source on its own; object files only (cmake/EngineFlags.cmake). Every
# failing file is reported (-k 0), not only the first.
engine-flags: deps
	cmake --preset engine-flags
	cmake --build --preset engine-flags -j $(JOBS) -- -k 0

# The exports held against third-party readers under Node (ctest label
# "readers"): installs the npm packages the lock file pins, then runs those
# tests only.
readers: deps
	scripts/install-readers.sh
	cmake --preset default
	cmake --build --preset default -j $(JOBS)
	ctest --preset default -j $(JOBS) -L readers

# The viewer in headless Chromium (ctest label "browser"): installs Debian's
# chromium and the npm packages Tools/Viewer's lock file pins, then runs
# those tests, and again the kelutils view tests that skip without the
# packages; the screenshot lands in build/default/Testing/Artifacts.
browser: deps
	scripts/install-browser.sh
	cmake --preset default -DKEL_BROWSER_TESTS=ON
	cmake --build --preset default -j $(JOBS)
	ctest --preset default -j $(JOBS) -L browser
	ctest --preset default -j $(JOBS) -R '^ViewCommand\.'

# A whole motion request against the embedded development service; builds
# only what the tool needs. What it fetched, and the charts and exports of
# it, stay in build/demo for the next commands (inspect, plot, export, view).
DEMO_OUT := build/demo
demo: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS) --target kelutils
	build/default/bin/kelutils demo --out $(DEMO_OUT)

# The motion make demo fetched, in the browser: installs three.js for the
# page (npm, no browser), builds, and serves it until Ctrl-C.
view: deps
	@test -f $(DEMO_OUT)/body.json || { echo "no $(DEMO_OUT)/body.json: run make demo first"; exit 1; }
	scripts/install-browser.sh --page-only
	cmake --preset default
	cmake --build --preset default -j $(JOBS) --target kelutils
	build/default/bin/kelutils view $(DEMO_OUT)/body.json --face $(DEMO_OUT)/face.json --audio $(DEMO_OUT)/speech.wav

sanitize: deps
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

# ThreadSanitizer over the suites whose work crosses threads: the HTTP
# thread, the engine loop and worker pool, the asynchronous parse, the script
# host, the development service and the viewer's web server.
tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

release: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	ctest --preset release -j $(JOBS)

# The README's figures: runs the benchmarks in the release build and writes
# their lines, with the build and machine they came from, into README.md.
figures: deps
	scripts/readme-figures.sh

# clang-tidy over the module and the host with .clang-tidy's checks (any
# finding fails), without clang-tidy's counts of the warnings it suppressed.
tidy: build
	scripts/tidy.sh

format:
	git ls-files '*.h' '*.cpp' | xargs clang-format -i

# Fails on any file clang-format would change.
check-format:
	git ls-files '*.h' '*.cpp' | xargs clang-format --dry-run --Werror

clean:
	rm -rf build

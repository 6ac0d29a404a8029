# Entry points for people; CI calls the same targets.
JOBS ?= $(shell nproc)

.PHONY: deps build test readers demo sanitize tsan release clean format check-format

deps:
	@scripts/install-deps.sh

build: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

test: build
	ctest --preset default -j $(JOBS)

# The exports held against third-party readers under Node (ctest label
# "readers"): installs the npm packages the lock file pins, then runs those
# tests only.
readers: deps
	scripts/install-readers.sh
	cmake --preset default
	cmake --build --preset default -j $(JOBS)
	ctest --preset default -j $(JOBS) -L readers

# A whole motion request against the embedded development service; builds
# only what the tool needs.
demo: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS) --target kelutils
	build/default/bin/kelutils demo

sanitize: deps
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

# ThreadSanitizer over the suites whose work crosses threads: the HTTP
# thread, the engine loop and worker pool, the asynchronous parse, the script
# host and the development service.
tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

release: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	ctest --preset release -j $(JOBS)

format:
	git ls-files '*.h' '*.cpp' | xargs clang-format -i

# Fails on any file clang-format would change.
check-format:
	git ls-files '*.h' '*.cpp' | xargs clang-format --dry-run --Werror

clean:
	rm -rf build

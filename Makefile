# The two commands: `make run` starts the program, `make test` runs every test.
# Each first installs the Debian packages that are missing.

PACKAGES := g++ cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools libglib2.0-dev \
            libelf-dev libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev \
            desktop-file-utils xvfb xauth imagemagick fonts-dejavu-core \
            fonts-liberation2

.PHONY: all deps build run test asan-test bench format clean

all: build

deps:
	@missing=$$(for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; \
	  done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing missing packages:" $$missing; \
	  if [ "$$(id -u)" = 0 ]; then SUDO=; \
	  elif command -v sudo >/dev/null 2>&1; then SUDO=sudo; \
	  else echo "Run as root: apt-get update && apt-get install -y" $$missing; exit 1; fi; \
	  $$SUDO apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi

build: deps
	cmake --preset dev
	cmake --build --preset dev

run: build
	./build/bin/quarnel-clean

test: build
	ctest --preset dev

asan-test: deps
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

# The start-up time under a virtual X server, then the walk and the clean through the main window
# against find(1); the last line is the clean's ratio.
bench: build
	xvfb-run -a ./build/bin/startup-bench
	./build/bin/walk-bench
	./build/bin/clean-bench

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build build-asan build-fuzz

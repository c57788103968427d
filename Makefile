# The two commands: `make run` starts the program, `make test` runs every test.
# Each first installs the Debian packages that are missing (scripts/install-missing.sh): `make run`
# only what building and running the program needs, `make test` also what the tests need, and the
# other targets of .ci/run (the sanitizer suite, the Debian package, tidy, fuzz, coverage) add the
# developer tools.

# Building and running the program: the compiler and CMake, Qt, libelf (the version note) and xcb,
# rsvg-convert for the icons, Qt's SVG image plugin (the program's picture) and the font the
# windows are laid out for.
PACKAGES := g++ cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools \
            libelf-dev libxcb1-dev librsvg2-bin libqt6svg6 fonts-liberation2

# What the tests add: GoogleTest, Qt SVG for the picture's tests, an X server with openbox and the
# X tools for the window manager tests, weston and Qt's Wayland plugin, the GTK theme, the trash
# tools and GIO's trash:// (gvfs), a session bus launcher, the desktop entry's and AppStream's
# validators, ImageMagick for the Windows icon file that a test checks, a session bus and the
# accessibility bus for the assistive-technology tests, and the dark Adwaita style that the
# scaled-pixel tests draw in.
TEST_PACKAGES := libgtest-dev libgmock-dev qt6-svg-dev \
            xvfb xauth openbox xdotool wmctrl x11-utils dbus-x11 \
            weston qt6-wayland qt6-gtk-platformtheme fonts-dejavu-core \
            trash-cli libglib2.0-bin gvfs desktop-file-utils appstream imagemagick \
            dbus-daemon at-spi2-core adwaita-qt6

# What the other stages of .ci/run add: the Debian package's build (dpkg-buildpackage with
# debhelper) and its check (lintian, mandoc, bubblewrap), clang for the fuzz run, clang-tidy,
# clang-format, gcovr for `make coverage`.
CI_PACKAGES := dpkg-dev debhelper lintian mandoc bubblewrap \
            clang libclang-rt-14-dev clang-tidy clang-format gcovr

.PHONY: all deps test-deps ci-deps desktop-deps build program run test asan-test bench format \
        tidy clean package package-test windows-deps windows windows-test windows-bench \
        windows-package windows-package-test windows-source windows-reproducible \
        package-reproducible coverage

all: build

# The Windows build (cross-compiled with mingw-w64, tested under Wine inside bubblewrap) and the
# Debian packages it needs besides; the Qt it links is built from Debian's qt6-base source.
WINDOWS_PACKAGES := cmake ninja-build qt6-base-dev qt6-base-dev-tools dpkg-dev \
            g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 googletest \
            bubblewrap fonts-liberation2 fonts-wine librsvg2-bin imagemagick \
            nsis unzip python3 python3-pefile xvfb x11-utils xdotool

# What .ci/desktop-session needs besides to start a desktop-like session of its own: a session
# and an accessibility bus, an X server with openbox, a headless weston, the GTK platform theme, a
# German locale (made with localedef), the X listing tools and runuser.
DESKTOP_PACKAGES := dbus-daemon dbus-bin dbus-x11 at-spi2-core xvfb openbox weston \
            qt6-gtk-platformtheme locales x11-utils util-linux git

# $(call install-missing,<packages>): installs those of the packages that are missing.
install-missing = scripts/install-missing.sh $(1)

deps:
	$(call install-missing,$(PACKAGES))

test-deps:
	$(call install-missing,$(PACKAGES) $(TEST_PACKAGES))

ci-deps:
	$(call install-missing,$(PACKAGES) $(TEST_PACKAGES) $(CI_PACKAGES))

desktop-deps: test-deps
	$(call install-missing,$(DESKTOP_PACKAGES))

# The program alone: a first configure leaves the tests out (they need TEST_PACKAGES); a build/
# that `make test` configured keeps them, and only the program's target is built either way.
program: deps
	cmake --preset dev $$([ -f build/CMakeCache.txt ] || echo -DBUILD_TESTING=OFF)
	cmake --build --preset dev --target quarnel-clean

run: program
	./build/bin/quarnel-clean

build: test-deps
	cmake --preset dev -DBUILD_TESTING=ON
	cmake --build --preset dev

test: build
	ctest --preset dev

asan-test: test-deps
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

# The start-up time under a virtual X server, the walk against find(1), a move into a trash full of
# one name against one into an empty trash, and the clean through the main window against find(1);
# the last line is the clean's ratio.
bench: build
	xvfb-run -a ./build/bin/startup-bench
	./build/bin/walk-bench
	./build/bin/trash-bench
	./build/bin/clean-bench
	./build/bin/match-bench

# The map of what the Linux suite reaches: the suite run once on a build with gcov's counters
# (build-cov/), then per folder of the program its lines and branches run, and every function that
# no test enters (scripts/coverage-map.py over gcovr's report; build-cov/coverage.json keeps it).
coverage: ci-deps
	cmake -S . -B build-cov -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS=--coverage \
	    -DCMAKE_CXX_FLAGS="--coverage -DQC_COVERAGE" -DCMAKE_EXE_LINKER_FLAGS=--coverage
	cmake --build build-cov
	find build-cov -name '*.gcda' -delete
	ctest --test-dir build-cov -j 4 --timeout 600 --output-on-failure || \
	    echo "coverage: tests failed (above); the map counts what ran"
	gcovr --root . --object-directory build-cov -j 4 \
	    --filter '(about|app|clean|log|platform|settings|ui)/' \
	    --exclude-unreachable-branches --exclude-throw-branches \
	    --json build-cov/coverage.json build-cov
	scripts/coverage-map.py build-cov/coverage.json

# clang-tidy with the checks of .clang-tidy over every source file of the build: a finding fails.
# About a minute on eight cores.
tidy: ci-deps build
	run-clang-tidy -p build -quiet "$$(pwd)/(about|app|bench|clean|fuzz|log|platform|settings|tests|ui)/.*\.cpp$$"

# The Debian package from debian/, built as a distribution builds it (dpkg-buildpackage -us -uc
# -b, scripts/build-deb.sh) in a copy of the sources under build-deb/src: the package, its -dbgsym
# package, the .buildinfo and the .changes in build-deb/, and beside them the source package.
package: ci-deps
	scripts/build-deb.sh build-deb

# The packages checked: lintian at --pedantic over the binary and the source packages, and the
# files unpacked into a scratch root.
package-test: package
	packaging/tests/check-package.sh build-deb/quarnel-clean_*.changes

# build-win/bin/quarnel-clean.exe and the test programs. The first run builds Qt and GoogleTest
# for mingw-w64 into ~/.cache/quarnel-clean (its deb-src entry derived from this machine's apt
# sources); later runs reuse them.
windows-deps:
	$(call install-missing,$(WINDOWS_PACKAGES))
	scripts/build-qt-mingw.sh >/dev/null

# The resources compiled in carry one fixed time instead of their files' (rcc would take
# SOURCE_DATE_EPOCH first; the build stamp takes that, packaging/windows/CMakeLists.txt), so that
# every build of a commit gives the same program.
windows: windows-deps
	cmake --preset windows
	env -u SOURCE_DATE_EPOCH QT_RCC_SOURCE_DATE_OVERRIDE=1 cmake --build --preset windows

# The suite under Wine, the whole Wine run (wineserver, which deletes, included) inside bubblewrap.
windows-test: windows
	scripts/wine-sandbox.sh build-win ctest --preset windows

# The walk through the Windows layer against a floor of the same system calls, under Wine in
# the sandbox; the last line is the ratio.
windows-bench: windows
	scripts/wine-sandbox.sh build-win build-win/wine-run build-win/bin/win-walk-bench.exe

# The Windows installer and portable zip, build-win/quarnel-clean-<version>-win64.exe and .zip,
# and their check under Wine (in a fresh prefix, inside bubblewrap).
# The file times in both come from the last commit, the zip's in UTC: the same commit gives the
# same zip, byte for byte (make windows-reproducible checks that).
windows-package: windows
	cd build-win && rm -f quarnel-clean-*-win64.exe quarnel-clean-*-win64.zip && \
	SOURCE_DATE_EPOCH=$${SOURCE_DATE_EPOCH:-$$(git log -1 --format=%ct 2>/dev/null || date +%s)} \
	    TZ=UTC cpack

# The corresponding source of the Qt the Windows packages carry, beside them in build-win/: the
# Debian source package it was built from and the build script and toolchain file that built it.
windows-source: windows-deps
	scripts/windows-source.sh build-win

# The packages built a second time in a folder of their own (from the same files) and compared
# byte for byte with the ones already built here (make windows-package, make package): the
# Windows zip and installer, and the Debian package with its -dbgsym package.
windows-reproducible:
	scripts/reproducible.sh windows

package-reproducible:
	scripts/reproducible.sh deb

windows-package-test: windows-package
	packaging/windows/check-windows-package.sh build-win/quarnel-clean-*-win64.exe \
	    build-win/quarnel-clean-*-win64.zip build-win/bin/wizard-probe.exe

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build build-asan build-fuzz build-deb build-win build-cov

# Entry points of the README. `make test` installs what is missing, builds
# every configuration and runs every test.
SHELL := /bin/bash
FUZZ_SECONDS ?= 20
WINE_SESSION := scripts/wine-session.sh build/win/wineprefix build/win/bin/wine-keepalive.exe

.PHONY: all deps native native-asan fuzz win test test-native test-asan test-fuzz test-win test-style format cli bench run demo screenshots clean

all: native win

deps:
	@scripts/install-deps.sh

native native-asan fuzz win: deps
	@cmake --preset $@ >/dev/null
	@cmake --build --preset $@

test-native: native
	ctest --preset native

test-asan: native-asan
	ctest --preset native-asan

test-fuzz: fuzz
	scripts/run-fuzz.sh build/fuzz/bin $(FUZZ_SECONDS)

test-win: win
	$(WINE_SESSION) ctest --preset win

# clang-format over src/ and clang-tidy over the portable core (the files of
# the native build under src/); any finding fails.
test-style: native
	scripts/check-style.sh build/native

test: test-native test-asan test-fuzz test-win test-style

# Rewrites src/ as .clang-format has it.
format: deps
	scripts/format.sh

cli: native win
	@ls -l build/native/bin/vestrel-cli build/win/bin/vestrel-cli.exe

bench: native win
	bench/run.sh

# Vestrel.exe (build/win/bin/Vestrel.exe) in a Wine virtual desktop; demo
# also starts a sample mailbox on loopback and points the program at it.
run: deps
	scripts/demo.sh run

demo: deps
	scripts/demo.sh demo

# Renders every picture under docs/ from the Windows build under a Wine
# session's Xvfb.
screenshots: win
	scripts/screenshots.sh
	VESTREL_DPI=144 scripts/screenshots.sh

clean:
	rm -rf build

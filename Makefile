# The two commands a sysop or developer needs: `make run` and `make test`.
JOBS ?= $(shell nproc)
CMAKE_GEN := -G Ninja

.PHONY: all deps run test bench fuzz install pictures clean

all: deps
	cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build build -j $(JOBS)

deps:
	@scripts/install-deps.sh

# Local mode in a scratch door directory holding copies of the five screen files.
run: all
	@mkdir -p build/run
	@cp screens/* build/run/
	@cd build/run && ../vornsign; echo "vornsign exited with status $$?"

# Every test through CTest: unit, PTY, terminal and end-to-end tests in an
# ASan+UBSan build; every test program built with clang too, the unit and
# platform tests run there; then the fuzz targets for a fixed number of inputs.
test: all
	cmake -S . -B build/asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DVORN_SANITIZE=ON >/dev/null
	cmake --build build/asan -j $(JOBS)
	cd build/asan && ctest --output-on-failure -j $(JOBS) --timeout 300
	CC=clang CXX=clang++ cmake -S . -B build/clang $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug >/dev/null
	cmake --build build/clang -j $(JOBS) --target door_tests posix_tests sim_tests e2e_tests
	build/clang/door_tests --gtest_brief=1
	build/clang/posix_tests --gtest_brief=1
	CC=clang CXX=clang++ cmake -S . -B build/fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DVORN_FUZZ=ON >/dev/null
	cmake --build build/fuzz -j $(JOBS)
	cd build/fuzz && ctest --output-on-failure -j $(JOBS) --timeout 300

bench: all
	build/bench/vorn_bench

# The README's pictures in docs/pictures/, made from real runs of the door.
pictures: all
	@scripts/install-deps.sh --pictures
	/usr/bin/python3 docs/pictures.py build/vornsign docs/pictures

install: all
	cmake --install build --prefix $(or $(PREFIX),/opt/vornsign) --strip

clean:
	rm -rf build

# Two commands set everything up: `make run` and `make test`. Both install the
# Debian packages that are missing (as root, or through sudo), then configure
# and build.

BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
JOBS ?= $(shell nproc)
ROM ?=
FRAMES ?= 600
PACKAGES := cmake make g++ libgtest-dev cc65 libpng-dev libsndfile1-dev libbenchmark-dev
# The desktop program: Qt 6 Widgets, SDL2 (sound, joysticks), and Xvfb for runs without a screen.
PACKAGES += qt6-base-dev libgl-dev libsdl2-dev xvfb xauth
# Images inside archives (zip, 7z, gzip, tar); the Wayland platform and a
# headless compositor to check it.
PACKAGES += libarchive-dev qt6-wayland weston

.PHONY: all deps build run test test-sanitize bench clean

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing missing packages:$$missing"; \
	  if [ "$$(id -u)" = 0 ]; then sudo=""; else sudo="sudo"; fi; \
	  $$sudo apt-get update && DEBIAN_FRONTEND=noninteractive $$sudo apt-get install -y --no-install-recommends $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

# The desktop program, on the demo unless ROM=path/to/game.nes chooses another
# image. It runs in the build directory, where it keeps Quivela.cfg.
run: build
	cd $(BUILD) && ./src/shell/quivela $(if $(ROM),"$(abspath $(ROM))",resources/demo/quivela-demo.nes)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Timings of the hot loops (Google Benchmark).
bench: build
	$(BUILD)/bench/quivela_bench

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUIVELA_SANITIZE=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)

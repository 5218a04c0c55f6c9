# The two set-up commands of the README, and a few helpers.
BUILD ?= build
JOBS ?= $(shell nproc)
# Where "make run" keeps the history and the capture file, as the desktop launcher does.
DATA_DIR ?= $(or $(XDG_DATA_HOME),$(HOME)/.local/share)/brellion

PACKAGES := cmake g++ make qt6-base-dev libgtest-dev libbenchmark-dev iproute2 xvfb xauth xdotool x11-utils
SUDO := $(if $(filter 0,$(shell id -u)),,sudo)

.PHONY: run test deps build bench clean

run: build
	mkdir -p "$(DATA_DIR)"
	cd "$(DATA_DIR)" && "$(CURDIR)/$(BUILD)/brellion"

test: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# Installs only what is missing, so a machine that has everything needs no rights.
deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
		echo "Installing: $$missing"; \
		$(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

clean:
	rm -rf $(BUILD)

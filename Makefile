# The two set-up commands of the README, and a few helpers.
BUILD ?= build
JOBS ?= $(shell nproc)
# Where "make run" keeps the history and the capture file, as the desktop launcher does (and the
# command-line tools read): a relative XDG_DATA_HOME is passed over, as the base directory rules say.
DATA_DIR ?= $(if $(filter /%,$(XDG_DATA_HOME)),$(XDG_DATA_HOME),$(HOME)/.local/share)/brellion

# What builds and runs the program, without the packages' recommendations: none of these ships a
# service (tests/system/deps_test.sh checks). The capture scripts use ip and awk; setcap gives the
# listener its capability; the xcb platform plugin shows the window; the SNMP and ssh capture sources
# need their clients.
RUN_PACKAGES := cmake g++ make pkg-config qt6-base-dev qt6-svg-dev qt6-tools-dev qt6-l10n-tools qt6-translations-l10n \
	qt6-qpa-plugins libgtest-dev libsqlite3-dev libpq-dev libmosquitto-dev libcap2-bin ieee-data iproute2 mawk \
	snmp openssh-client libmicrohttpd-dev libsodium-dev nlohmann-json3-dev libcurl4-openssl-dev
# What the tests, the package, the checks of the tree and the benchmarks use besides. The tests start
# their own servers from these packages' programs, so the services they bring are left disabled.
TEST_PACKAGES := locales libbenchmark-dev xvfb xauth xdotool x11-utils desktop-file-utils appstream dpkg-dev file \
	iputils-arping snmpd openssh-server dbus-daemon git passwd clang-format clang-tidy acl sqlite3 radvd \
	iputils-ping busybox dnsmasq-base postgresql-15 mosquitto mosquitto-clients openssl chromium chromium-driver prometheus curl \
	isc-dhcp-client dhcpcd5 avahi-daemon avahi-utils lldpd python3-gi gir1.2-gssdp-1.6 network-manager tcpdump \
	arpalert arpwatch exim4-daemon-light
PACKAGES := $(RUN_PACKAGES) $(TEST_PACKAGES)
APT_OPTIONS :=
SUDO := $(if $(filter 0,$(shell id -u)),,sudo)

# Configures one build folder from a preset of CMakePresets.json and builds it:
# $(call configure_and_build,FOLDER,PRESET,TARGETS,ENVIRONMENT)
define configure_and_build
	cmake --preset $(2) -B $(1)
	$(4) cmake --build $(1) -j$(JOBS) $(if $(3),--target $(3))
endef

.PHONY: run test deps deps-run deps-test disable-new-services print-run-packages build bench clean package

# The ARP listener needs cap_net_raw to read ARP frames; without it the program goes on without it.
run: build
	@listener="$(CURDIR)/$(BUILD)/brellion-listen"; \
	/usr/sbin/getcap "$$listener" 2>/dev/null | grep -q cap_net_raw || \
	$(SUDO) /usr/sbin/setcap cap_net_raw+ep "$$listener" 2>/dev/null || \
	echo "note: brellion-listen has no cap_net_raw (setcap refused), so passive sightings are off"
	mkdir -p "$(DATA_DIR)"
	cd "$(DATA_DIR)" && "$(CURDIR)/$(BUILD)/brellion"

test: deps-test
	$(MAKE) --no-print-directory build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

# Installs only what is missing, so a machine that has everything needs no rights. No service is
# started while installing, and every one the install enabled is disabled again (see below).
deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
		echo "Installing: $$missing"; \
		before=$$(mktemp); $(boot_links) >"$$before"; \
		policy=; if [ ! -e /usr/sbin/policy-rc.d ]; then policy=yes; \
			printf '#!/bin/sh\nexit 101\n' | $(SUDO) tee /usr/sbin/policy-rc.d >/dev/null && $(SUDO) chmod 755 /usr/sbin/policy-rc.d; fi; \
		$(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $(APT_OPTIONS) $$missing; status=$$?; \
		[ -z "$$policy" ] || $(SUDO) rm -f /usr/sbin/policy-rc.d; \
		$(MAKE) --no-print-directory disable-new-services ENABLED_BEFORE="$$before" || status=1; \
		rm -f "$$before"; exit $$status; \
	fi

deps-run:
	@$(MAKE) --no-print-directory deps PACKAGES="$(RUN_PACKAGES)" APT_OPTIONS=--no-install-recommends

deps-test: deps-run
	@$(MAKE) --no-print-directory deps PACKAGES="$(TEST_PACKAGES)"

print-run-packages:
	@echo $(RUN_PACKAGES)

# The links that start a service at boot, under ROOT: systemd's wants and SysV's start links.
ROOT ?=
boot_links = ls -d $(ROOT)/etc/systemd/system/*.wants/* $(ROOT)/etc/rc[S2-5].d/S* 2>/dev/null | sort

# Disables every service whose boot link is not in the list ENABLED_BEFORE, so that services enabled
# before stay as they were. Works without systemd running: update-rc.d turns a SysV script's start
# links into stop links and removes its unit's links through systemctl --root, which edits only files.
disable-new-services:
	@$(boot_links) | comm -13 "$(ENABLED_BEFORE)" - | while read -r link; do \
		name=$${link##*/}; case $$link in */rc?.d/*) echo "$${name#S[0-9][0-9]}";; *) echo "$$name";; esac; \
	done | sort -u | while read -r unit; do \
		script=$${unit%.service}; echo "Disabling $$unit"; \
		if [ -f "$(ROOT)/etc/init.d/$$script" ]; then $(SUDO) env DPKG_ROOT="$(ROOT)" update-rc.d "$$script" disable; \
		else $(SUDO) systemctl --root="$(or $(ROOT),/)" --quiet disable "$$unit"; fi || exit 1; \
	done

build: deps-run
	$(call configure_and_build,$(BUILD),default)

# The Debian package, left in $(BUILD); older ones go first so that one file matches brellion_*.deb.
package: deps-test
	$(MAKE) --no-print-directory build
	rm -f $(BUILD)/brellion_*.deb
	cd $(BUILD) && cpack -G DEB

# Everything built with AddressSanitizer and UndefinedBehaviorSanitizer; any report, a leak
# included, fails its test. The environment applies to the test listing done while building too.
SANITIZE_BUILD ?= build-asan
SANITIZE_ENV := ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

test-sanitize: deps-test
	$(call configure_and_build,$(SANITIZE_BUILD),sanitize,,$(SANITIZE_ENV))
	cd $(SANITIZE_BUILD) && $(SANITIZE_ENV) ctest --output-on-failure -j$(JOBS)

# Each fuzzer runs FUZZ_SECONDS on the seeds of fuzz/corpus; a crash, a leak or any sanitizer report
# fails, leaving the input under $(FUZZ_BUILD)/crashes.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_PACKAGES := clang-14 libclang-rt-14-dev
FUZZERS := capture datafile listen ndp names signals listing6 protocol centralrows web recognition

fuzz: deps-test
	$(MAKE) --no-print-directory deps PACKAGES="$(FUZZ_PACKAGES)"
	$(call configure_and_build,$(FUZZ_BUILD),fuzz,$(addsuffix _fuzzer,$(FUZZERS)))
	mkdir -p $(FUZZ_BUILD)/crashes
	for name in $(FUZZERS); do \
		mkdir -p $(FUZZ_BUILD)/corpus/$$name && \
		$(FUZZ_BUILD)/fuzz/$${name}_fuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=10 -print_final_stats=1 \
			-artifact_prefix=$(FUZZ_BUILD)/crashes/$$name- $(FUZZ_BUILD)/corpus/$$name fuzz/corpus/$$name || exit 1; \
	done

.PHONY: test-sanitize fuzz

# The Google Benchmark programs in their own Release build. Each prints its ratios beside their
# targets and fails when one is missed; as root, the listener's wire-to-file time follows. Timings
# need a quiet machine, so this is no part of "test".
BENCH_BUILD ?= build-bench
BENCHES := alerts_bench capture_bench datafile_bench maclist_bench export_bench store_bench program_bench listen_bench notices_bench \
	presence_bench neighbours6_bench signals_bench deviceswindow_bench mqtt_bench central_bench \
	recognition_bench web_bench
BENCH_ARGS ?=

bench: deps-test
	$(call configure_and_build,$(BENCH_BUILD),bench,$(BENCHES) brellion brellion-listen arpsend arppairs arpflood nameflood udpflood \
		notifyrecorder makehistory namesend)
	status=0; for name in $(BENCHES); do $(BENCH_BUILD)/bench/$$name $(BENCH_ARGS) || status=1; done; \
	bench/listen_latency.sh $(BENCH_BUILD)/brellion-listen $(BENCH_BUILD)/tests/arppairs || [ $$? -eq 77 ] || status=1; \
	bench/program_latency.sh $(BENCH_BUILD)/brellion $(BENCH_BUILD)/tests/arpsend || [ $$? -eq 77 ] || status=1; \
	bench/listen_capacity.sh $(BENCH_BUILD)/brellion-listen $(BENCH_BUILD)/tests/arpflood || [ $$? -eq 77 ] || status=1; \
	bench/listen_hold.sh $(BENCH_BUILD)/brellion-listen $(BENCH_BUILD)/tests/arpflood || [ $$? -eq 77 ] || status=1; \
	bench/listen_peers.sh $(BENCH_BUILD)/brellion-listen $(BENCH_BUILD)/tests/arppairs $(BENCH_BUILD)/tests/arpflood \
		|| [ $$? -eq 77 ] || status=1; \
	bench/names_cpu.sh $(BENCH_BUILD)/brellion-listen $(BENCH_BUILD)/tests/nameflood $(BENCH_BUILD)/tests/udpflood \
		|| [ $$? -eq 77 ] || status=1; \
	bench/flood.sh $(BENCH_BUILD)/brellion $(BENCH_BUILD)/tests/arpflood $(BENCH_BUILD)/tests/arpsend || [ $$? -eq 77 ] || status=1; \
	bench/notice_latency.sh $(BENCH_BUILD)/brellion $(BENCH_BUILD)/tests/notifyrecorder $(BENCH_BUILD)/tests/makehistory \
		|| [ $$? -eq 77 ] || status=1; \
	bench/ipv6_latency.sh $(BENCH_BUILD)/brellion || [ $$? -eq 77 ] || status=1; \
	bench/names_latency.sh $(BENCH_BUILD)/brellion $(BENCH_BUILD)/tests/namesend || [ $$? -eq 77 ] || status=1; \
	bench/kind_latency.sh $(BENCH_BUILD)/brellion || [ $$? -eq 77 ] || status=1; \
	bench/central_sites.sh $(BENCH_BUILD)/brellion || [ $$? -eq 77 ] || status=1; \
	bench/web_memory.sh $(BENCH_BUILD)/brellion $(BENCH_BUILD)/tests/makehistory || [ $$? -eq 77 ] || status=1; \
	bench/web_page.sh $(BENCH_BUILD)/brellion $(BENCH_BUILD)/tests/makehistory || [ $$? -eq 77 ] || status=1; \
	exit $$status

# The tree keeps one format (.clang-format) and passes a small set of clang-tidy checks (.clang-tidy,
# over the compile commands of the default build, which hold the tests and the fuzz replays but not bench/).
FORMATTED := $(shell git ls-files '*.cpp' '*.h' 2>/dev/null)
TIDIED := $(filter %.cpp,$(filter $(addsuffix /%,history devices central watch window app listen testkit tests fuzz),$(FORMATTED)))

format-check: deps-test
	clang-format --dry-run --Werror $(FORMATTED)

# One file a job; a file's findings are printed together, and any finding fails.
tidy: deps-test
	$(MAKE) --no-print-directory build
	@printf '%s\n' $(TIDIED) | xargs -P$(JOBS) -n1 sh -c 'out=$$(clang-tidy -p $(BUILD) --quiet "$$0" 2>&1) || \
		{ printf "%s\n" "$$out"; exit 1; }'

.PHONY: format-check tidy

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD)

# Entry points. `make run` and `make test` do all set-up themselves on a fresh Debian 12 machine.
.PHONY: all setup client native build run test test-native test-client test-e2e bench fuzz format \
	clean package release

BUILD_DIR ?= build
# A Node.js that setup brought because the machine's own was too old comes first.
export PATH := $(CURDIR)/.cache/node/bin:$(PATH)
CMAKE_FLAGS ?=

all: build

setup:
	@scripts/setup

# The client's static export; the native build embeds it, so it comes first. Development and
# test builds sign in through the local service's development page and take site icons from
# the local service's stand-in for the favicon service.
CLIENT_ENV ?= GOOGLE_CLIENT_ID=quorvane-dev OAUTH_AUTHORIZE_URL=http://localhost:3000/oauth/authorize \
  OAUTH_PKCE=on FAVICON_SERVICE_URL=http://localhost:3000
CLIENT_SOURCES := $(shell git ls-files client 2>/dev/null | grep -v -e '\.test\.' -e '^client/contract/')
client: setup $(BUILD_DIR)/.client-built

# Rebuilt only when a source changed, so an unchanged client does not repack the program.
$(BUILD_DIR)/.client-built: $(CLIENT_SOURCES) package-lock.json Makefile $(if $(wildcard client/dist/index.html),,FORCE)
	@$(CLIENT_ENV) npm run --silent -w client build
	@mkdir -p $(BUILD_DIR) && touch $@

native: setup client
	@cmake --preset default $(CMAKE_FLAGS) >/dev/null
	@cmake --build --preset default

build: client native

run: build
	@scripts/run

test: build
	@scripts/test

test-native: native
	@ctest --preset default

test-client: setup
	@npm run --silent -w client test

test-e2e: build
	@ctest --preset default --output-on-failure -R '^(desktop|browser)\.'

bench: build
	@bench/run

# The .deb of this build (development settings, as `make run` uses):
# build/package/quorvane_<version>_<arch>.deb.
package: build
	@packaging/stage-tree $(BUILD_DIR) $(BUILD_DIR)/package/tree
	@packaging/build-deb $(BUILD_DIR)/package/tree $(BUILD_DIR)/package

# A signed release with the release settings: make release VERSION=1.2.3 (see README.md).
release: setup
	@test -n "$(VERSION)" || { echo "usage: make release VERSION=<version>" >&2; exit 2; }
	@scripts/release $(VERSION)

# Each fuzz harness for FUZZ_SECONDS (default 60) under clang's libFuzzer and sanitizers.
fuzz: setup client
	@scripts/fuzz

format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) build-sanitize build-fuzz client/dist

FORCE:

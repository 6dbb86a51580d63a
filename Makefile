# Corvexa: one entry point for setting up, building, running and testing.
#   make run   install what is missing, build everything, start the server
#   make test  install what is missing, build everything, run every suite
SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD_TYPE ?= RelWithDebInfo
export NODE_PATH := /usr/share/nodejs

.PHONY: all setup native wasm web shell build run test test-native test-web clean bench

all: build

setup:
	@bash scripts/setup.sh

native: setup
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build build -j$(JOBS)

# The engine and model compiled to WebAssembly, copied into the web sources.
wasm: setup
	emcmake cmake -S . -B build-wasm -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build build-wasm -j$(JOBS)
	mkdir -p web/src/engine/generated
	cp build-wasm/engine/corvexa_engine.mjs build-wasm/engine/corvexa_engine.wasm web/src/engine/generated/

web: wasm
	cd web && npm run build

# The desktop program embeds the built web client, so it is built after it.
shell: web native
	cmake --build build -j$(JOBS) --target corvexa-shell corvexa-shell-testhost shell_ui_tests

build: native web shell

# With a display, the desktop window opens beside the server; the server stays
# in the foreground and stopping it closes the window too.
run: build
	@shell_pid=""; \
	if [ -n "$$DISPLAY" ]; then ./build/shell/corvexa-shell & shell_pid=$$!; fi; \
	trap '[ -n "$$shell_pid" ] && kill $$shell_pid 2>/dev/null' EXIT; \
	./build/server/corvexa-server --web-dir web/dist --data-dir var \
	  --allowed-origins http://localhost:4200,http://127.0.0.1:4200,corvexa-app://localhost

# The server suite runs on SQLite and, in the same ctest run, on a throwaway
# PostgreSQL cluster (scripts/with-postgres.sh), stopped whatever happens.
CTEST := bash scripts/with-postgres.sh ctest --test-dir build --output-on-failure -j$(JOBS)

test-native: native
	$(CTEST)

test-web: web native
	cd web && npm test
	cd web && npm run e2e

test: build
	$(CTEST)
	cd web && npm test
	cd web && npm run e2e

bench: build
	bash bench/run.sh

clean:
	rm -rf build build-wasm web/dist web/src/engine/generated

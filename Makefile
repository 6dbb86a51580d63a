# Corvexa: one entry point for setting up, building, running and testing.
#   make run   install what is missing, build everything, start the server
#   make test  install what is missing, build everything, run every suite
SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD_TYPE ?= RelWithDebInfo
export NODE_PATH := /usr/share/nodejs

.PHONY: all setup native wasm web build run test test-native test-web clean bench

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

build: native web

run: build
	./build/server/corvexa-server --web-dir web/dist --data-dir var

test-native: native
	ctest --test-dir build --output-on-failure -j$(JOBS)

test-web: web native
	cd web && npm test
	cd web && npm run e2e

test: build
	ctest --test-dir build --output-on-failure -j$(JOBS)
	cd web && npm test
	cd web && npm run e2e

bench: build
	bash bench/run.sh

clean:
	rm -rf build build-wasm web/dist web/src/engine/generated

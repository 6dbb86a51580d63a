#!/usr/bin/env bash
# Installs what building, running and testing Corvexa needs on Debian 12, and
# nothing that is already there. Safe to run again; run as root (or with sudo
# available) on a fresh machine.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  g++ cmake ninja-build pkg-config make
  libgtest-dev googletest libbenchmark-dev
  libboost1.81-dev rapidjson-dev nlohmann-json3-dev
  libsqlite3-dev libpq-dev postgresql libsodium-dev libssl-dev libcurl4-openssl-dev
  libbrotli-dev brotli zlib1g-dev libicu-dev libstemmer-dev
  libxml2-dev libcmark-dev
  emscripten node-acorn clang-format
  chromium fonts-liberation
  hyperfine hyphen-en-us python3 sqlite3
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev xvfb xauth minisign
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "setup: Node.js 20 and npm are required (node and npm on PATH)" >&2
  exit 1
fi

# Web dependencies, exactly as the lockfile records them; skipped when the
# installed tree already matches the lockfile.
if [[ -f web/package-lock.json ]]; then
  if [[ ! -f web/node_modules/.package-lock.json || web/package-lock.json -nt web/node_modules/.package-lock.json ]]; then
    echo "setup: npm ci in web/"
    (cd web && npm ci --no-audit --no-fund)
  fi
fi

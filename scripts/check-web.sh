#!/usr/bin/env bash
# Checks the web client's sources: ESLint (with the React hooks rules and no
# import circles) and Prettier's formatting. Needs web/node_modules, which
# scripts/setup.sh installs.
set -euo pipefail
cd "$(dirname "$0")/../web"
if [[ ! -d node_modules ]]; then
  echo "check-web: web/node_modules is missing; run scripts/setup.sh first" >&2
  exit 1
fi
npm run --silent lint
npm run --silent format:check
echo "check-web: ESLint and Prettier pass"

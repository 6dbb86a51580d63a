#!/usr/bin/env bash
# Signs a desktop release with minisign and publishes it to a server's
# releases directory: the artefact, and the update manifest naming it.
#
#   scripts/sign-release.sh --secret-key KEY --artefact FILE --version V \
#       --releases-dir DIR [--platform linux-x86_64] [--notes TEXT] \
#       [--minimum-version V] [--url-base /core/releases] [--pub-date DATE]
#
# DIR is the "releases" folder in the server's data directory; the server
# answers {CORE_API_URL}/app-versions/vantrel from DIR/manifest.json and serves
# the artefact at {url-base}/<name>. minisign asks for the key's password
# unless the key was made without one. The trusted comment names the file and
# the version. Prints the manifest.
set -euo pipefail

platform=linux-x86_64
url_base=/core/releases
notes=""
minimum=""
pub_date=$(date -u +%Y-%m-%dT%H:%M:%SZ)
secret_key="" artefact="" version="" releases_dir=""

while (($#)); do
  case "$1" in
    --secret-key) secret_key=$2; shift 2 ;;
    --artefact) artefact=$2; shift 2 ;;
    --version) version=$2; shift 2 ;;
    --releases-dir) releases_dir=$2; shift 2 ;;
    --platform) platform=$2; shift 2 ;;
    --notes) notes=$2; shift 2 ;;
    --minimum-version) minimum=$2; shift 2 ;;
    --url-base) url_base=$2; shift 2 ;;
    --pub-date) pub_date=$2; shift 2 ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    *) echo "sign-release: unknown argument $1" >&2; exit 2 ;;
  esac
done
for required in secret_key artefact version releases_dir; do
  if [[ -z ${!required} ]]; then echo "sign-release: --${required//_/-} is required" >&2; exit 2; fi
done
# The version and platform end up in a file name and a URL: keep them plain.
if [[ ! $version =~ ^v?[0-9A-Za-z.+-]+$ ]]; then echo "sign-release: bad version $version" >&2; exit 2; fi
if [[ ! $platform =~ ^[a-z0-9_]+-[a-z0-9_]+$ ]]; then echo "sign-release: bad platform $platform" >&2; exit 2; fi
command -v minisign >/dev/null || { echo "sign-release: minisign is not installed" >&2; exit 1; }

mkdir -p "$releases_dir"
name="corvexa-shell-${version}-${platform}"
published="$releases_dir/$name"
cp -- "$artefact" "$published.tmp"
minisign -S -s "$secret_key" -m "$published.tmp" -x "$published.minisig" \
  -t "file:$name version:$version" >/dev/null
mv -- "$published.tmp" "$published"
signature=$(base64 -w0 < "$published.minisig")

# The manifest is written with Node.js (already needed for the web client),
# so every text is escaped as JSON.
VERSION="$version" NOTES="$notes" PUB_DATE="$pub_date" PLATFORM="$platform" \
URL="$url_base/$name" SIGNATURE="$signature" MINIMUM="$minimum" \
node -e '
  const e = process.env;
  const manifest = { version: e.VERSION, notes: e.NOTES, pub_date: e.PUB_DATE,
    platforms: { [e.PLATFORM]: { signature: e.SIGNATURE, url: e.URL } } };
  if (e.MINIMUM) manifest.minimumVersion = e.MINIMUM;
  process.stdout.write(JSON.stringify(manifest, null, 2) + "\n");
' > "$releases_dir/manifest.json.tmp"
mv -- "$releases_dir/manifest.json.tmp" "$releases_dir/manifest.json"
cat "$releases_dir/manifest.json"

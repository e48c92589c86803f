# Shared steps of start.sh and test.sh: install what is missing, then build.
# shellcheck shell=bash

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build"

# Debian packages the build, the program and the test suites need.
VT_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libwebkit2gtk-4.1-dev libsoup-3.0-dev libgtk-3-dev libx11-dev
  libsqlite3-dev sqlite3 nlohmann-json3-dev libssl-dev libcurl4-openssl-dev libbrotli-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth webkit2gtk-driver chromium minisign
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly
  # libunwind-16-dev is the libunwind-dev that GStreamer's headers ask for and
  # the one that clang's libc++ (the fuzz targets) can live beside.
  gstreamer1.0-libav libgstreamer1.0-dev libunwind-16-dev
  gstreamer1.0-nice libgstreamer-plugins-base1.0-dev libgstreamer-plugins-bad1.0-dev
  ffmpeg poppler-utils webp fonts-noto-cjk fonts-noto-core
  ca-certificates curl openssl libnss3-tools nginx
  clang-16 libc++-16-dev libc++abi-16-dev libfuzzer-16-dev
)

VT_STARTED_AT=${VT_STARTED_AT:-$(date +%s)}
log() { printf '==> [%4ss] %s\n' "$(( $(date +%s) - VT_STARTED_AT ))" "$*"; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

ensure_packages() {
  local missing=()
  for p in "${VT_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
    missing+=(nodejs npm)
  fi
  if [ "${#missing[@]}" -gt 0 ]; then
    log "installing Debian packages: ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  fi
  local major
  major="$(node -p 'process.versions.node.split(".")[0]')"
  if [ "$major" -lt 20 ]; then
    echo "ventora Studio needs Node.js 20 or newer to build its front-end (found $(node --version))" >&2
    exit 1
  fi
}

# npm ci only when the installed tree was not made from this lock file.
ensure_node_modules() {
  local dir="$1" want have=""
  want="$(sha256sum "$dir/package-lock.json" | cut -d' ' -f1)"
  [ -f "$dir/node_modules/.vt-lock-sha256" ] && have="$(cat "$dir/node_modules/.vt-lock-sha256")"
  if [ "$want" != "$have" ]; then
    log "npm ci in ${dir#"$ROOT"/}"
    (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error)
    echo "$want" > "$dir/node_modules/.vt-lock-sha256"
  fi
}

build_all() {
  for d in frontend tablet; do
    [ -f "$ROOT/$d/package.json" ] || continue
    ensure_node_modules "$ROOT/$d"
    log "building $d"
    (cd "$ROOT/$d" && npm run --silent build)
  done
  log "building the back-end"
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  ninja -C "$BUILD"
}

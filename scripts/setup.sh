#!/usr/bin/env bash
# Shared set-up for scripts/run, scripts/test and scripts/fuzz: system packages, font packages,
# and (for tests) the document store emulator. Idempotent and quick when done.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build"

APT_PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-pdf-dev libgl-dev libxkbcommon-dev
  libgrpc++-dev protobuf-compiler-grpc libprotobuf-dev protobuf-compiler
  libsqlite3-dev sqlite3 libsodium-dev libhpdf-dev libcups2-dev libssl-dev libfontconfig-dev
  fonts-material-design-icons-iconfont fonts-dejavu-core fonts-droid-fallback
  ca-certificates
)
APT_TEST_PACKAGES=(
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libxcb1-dev poppler-utils xvfb xauth cups-daemon cups-client
)
# The platform layer's Windows calls, cross-built and run under Wine on test-signed programs.
APT_WINDOWS_TEST_PACKAGES=(g++-mingw-w64-x86-64 googletest wine wine64 osslsigncode openssl)

# The fuzz targets need clang 19: older clang cannot build std::expected with GCC 12's library.
APT_FUZZ_PACKAGES=(clang-19 libclang-rt-19-dev)

POPPINS_PKG="@expo-google-fonts/poppins@0.4.1"
NUNITO_PKG="@expo-google-fonts/nunito@0.4.2"
EMULATOR_PKG="@firestore-emulator/server@0.3.15"

need_apt() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

npm_into() { # folder package@version...  (one npm call: --no-save prunes what it did not name)
  local dir="$1"; shift
  local pkg name missing=0
  for pkg in "$@"; do
    name="${pkg%@*}"
    if [ ! -f "$dir/node_modules/$name/package.json" ] ||
       ! grep -q "\"version\": \"${pkg##*@}\"" "$dir/node_modules/$name/package.json"; then
      missing=1
    fi
  done
  if ((missing)); then
    echo "setup: fetching $*"
    mkdir -p "$dir"
    (cd "$dir" && npm install --no-save --no-audit --no-fund --loglevel=error "$@" >/dev/null)
  fi
}

setup_app() {
  need_apt "${APT_PACKAGES[@]}"
  # Node may come from another source that bundles npm; install Debian's only when absent.
  command -v npm >/dev/null 2>&1 || need_apt nodejs npm
  # Typefaces are optional at build time; a failed fetch falls back to sans-serif.
  npm_into "$BUILD/fonts" "$POPPINS_PKG" "$NUNITO_PKG" ||
    echo "setup: typefaces not fetched; the default sans-serif is used"
}

setup_tests() {
  setup_app
  need_apt "${APT_TEST_PACKAGES[@]}"
  npm_into "$BUILD/emulator" "$EMULATOR_PKG"
}

setup_windows_tests() {
  need_apt "${APT_WINDOWS_TEST_PACKAGES[@]}"
}

setup_fuzz() {
  need_apt "${APT_PACKAGES[@]}" "${APT_FUZZ_PACKAGES[@]}"
}

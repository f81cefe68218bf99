#!/usr/bin/env bash
# Sets up a Debian 12 machine for Tevanu, builds it, and then runs the program or the tests.
#   tools/dev.sh run    build and start the program with its home folder in ./home
#   tools/dev.sh test   build and run every test through ctest
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-run}

packages=(g++ cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-multimedia-dev qt6-charts-dev libqt6opengl6-dev libqt6sql6-sqlite libqt6sql6-psql libpq-dev libsqlite3-dev libgl-dev
  postgresql postgresql-client
  libssl-dev libsodium-dev libcurl4-openssl-dev libzip-dev libxlsxwriter-dev
  fonts-noto-cjk qt6-translations-l10n python3-aiosmtpd python3-xlrd python3-openpyxl poppler-utils xvfb xauth openssl dpkg-dev)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build=${TEVANU_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)"

case "$mode" in
  run)
    mkdir -p home
    exec "$build/src/tevanu" --home "$PWD/home"
    ;;
  test)
    cd "$build"
    exec ctest --output-on-failure --parallel "$(nproc)" --timeout 900
    ;;
  *)
    echo "usage: tools/dev.sh run|test" >&2
    exit 2
    ;;
esac

#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and benchmark.
# A warm run (everything present) only asks dpkg and returns.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  libagg-dev libtbb-dev
  libboost-program-options-dev
  libboost-thread-dev libboost-date-time-dev libboost-regex-dev
  libboost-iostreams-dev libboost-random-dev
  libimagequant-dev libleptonica-dev libexempi-dev libssl-dev libxxhash-dev
  liblzma-dev lzma-dev xz-utils libopenjp2-7-dev libjbig2dec0-dev
  libfreetype-dev libharfbuzz-dev liblcms2-dev libpng-dev libjpeg62-turbo-dev
  libtiff-dev zlib1g-dev libdeflate-dev libexpat1-dev libfontconfig-dev
  libgdiplus
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-urw-base35 fonts-dejavu-core fonts-liberation2 fonts-droid-fallback fontconfig
  fonts-wqy-microhei
  poppler-data libpdfbox2-java icc-profiles-free unicode-data
  qpdf poppler-utils locales unzip python3 python3-fonttools
)

missing=()
while read -r status pkg; do
  [ "$status" = "installed" ] || missing+=("$pkg")
done < <(for p in "${PACKAGES[@]}"; do
  s=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  echo "${s:-absent} $p"
done)

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

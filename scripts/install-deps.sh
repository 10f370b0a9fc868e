#!/usr/bin/env bash
# Installs every build, test and run dependency from Debian's packages.
# This is the only place the package list lives; it is safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libopencv-dev opencv-data            # core, imgproc, imgcodecs; Haar cascades
  libturbojpeg0-dev                    # JPEG codec
  libcurl4-openssl-dev libssl-dev openssl ca-certificates
  nlohmann-json3-dev
  libexiv2-dev
  libcairo2-dev libpango1.0-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  libcpp-httplib-dev                   # test servers only
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

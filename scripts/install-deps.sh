#!/usr/bin/env bash
# Installs every build, test and run dependency from Debian's packages.
# This is the only place the package list lives; it is safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libopencv-dev opencv-data            # core, imgproc, imgcodecs, objdetect; Haar cascades
  libturbojpeg0-dev libjpeg62-turbo-dev  # JPEG codec; its libjpeg API decodes parts of pictures
  libcurl4-openssl-dev libssl-dev openssl ca-certificates
  nlohmann-json3-dev
  libexiv2-dev
  libcairo2-dev libpango1.0-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  libcpp-httplib-dev                   # test servers only
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Real photographs for the face detector's tests: public-domain and CC0 pictures that
# scikit-image's Debian package carries. Only the two files are taken out of the
# downloaded package; the package and its Python dependencies are not installed.
# The tests look in the same folder (CMake cache variable KAVORI_TEST_PHOTOS_DIR).
photos_dir="${KAVORI_TEST_PHOTOS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/kavori/photos}"
photos=(astronaut.png camera.png)
have_all=1
for f in "${photos[@]}"; do [ -s "$photos_dir/$f" ] || have_all=0; done
if [ "$have_all" -eq 0 ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # apt fetches as its own sandbox user when run as root; let it write here.
  if [ "$(id -u)" -eq 0 ] && id _apt >/dev/null 2>&1; then chown _apt "$work"; fi
  if ! (cd "$work" && apt-get download -qq python3-skimage >/dev/null 2>&1); then
    $SUDO apt-get update -qq
    (cd "$work" && apt-get download -qq python3-skimage >/dev/null)
  fi
  mkdir -p "$work/x" "$photos_dir"
  dpkg-deb --fsys-tarfile "$work"/python3-skimage_*.deb |
    tar -x -C "$work/x" --wildcards --no-anchored "${photos[@]/#/skimage/data/}"
  for f in "${photos[@]}"; do
    src=$(find "$work/x" -path "*/skimage/data/$f" -print -quit)
    [ -s "$src" ] || { echo "install-deps: $f is not in python3-skimage" >&2; exit 1; }
    cp "$src" "$photos_dir/$f.part" && mv "$photos_dir/$f.part" "$photos_dir/$f"
  done
fi

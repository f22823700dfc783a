#!/usr/bin/env bash
# Installs every Debian package needed to build, test and run korvane and
# lumbrex. Unattended and repeatable; run as root on Debian 12.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libwxgtk3.2-dev libwxgtk-webview3.2-dev      # wxWidgets 3.2 GTK 3, aui, stc, webview
  libgtk-3-dev                                 # style sheets (GTK CSS) of the shell's skin
  libwebkit2gtk-4.0-dev                        # the web view's downloads and new windows
  zlib1g-dev libzip-dev libexpat1-dev                      # archive writer, web server program
  php-cli                                      # the PHP runtime of Resource/bin
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  binutils-mingw-w64-i686                      # windres: resource scripts
  xvfb xauth openbox x11-utils xdotool imagemagick   # GUI tests under Xvfb
  unzip zip wrk curl procps                    # independent readers, load tool
  fonts-dejavu-core
)

export DEBIAN_FRONTEND=noninteractive
if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps.sh: run as root" >&2
  exit 1
fi
apt-get update -q
apt-get install -y -q --no-install-recommends "${packages[@]}"

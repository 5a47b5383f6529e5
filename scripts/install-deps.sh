#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config lld
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite qt6-httpserver-dev qt6-websockets-dev qt6-multimedia-dev
  libgl-dev
  qt6-webengine-dev
  libpugixml-dev zlib1g-dev libzip-dev libjpeg-dev libsqlite3-dev
  googletest libgtest-dev libgmock-dev
  xdg-utils
  libxlsxwriter-dev
  libzint-dev fonts-liberation2 libzbar-dev
  libsane-dev
  unixodbc tdsodbc libqt6sql6-odbc
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The route-planner import reaches SQL Server through the FreeTDS ODBC driver.
if command -v odbcinst >/dev/null 2>&1 && ! odbcinst -q -d -n FreeTDS >/dev/null 2>&1; then
  lib=$(dpkg -L tdsodbc 2>/dev/null | grep -m1 '/libtdsodbc\.so$' || true)
  if [ -n "$lib" ]; then
    printf '[FreeTDS]\nDescription=FreeTDS\nDriver=%s\n' "$lib" > /tmp/freetds-odbcinst.ini
    $SUDO odbcinst -i -d -f /tmp/freetds-odbcinst.ini >/dev/null
    rm -f /tmp/freetds-odbcinst.ini
  fi
fi

# SPDX-License-Identifier: BSD-3-Clause
# Debian packages the build, the tests, scripts/format and bench/plot_scaling.py need. Sourced by
# scripts/test, scripts/demo and scripts/format; installs what is missing when run as root, else
# prints the exact command and stops.
VELLAMOR_PACKAGES="cmake make g++ clang clang-format-14 pkg-config libgtest-dev libgmock-dev libbenchmark-dev liberfa-dev python3 python3-matplotlib"
# The Python package: built with setuptools into a virtual environment (no
# package index), its array paths tested with numpy and against astropy.
# The command and the importers (not the library): argument parsing, JSON
# output, the leap-second list's SHA-1.
VELLAMOR_PACKAGES="$VELLAMOR_PACKAGES libcli11-dev nlohmann-json3-dev nettle-dev"
VELLAMOR_PACKAGES="$VELLAMOR_PACKAGES python3-venv python3-setuptools python3-wheel python3-numpy python3-astropy"

vellamor_ensure_packages() {
  local missing=""
  for p in $VELLAMOR_PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" = 0 ]; then
    echo "Installing missing packages:$missing" >&2
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
  else
    echo "Missing packages. Run:" >&2
    echo "  sudo apt-get install -y$missing" >&2
    return 1
  fi
}

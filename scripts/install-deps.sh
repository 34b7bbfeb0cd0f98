#!/usr/bin/env bash
# Installs the Debian packages the build needs, when they are missing.
# Runs apt-get through sudo when the user is not root. Boost (Beast and Asio,
# header only) is the web server of logininfo-sim serve; chromium, its
# driver and Selenium run the browser tests of its page (label browser), and
# the font draws the demo account's Chinese channel name in the screenshots.
# setuptools, wheel, pip and venv build the Python package's wheel offline and
# install it into a fresh virtual environment (json.python_dist).
# dpkg-dev (dpkg-shlibdeps), help2man (the tools' manual pages), lintian and
# man-db make and check the Debian packages (install.deb).
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config clang-format
  zlib1g-dev libutfcpp-dev libpugixml-dev libsystemd-dev libcli11-dev nlohmann-json3-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev libprotobuf-dev protobuf-compiler libsqlite3-dev
  python3 python3-pytest python3-setuptools python3-wheel python3-pip python3-venv
  libboost1.81-dev
  chromium chromium-driver python3-selenium fonts-wqy-microhei
  dpkg-dev help2man lintian man-db
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

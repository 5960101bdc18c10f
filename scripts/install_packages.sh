#!/usr/bin/env bash
# Installs the packages of scripts/packages.txt that are not installed yet (sudo when not root).
set -euo pipefail
list="$(dirname "$0")/packages.txt"

missing=()
while read -r p; do
  p="${p%%#*}"
  p="${p//[[:space:]]/}"
  [ -z "$p" ] && continue
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done <"$list"
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update -qq
# jackd2 asks whether to allow real-time priority; the default answer (no) is what we want.
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"

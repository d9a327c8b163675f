# Sourced by run.sh and test.sh: installs the Debian packages named in $@ that are missing.
install_missing() {
  local missing=()
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Please install as root: ${missing[*]}" >&2; return 1; }
    sudo=(sudo)
  fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq &&
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# librsvg2-bin renders the icon's fixed sizes from its SVG; qt6-translations-l10n gives Qt's own
# texts (file dialogs, box buttons) in Russian, like the window; qt6-l10n-tools compiles the
# window's translations; qt6-multimedia-dev plays the sound through the desktop's sound server.
BUILD_PACKAGES=(build-essential cmake ninja-build libgtest-dev qt6-base-dev qt6-translations-l10n
  qt6-l10n-tools qt6-multimedia-dev fonts-liberation librsvg2-bin)

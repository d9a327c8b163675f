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

# What the Debian build needs, read from debian/control's Build-Depends (the one list of them):
# the first name of each, with debhelper for the debhelper-compat it provides.
debian_build_depends() {
  awk '/^[^ \t#]/ {on = sub(/^Build-Depends:/, "")} on && !/^#/' "$1" | tr ',' '\n' |
    sed -E 's/[(<[|].*//' | awk 'NF {print $1}' | sed 's/^debhelper-compat$/debhelper/'
}

# Beside those (cmake, Qt 6 and its tools, librsvg2-bin for the icon sizes, debhelper for the
# packages): the compilers, Ninja (the generator of the scripts), GoogleTest for the tests, and
# what the window needs to run as designed: qt6-translations-l10n gives Qt's own texts (file
# dialogs, box buttons) in Russian, like the window, and fonts-liberation the font it is laid out
# for.
mapfile -t BUILD_PACKAGES < <(debian_build_depends "$(dirname "${BASH_SOURCE[0]}")/../debian/control")
BUILD_PACKAGES+=(build-essential ninja-build libgtest-dev qt6-translations-l10n fonts-liberation)

# install_packages WHO PACKAGE...: installs with apt-get those of the Debian packages that are
# missing (quick when all are there). WHO names the calling script in its messages.
install_packages() {
  local who=$1
  shift
  local missing=() package
  for package in "$@"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
  done
  ((${#missing[@]})) || return 0
  echo "$who: installing ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "$who: these packages are missing and installing them needs root: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# add_architecture WHO ARCH: lets apt-get install ARCH's packages (PACKAGE:ARCH), added with dpkg
# when missing.
add_architecture() {
  local who=$1 arch=$2
  dpkg --print-foreign-architectures | grep -qx "$arch" && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "$who: the $arch architecture is missing and adding it needs root" >&2
    exit 1
  fi
  echo "$who: adding the $arch architecture"
  dpkg --add-architecture "$arch"
  apt-get update -qq
}

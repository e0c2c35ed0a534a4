# Debian packages the builds need; sourced by the other scripts.
# qp_require <package>...: installs the missing ones when run as root, otherwise names them and fails.
qp_missing_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  echo "${missing[@]}"
}

qp_require() {
  local missing
  missing=$(qp_missing_packages "$@")
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" = 0 ]; then
    echo "Installing missing Debian packages: $missing"
    apt-get update -qq
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
  else
    echo "Missing Debian packages. Install them with:"
    echo "  sudo apt-get install --no-install-recommends $missing"
    return 1
  fi
}

QP_NATIVE_PACKAGES="cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libgmime-3.0-dev libedit-dev"
QP_MEMCHECK_PACKAGES="valgrind"
# clang with libFuzzer's runtime (libclang-rt) and llvm-symbolizer for the fuzzers' stack traces.
QP_FUZZ_PACKAGES="clang libclang-rt-14-dev llvm-14"
QP_WIN32_PACKAGES="g++-mingw-w64-i686 mingw-w64-tools wine wine32:i386 wine64 libwine-dev xvfb xauth nsis imagemagick"

# The 32-bit Wine packages need the i386 architecture.
qp_enable_i386() {
  dpkg --print-foreign-architectures | grep -q i386 && return 0
  if [ "$(id -u)" = 0 ]; then
    dpkg --add-architecture i386
  else
    echo "Wine needs the i386 architecture: sudo dpkg --add-architecture i386 && sudo apt-get update"
    return 1
  fi
}

# Helpers of the bench-*.sh scripts, which source this file after setting
# root (the project folder), work (their scratch folder), and build_dir and
# imprillo (the build folder and the converter in it).

# shellcheck source=scripts/build-options.sh
source "$root/scripts/build-options.sh"

# Builds the converter when it is not there yet (scripts/build-imprillo.sh:
# a new build folder is configured without tests or benchmarks, one
# configured already keeps its options; only the converter is built). A
# converter already built is measured as it is, but never one of a folder
# configured for other work in a way that would make the times mean
# nothing (check_measured_build).
build_imprillo_if_missing() {
  [ -x "$imprillo" ] ||
    BUILD_DIR="$build_dir" JOBS=${JOBS:-3} bash "$root/scripts/build-imprillo.sh" >/dev/null
  check_measured_build
}

# The converter to measure: the one IMPRILLO names as it is, else the
# converter of the build folder, built again first so that it is the
# sources' own (scripts/build-imprillo.sh, as build_imprillo_if_missing).
use_or_build_imprillo() {
  if [ -n "${IMPRILLO:-}" ]; then
    imprillo=$IMPRILLO
  else
    BUILD_DIR="$build_dir" JOBS=${JOBS:-3} bash "$root/scripts/build-imprillo.sh" >/dev/null
    check_measured_build
  fi
}

# Stops the benchmark when the build folder is configured with the
# sanitizers or without optimisation (options a folder keeps from earlier
# work): such a converter is several times slower and larger, and its
# figures would be taken for the program's.
check_measured_build() {
  local build_type
  build_type=$(cached_value "$build_dir" CMAKE_BUILD_TYPE)
  if cached_on "$build_dir" IMPRILLO_SANITIZE; then
    echo "$(basename "$0"): $build_dir is configured with IMPRILLO_SANITIZE=ON; measure an optimised build" \
         "(BUILD_DIR=another folder, or cmake -S . -B $build_dir -DIMPRILLO_SANITIZE=OFF)" >&2
    exit 1
  fi
  case "$build_type" in
    Release|RelWithDebInfo|MinSizeRel) ;;
    *)
      echo "$(basename "$0"): $build_dir is configured with CMAKE_BUILD_TYPE=${build_type:-(none)}, not an" \
           "optimised build; measure one (BUILD_DIR=another folder, or" \
           "cmake -S . -B $build_dir -DCMAKE_BUILD_TYPE=RelWithDebInfo)" >&2
      exit 1 ;;
  esac
}

# CPU seconds (user + system, scripts/cpu-time.py) and peak resident memory
# (MiB) of one run of a command, in an empty $work/out. With repeat set above
# 1 the command runs that many times in a row and the time is divided.
cpu_once() {
  rm -rf "$work/out"; mkdir -p "$work/out"
  python3 "$root/scripts/cpu-time.py" --repeat "${repeat:-1}" "$@" | awk '{ print $1, $2 }'
}
# The CPU seconds alone.
cpu_seconds() { cpu_once "$@" | awk '{ print $1 }'; }
# Of two results ("seconds" or "seconds memory"), the one with the least
# time; an empty second one counts as none.
least() { awk -v a="$1" -v b="$2" 'BEGIN { split(a, x, " "); split(b, y, " "); print (b == "" || x[1] < y[1]) ? a : b }'; }
# a / b with two decimals (0 when b is 0).
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
# Writes the dense text pages of scripts/make-text-pages.py into folder $1:
# text.pdf (10,000 glyphs) and text-20.pdf (20 copies of it).
make_text_pages() { python3 "$root/scripts/make-text-pages.py" "$1"; }
# Installs python3-pil for /usr/bin/python3 when it is missing (the scripts
# that make photograph-like pages need it).
need_pil() {
  if ! /usr/bin/python3 -c 'import PIL' 2>/dev/null; then
    local SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
    $SUDO apt-get install -y -qq --no-install-recommends python3-pil >/dev/null
  fi
}

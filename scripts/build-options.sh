# Reading the options a build folder was configured with, for the scripts
# that reuse build/ (scripts/build.sh, scripts/test.sh, scripts/build-imprillo.sh
# and the bench-*.sh scripts), which source this file.

# The value of a CMake cache entry of the build folder $1 (empty when the
# folder is not configured or has no such entry).
cached_value() {
  [ -f "$1/CMakeCache.txt" ] || return 0
  sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt" | head -n 1
}

# Whether the cache entry $2 of the build folder $1 is on (ON, TRUE, YES,
# Y or a number other than 0, as CMake reads it).
cached_on() {
  local value
  value=$(cached_value "$1" "$2" | tr '[:lower:]' '[:upper:]')
  case "$value" in
    ON|TRUE|YES|Y) return 0 ;;
    ''|0|OFF|FALSE|NO|N|IGNORE|NOTFOUND|*-NOTFOUND) return 1 ;;
    *[!0-9.]*) return 1 ;;
    *) return 0 ;;
  esac
}

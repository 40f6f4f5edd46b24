#!/usr/bin/env bash
# Builds one of the shipped pieces twice, as two packagers would, and checks that the files come out
# byte for byte the same. Both builds take SOURCE_DATE_EPOCH from the last commit; they differ in
# the folder the sources sit in (its name and depth), the umask, the time zone (their local dates
# always differ), the locale and the time of day (the second runs with its clock 9.5 hours on).
# Each piece is built as README tells a packager to:
#   deb      cmake, cmake --build and cpack -G DEB: zintara_<version>_<arch>.deb
#   windows  tools/dev windows, with the Windows libraries already built (WINDOWS_DIR/deps), which
#            both builds share: the folder they were built in stays out of the program
#   web      emcmake cmake -S web and cmake --build: the page's three files
# Usage: check_reproducible.sh SOURCE_DIR SCRATCH_DIR deb|windows|web [WINDOWS_DIR]
#        (run by itself as: check_reproducible.sh --build PIECE SRC OUT WINDOWS_DIR, one build)
set -euo pipefail

# Builds the piece from the sources in `src`, leaving what ships in `out`.
build_piece() {  # piece src out windows_dir
  local piece=$1 src=$2 out=$3 windows_dir=$4
  mkdir -p "$out"
  case "$piece" in
    deb)
      cmake -S "$src" -B "$src/../build" -G Ninja
      cmake --build "$src/../build"
      cpack --config "$src/../build/CPackConfig.cmake" -G DEB -B "$src/../cpack"
      cp "$src/../cpack"/*.deb "$out/"
      ;;
    windows)
      mkdir -p "$src/build-win"
      ln -s "$windows_dir/deps" "$src/build-win/deps"
      "$src/tools/dev" windows
      cp "$src/build-win/zintara.exe" "$src"/build-win/zintara-*-x64.msi "$out/"
      ;;
    web)
      # As tools/dev does: Debian's emcc finds its JavaScript parser there.
      export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
      emcmake cmake -S "$src/web" -B "$src/../build-emscripten" -G Ninja -DZINTARA_WEB_PAGE_DIR="$out"
      cmake --build "$src/../build-emscripten"
      ;;
  esac
}

if [ "${1:-}" = --build ]; then
  shift
  build_piece "$@"
  exit
fi

source_dir=$1 scratch=$2 piece=$3 windows_dir=${4:-}
. "$(dirname "$0")/checks.sh"

for tool in git faketime; do
  command -v "$tool" >/dev/null || { echo "$tool is missing; tools/setup windows installs it"; exit 1; }
done
epoch=$(git -C "$source_dir" log -1 --format=%ct) || { echo "the sources are not a git checkout"; exit 1; }
rm -rf "$scratch"
mkdir -p "$scratch"

# The sources as a checkout has them (tracked and new files, nothing ignored), unpacked under the
# builder's umask.
copy_sources() {  # destination
  mkdir -p "$1"
  (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
     tar --null --ignore-failed-read -T - -cf -) | (cd "$1" && tar --no-same-permissions -xf -)
}

# Each builder: name, umask, time zone (POSIX form, so no time zone data is needed), locale, clock.
builders=(
  "a|022|AAA+12|C.UTF-8|"
  "builder-b/a/longer/path|002|BBB-14|C|+34200"
)
for row in "${builders[@]}"; do
  IFS='|' read -r name mask zone locale clock_shift <<<"$row"
  root=$scratch/$name
  copy_sources "$root/zintara-src"
  echo "Building the $piece piece in $root (umask $mask, TZ=$zone, LC_ALL=$locale, clock ${clock_shift:-as it is})"
  (
    umask "$mask"
    export SOURCE_DATE_EPOCH=$epoch TZ=$zone LC_ALL=$locale LANG=$locale
    clock=()
    [ -n "$clock_shift" ] && clock=(faketime -f "$clock_shift")
    "${clock[@]}" bash "$0" --build "$piece" "$root/zintara-src" "$root/out" "$windows_dir"
  ) >"$root.log" 2>&1 || { tail -n 40 "$root.log"; check "the $piece piece builds in $root" "yes" "no"; finish; }
done

# A listing of a file's members, for the kinds that have them.
members_of() {  # file
  case "$1" in
    *.deb) ar tv "$1"; dpkg-deb -c "$1"; dpkg-deb -I "$1" ;;
    *.exe) x86_64-w64-mingw32-objdump -x "$1" ;;
    *.msi) msiinfo suminfo "$1"; for table in $(msiinfo tables "$1"); do msiinfo export "$1" "$table"; done ;;
  esac 2>&1
}

# What differs, where two files do: the first bytes apart, the readable strings and the members
# that differ.
describe_difference() {  # a b
  echo "--- $(basename "$1"): first differing bytes (offset, octal a, octal b)"
  cmp -l "$1" "$2" 2>/dev/null | head -n 5 || true
  echo "--- strings only in one of them"
  diff <(strings -a "$1") <(strings -a "$2") | head -n 10 || true
  echo "--- members that differ"
  diff <(members_of "$1") <(members_of "$2") | head -n 20 || true
}

a=$scratch/a/out b=$scratch/builder-b/a/longer/path/out
check "the same files made" "$(cd "$a" && ls | tr '\n' ' ')" "$(cd "$b" && ls | tr '\n' ' ')"
for file in "$a"/*; do
  name=$(basename "$file")
  if cmp -s "$file" "$b/$name"; then
    check "$name byte for byte" "same" "same"
  else
    check "$name byte for byte" "same" "different"
    describe_difference "$file" "$b/$name"
  fi
done
finish

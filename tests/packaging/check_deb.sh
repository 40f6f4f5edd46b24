#!/usr/bin/env bash
# Builds the Debian package with CPack, unpacks it into a scratch root and checks its files and control data.
# Usage: check_deb.sh BUILD_DIR SCRATCH_DIR PROJECT_VERSION ICO_FILE BUILT_PROGRAM
set -euo pipefail
build=$1 scratch=$2 project_version=$3 ico=$4 built=$5
. "$(dirname "$0")/checks.sh"

rm -rf "$scratch"
mkdir -p "$scratch"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; exit 1; }
version=$(version_text "$project_version")
arch=$(dpkg --print-architecture)

shopt -s nullglob
debs=("$scratch"/out/*.deb)
check "one package made" "1" "${#debs[@]}"
[ "${#debs[@]}" -eq 1 ] || finish
deb=${debs[0]}
check "package file name" "zintara_${version}_${arch}.deb" "$(basename "$deb")"
check "control Package" "zintara" "$(dpkg-deb -f "$deb" Package)"
check "control Version" "$version" "$(dpkg-deb -f "$deb" Version)"
check "control Architecture" "$arch" "$(dpkg-deb -f "$deb" Architecture)"

# Each runtime library of SDL2 and libjpeg-turbo that the program links must be named by its package.
depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ *(.*//; s/ *|.*//')
needed=$(readelf -d "$built" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for family in "SDL2|libSDL2" "libjpeg-turbo|libturbojpeg\|libjpeg\."; do
  name=${family%%|*} pattern=${family#*|}
  sonames=$(grep "^\($pattern\)" <<<"$needed" || true)
  check "program links a $name library" "yes" "$([ -n "$sonames" ] && echo yes || echo no)"
  for soname in $sonames; do
    owner=$(dpkg -S "*/$soname" 2>/dev/null | grep -v -- '-dev' | head -n1 | cut -d: -f1)
    check "Depends names $owner ($soname)" "$owner" "$(grep -x -m1 -- "$owner" <<<"$depends" || true)"
  done
done

root=$scratch/root
dpkg -x "$deb" "$root"
check_installed_files "$root/usr"
program=$root/usr/bin/zintara
check "version record FileVersion" "$version" "$(record_field "$program" FileVersion)"
check "version record ProductVersion" "$version" "$(record_field "$program" ProductVersion)"
check "icon group in the program file" "same" "$(embedded_icon_matches "$program" "$ico")"
check "entry version" "$version" "$(desktop_key "$root/usr/share/applications/zintara.desktop" X-Zintara-Version)"
doc=$root/usr/share/doc/zintara
check "changelog's latest version" "$version" "$(zcat "$doc/changelog.gz" | sed -n '1s/^zintara (\([^)]*\)).*/\1/p')"
check "copyright's licence of every file" "Files: * Expat" \
  "$(awk '/^Files:/ {files = $0} /^License:/ && files {print files, $2; files = ""}' "$doc/copyright")"

# Debian's own checks of a package, the pedantic ones too: no error and no warning. Other tags
# (information, pedantic notes) are listed.
if command -v lintian >/dev/null; then
  lintian --pedantic --info --display-experimental "$deb" 2>/dev/null >"$scratch/lintian.txt" || true
  cat "$scratch/lintian.txt"
  check "lintian errors and warnings" "" "$(grep -E '^[EW]: ' "$scratch/lintian.txt" | cut -d' ' -f3 | sort -u | tr '\n' ' ')"
else
  check "lintian installed (tools/setup installs it)" "yes" "no"
fi
finish

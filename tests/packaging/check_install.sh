#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks that each file lands where a desktop looks for it.
# Usage: check_install.sh BUILD_DIR SCRATCH_DIR PROJECT_VERSION ICO_FILE
set -euo pipefail
build=$1 scratch=$2 project_version=$3 ico=$4
. "$(dirname "$0")/checks.sh"

rm -rf "$scratch"
mkdir -p "$scratch"
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; exit 1; }
version=$(version_text "$project_version")

check_installed_files "$prefix"
want_list=$(for row in "${installed_files[@]}"; do echo "${row%%|*}"; done | sort | tr '\n' ' ')
have_list=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort | tr '\n' ' ')
check "installed files, all and only these" "$want_list" "$have_list"

program=$prefix/bin/zintara
entry=$prefix/share/applications/zintara.desktop
metainfo=$prefix/share/metainfo/org.zintara.zintara.metainfo.xml
check "version record owner (readelf -n)" "Zintara" "$(record_owner "$program")"
check "version record FileVersion" "$version" "$(record_field "$program" FileVersion)"
check "version record ProductVersion" "$version" "$(record_field "$program" ProductVersion)"
check "version record FileVersionNumber" "$project_version" "$(record_field "$program" FileVersionNumber)"
check "version record Language" "en-US" "$(record_field "$program" Language)"
check "strings shows the file version" "FileVersion=$version" "$(strings "$program" | grep -m1 '^FileVersion=' || true)"
check "icon group in the program file" "same" "$(embedded_icon_matches "$program" "$ico")"

check "entry Name" "Morvalin Vindrel" "$(desktop_key "$entry" Name)"
check "entry Terminal" "false" "$(desktop_key "$entry" Terminal)"
check "entry Exec is an installed program" "program" "$(kind_of "$prefix/bin/$(desktop_key "$entry" Exec)")"
for side in 16 32; do
  check "entry Icon at ${side} px in hicolor" "png $side x $side" \
    "$(kind_of "$prefix/share/icons/hicolor/${side}x${side}/apps/$(desktop_key "$entry" Icon).png")"
done
check "entry version" "$version" "$(desktop_key "$entry" X-Zintara-Version)"
check "metainfo launches the installed entry" "zintara.desktop" \
  "$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")"
check "metainfo release version" "$version" "$(sed -n 's|.*<release version="\([^"]*\)".*|\1|p' "$metainfo")"
check "metainfo summary is one line" "1" "$(grep -c '<summary>.*</summary>' "$metainfo")"
finish

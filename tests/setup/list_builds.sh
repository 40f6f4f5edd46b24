#!/usr/bin/env bash
# Builds what a command builds from the packages of its `tools/setup` list alone: for `run` the
# plain program, as `tools/dev run` does; for `web` the browser page, as `tools/dev web` does. A
# scratch root holds only the files of the list's packages, of what they depend on (Depends and
# Pre-Depends, as installed here: what apt installs without recommends) and of Debian's essential
# set; the build takes its tools from the root's bin and its headers, libraries and pkg-config
# modules from the root as its sysroot. A build dependency put in another list is missing there,
# and the configure or the build fails. The root and the build are kept for the next run while the
# packages stay the same.
# Usage: list_builds.sh SOURCE_DIR SCRATCH_DIR MULTIARCH_TRIPLET run|web
set -euo pipefail
src=$1 scratch=$2 multiarch=$3 purpose=$4
. "$src/tests/packaging/checks.sh"
root=$scratch/root
build=$scratch/build

mapfile -t listed < <("$src/tools/setup" --list "$purpose")
installed_listed=$({ dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${listed[@]}" 2>/dev/null || true; } |
  awk '$1 == "ii" {print $2}' | sort -u | tr '\n' ' ')
check "the $purpose list's packages installed (tools/setup $purpose)" "$(printf '%s ' "${listed[@]}")" "$installed_listed"

# The installed packages of this architecture, and the closure of the list and the essential set.
closure=$(
  dpkg-query -W -f='${db:Status-Abbrev}\t${Architecture}\t${binary:Package}\t${Package}\t${Essential}\t${Provides}\t${Pre-Depends}, ${Depends}\n' |
  awk -F'\t' -v arch="$(dpkg --print-architecture)" -v wanted="${listed[*]}" '
    function bare(item) {  # "libfoo:any (>= 1)" -> "libfoo"
      sub(/^ +/, "", item); sub(/[ (].*/, "", item); sub(/:.*/, "", item); return item
    }
    $1 ~ /^ii/ && ($2 == arch || $2 == "all") {
      pkg[$4] = $3; deps[$3] = $7
      if ($5 == "yes") start[$3] = 1
      n = split($6, provided, ",")
      for (i = 1; i <= n; i++) { p = bare(provided[i]); if (p != "" && !(p in provider)) provider[p] = $3 }
    }
    function add(p) { if (!(p in seen)) { seen[p] = 1; queue[++last] = p } }
    END {
      split(wanted, w, " "); for (i in w) if (w[i] in pkg) add(pkg[w[i]])
      for (p in start) add(p)
      for (head = 1; head <= last; head++) {
        n = split(deps[queue[head]], items, ",")
        for (i = 1; i <= n; i++) {
          m = split(items[i], alternatives, "|")
          for (j = 1; j <= m; j++) {
            a = bare(alternatives[j])
            if (a in pkg) { add(pkg[a]); break }
            if (a in provider) { add(provider[a]); break }
          }
        }
      }
      for (i = 1; i <= last; i++) print queue[i]
    }' | sort
)
key=$(printf '%s\n' "$closure"; sha256sum "$0" | cut -d' ' -f1)

if [ ! -f "$root/.packages" ] || [ "$(cat "$root/.packages")" != "$key" ]; then
  rm -rf "$root" "$build" "$scratch/page"
  mkdir -p "$root/etc/alternatives"
  # The merged /usr of the system: /bin, /lib and the rest as links into usr/, and the packages'
  # files under them put where the links lead.
  merged=()
  for top in /bin /sbin /lib /lib32 /lib64 /libx32; do
    if [ -L "$top" ]; then
      ln -s "$(readlink "$top")" "$root$top"
      merged+=(-e "s|^$top/|$(readlink -f "$top")/|")
    fi
  done
  files=() links=()
  while IFS= read -r path; do
    if [ -L "$root$path" ]; then
      continue  # /lib and the like, made above
    elif [ -L "$path" ]; then
      links+=("$path")
    elif [ -f "$path" ]; then
      files+=("$path")
    fi
  done < <(dpkg-query -L $closure | grep '^/' | sed "${merged[@]}" | sort -u)
  # The packages' links as they are, the absolute ones pointed into the root; then their files, as
  # links to the system's own; then the alternatives (cc, c++, ...) whose programs the root holds,
  # as the packages' scripts made them.
  printf '%s\0' "${links[@]}" | xargs -0 cp -P --parents -t "$root"
  find "$root" -type l -lname '/*' -printf '%p\t%l\n' | while IFS=$'\t' read -r link target; do
    ln -sfn "$root$target" "$link"
  done
  printf '%s\0' "${files[@]}" | xargs -0 cp -s --parents -t "$root"
  for alternative in /etc/alternatives/*; do
    [ -L "$alternative" ] || continue
    target=$(readlink "$alternative")
    if [ -e "$root$target" ]; then ln -s "$root$target" "$root$alternative"; fi
  done
  echo "$key" >"$root/.packages"
fi
echo "root: $(wc -w <<<"$closure") packages (the $purpose list, what it depends on, the essential set)"

# Nothing from outside the root: its programs alone on PATH, its pkg-config modules alone, the
# compiler pointed at it as the sysroot, and Emscripten at its LLVM, Binaryen and Node.
in_root() {
  env -i HOME="$scratch" LANG=C.UTF-8 PATH="$root/usr/bin:$root/usr/sbin" \
    PKG_CONFIG_SYSROOT_DIR="$root" \
    PKG_CONFIG_LIBDIR="$root/usr/lib/$multiarch/pkgconfig:$root/usr/lib/pkgconfig:$root/usr/share/pkgconfig" \
    EM_LLVM_ROOT="$root/usr/bin" EM_BINARYEN_ROOT="$root/usr" EM_NODE_JS="$root/usr/bin/node" \
    NODE_PATH="$root/usr/share/nodejs" \
    "$@"
}
case "$purpose" in
  run)
    configure=(cmake -S "$src" -B "$build" -G Ninja -DCMAKE_SYSROOT="$root" -DZINTARA_WERROR=ON
               -DBUILD_TESTING=OFF -DZINTARA_ART_TOOLS=OFF -DZINTARA_BENCH=OFF) ;;
  web)
    configure=(emcmake cmake -S "$src/web" -B "$build" -G Ninja -DZINTARA_WERROR=ON
               -DZINTARA_WEB_PAGE_DIR="$scratch/page") ;;
esac
configured=no built=no
if in_root "${configure[@]}" >"$scratch/configure.log" 2>&1; then
  configured=yes
  if in_root cmake --build "$build" -j "$(nproc)" >"$scratch/build.log" 2>&1; then
    built=yes
  else
    tail -n 30 "$scratch/build.log"
  fi
else
  tail -n 30 "$scratch/configure.log"
fi
check "configured with the $purpose list alone" yes "$configured"
check "built with the $purpose list alone" yes "$built"
case "$purpose" in
  run) check "the program" program "$(kind_of "$build/zintara")" ;;
  web) check "the page's files" "icon-192.png icon-32.png icon-512.png index.html manifest.webmanifest sw.js title.jpg zintara.js zintara.wasm" "$(ls "$scratch/page" 2>/dev/null | tr '\n' ' ' | sed 's/ $//')" ;;
esac
finish

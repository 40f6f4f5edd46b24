#!/usr/bin/env bash
# Assembles the generated data files (the picture streams; the version record and icon group) for
# 32-bit ARM and aarch64, with clang's own assembler and with GNU as (the one g++ uses), and checks
# each object: every stream byte for byte with its size word and symbol size, the note and the icon.
# Usage: check_embedded_data.sh STREAMS_S VERSION_RECORD_S STORED_DIR ICO_FILE SCRATCH_DIR PROJECT_VERSION
set -euo pipefail
streams=$1 record=$2 stored=$3 ico=$4 scratch=$5 project_version=$6
. "$(dirname "$0")/checks.sh"

command -v clang >/dev/null || { echo "clang is missing; tools/setup installs it"; exit 1; }
rm -rf "$scratch"
mkdir -p "$scratch"
version=$(version_text "$project_version")

# A section's bytes, read from the object file at the offset readelf gives (all three are ELF).
section_bytes() {  # object section
  local off size
  read -r off size < <(readelf -SW "$1" | sed 's/^ *\[ *[0-9]*\] *//' |
    awk -v name="$2" '$1 == name {print $4, $5}')
  dd if="$1" iflag=skip_bytes,count_bytes skip=$((16#$off)) count=$((16#$size)) bs=64K status=none
}

symbol_size() {  # object symbol
  local size
  size=$(readelf -sW "$1" | awk -v name="$2" '$8 == name {print $3}')
  echo $((size))
}

for target in arm-linux-gnueabihf aarch64-linux-gnu; do
  for assembler in clang "GNU as"; do
    flags=(--target=$target)
    [ "$target" = arm-linux-gnueabihf ] && flags+=(-march=armv7-a)
    if [ "$assembler" = "GNU as" ]; then
      if ! command -v "$target-as" >/dev/null; then
        check "$target-as installed (tools/setup installs it)" "yes" "no"
        continue
      fi
      flags+=(-fno-integrated-as)
    fi
    what="$target, $assembler:"
    out=$scratch/$target-${assembler// /-}
    mkdir -p "$out"
    assembled=yes
    for source in "$streams" "$record"; do
      clang "${flags[@]}" -c "$source" -o "$out/$(basename "$source").o" 2>>"$out/errors.txt" || assembled=no
    done
    check "$what both files assemble" "yes" "$assembled"
    [ "$assembled" = yes ] || { cat "$out/errors.txt"; continue; }

    objects=$out/$(basename "$streams").o
    matched=0 differing=""
    for file in "$stored"/*.jpg; do
      name=$(basename "$file" .jpg)
      size=$(stat -c %s "$file")
      section_bytes "$objects" ".rodata.zintara_$name" >"$out/section.bin"
      word=$(tail -c 4 "$out/section.bin" | od -An -tu4 | tr -d ' ')
      if cmp -s -n "$size" "$out/section.bin" "$file" && [ "$word" = "$size" ] &&
         [ "$(symbol_size "$objects" "zintara_stream_$name")" = "$size" ]; then
        matched=$((matched + 1))
      else
        differing+="$name "
      fi
    done
    check "$what streams equal to their files, with size word and symbol size" \
      "$(find "$stored" -name '*.jpg' | wc -l) ${differing}" "$matched ${differing}"

    program=$out/$(basename "$record").o
    check "$what version record owner" "Zintara" "$(record_owner "$program")"
    check "$what version record FileVersion" "$version" "$(record_field "$program" FileVersion)"
    section_bytes "$program" .zintara.icon >"$out/icon.ico"
    check "$what icon group" "same" "$(cmp -s "$out/icon.ico" "$ico" && echo same || echo different)"
  done
done
finish

# Shared by the install and package checks: a table checker and readers of the program file's identity.
# Each check prints one row, expected against actual; `finish` fails the script if any row failed.

failures=0
check() {  # what expected actual
  if [ "$2" = "$3" ]; then
    printf 'ok    %-58s %s\n' "$1" "$3"
  else
    printf 'FAIL  %-58s expected [%s], got [%s]\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "all checks passed"
}

# "1.00" from "1.0.0.0": major, then the minor in two digits.
version_text() {
  local major minor
  IFS=. read -r major minor _ <<<"$1"
  printf '%d.%02d' "$major" "$minor"
}

# The value of KEY in the program file's version record, or nothing.
record_field() {  # program key
  readelf -p .note.zintara.version "$1" 2>/dev/null |
    sed -n 's/^ *\[ *[0-9a-f]*\] *//p' | sed -n "s/^$2=//p" | head -n1
}

# The owner name of the program file's version note, as readelf -n lists it.
record_owner() {
  readelf -n "$1" 2>/dev/null | awk '/^Displaying notes found in: \.note\.zintara\.version/ {f = 1; next} f && NF > 1 && $1 != "Owner" {print $1; exit}'
}

# Whether the icon group embedded in the program file is byte for byte the given .ico.
embedded_icon_matches() {  # program ico
  local out
  out=$(mktemp)
  objcopy -O binary -j .zintara.icon "$1" "$out" 2>/dev/null
  if cmp -s "$out" "$2"; then echo same; else echo different; fi
  rm -f "$out"
}

# A key's value in a desktop entry's main group.
desktop_key() {  # file key
  sed -n "s/^$2=//p" "$1" | head -n1
}

# The kind of file, as the checks name it.
kind_of() {
  local path=$1 what
  [ -e "$path" ] || { echo missing; return; }
  what=$(file -b "$path")
  case "$what" in
    ELF*executable*) echo "program" ;;
    PNG\ image\ data,*) echo "png ${what#PNG image data, }" | cut -d, -f1 ;;
    XML*) echo "xml" ;;
    gzip\ compressed\ data,\ max\ compression,\ from\ Unix*)
      case "$(zcat "$path" | head -n1)" in
        .TH\ *) echo "manual page, gzip -9" ;;
        zintara\ \(*) echo "changelog, gzip -9" ;;
        *) echo "other: gzip -9" ;;
      esac ;;
    *)
      case "$(head -n1 "$path")" in
        "[Desktop Entry]") echo "desktop entry" ;;
        "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/") echo "machine-readable copyright" ;;
        *) echo "other: $what" ;;
      esac ;;
  esac
}

# Every file an install makes, relative to its prefix, and what each must be.
installed_files=(
  "bin/zintara|program"
  "share/applications/zintara.desktop|desktop entry"
  "share/icons/hicolor/16x16/apps/zintara.png|png 16 x 16"
  "share/icons/hicolor/32x32/apps/zintara.png|png 32 x 32"
  "share/metainfo/org.zintara.zintara.metainfo.xml|xml"
  "share/man/man1/zintara.1.gz|manual page, gzip -9"
  "share/doc/zintara/copyright|machine-readable copyright"
  "share/doc/zintara/changelog.gz|changelog, gzip -9"
)
check_installed_files() {  # prefix: each file there, and of its kind
  local row
  for row in "${installed_files[@]}"; do
    check "${row%%|*}" "${row#*|}" "$(kind_of "$1/${row%%|*}")"
  done
}

#!/usr/bin/env bash
# Checks a kongju .deb as apt and a user meet it: the control fields apt
# decides by, dependencies covering every library the program loads, what
# lands where in the file system, and the program unpacked from the package
# running on this machine's libraries, on a real X display.
# Usage: package_deb_test.sh BUILD_DIR X11_CLOSE  (BUILD_DIR holds one kongju_*.deb)
set -uo pipefail
export LC_ALL=C.UTF-8
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
debs=("$1"/kongju_*.deb)
deb=${debs[0]}
closer=$2
[ ${#debs[@]} -eq 1 ] && [ -f "$deb" ] || { echo "expected one kongju_*.deb in $1, found: ${debs[*]}"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
dpkg-deb -x "$deb" "$root" || { echo "dpkg-deb cannot unpack $deb"; exit 1; }
binary=$root/usr/bin/kongju

passed=0
failed=0
# check NAME COMMAND...: the command's output is shown only when it fails.
check() {
  local name=$1 out
  shift
  if out=$("$@" 2>&1); then
    passed=$((passed + 1))
    echo "ok   $name"
  else
    failed=$((failed + 1))
    echo "FAIL $name"
    printf '%s\n' "$out" | sed 's/^/     /'
  fi
}

field() { dpkg-deb -f "$deb" "$1"; }
# Package names of a relation field, without versions or alternatives' bars.
names() { field "$1" | tr ',|' '\n\n' | sed 's/(.*//; s/^ *//; s/ *$//; /^$/d'; }
expect_field() {
  [ "$(field "$1")" = "$2" ] || { echo "$1 is '$(field "$1")', expected '$2'"; return 1; }
}
# The version apt compares on upgrade must be the project's, not cpack's default.
project_version=$(sed -n 's/^project(kongju VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
check "Package is kongju" expect_field Package kongju
check "Version is the project's ($project_version)" expect_field Version "$project_version"
check "Architecture is this machine's" expect_field Architecture "$(dpkg --print-architecture)"

description_well_formed() {
  local synopsis
  synopsis=$(field Description | head -1)
  # Policy: a synopsis under 80 characters, then an extended description.
  [ -n "$synopsis" ] && [ ${#synopsis} -lt 80 ] || { echo "synopsis '$synopsis'"; return 1; }
  [ "$(field Description | wc -l)" -gt 1 ] || { echo "no extended description"; return 1; }
  field Description | grep -q '[空距信鸽]' || { echo "no Chinese line"; return 1; }
}
check "Description: short synopsis, extended text with a Chinese line" description_well_formed

depends_on() {
  names Depends | grep -qx -- "$1" || { echo "Depends: $(field Depends)"; return 1; }
}
# Qt loads these at run time; no linker or dpkg-shlibdeps sees them.
check "Depends names Qt's SQLite driver (libqt6sql6-sqlite)" depends_on libqt6sql6-sqlite
for library in libqt6widgets6 libqt6sql6; do
  check "Depends names $library" depends_on $library
done
recommends_font() {
  names Recommends | grep -qx fonts-noto-cjk || names Depends | grep -qx fonts-noto-cjk \
    || { echo "neither Depends nor Recommends names fonts-noto-cjk"; return 1; }
}
check "the window's CJK font is asked for (fonts-noto-cjk)" recommends_font

every_needed_library_depended() {
  local lib owners owner ok status=0
  for lib in $(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    owners=$(dpkg -S "*/$lib" 2>/dev/null | sed 's/: \/.*//' | tr ',' '\n' | sed 's/^ *//; s/:.*//' | sort -u | paste -sd ' ')
    ok=
    for owner in $owners; do
      names Depends | grep -qx -- "$owner" && ok=1
    done
    [ -n "$ok" ] || { echo "$lib (from ${owners:-no package}) is missing from Depends: $(field Depends)"; status=1; }
  done
  return $status
}
check "Depends covers the package of every library the binary links" every_needed_library_depended

not_instrumented() {
  ! readelf -d "$binary" | grep -E 'NEEDED.*lib(a|ub|t)san' \
    && ! names Depends | grep -E '^lib(a|ub|t)san'
}
# A sanitized build packaged by mistake would pull the sanitizer runtimes in.
check "the binary is not a sanitizer build and Depends names no sanitizer runtime" not_instrumented

# Every path: owned by root, nothing writable by others, only kongju's files.
contents_sound() {
  local status=0 line perms owner path
  while read -r perms owner _ _ _ path; do
    path=${path#./}
    [ "$owner" = root/root ] || { echo "$path owned by $owner"; status=1; }
    case $perms in
      d*) [ "$perms" = drwxr-xr-x ] || { echo "$path: $perms"; status=1; } ;;
      *)
        case $path in
          usr/bin/kongju) [ "$perms" = -rwxr-xr-x ] || { echo "$path: $perms"; status=1; } ;;
          usr/share/applications/kongju.desktop | usr/share/man/man1/kongju.1.gz \
            | usr/share/icons/hicolor/[0-9]*x[0-9]*/apps/kongju.png \
            | usr/share/doc/kongju/copyright | usr/share/doc/kongju/changelog.gz \
            | usr/share/metainfo/*.metainfo.xml)
            [ "$perms" = -rw-r--r-- ] || { echo "$path: $perms"; status=1; } ;;
          *) echo "unexpected file $path"; status=1 ;;
        esac ;;
    esac
  done < <(dpkg-deb -c "$deb")
  for path in usr/bin/kongju usr/share/applications/kongju.desktop usr/share/man/man1/kongju.1.gz \
              usr/share/icons/hicolor/48x48/apps/kongju.png usr/share/icons/hicolor/256x256/apps/kongju.png \
              usr/share/doc/kongju/copyright usr/share/doc/kongju/changelog.gz; do
    [ -f "$root/$path" ] || { echo "missing $path"; status=1; }
  done
  return $status
}
check "contents: binary, desktop entry, hicolor icons, manual page, copyright, changelog, metainfo; root-owned, 755/644" \
  contents_sound

icons_sized() {
  local icon size status=0
  for icon in "$root"/usr/share/icons/hicolor/*/apps/kongju.png; do
    size=$(basename "$(dirname "$(dirname "$icon")")")
    file -b "$icon" | grep -q "PNG image data, ${size%x*} x ${size#*x}," \
      || { echo "$icon: $(file -b "$icon")"; status=1; }
  done
  return $status
}
check "each icon is a PNG of its folder's size" icons_sized

binary_installable() {
  file -b "$binary" | grep -q ', stripped' || { echo "not stripped: $(file -b "$binary")"; return 1; }
  ! readelf -d "$binary" | grep -E 'RPATH|RUNPATH'
}
# A run path into the build tree would load libraries from wherever it was built.
check "the binary is stripped and carries no run path" binary_installable

desktop_entry_sound() {
  local entry=$root/usr/share/applications/kongju.desktop program icon
  desktop-file-validate "$entry" || return 1
  icon=$(sed -n 's/^Icon=//p' "$entry")
  # The entry's own Exec and those of its actions (比赛记录).
  for program in $(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry" | sort -u); do
    [ -x "$root/usr/bin/$program" ] || { echo "Exec=$program is not in /usr/bin of the package"; return 1; }
  done
  [ -f "$root/usr/share/icons/hicolor/48x48/apps/$icon.png" ] || { echo "Icon=$icon has no hicolor PNG"; return 1; }
}
check "desktop entry validates; its Exec and Icon are in the package" desktop_entry_sound

man_page_sound() {
  local page=$root/usr/share/man/man1/kongju.1.gz warnings
  gzip -t "$page" || return 1
  # What lintian asks of a manual page: man renders it without a warning
  # and mandb finds its NAME line.
  warnings=$(MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$warnings"; return 1; }
  lexgrog "$page" | grep -q 'kongju - ' || { lexgrog "$page"; return 1; }
}
check "manual page: gzip intact, renders without warnings, whatis entry" man_page_sound

# What Debian asks of every package's documentation: the copyright in the
# machine-readable form, and a changelog whose latest entry is this version,
# compressed with gzip -9n (no name, no time: the same sources, the same bytes).
copyright_machine_readable() {
  local file=$root/usr/share/doc/kongju/copyright
  head -1 "$file" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    || { echo "first line: $(head -1 "$file")"; return 1; }
  # Every license a Files paragraph names has its text in the file.
  local license status=0
  for license in $(sed -n 's/^License: *\([^ ]*\)$/\1/p' "$file" | sort -u); do
    awk -v l="$license" '$0 == "License: " l { getline; if ($0 ~ /^ /) found = 1 } END { exit !found }' "$file" \
      || { echo "License $license has no text"; status=1; }
  done
  grep -q '^Files: \*$' "$file" || { echo "no Files: * paragraph"; status=1; }
  return $status
}
check "copyright: machine-readable (DEP-5), every licence with its text" copyright_machine_readable

changelog_sound() {
  local file=$root/usr/share/doc/kongju/changelog.gz version
  gzip -t "$file" || return 1
  # gzip -n: no file name (FLG bit 3) and a zero time (bytes 4-7).
  [ "$(od -An -tx1 -j3 -N5 "$file" | tr -d ' \n')" = 0000000000 ] \
    || { echo "gzip header keeps a name or a time: $(od -An -tx1 -N10 "$file")"; return 1; }
  version=$(zcat "$file" | dpkg-parsechangelog -l - -S Version) || return 1
  [ "$version" = "$(field Version)" ] || { echo "changelog's latest entry is $version, the package $(field Version)"; return 1; }
}
check "changelog.gz: gzip -9n, its latest entry the package's version" changelog_sound

metainfo_sound() {
  local files=("$root"/usr/share/metainfo/*.metainfo.xml) file id shot status=0
  [ ${#files[@]} -eq 1 ] && [ -f "${files[0]}" ] || { echo "expected one metainfo file: ${files[*]}"; return 1; }
  file=${files[0]}
  appstreamcli validate --no-net "$file" || return 1
  # Named by its id; launched by the package's desktop entry.
  id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$file")
  [ "$(basename "$file")" = "$id.metainfo.xml" ] || { echo "$(basename "$file") is not named by its id $id"; status=1; }
  grep -q '<launchable type="desktop-id">kongju.desktop</launchable>' "$file" \
    && [ -f "$root/usr/share/applications/kongju.desktop" ] || { echo "no launchable kongju.desktop"; status=1; }
  grep -q '<summary xml:lang="zh_CN">[^<]*[空距信鸽]' "$file" || { echo "no Chinese summary"; status=1; }
  # The screenshots are the ones this tree keeps.
  for shot in screenshot.png book-window.png; do
    grep -q "<image>https\?://[^<]*/docs/$shot</image>" "$file" || { echo "no screenshot docs/$shot"; status=1; }
    [ -f "$source_dir/docs/$shot" ] || { echo "docs/$shot is not in the source tree"; status=1; }
  done
  return $status
}
check "AppStream metainfo: validates, named by its id, the desktop entry, a Chinese summary, both screenshots" \
  metainfo_sound

# What a Debian archive and a software centre check before anything else.
check "lintian finds no error" lintian --fail-on error "$deb"

# The command line from the package, with no display and a book and
# settings of its own, so nothing outside the temporary folder is touched.
kongju() {
  env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" "$binary" "$@"
}
# Subcommand names as `--help` lists them, of the program or of one command.
# The commands under the help's "命令:" heading.
subcommands() { kongju "$@" --help | sed -n '/^命令:/,/^$/s/^  \([^ ]*\).*/\1/p'; }

version_is_the_package_s() {
  local out
  out=$(kongju --version) || return 1
  [ "$out" = "kongju $(field Version)" ] || { echo "--version prints '$out', the package is $(field Version)"; return 1; }
}
check "kongju --version names the package's version" version_is_the_package_s

distance_headless() {
  local out
  out=$(kongju distance 117.5 36.5 116.5 35.5) || return 1
  # What the window shows for these two points: km to four decimals.
  [ "$out" = 142.8973 ] || { echo "printed '$out', expected 142.8973"; return 1; }
}
check "kongju distance runs headless and prints the window's figure" distance_headless

# Opens a book through Qt's SQLite plugin, which only Depends brings.
book_round_trip() {
  kongju places add 家 --kind loft --lon 117.5 --lat 36.5 || return 1
  kongju places list | grep -q 家 || { echo "places list after add:"; kongju places list; return 1; }
  [ -s "$work/data/kongju/book.sqlite" ] || { echo "no book at \$XDG_DATA_HOME/kongju/book.sqlite"; return 1; }
}
check "a place added to the race book lists back (SQLite driver)" book_round_trip

man_page_lists_every_command() {
  local rendered top="" commands command status=0
  rendered=$(MANWIDTH=200 man -l "$root/usr/share/man/man1/kongju.1.gz" 2>/dev/null | col -b)
  for top in $(subcommands); do
    commands=$(subcommands "$top" | sed "s/^/$top /")
    [ -n "$commands" ] || commands=$top
    while read -r command; do
      grep -qE "^ +$command( |\$)" <<<"$rendered" || { echo "'kongju $command' has no entry"; status=1; }
    done <<<"$commands"
  done
  [ -n "$top" ] || { echo "kongju --help lists no subcommands"; status=1; }
  return $status
}
check "the manual page has an entry for every command --help lists" man_page_lists_every_command

# The program from the package, its own libraries and plugins from the
# system: the window shows and closes cleanly.
check "the packaged program opens and closes its window on a real X display" \
  sh "$here/real_display_test.sh" "$binary" "$closer"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]

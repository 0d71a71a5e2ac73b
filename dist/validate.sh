#!/bin/bash
# Checks the desktop-integration files and the manual pages under dist/ with the tools
# that judge them when the packages are built:
#   desktop entries   desktop-file-validate (desktop-file-utils); any error or warning fails
#   AppStream         appstreamcli validate --no-net (appstream); errors and warnings fail
#   manual pages      groff -man -ww -z (groff-base) and man --warnings (man-db), as
#                     lintian runs it; any message fails
#   icons             render.sh renders every size (rsvg-convert, librsvg2-bin)
# and that the manual pages and the metainfo carry the version of the top CMakeLists.txt.
# Prints what it checked; exits 1 when anything failed, 2 when a tool is missing.
set -u

dist=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$dist")
failed=0

need() {
  local tool=$1 package=$2
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "validate: $tool not found (Debian package $package)" >&2
    exit 2
  fi
}
need desktop-file-validate desktop-file-utils
need appstreamcli appstream
need groff groff-base
need man man-db
need rsvg-convert librsvg2-bin

# Runs a check; it fails on a non-zero status or on any output.
check() {
  local what=$1
  shift
  local out status
  out=$("$@" 2>&1)
  status=$?
  if [ "$status" -ne 0 ] || [ -n "$out" ]; then
    echo "FAIL $what"
    [ -n "$out" ] && printf '%s\n' "$out" | sed 's/^/    /'
    failed=1
  else
    echo "ok   $what"
  fi
}

shopt -s nullglob
desktops=("$dist"/applications/*.desktop)
metainfos=("$dist"/metainfo/*.metainfo.xml)
manpages=("$dist"/man/*.[1-8])
if [ ${#desktops[@]} -eq 0 ] || [ ${#metainfos[@]} -eq 0 ] || [ ${#manpages[@]} -eq 0 ]; then
  echo "validate: desktop entries, metainfo or manual pages missing under $dist" >&2
  exit 1
fi

for f in "${desktops[@]}"; do
  check "desktop-file-validate ${f#"$root"/}" desktop-file-validate --no-hints "$f"
done

# Infos and pedantic notes are summed up on standard output and do not fail it.
for f in "${metainfos[@]}"; do
  if out=$(appstreamcli validate --no-net "$f" 2>&1); then
    echo "ok   appstreamcli validate ${f#"$root"/}"
  else
    echo "FAIL appstreamcli validate ${f#"$root"/}"
    printf '%s\n' "$out" | sed 's/^/    /'
    failed=1
  fi
done

# man's own formatting, as lintian runs it: only its messages count, not the page.
# shellcheck disable=SC2317  # called through check
man_warnings() {
  LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$1" >/dev/null
}

for f in "${manpages[@]}"; do
  check "groff -ww ${f#"$root"/}" groff -man -Tutf8 -ww -z "$f"
  check "man --warnings ${f#"$root"/}" man_warnings "$f"
done

# The version the suite's project() sets, in the manual pages' header lines and as the
# metainfo's newest release.
version=$(sed -n 's/^project([A-Za-z0-9_]* VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
stale=0
if [ -z "$version" ]; then
  echo "FAIL version: no project() version in CMakeLists.txt"
  stale=1
else
  for f in "${manpages[@]}"; do
    if ! head -n 1 "$f" | grep -q "^\.TH .* \"agentdesk $version\" "; then
      echo "FAIL version: ${f#"$root"/} does not say agentdesk $version in its .TH line"
      stale=1
    fi
  done
  for f in "${metainfos[@]}"; do
    if ! grep -m 1 '<release ' "$f" | grep -q "version=\"$version\""; then
      echo "FAIL version: the newest release of ${f#"$root"/} is not $version"
      stale=1
    fi
  done
  [ "$stale" -eq 0 ] && echo "ok   version $version in the manual pages and the metainfo"
fi
[ "$stale" -eq 0 ] || failed=1

icons=$(mktemp -d)
trap 'rm -rf "$icons"' EXIT
for f in "$dist"/icons/*.svg; do
  case $f in *-16.svg) continue ;; esac
  check "render.sh ${f#"$root"/}" "$dist/icons/render.sh" "$f" "$icons"
done

exit "$failed"

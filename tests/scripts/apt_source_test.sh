#!/usr/bin/env bash
# The mirror reader (scripts/lib/apt-source.sh) over the fixture table
# apt-sources.table: for each case, the archive and security mirrors it finds,
# and the sources it writes for another release, which must name only that
# release's suites and the mirrors found; then the roots that the writers
# of a root's apt sources refuse.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/lib/apt-source.sh"
. "$here/../../scripts/lib/private-root.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0 cases=0
fail() { echo "FAIL [$name]: $*"; failures=$((failures + 1)); }

run_case() {
  local dir=$1 got
  cases=$((cases + 1))
  got=$(cd / && env "${envs[@]}" APT_SOURCE_ROOT="$dir" bash -c '
      . "$1"; debian_mirror archive || echo -; debian_mirror security || echo -' _ \
      "$here/../../scripts/lib/apt-source.sh" 2>/dev/null)
  [ "$got" = "$want_archive"$'\n'"$want_security" ] ||
    fail "expected archive '$want_archive', security '$want_security'; got: $(echo $got)"

  mkdir -p "$dir.root"
  if env "${envs[@]}" APT_SOURCE_ROOT="$dir" bash -c '. "$1"; write_debian_sources "$2" forky' _ \
      "$here/../../scripts/lib/apt-source.sh" "$dir.root" 2>/dev/null; then
    [ "$want_archive" != - ] || fail "wrote sources with no Debian mirror"
    local written=$dir.root/etc/apt/sources.list.d/debian.sources expect
    expect="URIs: $want_archive"$'\n'"Suites: forky forky-updates"
    [ "$want_security" = - ] || expect+=$'\n'"URIs: $want_security"$'\n'"Suites: forky-security"
    got=$(grep -E '^(URIs|Suites):' "$written")
    [ "$got" = "$expect" ] || fail "written sources: $(echo $got)"
  else
    [ "$want_archive" = - ] || fail "write_debian_sources failed"
  fi
}

name="" file=""
envs=()
finish_case() { [ -n "$name" ] && run_case "$work/$cases"; }
while IFS= read -r line; do
  case $line in
    "=== "*)
      finish_case
      name=${line#=== }; file=""; envs=(); want_archive=""; want_security=""
      mkdir -p "$work/$cases" ;;
    "env: "*) [ -z "$file" ] && envs+=("${line#env: }") || echo "$line" >>"$file" ;;
    "archive: "*) [ -z "$file" ] && want_archive=${line#archive: } || echo "$line" >>"$file" ;;
    "security: "*) [ -z "$file" ] && want_security=${line#security: } || echo "$line" >>"$file" ;;
    "--- "*)
      file=$work/$cases/${line#--- }
      mkdir -p "$(dirname "$file")"; : >"$file" ;;
    *) if [ -n "$file" ]; then printf '%s\n' "$line" >>"$file"; fi ;;
  esac
done <"$here/apt-sources.table"
finish_case

# Roots both writers must refuse before touching anything: empty, the
# machine's own / however spelt, a missing folder, a file. As root, each runs
# in a mount namespace of its own with an empty tmpfs on /etc/apt, which must
# stay empty: a writer that is not refused cannot reach the real one.
ln -s / "$work/link-to-root"
: >"$work/a-file"
refused_roots=("" / // /. /tmp/.. "$work/link-to-root" "$work/link-to-root/" "$work/missing" "$work/a-file")
sandbox=()
if [ "$(id -u)" -eq 0 ]; then
  # Private, except in a fresh root (scripts/lib/private-root.sh says why).
  sandbox=(unshare --mount --propagation "$(private_root_propagation)")
fi
for root in "${refused_roots[@]}"; do
  for writer in "write_debian_sources" "chroot_copy_apt_config"; do
    name="$writer refuses root '$root'"
    cases=$((cases + 1))
    got=$("${sandbox[@]}" env VELOMIRE_MIRROR=http://deb.example.org/debian bash -c '
        if [ "$(id -u)" -eq 0 ]; then mount -t tmpfs tmpfs /etc/apt || exit 90; fi
        . "$1"; "$2" "$3" forky 2>&1 && echo "NOT REFUSED"
        [ "$(id -u)" -ne 0 ] || [ -z "$(ls -A /etc/apt)" ] || echo "WROTE IN /etc/apt"' _ \
        "$here/../../scripts/lib/chroot.sh" "$writer" "$root")
    case $got in
      *"NOT REFUSED"* | *"WROTE IN"*) fail "$got" ;;
      *"$writer: "*) ;;
      *) fail "refused without saying why: $got" ;;
    esac
  done
done

echo "$cases cases, $failures failed"
[ "$cases" -gt 0 ] && [ "$failures" -eq 0 ]

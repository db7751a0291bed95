# Sourced: finds the Debian mirrors this machine's apt is configured with, and
# writes a throw-away root's apt sources for a release chosen by the caller.
# Relies on bash and awk only; /usr/lib/apt/apt-helper for a remote mirror list.
#
# The mirrors are recognised by what they are, never by the machine's own
# release name: an entry is Debian's when apt's downloaded Release file for it
# says Origin "Debian", or else when it is signed by debian-archive-keyring, or
# else when its path is the archive's usual /debian or /debian-security.
# Both source formats are read: one-line (.list, with [options]) and deb822
# (.sources: folded fields, comments, Enabled: no, several URIs and suites).
# mirror+file: and mirror+http(s): URIs are resolved to their first mirror.
#
# VELOMIRE_MIRROR and VELOMIRE_SECURITY_MIRROR, when set, are used as they are.
# APT_SOURCE_ROOT (default: empty, the machine itself) is the directory whose
# etc/apt and var/lib/apt/lists are read.

# Prints one line per enabled "deb" source: URI, suite and what signs it
# ("keyring:PATH", "embedded" or "-"), tab-separated, in apt's reading order.
apt_source_entries() {
  local base=${APT_SOURCE_ROOT:-} f
  local files=()
  [ -f "$base/etc/apt/sources.list" ] && files+=("$base/etc/apt/sources.list")
  for f in "$base"/etc/apt/sources.list.d/*.list "$base"/etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && files+=("$f")
  done
  # apt reads sources.list.d in name order, whatever the format.
  for f in "${files[@]}"; do
    case $f in
      *.sources) _apt_source_deb822 "$f" ;;
      *) _apt_source_oneline "$f" ;;
    esac
  done
}

_apt_source_oneline() {
  awk '
    { sub(/#.*/, "") }
    $1 != "deb" { next }
    {
      line = $0; sub(/^[ \t]*deb[ \t]+/, "", line)
      signed = "-"
      if (line ~ /^\[/) {
        opts = substr(line, 2, index(line, "]") - 2)
        line = substr(line, index(line, "]") + 1)
        n = split(opts, o, /[ \t]+/)
        for (i = 1; i <= n; i++)
          if (tolower(o[i]) ~ /^signed-by=/) { signed = "keyring:" substr(o[i], 11) }
      }
      n = split(line, w, /[ \t]+/); k = 0
      for (i = 1; i <= n; i++) if (w[i] != "") v[++k] = w[i]
      if (k >= 2) printf "%s\t%s\t%s\n", v[1], v[2], signed
    }' "$1"
}

_apt_source_deb822() {
  awk '
    function flush(   n, m, i, j, u, s, signed) {
      if (have && (" " f["types"] " ") ~ / deb / && tolower(f["enabled"]) !~ /^ *no *$/) {
        signed = "-"
        if (f["signed-by"] ~ /BEGIN PGP/) signed = "embedded"
        else if (f["signed-by"] != "") { split(f["signed-by"], sb, " "); signed = "keyring:" sb[1] }
        n = split(f["uris"], u, " "); m = split(f["suites"], s, " ")
        for (i = 1; i <= n; i++) for (j = 1; j <= m; j++) printf "%s\t%s\t%s\n", u[i], s[j], signed
      }
      delete f; have = 0; field = ""
    }
    /^#/ { next }
    /^[ \t]*$/ { flush(); next }
    /^[ \t]/ { if (field != "") { line = $0; sub(/^[ \t]+/, "", line); f[field] = f[field] " " line }; next }
    {
      field = tolower(substr($0, 1, index($0, ":") - 1))
      value = substr($0, index($0, ":") + 1); gsub(/^[ \t]+|[ \t]+$/, "", value)
      f[field] = value; have = 1
    }
    END { flush() }' "$1"
}

# A mirror+ URI's first mirror (apt's mirror list: one URI per line, first
# field; comments start with #). Other URIs come back as they are.
_apt_source_plain_uri() {
  local uri=$1 list
  case $uri in
    mirror+file:*) list=$(cat "${APT_SOURCE_ROOT:-}${uri#mirror+file:}" 2>/dev/null) || return 1 ;;
    mirror+http:* | mirror+https:* | mirror:*)
      local tmp
      tmp=$(mktemp)
      if ! /usr/lib/apt/apt-helper download-file "${uri#mirror+}" "$tmp" >/dev/null 2>&1; then
        rm -f "$tmp"; return 1
      fi
      list=$(cat "$tmp"); rm -f "$tmp" ;;
    *) echo "$uri"; return 0 ;;
  esac
  printf '%s\n' "$list" | awk '!/^[ \t]*(#|$)/ { print $1; exit }' | grep .
}

# apt's downloaded Release file of URI and SUITE, if the machine has one.
_apt_source_release_file() {
  local uri=$1 suite=$2 name f
  name=${uri#*://}; name=${name#*@}; name=${name%/}
  name=$(printf '%s/dists/%s/' "$name" "$suite" | sed 's/_/%5f/g; s|/|_|g')
  for f in InRelease Release; do
    [ -f "${APT_SOURCE_ROOT:-}/var/lib/apt/lists/$name$f" ] && {
      echo "${APT_SOURCE_ROOT:-}/var/lib/apt/lists/$name$f"; return 0; }
  done
  return 1
}

# debian, debian-security or other, for one entry.
_apt_source_kind() {
  local uri=$1 suite=$2 signed=$3 release origin label path
  if release=$(_apt_source_release_file "$uri" "$suite"); then
    origin=$(sed -n 's/^Origin: *//p' "$release" | head -n1)
    label=$(sed -n 's/^Label: *//p' "$release" | head -n1)
    if [ "$origin" = Debian ]; then
      [ "$label" = Debian-Security ] && echo debian-security || echo debian
      return
    fi
    echo other; return
  fi
  path=${uri#*://}; path=/${path#*/}; path=${path%/}
  case $signed in
    keyring:*debian-archive-keyring*) ;;
    keyring:*) echo other; return ;;
    *) case $path in */debian | */debian-security) ;; *) echo other; return ;; esac ;;
  esac
  case $suite:$path in
    *-security:* | */updates:* | *:*/debian-security) echo debian-security ;;
    *) echo debian ;;
  esac
}

# debian_mirror archive|security: the first mirror of that kind, no trailing /.
debian_mirror() {
  local want=$1 override uri suite signed plain
  case $want in
    archive) override=${VELOMIRE_MIRROR:-}; want=debian ;;
    security) override=${VELOMIRE_SECURITY_MIRROR:-}; want=debian-security ;;
    *) echo "debian_mirror: archive or security, not '$want'" >&2; return 2 ;;
  esac
  if [ -n "$override" ]; then echo "${override%/}"; return 0; fi
  while IFS=$'\t' read -r uri suite signed; do
    case $uri in cdrom:*) continue ;; esac
    plain=$(_apt_source_plain_uri "$uri") || continue
    [ "$(_apt_source_kind "$plain" "$suite" "$signed")" = "$want" ] || continue
    echo "${plain%/}"
    return 0
  done < <(apt_source_entries)
  return 1
}

# apt_source_root_ok WHO ROOT: succeeds when ROOT is an existing directory
# other than the machine's own /, however it is spelt (a symbolic link, ..,
# trailing slashes); else says why, naming WHO, and fails. Everything that
# removes or writes under ROOT/etc asks first: an empty or mistaken ROOT
# would reach the machine's own apt sources.
apt_source_root_ok() {
  local who=$1 root=${2:-} real
  [ -n "$root" ] || { echo "$who: no root given; refusing to touch the machine's own /etc" >&2; return 1; }
  [ -d "$root" ] || { echo "$who: root '$root' is not an existing directory" >&2; return 1; }
  real=$(realpath -e -- "$root") || { echo "$who: cannot resolve root '$root'" >&2; return 1; }
  [ "$real" != / ] || { echo "$who: root '$root' is the machine's own /; refusing" >&2; return 1; }
}

# write_debian_sources ROOT SUITE: ROOT's only apt source, deb822, for SUITE
# (its -updates, and -security where this machine names a security mirror).
# With VELOMIRE_RELEASE_ONLY=1, SUITE alone: the release as it was published,
# as a machine that was never upgraded has it (its C library headers differ).
write_debian_sources() {
  local root=${1:-} suite=${2:-} archive security updates=""
  apt_source_root_ok write_debian_sources "$root" || return 1
  archive=$(debian_mirror archive) || {
    echo "no Debian archive mirror in ${APT_SOURCE_ROOT:-}/etc/apt (set VELOMIRE_MIRROR)" >&2; return 1; }
  if [ "${VELOMIRE_RELEASE_ONLY:-}" = 1 ]; then
    security=""
  else
    updates=" $suite-updates"
    security=$(debian_mirror security) || security=""
  fi
  rm -f "$root/etc/apt/sources.list"
  rm -f "$root"/etc/apt/sources.list.d/*.list "$root"/etc/apt/sources.list.d/*.sources
  mkdir -p "$root/etc/apt/sources.list.d"
  {
    printf 'Types: deb\nURIs: %s\nSuites: %s%s\nComponents: main\n' "$archive" "$suite" "$updates"
    printf 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n'
    if [ -n "$security" ]; then
      printf '\nTypes: deb\nURIs: %s\nSuites: %s-security\nComponents: main\n' "$security" "$suite"
      printf 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n'
    fi
  } >"$root/etc/apt/sources.list.d/debian.sources"
  [ -n "$security" ] || [ "${VELOMIRE_RELEASE_ONLY:-}" = 1 ] ||
    echo "note: no Debian security mirror configured here; $root gets none" >&2
}

# Functions shared by the scripts that build a library from a Debian source package (sourced, not
# run). The package is always asked for by suite, never by revision, so that a new upload to the
# suite (a security fix) is picked up by the next build.

# The version apt would fetch of source package $1 from suite $2 ("" when apt knows none).
debian_source_version() {
  apt-get source --print-uris "$1/$2" 2>/dev/null |
    sed -n "s/^'[^']*' ${1}_\([^ ]*\)\.dsc .*/\1/p" | head -n 1 || true
}

# Downloads source package $1 of suite $2 into folder $3 and unpacks it into $3/source, Debian's
# patches applied (dpkg-source checks every file against the .dsc; apt has checked the .dsc against
# the suite's signed index). An apt index older than the mirror names files the mirror no longer
# has: then the index is read again once. Messages go to standard error, the unpacking's output to
# the file $4.
debian_source_unpack() {
  local package=$1 suite=$2 work=$3 log=$4
  download() {
    # (apt warns that it downloads as root without its sandbox user; that is expected here.)
    (cd "$work" && apt-get source -qq --download-only "$package/$suite" 2>&1 |
      grep -v '^W: Download is performed unsandboxed' >&2; exit "${PIPESTATUS[0]}")
  }
  if ! download; then
    echo "the download of $package/$suite failed; reading the apt index again" >&2
    local sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq >&2 || true
    rm -rf "${work:?}"/*
    if ! download; then
      echo "the source package $package/$suite did not download whole (apt names" \
        "$(debian_source_version "$package" "$suite")); nothing was built" >&2
      return 1
    fi
  fi
  dpkg-source -x "$(find "$work" -maxdepth 1 -name "${package}_*.dsc" | head -n 1)" "$work/source" >>"$log" 2>&1 ||
    { tail -n 20 "$log" >&2; return 1; }
}

# Ends the script, printing the installed folder $2, when the file $3 shows that the library is
# there; otherwise takes the lock file $1 (two builds started together, build/ and build-sanitize/,
# build the library once), looks again, and returns when it is still to be built.
debian_build_once() {
  local lock=$1 prefix=$2 marker=$3
  if [ -f "$marker" ]; then
    echo "$prefix"
    exit 0
  fi
  mkdir -p "$(dirname "$lock")"
  exec 9>"$lock"
  flock 9
  if [ -f "$marker" ]; then
    echo "$prefix"
    exit 0
  fi
}

# Like debian_source_unpack, but when the newest revision of $1 in suite $2 does not download whole
# (the index can name an upload whose files the mirror does not have yet), the older revisions of
# the same suite that apt knows are tried in turn, newest first, each with a warning. Prints the
# version unpacked on standard output.
debian_source_unpack_available() {
  local package=$1 suite=$2 work=$3 log=$4 newest version
  newest=$(debian_source_version "$package" "$suite")
  if debian_source_unpack "$package" "$suite" "$work" "$log"; then
    echo "$newest"
    return 0
  fi
  for version in $(apt-cache madison "$package" 2>/dev/null |
    awk -F' [|] ' -v suite="$suite" '$3 ~ (" " suite "/[^ ]* Sources$") {print $2}' | sort -V -r); do
    [ "$version" != "$newest" ] || continue
    echo "warning: $package $newest does not download; trying $version of $suite instead" >&2
    rm -rf "${work:?}"/*
    if (cd "$work" && apt-get source -qq --download-only "$package=$version" 2>&1 |
      grep -v '^W: Download is performed unsandboxed' >&2; exit "${PIPESTATUS[0]}"); then
      dpkg-source -x "$(find "$work" -maxdepth 1 -name "${package}_*.dsc" | head -n 1)" "$work/source" >>"$log" 2>&1 ||
        { tail -n 20 "$log" >&2; return 1; }
      echo "$version"
      return 0
    fi
  done
  return 1
}

#!/usr/bin/env bash
# Times autoextract-archiver against the usual extractors on the same archives.
#
#   run.sh [-s SIZE_MB] [-r RUNS] [-w WORKDIR] [-a ARCHIVER] [-f "FORMATS"] [-t "TOOLS"] [-x "SWITCHES"]
#          [-l LAYOUT]
#
#   -s  size of the data set in MB (default 300; 30 makes a quick trial)
#   -r  timed runs per tool and format (default 5)
#   -w  work folder, on the disk being measured (default /var/tmp/autoextract-bench); the data set
#       is kept there (data-<SIZE>M) and made by make_data.sh when missing
#   -a  the archiver (default: $AUTOEXTRACT_ARCHIVER, else build/bin/autoextract-archiver)
#   -f  formats (default: zip zip-stored 7z 7z-aes 7z-mt1 7z-blocks iso rar rar-vol; 7z-aes is
#       encrypted, the password goes to each tool as it takes one; 7z-mt1 and 7z-blocks are LZMA2 of
#       one block and of several, make_data.sh)
#   -t  tools (default: ours bsdtar 7zz 7zz-mt unzip unrar copy; each runs on the formats it reads;
#       7zz runs on one thread (-mmt=1), as the other peers decode, 7zz-mt with all its threads and
#       is shown apart, not as a peer; "copy" is `cp -a` of the source tree, the floor for writing
#       these files, not a peer)
#   -x  extra switches for our archiver, e.g. "-ibck -or -er" as the program passes them
#   -l  the tree's layout: mixed (default), small-files (a quarter of the bytes in some 20,000
#       files of 1 to 7 KiB), mid-files (files of 64 KiB to 1 MiB) or large-files (a dozen files of
#       20 to 60 MB); make_tree.py; each data set is kept apart (data-<SIZE>M-<LAYOUT>)
#
# For every format and tool: one run under /usr/bin/time for the peak memory, a check of the tree
# written against the source (names and MD5 of every file, nothing more, nothing less), then, for
# the tools whose tree is right, RUNS rounds of timed runs with hyperfine (one run per tool per round,
# the order turning each round, so that a shared machine's changing load falls on all alike), each
# into an emptied folder (--prepare removes it and syncs, so that no run pays for the previous one's
# writeback). The output of the last round is checked again. A tool that fails or writes a wrong
# tree is reported and not timed. Each run's hyperfine export is kept (<format>-<tool>.run<N>.json).
# Prints, per format, our median, the fastest peer and its median, our ratio to it (wall clock, and
# CPU time, which a loaded machine disturbs less), our ratio to 7-Zip with all its threads, peak
# memory.
set -euo pipefail
export LC_ALL=C.UTF-8

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
size_mb=300
runs=5
work=/var/tmp/autoextract-bench
archiver=${AUTOEXTRACT_ARCHIVER:-$repo/build/bin/autoextract-archiver}
formats="zip zip-stored 7z 7z-aes 7z-mt1 7z-blocks iso rar rar-vol"
tools="ours bsdtar 7zz 7zz-mt unzip unrar copy"
ours_switches=""
layout=mixed
while getopts "s:r:w:a:f:t:x:l:" opt; do
  case $opt in
    s) size_mb=$OPTARG ;;
    r) runs=$OPTARG ;;
    w) work=$OPTARG ;;
    a) archiver=$OPTARG ;;
    f) formats=$OPTARG ;;
    t) tools=$OPTARG ;;
    x) ours_switches=$OPTARG ;;
    l) layout=$OPTARG ;;
    *) sed -n '2,20p' "$0" >&2; exit 2 ;;
  esac
done

for cmd in hyperfine python3 /usr/bin/time bsdtar 7zz unzip unrar rar zip xorriso; do
  command -v "$cmd" >/dev/null || { echo "run.sh: $cmd is missing (scripts/install-deps.sh)" >&2; exit 1; }
done
if [[ " $tools " == *" ours "* ]] && [ ! -x "$archiver" ]; then
  echo "run.sh: no archiver at $archiver; timing the other tools only" >&2
  tools=${tools//ours/}
fi

mkdir -p "$work"
work=$(cd "$work" && pwd)
tree=${size_mb}M
[ "$layout" = mixed ] || tree=${size_mb}M-$layout
data=$work/data-$tree
"$here/make_data.sh" -s "$size_mb" -f "$formats" -l "$layout" "$data"
results=$work/results-$tree
rm -rf "$results"
mkdir -p "$results"
out=$work/out

archive_of() {
  case $1 in
    zip) echo data.zip ;; zip-stored) echo data-stored.zip ;; 7z) echo data.7z ;; 7z-aes) echo data-aes.7z ;;
    7z-mt1) echo data-mt1.7z ;; 7z-blocks) echo data-blocks.7z ;; iso) echo data.iso ;; rar) echo data-solid.rar ;; rar-vol) echo data-vol.part1.rar ;;
  esac
}
reads() {  # reads TOOL FORMAT: whether the tool claims to read the format
  case $1:$2 in
    bsdtar:7z-aes) return 1 ;;  # libarchive has no 7-Zip AES of its own
    ours:*|bsdtar:*) return 0 ;;
    copy:iso|copy:zip-stored) return 0 ;;  # stored data: a plain copy is the floor
    7zz*:zip*|7zz*:7z*|7zz*:iso) return 0 ;;  # Debian's 7-Zip is built without RAR
    unzip:zip*) return 0 ;;
    unrar:rar*) return 0 ;;
  esac
  return 1
}
password=bench-password  # make_data.sh's for data-aes.7z
command_for() {  # command_for TOOL ARCHIVE DEST: the shell command that extracts ARCHIVE into DEST
  local a d encrypted=""
  a=$(printf %q "$2"); d=$(printf %q "$3")
  [[ $2 != *-aes.7z ]] || encrypted=yes
  case $1 in
    ours)   if [ -n "$encrypted" ]; then
              # The password goes on standard input; hyperfine -N runs no shell, so one is started
              # (a millisecond against seconds).
              echo "bash -c $(printf %q "echo $password | $(printf %q "$archiver") x $ours_switches -p $a $d/")"
            else
              echo "$(printf %q "$archiver") x $ours_switches $a $d/"
            fi ;;
    bsdtar) echo "bsdtar -xf $a -C $d" ;;
    7zz)    echo "7zz x -y -bd -bso0 -bsp0 -mmt=1 ${encrypted:+-p$password }-o$d $a" ;;
    7zz-mt) echo "7zz x -y -bd -bso0 -bsp0 ${encrypted:+-p$password }-o$d $a" ;;
    unzip)  echo "unzip -q -o $a -d $d" ;;
    unrar)  echo "unrar x -o+ -idq $a $d/" ;;
    copy)   echo "cp -a $(printf %q "$data/src")/. $d" ;;
  esac
}

{
  echo "date:    $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ //'), $(free -g | awk '/Mem:/{print $2}') GB RAM, $(uname -sr)"
  echo "disk:    $(df -T "$work" | awk 'NR==2{print $1" ("$2")"}') at $work"
  echo "load:    $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min) at start"
  echo "data:    ${size_mb} MB ($layout), $(grep -c '^file' "$data/src.sums") files, $(grep -c '^dir' "$data/src.sums") folders; $runs runs per tool"
  echo "peers:   $(bsdtar --version | head -n 1); $(7zz | sed -n 2p | cut -d: -f1 | sed 's/ *$//'); $(unzip -v | head -n 1 | cut -d, -f1); $(unrar | sed -n 2p | cut -d' ' -f1-2)"
  [ ! -x "$archiver" ] || echo "ours:    $archiver x $ours_switches (built $(date -u -r "$archiver" '+%Y-%m-%d %H:%M UTC'))"
} | tee "$results/machine.txt"

status_file=$results/status.tsv
: >"$status_file"
checks() {  # checks FMT TOOL DEST: whether DEST holds the source tree exactly
  "$here/tree_sums.sh" "$3" | diff "$data/src.sums" - >"$results/$1-$2.diff"
}
for fmt in $formats; do
  archive=$data/archives/$(archive_of "$fmt")
  timed=()
  for tool in $tools; do
    reads "$tool" "$fmt" || continue
    dest=$out/$tool-$fmt
    cmd=$(command_for "$tool" "$archive" "$dest")
    log=$results/$fmt-$tool.log
    rm -rf "$dest"; mkdir -p "$dest"; sync
    # One run for the peak memory and a first check of the output.
    set +e
    /usr/bin/time -f '%M %e' -o "$results/$fmt-$tool.time" bash -c "$cmd" >"$log" 2>&1
    rc=$?
    set -e
    rss_kb=$(tail -1 "$results/$fmt-$tool.time" | cut -d' ' -f1)
    echo "$rss_kb" >"$results/$fmt-$tool.rss"
    if [ $rc -ne 0 ]; then
      printf '%s\t%s\tfails (exit %s)\t%s\n' "$fmt" "$tool" "$rc" "$rss_kb" >>"$status_file"
      echo "== $fmt / $tool: exit $rc (see $log)" >&2
    elif ! checks "$fmt" "$tool" "$dest"; then
      printf '%s\t%s\twrong output\t%s\n' "$fmt" "$tool" "$rss_kb" >>"$status_file"
      echo "== $fmt / $tool: wrong output (see $results/$fmt-$tool.diff)" >&2
    else
      echo "== $fmt / $tool: $cmd" >&2
      timed+=("$tool")
    fi
    rm -rf "$dest"
  done
  # The timed runs, in rounds: each round runs every tool once, in an order that turns from round
  # to round, so that the load of a shared machine falls on all tools alike.
  n=${#timed[@]}
  for ((round = 0; round < runs; round++)); do
    for ((k = 0; k < n; k++)); do
      tool=${timed[$(((k + round) % n))]}
      dest=$out/$tool-$fmt
      hyperfine -N --style none --runs 1 \
        --prepare "bash -c 'rm -rf $(printf %q "$dest") && mkdir -p $(printf %q "$dest") && sync'" \
        --export-json "$results/$fmt-$tool.run$round.json" -n "$tool" \
        "$(command_for "$tool" "$archive" "$dest")" >&2
    done
  done
  # The output of the last timed run is checked again.
  for tool in "${timed[@]}"; do
    if checks "$fmt" "$tool" "$out/$tool-$fmt"; then
      printf '%s\t%s\tok\t%s\n' "$fmt" "$tool" "$(cat "$results/$fmt-$tool.rss")" >>"$status_file"
    else
      printf '%s\t%s\twrong output after timing\t%s\n' "$fmt" "$tool" "$(cat "$results/$fmt-$tool.rss")" >>"$status_file"
    fi
  done
  echo "== $fmt: $runs rounds done" >&2
  rm -rf "$out"
done
echo "load:    $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min) at end" | tee -a "$results/machine.txt"

# The summary, from the hyperfine exports and the status list.
python3 - "$results" "$data/archives" "$formats" >"$results/summary.md" <<'EOF'
import json, os, sys
results, archives, formats = sys.argv[1], sys.argv[2], sys.argv[3].split()
names = {"zip": "data.zip", "zip-stored": "data-stored.zip", "7z": "data.7z", "7z-aes": "data-aes.7z",
         "7z-mt1": "data-mt1.7z", "7z-blocks": "data-blocks.7z", "iso": "data.iso",
         "rar": "data-solid.rar", "rar-vol": "data-vol.part*.rar"}
rows = {}
for line in open(os.path.join(results, "status.tsv")):
    fmt, tool, status, rss = line.rstrip("\n").split("\t")
    t = None
    runs = sorted(f for f in os.listdir(results) if f.startswith(f"{fmt}-{tool}.run") and f.endswith(".json"))
    if status == "ok" and runs:
        merged = [json.load(open(os.path.join(results, f)))["results"][0] for f in runs]
        times = sorted(r["times"][0] for r in merged)
        mid = len(times) // 2
        median = times[mid] if len(times) % 2 else (times[mid - 1] + times[mid]) / 2
        cpu = sum(r["user"] + r["system"] for r in merged) / len(merged)
        t = {"median": median, "min": times[0], "max": times[-1], "cpu": cpu}
    rows.setdefault(fmt, []).append({"tool": tool, "status": status,
                                     "rss": int(rss) // 1024 if rss.isdigit() else None, "t": t})

def archive_mb(fmt):
    if fmt == "rar-vol":
        files = [f for f in os.listdir(archives) if f.startswith("data-vol.part")]
    else:
        files = [names[fmt]]
    return sum(os.path.getsize(os.path.join(archives, f)) for f in files) / 2**20, len(files)

rss = lambda r: f"{r['rss']} MB" if r and r["rss"] is not None else "–"
print("| format | archive | ours median | fastest peer | peer median | ratio | CPU ratio | ours peak RSS | peer peak RSS | ≤ 1.00× | ours / 7zz-mt | ours / copy |")
print("|---|---|---|---|---|---|---|---|---|---|---|---|")
for fmt in formats:
    tools = rows.get(fmt, [])
    ours = next((r for r in tools if r["tool"] == "ours"), None)
    peers = [r for r in tools if r["tool"] not in ("ours", "copy", "7zz-mt") and r["t"]]
    best = min(peers, key=lambda r: r["t"]["median"]) if peers else None
    mb, n = archive_mb(fmt)
    archive = f"{mb:.0f} MB" + (f" in {n} volumes" if n > 1 else "")
    ours_t = f"{ours['t']['median']:.3f} s" if ours and ours["t"] else (ours["status"] if ours else "–")
    best_t = f"{best['t']['median']:.3f} s" if best else "–"
    ratio = cpu_ratio = verdict = to_copy = "–"
    if ours and ours["t"] and best:
        q = ours["t"]["median"] / best["t"]["median"]
        ratio, verdict = f"{q:.2f}", ("yes" if q <= 1.00 else "**no**")
        cpu_ratio = f"{ours['t']['cpu'] / best['t']['cpu']:.2f}"
    # For stored data the limit is a plain copy of the same tree on the same disk.
    copy = next((r for r in tools if r["tool"] == "copy" and r["t"]), None)
    if ours and ours["t"] and copy:
        to_copy = f"{ours['t']['median'] / copy['t']['median']:.2f}"
    # 7-Zip with every thread it takes: not a one-thread peer, but the extractor to beat.
    seven_mt = next((r for r in tools if r["tool"] == "7zz-mt" and r["t"]), None)
    to_seven_mt = "–"
    if ours and ours["t"] and seven_mt:
        to_seven_mt = f"{ours['t']['median'] / seven_mt['t']['median']:.2f}"
    print(f"| {fmt} | {archive} | {ours_t} | {best['tool'] if best else '–'} | {best_t} | {ratio} | {cpu_ratio} | {rss(ours)} | {rss(best)} | {verdict} | {to_seven_mt} | {to_copy} |")
print()
print("All runs: median, min – max of the timed runs (wall clock), CPU = mean user + system time,")
print("peak RSS of the untimed run; copy is `cp -a` of the source tree, the floor for writing these files:")
print()
print("| format | tool | result | median | min – max | CPU | peak RSS |")
print("|---|---|---|---|---|---|---|")
for fmt in formats:
    for r in rows.get(fmt, []):
        t = r["t"]
        tm = f"{t['median']:.3f} s" if t else "–"
        span = f"{t['min']:.3f} – {t['max']:.3f} s" if t else "–"
        cpu = f"{t['cpu']:.3f} s" if t else "–"
        print(f"| {fmt} | {r['tool']} | {r['status']} | {tm} | {span} | {cpu} | {rss(r)} |")
EOF
echo
cat "$results/machine.txt"
echo
cat "$results/summary.md"
echo
echo "run.sh: details in $results" >&2

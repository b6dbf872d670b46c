#!/usr/bin/env bash
# Folder sync after a small change, against the full transfers it saves, each measured in one run
# against one zorvane-phone on loopback on the same data:
#   sync              zorvane-cli sync DIR /NAME --to-phone: the phone's /hashTree asked while this
#                     computer hashes the folder, the files found different sent as one archive to
#                     /uploadTar, then each of them checked with /hash
#   full push         zorvane-cli push DIR --to /full: the whole folder as one archive, then every
#                     file checked with /hashTree
#   tar | curl        tar -cf - -C PARENT NAME | curl -T - .../uploadTar: the whole folder, unchecked
#   tar | curl+check  the same, then the check it skips, done by hand: curl .../hashTree alongside
#                     find | xargs openssl dgst -sha256 (openssl hashes several times as fast as
#                     sha256sum here), the two lists of digests compared
# The folder: 2,000 files of 512 KiB of random bytes (1 GiB) in 8 subfolders, pushed to the phone
# once; then 10 of them get 64 KiB a quarter of the way in rewritten. Before each sync the phone's
# copies of those 10 get their old bytes back (kept aside), so every sync has the same 10 files to
# find; the run stops if a sync reports anything else, or leaves the phone's copies unlike ours.
#
# Measured: wall times (medians of the runs; the rounds alternate the ways, so a slow spell of the
# machine falls on all of them alike), bytes sent (sync: its wireBytes; full push: its totalSize;
# curl: its size_upload), and the parts our diagnostics report.
# Modelled: each way over a link of 40 MB/s (ZORVANE_BENCH_LINK_MBS, in 10^6 bytes a second), as
#   bytes sent / rate  +  the measured time that is not sending  (+ the /hashTree answer / rate
#   for the ways that ask for it), where the time not sending is
#     sync              wall - transferMs: compareMs + checkMs + start, connect, planning and exit
#     full push         wall - its sending (from its "pushFolderStreaming" line to the phone's answer
#                       to /uploadTar, both stamped as they are written): start, planning and the
#                       /hashTree check after the upload
#     tar | curl        nothing (a lower bound: its walk for the archive's length is left out)
#     tar | curl+check  the check's time after the upload
#   The medians of the measured parts go into the model; latency is not modelled.
# Targets: full push / sync >= 1.5x measured on loopback, >= 20x modelled on the link.
# Also shown: how much of the machine's CPU other processes took while the rounds ran. The sync's
# compare hashes on both sides at once and needs both cores of a small machine, so other work
# (a build, say) slows it more than the others and lowers both ratios.
#
# The data lives under $TMPDIR or /tmp (about 4 GiB: ours and three folders on the phone) and is
# removed at the end; so is the stand-in.
#
#   ZORVANE_BENCH_DIR       where the data goes (default $TMPDIR or /tmp)
#   ZORVANE_BENCH_BUILD     build folder holding zorvane-cli and zorvane-phone (default build in
#                           the repository; this script does not build)
#   ZORVANE_BENCH_RUNS      timed runs of each way (default 3; a whole run takes 1 to 2 minutes)
#   ZORVANE_BENCH_FILES     files in the folder (default 2000)
#   ZORVANE_BENCH_KIB       size of each file in KiB (default 512)
#   ZORVANE_BENCH_CHANGED   files changed before each sync (default 10)
#   ZORVANE_BENCH_LINK_MBS  the modelled link in 10^6 bytes a second (default 40)
#   ZORVANE_BENCH_LIMIT     seconds the whole run may take before it gives up (default 900)
# A quick run: ZORVANE_BENCH_RUNS=1 ZORVANE_BENCH_FILES=200
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=${ZORVANE_BENCH_BUILD:-$root/build}
runs=${ZORVANE_BENCH_RUNS:-3}
count=${ZORVANE_BENCH_FILES:-2000}
kib=${ZORVANE_BENCH_KIB:-512}
changed=${ZORVANE_BENCH_CHANGED:-10}
link_mbs=${ZORVANE_BENCH_LINK_MBS:-40}
limit=${ZORVANE_BENCH_LIMIT:-900}
# Any one command: a hung transfer ends the run instead of holding it.
job_limit=300

cli=$build/tools/cli/zorvane-cli
phone_bin=$build/tools/phone/zorvane-phone
for tool in "$cli" "$phone_bin"; do
    [ -x "$tool" ] || { echo "$tool is missing: build zorvane-cli and zorvane-phone first" >&2; exit 1; }
done
for tool in curl jq tar openssl python3 timeout; do
    command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done
[ "$changed" -ge 1 ] && [ "$changed" -lt "$count" ] \
    || { echo "ZORVANE_BENCH_CHANGED must be 1 .. FILES-1" >&2; exit 1; }
[ "$kib" -ge 2 ] || { echo "ZORVANE_BENCH_KIB must be at least 2" >&2; exit 1; }

# Seconds since the epoch with a point, whatever the locale's decimal mark.
now() { local t=$EPOCHREALTIME; echo "${t/,/.}"; }
began=$(now)

data=$(mktemp -d "${ZORVANE_BENCH_DIR:-${TMPDIR:-/tmp}}/zorvane-sync-bench.XXXXXX")
phone_pid=
cleanup() {
    if [ -n "$phone_pid" ]; then
        kill "$phone_pid" 2>/dev/null || true
        wait "$phone_pid" 2>/dev/null || true
    fi
    rm -rf "$data"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# stamp: each line of standard input with the time it came.
stamp() {
    local line t
    while IFS= read -r line; do
        t=$EPOCHREALTIME
        printf '%s %s\n' "${t/,/.}" "$line"
    done
}

name=album
local_dir=$data/local/$name
cabin=$data/cabin
mirror=$cabin/$name
old=$data/old
mkdir -p "$local_dir" "$cabin" "$old" "$data/config"

echo "preparing $count files of $kib KiB in $data"
python3 - "$local_dir" "$count" "$((kib * 1024))" <<'PY'
import os, sys
root, count, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for i in range(count):
    folder = os.path.join(root, f"d{i * 8 // count}")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, f"f{i:05d}.bin"), "wb") as f:
        f.write(os.urandom(size))
PY
# The changed files, spread over the folder; their paths relative to it.
mapfile -t changed_paths < <(cd "$local_dir" && find . -type f -printf '%P\n' | sort \
    | awk -v n="$count" -v c="$changed" '(NR - 1) % int(n / c) == int(n / c / 2) && k < c { print; k++ }')
[ "${#changed_paths[@]}" -eq "$changed" ] \
    || { echo "picked ${#changed_paths[@]} files, not $changed" >&2; exit 1; }

# The phone's request log, each line stamped: the moment it answers /uploadTar ends a push's sending.
"$phone_bin" --root "$cabin" --port 0 --verbose >"$data/phone.out" 2> >(stamp >"$data/phone.log") &
phone_pid=$!
for _ in $(seq 50); do
    grep -q '^listening on ' "$data/phone.out" && break
    sleep 0.1
done
phone=$(sed -n 's/^listening on //p' "$data/phone.out")
[ -n "$phone" ] || { echo "zorvane-phone did not start" >&2; exit 1; }
echo "phone $phone"

# The hand-made requests carry the head our client sends (as in bench/transfers): Host tarnivox, a
# client identity and a computer name, Connection: close, nothing of curl's own. Uploads are POSTs
# with a Content-Length, which GNU tar tells from a walk alone: the phone takes no chunked body, and
# curl --data-binary @- would hold the whole archive in memory first.
computer=$(hostname | jq -Rr @uri)
curl_head=(curl -sS -f --max-time "$job_limit" -H 'Host: tarnivox'
    -H "X-QVX-Client: $(cat /proc/sys/kernel/random/uuid)" -H "X-QVX-Name: $computer"
    -H 'Connection: close' -H 'User-Agent:' -H 'Accept:' -H 'Expect:')
upload_tar_url="http://$phone/uploadTar?path=/peer"
hash_tree_url() { echo "http://$phone/hashTree?path=$1"; }
archive_length() {
    tar --totals -cf /dev/null -C "$data/local" "$name" 2>&1 | sed -n 's/^Total bytes written: \([0-9]*\).*/\1/p'
}
[ "$(archive_length)" = "$(tar -cf - -C "$data/local" "$name" | wc -c)" ] \
    || { echo "tar's walk-only length differs from its archive's length" >&2; exit 1; }

# ours LOG ARGS...: zorvane-cli with its own settings, --verbose, its standard output in LOG.out
# and its standard error, each line stamped, in LOG.err.
ours() {
    local log=$1 status=0
    shift
    { XDG_CONFIG_HOME="$data/config" timeout --foreground "$job_limit" "$cli" "$@" --verbose 2>&1 >"$log.out" \
        | stamp >"$log.err"; } || status=$?
    [ "$status" -eq 0 ] && grep -q '^\[VERIFY\] ' "$log.out" \
        || { echo "zorvane-cli $1 failed (exit $status)" >&2; cat "$log.out" "$log.err" >&2; return 1; }
}
# field NAME FILE [PATTERN]: the last NAME=number in FILE's lines matching PATTERN.
field() { grep -a -- "${3:-$1=}" "$2" | sed -n "s/.*[ ]$1=\([0-9]*\).*/\1/p" | tail -n 1; }
fail() { echo "$*" >&2; exit 1; }
same_tree() { diff -r "$local_dir" "$1" >/dev/null || fail "$1 differs from the original"; }

declare -A times bytes parts
add() { parts[$1]+=" $2"; }

# The first push: the whole folder onto the phone, once, also the baseline.
start=$(now)
ours "$data/first" push "$local_dir" --to / --phone "$phone"
first_time=$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }')
first_bytes=$(field totalSize "$data/first.err" 'pushFolderStreaming remoteDir=')
same_tree "$mirror"
hash_tree_bytes=$("${curl_head[@]}" -o /dev/null -w '%{size_download}' "$(hash_tree_url "/$name")")

# The change: the old bytes kept aside, then 64 KiB (half of a smaller file) from a quarter of the
# way in rewritten; the sizes stay.
piece=$((kib >= 128 ? 64 : kib / 2))
for path in "${changed_paths[@]}"; do
    mkdir -p "$old/$(dirname "$path")"
    cp "$local_dir/$path" "$old/$path"
    head -c $((piece * 1024)) /dev/urandom \
        | dd of="$local_dir/$path" bs=1024 seek=$((kib / 4)) conv=notrunc status=none
    cmp -s "$local_dir/$path" "$old/$path" && fail "$path did not change"
done
changed_bytes=$((changed * kib * 1024))

# One job per way: job_WHO is timed; before it reset_WHO sets the phone up, after it check_WHO
# looks at the outcome and keeps its figures, both untimed.
reset_sync() {
    local path
    for path in "${changed_paths[@]}"; do
        cp "$old/$path" "$mirror/$path"
        cmp -s "$local_dir/$path" "$mirror/$path" && fail "the phone's $path was not set back"
    done
    return 0
}
job_sync() { ours "$data/sync" sync "$local_dir" "/$name" --to-phone --phone "$phone"; }
check_sync() {
    local log=$data/sync.err path
    [ "$(field toSend "$log")" = "$changed" ] && [ "$(field same "$log")" = "$((count - changed))" ] \
        && [ "$(field bytesToSend "$log")" = "$changed_bytes" ] && [ "$(field files "$log")" = "$changed" ] \
        || { cat "$log" >&2; fail "the sync did not find and send exactly the $changed changed files"; }
    for path in "${changed_paths[@]}"; do
        cmp -s "$local_dir/$path" "$mirror/$path" || fail "the phone's $path differs after the sync"
    done
    bytes[sync]+=" $(field wireBytes "$log")"
    add compare "$(field compareMs "$log")"
    add transfer "$(field transferMs "$log")"
    add check "$(field checkMs "$log")"
}

reset_push() { rm -rf "$cabin/full"; mkdir "$cabin/full"; phone_lines=$(wc -l <"$data/phone.log"); }
job_push() { ours "$data/push" push "$local_dir" --to /full --phone "$phone"; }
check_push() {
    local sending answered
    same_tree "$cabin/full/$name"
    bytes[push]+=" $(field totalSize "$data/push.err" 'pushFolderStreaming remoteDir=')"
    sending=$(grep -a 'pushFolderStreaming remoteDir=' "$data/push.err" | tail -n 1 | cut -d ' ' -f 1)
    answered=$(tail -n +"$((phone_lines + 1))" "$data/phone.log" | grep -a ' POST /uploadTar' | head -n 1 \
        | cut -d ' ' -f 1)
    [ -n "$sending" ] && [ -n "$answered" ] || fail "the full push's sending could not be timed"
    add push_sending "$(awk -v a="$sending" -v b="$answered" 'BEGIN { printf "%.3f", b - a }')"
}

reset_curl() { rm -rf "$cabin/peer"; mkdir "$cabin/peer"; }
reset_hand() { reset_curl; }
job_curl() {
    local length
    length=$(archive_length) && tar -cf - -C "$data/local" "$name" | "${curl_head[@]}" -o /dev/null \
        -w '%{size_upload}' -X POST -T - -H 'Content-Type: application/x-tar' -H 'Transfer-Encoding:' \
        -H "Content-Length: $length" "$upload_tar_url" >"$data/curl.sent"
}
local_tree_digests() ( cd "$1" && find . -type f -printf '%P\0' | xargs -0 openssl dgst -sha256 -r )
job_hand() {
    local asking
    job_curl && now >"$data/hand.mark" || return 1
    "${curl_head[@]}" -o "$data/remote.digest" "$(hash_tree_url "/peer/$name")" &
    asking=$!
    local_tree_digests "$local_dir" >"$data/local.digest" || { wait "$asking"; return 1; }
    wait "$asking" && cmp -s <(jq -r '.files[] | "\(.sha256) *\(.path)"' "$data/remote.digest" | sort) \
        <(sort "$data/local.digest")
}
check_curl() { same_tree "$cabin/peer/$name"; bytes[curl]+=" $(cat "$data/curl.sent")"; }
check_hand() {
    [ "$(wc -l <"$data/local.digest")" -eq "$count" ] || fail "the hand-made check missed files"
    check_curl
    bytes[hand]+=" $(cat "$data/curl.sent")"
    add hand_check "$(awk -v a="$(cat "$data/hand.mark")" -v b="$job_end" 'BEGIN { printf "%.3f", b - a }')"
}

# The parts alone: what the phone and this computer each spend hashing the folder, and what
# starting, connecting and ending costs our client.
job_tree() { "${curl_head[@]}" -o /dev/null "$(hash_tree_url "/$name")"; }
job_hashing() { local_tree_digests "$local_dir" >/dev/null; }
job_info() {
    XDG_CONFIG_HOME="$data/config" timeout --foreground "$job_limit" "$cli" info --phone "$phone" >/dev/null
}

# measure WHO: one timed run of job_WHO after its reset and a sync; a failing job, or a run past
# its time, ends the benchmark.
job_end=
measure() {
    local who=$1 start
    awk -v a="$began" -v b="$(now)" -v l="$limit" 'BEGIN { exit !(b - a > l) }' \
        && fail "past ${limit}s, stopping"
    if declare -F "reset_$who" >/dev/null; then "reset_$who"; fi
    sync
    start=$(now)
    "job_$who" >/dev/null 2>"$data/last.err" || { cat "$data/last.err" >&2; fail "failed: $who"; }
    job_end=$(now)
    times[$who]+=" $(awk -v a="$start" -v b="$job_end" 'BEGIN { printf "%.3f", b - a }')"
    if declare -F "check_$who" >/dev/null; then "check_$who"; fi
}

# User CPU seconds: the whole machine's (and what the hypervisor took), and ours (every command
# this script waited for, and the phone). The rest went to other work, which the sync's compare,
# hashing on both sides at once, feels most on a machine of two cores. Kernel time is left out:
# the kernel's own threads write back and carry loopback traffic for us as well.
ticks=$(getconf CLK_TCK)
machine_cpu() { awk -v t="$ticks" '/^cpu / { print ($2 + $3 + $9) / t; exit }' /proc/stat; }
# our_cpu: into $our_seconds; not in a command substitution, whose fork would count no children.
our_cpu() {
    local children phone_cpu
    times >"$data/times"
    children=$(tail -n 1 "$data/times" | awk '{ split($1, p, /[ms]/); print p[1] * 60 + p[2] }')
    phone_cpu=$(awk -v t="$ticks" '{ print $14 / t }' "/proc/$phone_pid/stat")
    our_seconds=$(awk -v a="$children" -v b="$phone_cpu" 'BEGIN { print a + b }')
}
cores=$(nproc)
our_cpu
rounds_began=$(now) machine_before=$(machine_cpu) ours_before=$our_seconds

echo "$count files of $kib KiB, $changed changed, $runs rounds"
for round in $(seq "$runs"); do
    for who in sync push curl hand tree hashing info; do measure "$who"; done
    echo "  round $round done at $(awk -v a="$began" -v b="$(now)" 'BEGIN { printf "%.0f", b - a }')s"
done

rounds_wall=$(awk -v a="$rounds_began" -v b="$(now)" 'BEGIN { print b - a }')
our_cpu
others_cpu=$(awk -v m0="$machine_before" -v m1="$(machine_cpu)" -v o0="$ours_before" -v o1="$our_seconds" \
    'BEGIN { d = (m1 - m0) - (o1 - o0); print d < 0 ? 0 : d }')
others_share=$(awk -v o="$others_cpu" -v w="$rounds_wall" -v c="$cores" 'BEGIN { printf "%.0f", 100 * o / (w * c) }')

median() {
    tr ' ' '\n' | grep . | sort -g \
        | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
calc() { awk "BEGIN { printf \"$1\", $2 }"; }
best() { tr ' ' '\n' | grep . | sort -g | head -n 1; }
t() { median <<<"${times[$1]}"; }
b() { median <<<"${bytes[$1]}"; }
p() { median <<<"${parts[$1]}"; }

sync_t=$(t sync) push_t=$(t push) curl_t=$(t curl) hand_t=$(t hand)
sync_b=$(b sync) push_b=$(b push) curl_b=$(b curl)
compare_s=$(calc %.3f "$(p compare) / 1000") transfer_s=$(calc %.3f "$(p transfer) / 1000")
check_s=$(calc %.3f "$(p check) / 1000")
# Each run's time not sending, and the sync's time outside its three reported parts.
nth() { cut -d ' ' -f $(($2 + 1)) <<<"$1"; }
for run in $(seq "$runs"); do
    w=$(nth "${times[sync]}" "$run") s=$(nth "${parts[transfer]}" "$run")
    add sync_rest "$(calc %.3f "$w - $s / 1000")"
    c=$(nth "${parts[compare]}" "$run") k=$(nth "${parts[check]}" "$run")
    add sync_other "$(calc %.3f "$w - ($c + $s + $k) / 1000")"
    w=$(nth "${times[push]}" "$run") s=$(nth "${parts[push_sending]}" "$run")
    add push_rest "$(calc %.3f "$w - $s")"
done
sync_rest=$(p sync_rest) push_rest=$(p push_rest) hand_check=$(p hand_check)
sync_other=$(p sync_other)

echo
echo "MEASURED on loopback (medians of $runs runs; ratios are their time / the sync's)"
printf '  while they ran, other processes used %.1f of the %.0f CPU seconds of %d cores (%s%%, user time)\n' \
    "$others_cpu" "$(calc %.0f "$rounds_wall * $cores")" "$cores" "$others_share"
if [ "$others_share" -ge 10 ]; then
    echo "  NOTE: the machine was busy with other work; the sync's compare (both sides hashing at once)"
    echo "        needs both cores and suffers most: run again on a quiet machine for its own figures"
fi
printf '  %-44s %9s %15s %9s\n' "way" "time" "bytes sent" "ratio"
row() { printf '  %-44s %8.3fs %15d %9s\n' "$1" "$2" "$3" "$4"; }
row "sync ($changed changed files, checked)" "$sync_t" "$sync_b" "-"
row "full push, zorvane-cli (all checked)" "$push_t" "$push_b" "$(calc %.2fx "$push_t / $sync_t")"
row "tar | curl (nothing checked)" "$curl_t" "$curl_b" "$(calc %.2fx "$curl_t / $sync_t")"
row "tar | curl + hashTree + openssl (checked)" "$hand_t" "$curl_b" "$(calc %.2fx "$hand_t / $sync_t")"
echo "  parts:"
printf '    %-74s %8.3fs\n' \
    "sync: compareMs (phone's /hashTree alongside our hashing)" "$compare_s" \
    "sync: transferMs (the changed files' archive)" "$transfer_s" \
    "sync: checkMs ($changed x /hash)" "$check_s" \
    "sync: the rest (start, connect, planning, exit)" "$sync_other" \
    "full push: sending (its pushFolderStreaming line to the phone's answer)" "$(p push_sending)" \
    "full push: the rest (start, planning, the /hashTree check, exit)" "$push_rest" \
    "tar | curl + check: the check after the upload" "$hand_check" \
    "the phone's /hashTree of the folder, alone (curl)" "$(t tree)" \
    "find | xargs openssl dgst -sha256 over the folder, alone" "$(t hashing)" \
    "zorvane-cli info (start, connect, exit), alone" "$(t info)"
printf '  first push onto an empty phone folder (once): %.3fs, %d bytes\n' "$first_time" "$first_bytes"
echo "  each run's time (s):"
for who in sync push curl hand; do
    printf '    %-10s%s\n' "$who" "${times[$who]}"
done
printf '  the /hashTree answer for the folder: %d bytes\n' "$hash_tree_bytes"

rate=$(calc %.0f "$link_mbs * 1000000")
model() { calc %.3f "($1) / $rate + $2"; }
sync_m=$(model "$sync_b + $hash_tree_bytes" "$sync_rest")
push_m=$(model "$push_b + $hash_tree_bytes" "$push_rest")
curl_m=$(model "$curl_b" 0)
hand_m=$(model "$curl_b + $hash_tree_bytes" "$hand_check")
echo
echo "MODELLED over a $link_mbs MB/s link: bytes / $link_mbs MB/s + the measured time not sending (above)"
printf '  %-44s %11s %11s %11s %9s\n' "way" "bytes/rate" "+ measured" "= modelled" "ratio"
mrow() {
    printf '  %-44s %10.3fs %10.3fs %10.3fs %9s\n' "$1" "$(calc %.3f "($2) / $rate")" "$3" "$4" "$5"
}
mrow "sync (wireBytes + /hashTree answer)" "$sync_b + $hash_tree_bytes" "$sync_rest" "$sync_m" "-"
mrow "full push (totalSize + /hashTree answer)" "$push_b + $hash_tree_bytes" "$push_rest" "$push_m" \
    "$(calc %.2fx "$push_m / $sync_m")"
mrow "tar | curl (size_upload)" "$curl_b" 0 "$curl_m" "$(calc %.2fx "$curl_m / $sync_m")"
mrow "tar | curl + check (+ /hashTree answer)" "$curl_b + $hash_tree_bytes" "$hand_check" "$hand_m" \
    "$(calc %.2fx "$hand_m / $sync_m")"
echo "  sync's measured time not sending = wall - transferMs = compareMs + checkMs + the rest (above)"

echo
# verdict LABEL RATIO TARGET BEST: by the medians; the best runs' ratio beside it, as a sign of
# how much a busy machine moved the figure.
verdict() {
    if awk -v r="$2" -v t="$3" 'BEGIN { exit !(r >= t) }'; then
        printf 'PASS  %s: %.2fx >= %s  (best runs: %.2fx)\n' "$1" "$2" "$3" "$4"
    else
        printf 'FAIL  %s: %.2fx < %s  (best runs: %.2fx)\n' "$1" "$2" "$3" "$4"
    fi
}
verdict "full push / sync, measured on loopback" "$(calc %.4f "$push_t / $sync_t")" 1.5 \
    "$(calc %.4f "$(best <<<"${times[push]}") / $(best <<<"${times[sync]}")")"
verdict "full push / sync, modelled at $link_mbs MB/s" "$(calc %.4f "$push_m / $sync_m")" 20 \
    "$(calc %.4f "$(model "$push_b + $hash_tree_bytes" "$(best <<<"${parts[push_rest]}")") \
        / $(model "$sync_b + $hash_tree_bytes" "$(best <<<"${parts[sync_rest]}")")")"

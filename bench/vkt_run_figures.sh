# vkt-run's own figures, sourced by bench/run: it gives figure, ratio, $bin, $work and $quick.

# JSON Lines as fast as the run: a test writing 2 M protocol lines, run by vkt-run with --json
# to a file and without reports, alternately; the ratio of the median times.
json_flood_figure() {
  local lines runs ours base
  lines=$([ -n "$quick" ] && echo 500000 || echo 2000000)
  runs=$([ -n "$quick" ] && echo 3 || echo 7)
  { head -n "$lines" < <(yes 'LogMessage 3 256 "copying a.txt" "" ""'); echo EndOfTest; } > "$work/json-flood.txt"
  read -r ours base _ _ _ _ < <("$bin/vkt_bench_compare" "$runs" \
    -- "$bin/vkt-run" --json "$work/json-flood.jsonl" /bin/cat "$work/json-flood.txt" \
    -- "$bin/vkt-run" /bin/cat "$work/json-flood.txt")
  local bytes
  bytes=$(stat -c %s "$work/json-flood.jsonl")
  figure vkt-run-json-flood "$(ratio "$ours" "$base")" "<=" "1.50" \
    "$lines lines, median of $runs runs each: ${ours} s with --json ($(awk -v b="$bytes" -v n="$lines" 'BEGIN { printf "%.0f", b / n }') bytes an event) vs ${base} s without reports"
  # The same to /dev/null: the writer's own share, without the file system's.
  read -r ours base _ _ _ _ < <("$bin/vkt_bench_compare" "$runs" \
    -- "$bin/vkt-run" --json /dev/null /bin/cat "$work/json-flood.txt" \
    -- "$bin/vkt-run" /bin/cat "$work/json-flood.txt")
  echo "vkt-run-json-flood-devnull ratio=$(ratio "$ours" "$base") goal=- info  ($lines lines to /dev/null: ${ours} s with --json vs ${base} s without reports)"
  rm -f "$work/json-flood.txt" "$work/json-flood.jsonl"
}

# Suite overhead: vkt-run --all -j 15 over 500 quick tests against xargs -P 15 starting the
# same 500 command lines directly.
suite_overhead_figure() {
  local tests=500 jobs=15 runs ours base
  runs=$([ -n "$quick" ] && echo 3 || echo 21)
  local dir="$work/quick"
  mkdir -p "$dir"
  cp "$bin/vkt_bench_quick_test" "$dir/quick"
  "$bin/vkt_bench_generate" catalog "$tests" "$dir/quick.catalog.xml"
  local args=(-dev=d -quick=true -percent=10)
  "$bin/vkt-run" --list "$dir/quick" "${args[@]}" | awk '{ print $1 }' > "$dir/names"
  sed "s|^|$dir/quick ${args[*]} -subtest=|" "$dir/names" > "$dir/commands"
  read -r ours base _ _ _ _ < <("$bin/vkt_bench_compare" "$runs" \
    -- "$bin/vkt-run" --all -j "$jobs" "$dir/quick" "${args[@]}" \
    -- /usr/bin/xargs -P "$jobs" -L 1 -a "$dir/commands")
  figure suite-overhead "$(ratio "$ours" "$base")" "<=" "1.20" \
    "$(wc -l < "$dir/commands") quick tests, -j $jobs, median of $runs runs each: ${ours} s vs xargs -P $jobs ${base} s"
  rm -rf "$dir"
}

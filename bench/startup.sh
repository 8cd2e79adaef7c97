# The start-up figures of bench/run, sourced by it: a test that hands its command line to the
# library and returns, in C and in C++, against the trivial program of its language linked with
# one empty shared library (what any library costs), and the C probe's peak memory beyond that
# program's. Uses bench/run's bin, work, probe_dir, test_args, quick, figure and ratio.
startup_figures() {
  local runs ours base ours_spread base_spread ours_kb base_kb
  runs=$([ -n "$quick" ] && echo 300 || echo 3000)
  cp "$bin/vkt_bench_probe_c" "$probe_dir/probe_c"
  cp "$bin/vkt_bench_probe_c_getter" "$probe_dir/probe_c_getter"
  cat > "$probe_dir/probe_c_getter.catalog.xml" << 'CATALOG'
<DIAGNOSTIC Name="probe" Version="1" FileName="probe_c_getter">
  <TEST Name="s" FileName="probe_c_getter" Description="Reads one argument">
    <ARGUMENT Name="-passes" Type="uint" Value="3" Required="false" Description="Passes"/>
  </TEST>
</DIAGNOSTIC>
CATALOG
  # startup_compare NAME GOAL_OP GOAL OURS -- BASELINE: the ratio of the two median wall times, from
  # posix_spawn to wait4, of RUNS runs each in ABBA order; GOAL_OP "info" reports it unjudged.
  startup_compare() {
    local name=$1 op=$2 goal=$3 details
    shift 3
    read -r ours base _ _ ours_spread base_spread < <("$bin/vkt_bench_compare" "$runs" -- "$@")
    details="median of $runs runs each: $(startup_micro "$ours") µs (spread $(startup_micro "$ours_spread")) vs $(startup_micro "$base") µs (spread $(startup_micro "$base_spread")); spread is the interquartile range"
    if [ "$op" = info ]; then
      echo "$name ratio=$(ratio "$ours" "$base") goal=- info  ($details)"
    else
      figure "$name" "$(ratio "$ours" "$base")" "$op" "$goal" "$details"
    fi
  }
  startup_micro() { awk -v s="$1" 'BEGIN { printf "%.0f", s * 1e6 }'; }

  startup_compare startup-c "<=" 1.05 "$probe_dir/probe_c" "${test_args[@]}" -- "$bin/vkt_bench_trivial_c_empty"
  # Peak memory through vkt_bench_peak (vkt_bench_compare's own would be counted in each).
  startup_peak() {
    local run
    for ((run = 0; run < 21; ++run)); do "$bin/vkt_bench_peak" "$@"; done | sort -n | sed -n 11p
  }
  ours_kb=$(startup_peak "$probe_dir/probe_c" "${test_args[@]}")
  base_kb=$(startup_peak "$bin/vkt_bench_trivial_c_empty")
  figure startup-c-memory "$((ours_kb - base_kb))" "<=" 1024 \
    "KB of peak resident memory beyond the trivial C program's with the empty library: $ours_kb KB vs $base_kb KB, medians of 21 runs"
  startup_compare startup-cxx "<=" 1.05 "$probe_dir/probe" "${test_args[@]}" -- "$bin/vkt_bench_trivial_empty"
  startup_compare startup-c-getters info - "$probe_dir/probe_c_getter" "${test_args[@]}" -- "$probe_dir/probe_c" "${test_args[@]}"
  # What the baselines' one library costs, and the C++ probe against the bare trivial program
  # (the figure before the baselines had a library).
  startup_compare startup-empty-library-c info - "$bin/vkt_bench_trivial_c_empty" -- "$bin/vkt_bench_trivial_c"
  startup_compare startup info - "$probe_dir/probe" "${test_args[@]}" -- "$bin/vkt_bench_trivial"
}

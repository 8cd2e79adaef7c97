# Sourced by bench/run: html_load_figure prints the html-load figure, headless Chromium's time
# to the dumped DOM of vkt-run's HTML report of 10,000 runs, less the same for the page of no
# run (Chromium's own start), against 2 s. Information only where Chromium is absent.
html_load_figure() {
  local chromium=/usr/lib/chromium/chromium runs=10000 tries
  tries=$([ -n "$quick" ] && echo 1 || echo 3)
  if [ ! -x "$chromium" ] || ! command -v unshare > /dev/null; then
    echo "html-load ratio=0 goal=<=2.00 info  (no result: $chromium and unshare are needed)"
    return
  fi
  "$bin/vkt_bench_html_page" "$runs" "$work/html-$runs.html"
  "$bin/vkt_bench_html_page" 0 "$work/html-0.html"
  # dump_seconds PAGE: the median of the tries, each a fresh browser in a network namespace of
  # its own (it reaches out to update hosts by itself) with a profile of its own.
  dump_seconds() {
    local page=$1 i start end times=()
    for ((i = 0; i < tries; ++i)); do
      rm -rf "$work/chromium-profile"
      start=$(date +%s.%N)
      unshare -n "$chromium" --headless --no-sandbox --disable-gpu --user-data-dir="$work/chromium-profile" \
        --dump-dom "file://$page" > "$work/html-dom.out" 2> /dev/null < /dev/null || true
      end=$(date +%s.%N)
      times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')")
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'
  }
  local empty full articles
  empty=$(dump_seconds "$work/html-0.html")
  full=$(dump_seconds "$work/html-$runs.html")
  articles=$(grep -c '<article class="run' "$work/html-dom.out" || true)
  figure html-load "$(awk -v a="$full" -v b="$empty" 'BEGIN { printf "%.2f", a - b }')" "<=" "2.00" \
    "$(megabytes "$work/html-$runs.html") MB page of $runs runs ($articles rendered): ${full} s to the dumped DOM against ${empty} s for the page of no run, median of $tries"
  rm -rf "$work/chromium-profile" "$work"/html-*
}

#!/bin/sh
# Start-up to the main panel shown, Quaydesk against a minimal Qt Widgets
# program, both under one Xvfb server, N runs each (default 15); prints the
# medians and their ratio, and the median resident memory of each when the
# window is shown (no port open) and their difference.
set -e
# shellcheck source=scripts/lib.sh
. "$(dirname "$0")/lib.sh"
probe=${PROBE:-$build/bench/startup_probe}
runs=${1:-15}
xvfb-run -a -s "-screen 0 1280x860x24" sh -c '
  probe=$0; runs=$1
  for i in $(seq "$runs"); do "$probe" minimal; "$probe" quaydesk; done 2>/dev/null
' "$probe" "$runs" | awk '
  { v[$1, ++n[$1]] = $2; r[$1, n[$1]] = $4 }
  function median(k,   i, j, t, a) {
    for (i = 1; i <= n[k]; i++) a[i] = v[k, i]
    for (i = 1; i <= n[k]; i++) for (j = i + 1; j <= n[k]; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return a[int((n[k] + 1) / 2)]
  }
  function median_rss(k,   i, j, t, a) {
    for (i = 1; i <= n[k]; i++) a[i] = r[k, i]
    for (i = 1; i <= n[k]; i++) for (j = i + 1; j <= n[k]; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return a[int((n[k] + 1) / 2)]
  }
  END {
    m = median("minimal"); q = median("quaydesk")
    printf "minimal Qt window: %.1f ms (median of %d)\n", m, n["minimal"]
    printf "Quaydesk main panel: %.1f ms (median of %d)\n", q, n["quaydesk"]
    printf "ratio: %.2f\n", q / m
    rm = median_rss("minimal"); rq = median_rss("quaydesk")
    printf "minimal Qt window resident: %.1f MB\n", rm
    printf "Quaydesk resident: %.1f MB\n", rq
    printf "resident difference: %+.1f MB\n", rq - rm
  }'

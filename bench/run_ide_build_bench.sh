#!/usr/bin/env bash
# The Build command as a user runs it, in korvane's own window and dialog
# (ide_bench under Xvfb), beside build_bench's whole build and Info-ZIP's
# "zip -r -8 -P" of the same site: applications of 5,000 and 20,000 small
# files, made once and kept. build_bench runs first, so that every figure is
# taken with the site in the page cache and an earlier output to replace.
# Usage: bench/run_ide_build_bench.sh [build dir] [work dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
work=${2:-${TMPDIR:-/tmp}/korv-build-bench}
mkdir -p "$work"

for files in 5000 20000; do
  name=app$files
  if [ ! -d "$work/$name" ]; then
    python3 "$here/make_site.py" "$work/$name" --files "$files" --mb $((files / 250)) --profile app
  fi
  cat > "$work/$name.phf" <<PHF
<?xml version="1.0" ?>
<Root>
<Title>BenchSite</Title>
<Default>index.php</Default>
<Folder>$work/$name</Folder>
<Version>1, 0, 0, 1</Version>
<ProductName>Bench Site</ProductName>
<DesFolder>$work/out-$name</DesFolder>
</Root>
PHF
  echo "== $name ($(uptime | sed 's/.*load/load/'))"
  "$build/bench/build_bench" "$work/$name.phf" >/dev/null
  "$build/bench/build_bench" "$work/$name.phf" | grep -E "files packed|whole build|zip -r"
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/ide_bench" --build "$work/$name.phf" 2>/dev/null
done

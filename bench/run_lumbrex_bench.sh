#!/usr/bin/env bash
# Start-up of built output programs: the demo project and the large benchmark
# site (about 2,000 files, 200 MB, generated once as for the build benchmark,
# with a start page added). Usage: bench/run_lumbrex_bench.sh [build dir] [work dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
work=${2:-${TMPDIR:-/tmp}/korv-lumbrex-bench}
mkdir -p "$work"
if [ ! -d "$work/site" ]; then
  python3 "$here/make_site.py" "$work/site"
fi
printf '<html><head><title>Bench Start</title></head><body><h1>Bench</h1></body></html>\n' \
  > "$work/site/bench_start.html"
cat > "$work/bench.phf" <<PHF
<?xml version="1.0" ?>
<Root>
<Title>BenchSite</Title>
<Default>bench_start.html</Default>
<Folder>$work/site</Folder>
<Version>1, 0, 0, 1</Version>
<ProductName>Bench Site</ProductName>
</Root>
PHF
"$build/bench/lumbrex_bench" --runs 7 "$build/ide/Examples/demo.phf" "$work/bench.phf"

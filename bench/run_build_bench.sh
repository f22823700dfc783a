#!/usr/bin/env bash
# Generates the large benchmark site (about 2,000 files, 200 MB) once, writes
# a project file for it and builds it twice with build_bench (the first run
# warms the page cache). Usage: bench/run_build_bench.sh [build dir] [work dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
work=${2:-${TMPDIR:-/tmp}/korv-build-bench}
mkdir -p "$work"
if [ ! -d "$work/site" ]; then
  python3 "$here/make_site.py" "$work/site"
fi
cat > "$work/bench.phf" <<PHF
<?xml version="1.0" ?>
<Root>
<Title>BenchSite</Title>
<Default>index.php</Default>
<Folder>$work/site</Folder>
<Version>1, 0, 0, 1</Version>
<ProductName>Bench Site</ProductName>
<DesFolder>$work/out</DesFolder>
</Root>
PHF
"$build/bench/build_bench" "$work/bench.phf" >/dev/null
"$build/bench/build_bench" "$work/bench.phf"

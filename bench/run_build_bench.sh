#!/usr/bin/env bash
# Builds three generated sites with build_bench, each compared with Info-ZIP's
# "zip -r -8 -P" in the same run: the large benchmark site (about 2,000 files,
# 200 MB), an application of about 5,000 small text files (20 MB), both made
# once and kept, and a site of one 1 GB file, made in a temporary folder and
# deleted afterwards. The first two are built twice (the first run warms the
# page cache and leaves an output folder, so the second also measures its
# deletion). Usage: bench/run_build_bench.sh [build dir] [work dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
work=${2:-${TMPDIR:-/tmp}/korv-build-bench}
mkdir -p "$work"

# bench <name> <site folder> <output folder> <runs>
bench() {
  cat > "$work/$1.phf" <<PHF
<?xml version="1.0" ?>
<Root>
<Title>BenchSite</Title>
<Default>index.php</Default>
<Folder>$2</Folder>
<Version>1, 0, 0, 1</Version>
<ProductName>Bench Site</ProductName>
<DesFolder>$3</DesFolder>
</Root>
PHF
  echo "== $1"
  if [ "$4" -gt 1 ]; then
    "$build/bench/build_bench" "$work/$1.phf" >/dev/null
  fi
  "$build/bench/build_bench" "$work/$1.phf"
}

if [ ! -d "$work/site" ]; then
  python3 "$here/make_site.py" "$work/site"
fi
bench site "$work/site" "$work/out" 2

if [ ! -d "$work/app" ]; then
  python3 "$here/make_site.py" "$work/app" --files 5000 --mb 20 --profile app
fi
bench app "$work/app" "$work/out-app" 2

huge=$(mktemp -d "$work/huge-XXXXXX")
trap 'rm -rf "$huge"' EXIT
python3 "$here/make_site.py" "$huge/site" --files 1 --mb 1024 --profile onefile >/dev/null
bench huge "$huge/site" "$huge/out" 1
